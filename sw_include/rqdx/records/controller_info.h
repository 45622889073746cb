// The controller information record (opcode 0x28, 84 bytes): identity,
// memory, firmware and installed options of one controller. The emulated
// controller encodes it; the access library and the object model read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::controllerinfo {

inline constexpr std::size_t kSerialNumber = 0;     // u32
inline constexpr std::size_t kBoardCode = 8;        // u32
inline constexpr std::size_t kCacheSize = 12;       // u32, bytes
inline constexpr std::size_t kCacheBanks = 16;      // u8, cache RAM banks
inline constexpr std::size_t kChannelCount = 18;    // u8
inline constexpr std::size_t kForcedType = 19;      // u8, non-zero: type code forced to 0x33
inline constexpr std::size_t kFirmwareVersion = 24; // u32: byte 3 major, byte 2 minor, byte 0 sub-version
// The firmware version's minor byte doubles as the capability level: from
// kWideLevel on the controller exchanges the wide host-drive lists and the
// 8-byte array option.
inline constexpr std::size_t kCapabilityLevel = kFirmwareVersion + 2;  // u8
inline constexpr std::size_t kFirmwareBuild = 28;   // u32
inline constexpr std::size_t kTypeName = 32;        // char[16], need not be terminated
inline constexpr std::size_t kTypeNameSize = 16;
inline constexpr std::size_t kXorEngine = 65;       // u8
inline constexpr std::size_t kDuplexingModule = 68; // u32
inline constexpr std::size_t kThreeChannelModule = 72;  // u32
inline constexpr std::size_t kCacheExpansion = 76;  // u32
inline constexpr std::size_t kFaultBus = 80;        // u8, intelligent fault bus supported
inline constexpr std::size_t kHardwareLevelValid = 81;  // u8
inline constexpr std::size_t kHardwareLevel = 82;   // u8
inline constexpr std::size_t kEccParity = 83;       // u8
inline constexpr std::size_t kSize = 84;

inline constexpr std::uint8_t kWideLevel = 42;

static_assert(kCapabilityLevel == 26);
static_assert(kTypeName + kTypeNameSize <= kXorEngine);
static_assert(kEccParity + 1 == kSize);

}  // namespace rqdx::controllerinfo
