// Shared steps of the controller's rescan files.
#pragma once

#include <vemorlib/template.h>
#include <vemorlib/vemor_base.h>

#include <utility>

namespace rescan {

// Appends an object to a list; false (the list unchanged) when the list cannot grow.
template <class T>
bool Append(KRXArray<T>& list, T&& object) {
    const int at = list.Count();
    if (!list.SetSize(at + 1)) return false;
    list[at] = std::move(object);
    return true;
}

inline bool AppendIndex(KRXArray<int>& list, int index) { return Append(list, static_cast<int>(index)); }

// The index of the first element whose number is number, -1 for none.
template <class T>
int FindNumber(const KRXArray<T>& list, int number) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].GetNumber() == number) return i;
    return -1;
}

}  // namespace rescan
