// The cache information record (opcode 0x04, 36 bytes). Its first word, the
// parameter version, begins with the firmware level and as a whole selects
// the older layouts of the drive information, the device record and the
// device list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::cacheinfo {

inline constexpr std::size_t kParameterVersion = 0;  // u32
inline constexpr std::size_t kFirmwareLevel = 0;     // u16, major * 256 + minor
inline constexpr std::size_t kCacheSwitch = 4;       // u32, bit 0: cache on
inline constexpr std::size_t kDelayedWrite = 8;      // u32, bit 0: delayed write on
inline constexpr std::size_t kSize = 36;             // bytes 12 to 35 carry nothing read

// Parameter versions with older record layouts.
inline constexpr std::uint32_t kVersion262 = 262;
inline constexpr std::uint32_t kVersion263 = 263;
inline constexpr std::uint32_t kVersion512 = 512;

static_assert(kDelayedWrite + 4 <= kSize);

}  // namespace rqdx::cacheinfo
