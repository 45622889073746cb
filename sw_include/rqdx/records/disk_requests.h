// Requests on the disks of a drive: the identify request (opcode
// 0x20000054) that makes the listed disks show themselves for a while, and
// the data area of the device sector read (opcode 0x20000027). The object
// model fills them; the emulated controller reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::identify {

inline constexpr std::size_t kMarks = 0;       // u8 1 at 0, 2 and 3
inline constexpr std::size_t kMark2 = 2;
inline constexpr std::size_t kMark3 = 3;
inline constexpr std::size_t kCount = 8;       // u32, the disks listed
inline constexpr std::size_t kSeconds = 12;    // u32, how long they identify themselves
inline constexpr std::size_t kEntries = 24;    // 8 bytes a disk
inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::size_t kEntryChannel = 0;  // u8, channel index
inline constexpr std::size_t kEntryTarget = 1;   // u8, target id
inline constexpr std::size_t kEntryLun = 2;      // u8
inline constexpr std::uint32_t kConsoleSeconds = 10;

inline constexpr std::size_t size(std::size_t disks) { return kEntries + kEntrySize * disks; }

}  // namespace rqdx::identify

// The data area of a sector read: the head goes in, the sectors come back
// over it from offset 0.
namespace rqdx::sectorread {

inline constexpr std::size_t kBlock = 0;     // u32, first block
inline constexpr std::size_t kSectors = 4;   // u16, 512-byte sectors to read
inline constexpr std::size_t kMode = 6;      // u16, transfer mode
inline constexpr std::size_t kHeadSize = 8;
inline constexpr std::size_t kSectorSize = 512;

inline constexpr std::uint16_t kModeDirect = 1;
inline constexpr std::uint16_t kModeVerified = 14;  // firmware minor version 30 and later

}  // namespace rqdx::sectorread
