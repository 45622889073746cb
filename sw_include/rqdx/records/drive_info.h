// Drive information of one logical drive. The controller answers opcode
// 0x07 with 57 bytes in one of two layouts, chosen by the parameter version
// of its cache information (262: the old layout); the access library turns
// either into the 51-byte record the object model reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::driveinfo {

inline constexpr std::size_t kAnswerSize = 57;
// The kind travels in the answer shifted left by this many bits.
inline constexpr unsigned kKindShift = 12;

// Kinds of a logical drive; any other value marks a missing drive.
inline constexpr std::uint16_t kKindDisk = 0;
inline constexpr std::uint16_t kKindRaid0 = 16;
inline constexpr std::uint16_t kKindChain = 32;
inline constexpr std::uint16_t kKindMissing = 48;

// Bits of the state byte.
inline constexpr std::uint8_t kStateFault = 0x01;
inline constexpr std::uint8_t kStateBuilding = 0x02;
// Bit of the pool byte.
inline constexpr std::uint8_t kPoolHotFix = 0x01;

inline constexpr std::size_t kNameSize = 8;

// The answer of every parameter version but 262.
namespace current {
inline constexpr std::size_t kHeadName = 0;     // char[8], the mirror or chain drive it heads
inline constexpr std::size_t kWord8 = 8;        // u32
inline constexpr std::size_t kWord12 = 12;      // u32
inline constexpr std::size_t kWord16 = 16;      // u32
inline constexpr std::size_t kByte20 = 20;      // u8, 1: the drive is there and all its disks are ready
inline constexpr std::size_t kRemovable = 21;   // u8
inline constexpr std::size_t kReadOnly = 22;    // u8
inline constexpr std::size_t kPool = 23;        // u8
inline constexpr std::size_t kCapacity = 24;    // u32, 512-byte sectors
inline constexpr std::size_t kSectorSize = 28;  // u32
inline constexpr std::size_t kDeviceCount = 32; // u32
inline constexpr std::size_t kWord36 = 36;      // u16
inline constexpr std::size_t kKind = 40;        // u32, kind << kKindShift
inline constexpr std::size_t kWord44 = 44;      // u32
inline constexpr std::size_t kName = 48;        // char[8], the drive's own name
inline constexpr std::size_t kState = 56;       // u8
static_assert(kState + 1 == kAnswerSize);
static_assert(kName + kNameSize == kState);
}  // namespace current

// The answer of parameter version 262: no pool byte, no sector size (always
// 512), a shorter tail.
namespace v262 {
inline constexpr std::size_t kHeadName = 0;     // char[8]
inline constexpr std::size_t kWord8 = 8;        // u32
inline constexpr std::size_t kRemovable = 12;   // u8
inline constexpr std::size_t kReadOnly = 13;    // u8
inline constexpr std::size_t kCapacity = 16;    // u32
inline constexpr std::size_t kDeviceCount = 20; // u32
inline constexpr std::size_t kWord24 = 24;      // u16
inline constexpr std::size_t kKind = 28;        // u32, kind << kKindShift
inline constexpr std::size_t kName = 32;        // char[8]
inline constexpr std::size_t kState = 40;       // u8
inline constexpr std::uint32_t kSectorSizeValue = 512;
static_assert(kState < kAnswerSize);
static_assert(kName + kNameSize == kState);
}  // namespace v262

// The record the access library hands its caller (krxDriveInfo). On input
// its first four bytes name the controller and the drive.
namespace record {
inline constexpr std::size_t kController = 0;   // u16, in
inline constexpr std::size_t kDrive = 2;        // u16, in
inline constexpr std::size_t kHeadName = 0;     // char[8], out
inline constexpr std::size_t kWord8 = 8;        // u32 (0 from version 262)
inline constexpr std::size_t kWord12 = 12;      // u32
inline constexpr std::size_t kWord16 = 16;      // u32 (0 from version 262)
inline constexpr std::size_t kByte20 = 20;      // u8, as in the answer (0 from version 262)
inline constexpr std::size_t kRemovable = 21;   // u8
inline constexpr std::size_t kReadOnly = 22;    // u8
inline constexpr std::size_t kState = 23;       // u8, kStateFault, kStateBuilding
inline constexpr std::size_t kCapacity = 24;    // u32, 512-byte sectors
inline constexpr std::size_t kSectorSize = 28;  // u32
inline constexpr std::size_t kKind = 32;        // u16
inline constexpr std::size_t kWord34 = 34;      // u16
inline constexpr std::size_t kDeviceCount = 36; // u16
inline constexpr std::size_t kName = 38;        // char[8]
inline constexpr std::size_t kWord46 = 46;      // u32 (0 from version 262)
inline constexpr std::size_t kPool = 50;        // u8, kPoolHotFix (0 from version 262)
inline constexpr std::size_t kSize = 51;
static_assert(kPool + 1 == kSize);
static_assert(kName + kNameSize == kWord46);
}  // namespace record

}  // namespace rqdx::driveinfo
