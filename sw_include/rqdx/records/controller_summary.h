// The controller summary (opcode 0x15, 4 bytes, object 0xFFFF): the RAID
// levels the firmware builds. Bytes 0 to 2 are flags; byte 3 is the
// controller type code, whose bits 4 and 5 mark RAID firmware.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::summary {

inline constexpr std::size_t kChaining = 0;  // u8, non-zero: chains possible
inline constexpr std::size_t kRaid0 = 1;     // u8, non-zero: RAID 0 possible
inline constexpr std::size_t kRaid1 = 2;     // u8, non-zero: RAID 1 possible
inline constexpr std::size_t kTypeCode = 3;  // u8
inline constexpr std::size_t kSize = 4;

// Bits of the type code.
inline constexpr std::uint8_t kTypeRaid0 = 0x01;
inline constexpr std::uint8_t kTypeRaid10 = 0x02;
inline constexpr std::uint8_t kTypeRaid4 = 0x10;
inline constexpr std::uint8_t kTypeRaid5 = 0x20;
inline constexpr std::uint8_t kRaidFirmware = kTypeRaid4 | kTypeRaid5;
// Boards that report type code 1 on firmware of major version 2 and mark
// themselves in byte 19 of the controller information build these levels.
inline constexpr std::uint8_t kForcedType = 0x33;

}  // namespace rqdx::summary
