// The controller configuration block (opcodes 0x29 read stored, 0x2A read
// running, 0x2B write; 380 bytes). The reader sends the length, the version
// query and, from firmware 0x1C0000 on, the room of the second option list;
// the controller answers over the whole block. Only the fields the readers
// and the emulated controller's defaults need are named here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::configblock {

inline constexpr std::size_t kLength = 0;        // u32, kSize
inline constexpr std::size_t kVersion = 4;       // u32, the block version; sent: kVersionQuery
inline constexpr std::size_t kChannelByte = 16;  // u8 per channel c at 16 + c: bits 0-2 the own ID
inline constexpr std::size_t kChannels = 6;
inline constexpr std::size_t kFaultBusEnable = 60;     // u8 per channel c at 60 + c
inline constexpr std::size_t kClusterMask = 344;       // u8, bit c: channel c is a cluster channel
inline constexpr std::size_t kSecondOptionCount = 364; // u8; sent: kSecondOptionRoom from firmware 0x1C0000
inline constexpr std::size_t kSecondOptions = 365;     // 15 bytes
inline constexpr std::size_t kSize = 380;

inline constexpr std::uint32_t kVersionQuery = 0xFFFFFFFF;
inline constexpr std::uint8_t kSecondOptionRoom = 15;
inline constexpr std::uint32_t kSecondOptionFirmware = 0x1C0000;  // low 24 bits of the version word
inline constexpr std::uint8_t kOwnIdMask = 0x07;

static_assert(kSecondOptions + kSecondOptionRoom == kSize);

}  // namespace rqdx::configblock
