// The object model's owning containers: KRXArray<T>, the array every object
// list lives in, resized as a whole; CBuffer<T>, a resizable block of plain
// values (the report writer's line buffer is a CBuffer<char>).
#pragma once

#include <vemorlib/vemor_memory.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vemor_detail {

// Room for n elements of T, or null when n is too large or the allocation fails.
template <class T>
T* AllocateElements(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");
    if (n == 0 || n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(VemorAllocate(n * sizeof(T)));
}

// Only a trivially copyable element may travel as bytes.
template <class T>
void RelocateBytes(T* to, T* from, std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "byte relocation of a class with its own copy semantics");
    if (n) std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
}

// Moves n elements into raw storage and ends the moved-from ones.
template <class T>
void Relocate(T* to, T* from, std::size_t n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        RelocateBytes(to, from, n);
    } else {
        static_assert(std::is_nothrow_move_constructible_v<T>, "elements must move without failing");
        for (std::size_t i = 0; i < n; ++i) {
            ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
            from[i].~T();
        }
    }
}

// New elements start from zero bytes, then their own constructor runs.
template <class T>
void ConstructFresh(T* at, std::size_t n) {
    std::memset(static_cast<void*>(at), 0, n * sizeof(T));
    for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(at + i)) T();
}

}  // namespace vemor_detail

template <class T>
class KRXArray {
public:
    KRXArray() = default;
    ~KRXArray() { SetSize(0); }

    // Copies fail on memory and must say so: owners copy through Assign.
    KRXArray(const KRXArray&) = delete;
    KRXArray& operator=(const KRXArray&) = delete;

    KRXArray(KRXArray&& other) noexcept : data_(other.data_), count_(other.count_) {
        other.data_ = nullptr;
        other.count_ = 0;
    }
    KRXArray& operator=(KRXArray&& other) noexcept {
        if (this != &other) {
            SetSize(0);
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    // Non-zero on success; 0 (array unchanged) when the block cannot be had.
    int SetSize(int n) {
        if (n < 0) return 0;
        if (n == 0) {
            DestroyFrom(0);
            VemorFree(data_);
            data_ = nullptr;
            count_ = 0;
            return 1;
        }
        if (n <= count_) {
            DestroyFrom(n);
            count_ = n;
            return 1;
        }
        T* block = vemor_detail::AllocateElements<T>(static_cast<std::size_t>(n));
        if (!block) return 0;
        vemor_detail::Relocate(block, data_, static_cast<std::size_t>(count_));
        vemor_detail::ConstructFresh(block + count_, static_cast<std::size_t>(n - count_));
        VemorFree(data_);
        data_ = block;
        count_ = n;
        return 1;
    }

    // Makes this array an element-by-element copy of other; 0 when memory runs out
    // (the array is then empty).
    int Assign(const KRXArray& other) {
        if (this == &other) return 1;
        SetSize(0);
        if (!SetSize(other.count_)) return 0;
        for (int i = 0; i < count_; ++i) data_[i] = other.data_[i];
        return 1;
    }

    int Count() const { return count_; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    // 0 <= i < Count() is the caller's duty.
    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }

    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    void DestroyFrom(int first) {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = first; i < count_; ++i) data_[i].~T();
    }

    T* data_ = nullptr;
    std::int32_t count_ = 0;
};

// A resizable block of plain values. Polymorphic so that derived buffers can
// be owned through it.
template <class T>
class CBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "a buffer holds plain values");

public:
    CBuffer() = default;
    virtual ~CBuffer() { VemorFree(data_); }
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    // 0 frees the block; otherwise a new block keeps the first min(old, n)
    // elements. False, with the buffer unchanged, when memory runs out. New
    // elements are undefined until written.
    bool SetSize(std::uint32_t n) {
        if (n == 0) {
            VemorFree(data_);
            data_ = nullptr;
            size_ = 0;
            return true;
        }
        T* block = vemor_detail::AllocateElements<T>(n);
        if (!block) return false;
        vemor_detail::RelocateBytes(block, data_, n < size_ ? n : size_);
        VemorFree(data_);
        data_ = block;
        size_ = n;
        return true;
    }
    bool Resize(std::uint32_t n) { return SetSize(n); }

    std::uint32_t Size() const { return size_; }
    // The element at offset, or null past the end of the block.
    T* GetPtr(std::uint32_t offset) { return offset <= size_ && data_ ? data_ + offset : nullptr; }
    const T* GetPtr(std::uint32_t offset) const {
        return offset <= size_ && data_ ? data_ + offset : nullptr;
    }

    void Fill(T value) {
        for (std::uint32_t i = 0; i < size_; ++i) data_[i] = value;
    }

    // n > 0 moves the contents n places towards the end, n < 0 towards the
    // start; the places left behind keep their old values. A shift by the
    // whole size or more has nothing to move and changes nothing.
    void Shift(int n) {
        const std::int64_t distance = n < 0 ? -static_cast<std::int64_t>(n) : n;
        if (distance == 0 || distance >= size_) return;
        const auto d = static_cast<std::size_t>(distance);
        const std::size_t kept = size_ - d;
        if (n > 0)
            std::memmove(data_ + d, data_, kept * sizeof(T));
        else
            std::memmove(data_, data_ + d, kept * sizeof(T));
    }

private:
    T* data_ = nullptr;
    std::uint32_t size_ = 0;
};
