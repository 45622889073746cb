// The battery backup unit page (opcode 0x85, 174 bytes): the unit's identity,
// the two devices it backs, its measurements and two status texts. The
// emulated controller encodes it; the object model reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::batteryinfo {

// The unit's identity, shown as "%02X %02X %02X %04X %08lX".
inline constexpr std::size_t kIdByte1 = 3;     // u8
inline constexpr std::size_t kIdByte2 = 4;     // u8
inline constexpr std::size_t kIdByte3 = 5;     // u8
inline constexpr std::size_t kIdWord = 6;      // u16
inline constexpr std::size_t kIdSerial = 8;    // u32
// Two 64-bit device ids, each low word first.
inline constexpr std::size_t kDevice1Low = 12;   // u32
inline constexpr std::size_t kDevice1High = 16;  // u32
inline constexpr std::size_t kDevice2Low = 20;   // u32
inline constexpr std::size_t kDevice2High = 24;  // u32
inline constexpr std::size_t kVoltage = 28;      // s16, millivolts
inline constexpr std::size_t kTemperature = 32;  // s16, degrees Celsius
inline constexpr std::size_t kChargeLevel = 34;  // s16, mAh
inline constexpr std::size_t kCapacity = 36;     // u16, mAh
// Texts, zero-terminated within their fields when they are shorter.
inline constexpr std::size_t kStatusText = 54;
inline constexpr std::size_t kStatusTextSize = 24;
inline constexpr std::size_t kFaultText = 78;
inline constexpr std::size_t kFaultTextSize = 96;
inline constexpr std::size_t kSize = 174;

static_assert(kCapacity + 2 <= kStatusText);
static_assert(kStatusText + kStatusTextSize == kFaultText);
static_assert(kFaultText + kFaultTextSize == kSize);

}  // namespace rqdx::batteryinfo
