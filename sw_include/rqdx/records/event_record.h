// The driver's event record (294 bytes), which the event request (ioctl
// 0x4A08) carries at offset 8 of its record. The driver reports the two
// times as ages in seconds; the access library turns them into times.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::eventrecord {

inline constexpr std::size_t kFirstTime = 0;     // u32, 0 when none
inline constexpr std::size_t kLastTime = 4;      // u32, 0 when none
inline constexpr std::size_t kCount = 8;         // u16, number of occurrences
inline constexpr std::size_t kSource = 10;       // u16: 0 none, 1 controller, 2 driver, 3 test, 4 command status
inline constexpr std::size_t kIndex = 12;        // u16, event class within the source
inline constexpr std::size_t kApplication = 14;  // u8
inline constexpr std::size_t kReserved = 15;     // u8
inline constexpr std::size_t kDataSize = 16;     // u16; 0: the event is a text only
inline constexpr std::size_t kData = 18;         // the event data
inline constexpr std::size_t kDataBytes = 20;
inline constexpr std::size_t kText = 38;         // need not be terminated
inline constexpr std::size_t kTextSize = 256;
inline constexpr std::size_t kSize = 294;
static_assert(kText + kTextSize == kSize);
static_assert(kData + kDataBytes == kText);

// Within the event data (add kData for the record offset). A text-only
// event carries the adapter and the severity all the same.
inline constexpr std::size_t kDataAdapter = 0;    // u16, controller number
inline constexpr std::size_t kDataService = 2;    // u16
inline constexpr std::size_t kDataNumber = 4;     // u16, event number
inline constexpr std::size_t kDataSeverity = 16;  // u32: 0 critical, 1 warning, 2 information

// Request codes in the event request's first word.
inline constexpr std::uint32_t kCodeWalk = 0;     // the event the chain handle names (-1: the first)
inline constexpr std::uint32_t kCodeNext = 2;     // the next event no code-2 reader has had
inline constexpr std::uint32_t kCodeClear = 254;  // clear the log
// The chain handle that starts a walk and that follows the last event.
inline constexpr std::uint32_t kChainEnd = 0xFFFFFFFF;

}  // namespace rqdx::eventrecord
