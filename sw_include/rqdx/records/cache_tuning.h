// An advanced cache parameter set (opcodes 0x31 read, 0x32 write, 0x33
// defaults; 72 bytes). The caller names the set in byte 4, offset by
// kSetOffset on RAID firmware (a non-zero controller type code).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::cachetuning {

inline constexpr std::size_t kSetNumber = 0;  // u8, the active set with the offset (written back)
inline constexpr std::size_t kSelector = 4;   // u8, the set asked for
inline constexpr std::size_t kEventHit = 8;   // u8 flags, 0 off, 1 on
inline constexpr std::size_t kReadAhead = 9;
inline constexpr std::size_t kAddFlushProcs = 10;
inline constexpr std::size_t kUseXorEngine = 11;
// u32 parameters.
inline constexpr std::size_t kNumSets = 12;
inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kParityFraction = 20;
inline constexpr std::size_t kMaxReadAheadProcs = 24;
inline constexpr std::size_t kMinReadAheadDepth = 28;
inline constexpr std::size_t kMaxReadAheadDepth = 32;
inline constexpr std::size_t kReadAheadFactor = 36;
inline constexpr std::size_t kMaxBlocks = 40;
inline constexpr std::size_t kFlushStartRate = 44;
inline constexpr std::size_t kMaxTimeStopped = 48;  // millionths of a second
inline constexpr std::size_t kMaxAgeDirty = 52;     // millionths of a second
inline constexpr std::size_t kStrategy1Threshold = 56;
inline constexpr std::size_t kStrategy2Length = 60;
inline constexpr std::size_t kStrategy2Count = 64;
inline constexpr std::size_t kMinPercentDirty = 68;
inline constexpr std::size_t kSize = 72;

inline constexpr std::uint8_t kSetOffset = 0x32;  // '2'

static_assert(kMinPercentDirty + 4 == kSize);

}  // namespace rqdx::cachetuning
