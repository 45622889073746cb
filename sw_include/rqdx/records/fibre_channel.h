// The two Fibre Channel records of a channel: its capabilities (opcode
// 0x20000080, 138 bytes) and its current state (0x20000081, 40 bytes). Both
// go to the channel's address with its low 16 bits set; the reader presets
// the first word to the channel's number and marks a record it could not
// read with kUnread there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::fibrechannel {

inline constexpr std::uint32_t kUnread = 0xFFFFFFFF;

namespace capabilities {
inline constexpr std::size_t kChannel = 0;       // u32, preset: the channel's number
inline constexpr std::size_t kLinkSpeeds = 4;    // u16 x 8, MBaud; 0 ends
inline constexpr std::size_t kMediaTypes = 20;   // u16 x 8: 1 shielded twisted pair, 100 multimode fibre
inline constexpr std::size_t kEntries = 8;
inline constexpr std::size_t kGlmName = 36;      // char[32]
inline constexpr std::size_t kGlmRevision = 68;  // u16, tenths
inline constexpr std::size_t kIopName = 70;      // char[32]
inline constexpr std::size_t kIopRevision = 102; // u16, tenths
inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kWorldWideName = 104;  // two u32, at 104 and 108
inline constexpr std::size_t kAnsiHighest = 112;    // u8, tenths
inline constexpr std::size_t kAnsiLowest = 113;     // u8, tenths
inline constexpr std::size_t kTopologies = 114;     // 4 bytes: 3 FC-AL
inline constexpr std::size_t kProtocols = 118;      // 8 bytes: 8 SCSI-FCP
inline constexpr std::size_t kFrameSizeLowest = 126;   // u16, bytes
inline constexpr std::size_t kFrameSizeHighest = 128;  // u16
inline constexpr std::size_t kServiceClasses = 130;    // 8 bytes
inline constexpr std::size_t kSize = 138;
static_assert(kGlmName + kNameSize == kGlmRevision);
static_assert(kIopName + kNameSize == kIopRevision);
static_assert(kServiceClasses + 8 == kSize);
}  // namespace capabilities

namespace state {
inline constexpr std::size_t kChannel = 0;    // u32, preset: the channel's number
inline constexpr std::size_t kTopology = 4;   // u32: 3 FC-AL
inline constexpr std::size_t kAddress = 8;    // u32, the FC-AL address
inline constexpr std::size_t kLinkSpeed = 12; // u32, MBaud
inline constexpr std::size_t kStatus = 16;    // u32: kReady, kInitializing, kDown, kFailure
inline constexpr std::size_t kSize = 40;
inline constexpr std::uint32_t kReady = 0;
inline constexpr std::uint32_t kInitializing = 16;
inline constexpr std::uint32_t kDown = 17;
inline constexpr std::uint32_t kFailure = 0xFFF00000;
}  // namespace state

inline constexpr std::uint8_t kTopologyLoop = 3;
inline constexpr std::uint8_t kProtocolScsiFcp = 8;
inline constexpr std::uint16_t kMediaTwistedPair = 1;
inline constexpr std::uint16_t kMediaMultimodeFibre = 100;

}  // namespace rqdx::fibrechannel
