// The host-drive list of one drive (or of the whole controller): a 16-byte
// head, then one entry per host drive. Controllers with the wide flag
// exchange 40-byte entries with 64-bit sizes and starts; older ones 20-byte
// entries with 32-bit ones. The access library widens and narrows in place,
// so its callers only ever hold the wide form. The emulated controller
// encodes both; the object model reads the wide one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::hostdrivelist {

inline constexpr std::size_t kCount = 0;           // u32; in: the caller's capacity in entries
inline constexpr std::size_t kEntryOffset = 4;     // u32, always kEntries
inline constexpr std::size_t kSectorsPerTrack = 8; // u8; 0: the reader computes the geometry
inline constexpr std::size_t kHeads = 9;           // u8
inline constexpr std::size_t kClusterType = 11;    // u8: 0 none, 1 cluster drive, 2 private local drive
inline constexpr std::size_t kClusterWord = 12;    // u32, passed through
inline constexpr std::size_t kEntries = 16;

inline constexpr std::uint8_t kClusterNone = 0;
inline constexpr std::uint8_t kClusterDrive = 1;
inline constexpr std::uint8_t kClusterPrivate = 2;

// Bits of the attribute byte.
inline constexpr std::uint8_t kWriteBackCacheOff = 0x01;
inline constexpr std::uint8_t kWriteProtected = 0x02;
inline constexpr std::uint8_t kTransactionTrackingOff = 0x04;

inline constexpr std::size_t kNameSize = 8;

namespace wide {
inline constexpr std::size_t kName = 0;         // char[8]
inline constexpr std::size_t kSectors = 8;      // u64
inline constexpr std::size_t kStart = 16;       // u64, first sector on the drive underneath
inline constexpr std::size_t kNumber = 24;      // u8, the host-drive number
inline constexpr std::size_t kDrive = 25;       // u8, the drive underneath
inline constexpr std::size_t kByte26 = 26;      // u8, has no narrow counterpart
inline constexpr std::size_t kAttributes = 27;  // u8
inline constexpr std::size_t kEntrySize = 40;   // bytes 28 to 39 are passed through
static_assert(kAttributes < kEntrySize);
}  // namespace wide

namespace narrow {
inline constexpr std::size_t kName = 0;         // char[8]
inline constexpr std::size_t kSectors = 8;      // u32
inline constexpr std::size_t kNumber = 12;      // u8
inline constexpr std::size_t kDrive = 13;       // u8
inline constexpr std::size_t kByte14 = 14;      // u8, written as 0 when narrowing
inline constexpr std::size_t kAttributes = 15;  // u8
inline constexpr std::size_t kStart = 16;       // u32
inline constexpr std::size_t kEntrySize = 20;
static_assert(kStart + 4 == kEntrySize);
}  // namespace narrow

// Bytes a list of count entries of the given size takes.
inline constexpr std::size_t listSize(std::size_t count, std::size_t entrySize) { return kEntries + count * entrySize; }
inline constexpr std::size_t entryAt(std::size_t index, std::size_t entrySize) { return kEntries + index * entrySize; }

}  // namespace rqdx::hostdrivelist
