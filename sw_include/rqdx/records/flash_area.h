// A flash-area record (opcode 0x4E, 16 bytes): the caller names the area by
// the selector in byte 0 (1 the firmware area, 2 the second area); the
// controller answers its size and base address. The firmware update plans
// its image by them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::flasharea {

inline constexpr std::size_t kSelector = 0;      // u8, sent: 1 or 2
inline constexpr std::size_t kBytes = 4;         // u32, size of the area
inline constexpr std::size_t kBase = 8;          // u32, base address
inline constexpr std::size_t kSeparateBios = 12; // u32 (area 1): non-zero, the BIOS components have an area of their own
inline constexpr std::size_t kSize = 16;

inline constexpr std::uint8_t kFirmwareArea = 1;
inline constexpr std::uint8_t kSecondArea = 2;

}  // namespace rqdx::flasharea
