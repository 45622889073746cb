// The cluster information (opcode 0x10010006, 8 bytes). Asked for the whole
// controller (object kWholeController) it tells whether the controller runs
// in a cluster; asked for a host drive, who may configure and who uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::clusterinfo {

inline constexpr std::size_t kFlags = 0;  // u8
inline constexpr std::size_t kWord = 4;   // u32: host drive, the cluster owner word
inline constexpr std::size_t kSize = 8;

inline constexpr std::uint32_t kWholeController = 0xFFFFFFFF;
// Bits of the flags byte.
inline constexpr std::uint8_t kOtherNodesAccess = 0x01;  // host drive
inline constexpr std::uint8_t kThisNodeAccess = 0x02;    // host drive
inline constexpr std::uint8_t kClusterCapable = 0x10;    // whole controller

}  // namespace rqdx::clusterinfo
