// The identification record every program and library carries in its data:
// a marker, a kind, four version numbers, a date and a title.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace componentid {

inline constexpr char kMarker[] = "ZqWyKaPoBiN";
inline constexpr std::size_t kMarkerSize = 11;
inline constexpr std::size_t kKind = 17;
inline constexpr std::size_t kFourth = 22;
inline constexpr std::size_t kSubVersion = 23;
inline constexpr std::size_t kMinor = 24;
inline constexpr std::size_t kMajor = 25;
inline constexpr std::size_t kMonth = 26;
inline constexpr std::size_t kDay = 27;
inline constexpr std::size_t kYear = 28;  // u16, little-endian
inline constexpr std::size_t kBlanks = 30;
inline constexpr std::size_t kBlankCount = 35;
inline constexpr std::size_t kTitle = 65;

inline constexpr std::uint8_t kKindProgram = 0;
inline constexpr std::uint8_t kKindLibrary = 3;

struct Version {
    std::uint8_t major, minor, sub, fourth;
};
struct Date {
    std::uint8_t month, day;
    std::uint16_t year;
};

template <std::size_t TitleSize>
using Record = std::array<std::uint8_t, kTitle + TitleSize>;

// Builds the record at compile time; TitleSize counts the terminating NUL.
template <std::size_t TitleSize>
constexpr Record<TitleSize> make(std::uint8_t kind, Version v, Date d, const char (&title)[TitleSize]) {
    Record<TitleSize> r{};
    for (std::size_t i = 0; i < kMarkerSize; ++i) r[i] = static_cast<std::uint8_t>(kMarker[i]);
    r[11] = 1;
    r[12] = 7;
    r[kKind] = kind;
    r[kFourth] = v.fourth;
    r[kSubVersion] = v.sub;
    r[kMinor] = v.minor;
    r[kMajor] = v.major;
    r[kMonth] = d.month;
    r[kDay] = d.day;
    r[kYear] = static_cast<std::uint8_t>(d.year);
    r[kYear + 1] = static_cast<std::uint8_t>(d.year >> 8);
    for (std::size_t i = 0; i < kBlankCount; ++i) r[kBlanks + i] = ' ';
    for (std::size_t i = 0; i < TitleSize; ++i) r[kTitle + i] = static_cast<std::uint8_t>(title[i]);
    return r;
}

}  // namespace componentid
