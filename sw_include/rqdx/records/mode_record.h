// The mode record (opcode 0x6E, 10 bytes): read with the selector and
// byte 8 clear, written with byte 8 set. The controller offers Non-Build
// mode when the mode word is non-zero and is in it when bit 0 of the last
// byte is set as well.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::moderecord {

inline constexpr std::size_t kSelector = 0;  // u32, kSelectorValue
inline constexpr std::size_t kModeWord = 4;  // u32
inline constexpr std::size_t kWrite = 8;     // u8, 1: write the flags
inline constexpr std::size_t kFlags = 9;     // u8, bit 0: Non-Build mode
inline constexpr std::size_t kSize = 10;

inline constexpr std::uint32_t kSelectorValue = 1;
inline constexpr std::uint8_t kNonBuild = 0x01;

}  // namespace rqdx::moderecord
