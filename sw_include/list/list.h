// CList<T>: a growable list of small plain values (numbers, pointers), kept
// in arrival order or, with a compare function and the sorted flag, ordered.
// The list does not own what pointer elements point to.
#pragma once

#include <vemorlib/vemor_memory.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class CList {
    static_assert(std::is_trivially_copyable_v<T>, "list elements are moved and compared as bytes");

public:
    // Orders element against value: > 0 when element belongs behind value.
    using CompareFunction = int (*)(const T* element, const T* value);

    CList() = default;
    ~CList() { VemorFree(data_); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    // 0 <= i < Count() is the caller's duty.
    T Get(int i) const { return data_[i]; }

    void SetCompare(CompareFunction compare) { compare_ = compare; }
    void SetSorted(bool sorted) { sorted_ = sorted ? 1 : 0; }

    // 1, or 0 when i lies outside 0..Count() or the block cannot grow (list unchanged).
    int Insert(T value, int i) {
        if (i < 0 || i > count_) return 0;
        T* old = nullptr;
        if (count_ == capacity_) {
            if (growBy_ <= 0 || capacity_ > INT_MAX - growBy_) return 0;
            const int grown = capacity_ + growBy_;
            T* block = static_cast<T*>(VemorAllocate(static_cast<std::size_t>(grown) * sizeof(T)));
            if (!block) return 0;
            if (count_) std::memcpy(block, data_, static_cast<std::size_t>(count_) * sizeof(T));
            old = data_;
            data_ = block;
            capacity_ = grown;
        }
        std::memmove(data_ + i + 1, data_ + i, static_cast<std::size_t>(count_ - i) * sizeof(T));
        data_[i] = value;
        ++count_;
        VemorFree(old);
        return 1;
    }

    // Appends, or with the sorted flag and a compare function inserts behind
    // every element that does not belong behind value.
    int Add(T value) {
        int at = count_;
        if (sorted_ && compare_ && count_ > 0) {
            at = 0;
            while (at < count_ && compare_(&data_[at], &value) <= 0) ++at;
        }
        return Insert(value, at);
    }

    int IndexOf(T value) const {
        for (int i = 0; i < count_; ++i)
            if (std::memcmp(&data_[i], &value, sizeof(T)) == 0) return i;
        return -1;
    }

    // 1, or 0 when i lies outside 0..Count()-1. The block is not shrunk.
    int DeleteIndex(int i) {
        if (i < 0 || i >= count_) return 0;
        std::memmove(data_ + i, data_ + i + 1, static_cast<std::size_t>(count_ - i - 1) * sizeof(T));
        --count_;
        return 1;
    }

    int Delete(T value) {
        const int i = IndexOf(value);
        return i < 0 ? 0 : DeleteIndex(i);
    }

    // Empties the list and keeps the block for later additions.
    void Clear() { count_ = 0; }

private:
    std::int32_t count_ = 0;
    T* data_ = nullptr;
    std::int32_t growBy_ = 100;
    std::int32_t capacity_ = 0;
    CompareFunction compare_ = nullptr;
    std::uint32_t sorted_ = 0;
};
