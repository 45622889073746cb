// The array drive records: the 336-byte array record (read by 0x10000012,
// sent by 0x10000010, 0x10000028, 0x1000002A and 0x1000002E), the array
// list entries (0x1000000F, 0x10000034), the hot fix lists (0x60/0x61 for
// the pool, 0x10000015/0x10000016 for an array's own) and the replacement
// record (0x10000018). The emulated controller encodes them, the object
// model reads them; both go through these offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::arrayrecord {

inline constexpr std::size_t kLevel = 0;           // u8: 0, 4, 5 or 10
inline constexpr std::size_t kComponentCount = 1;  // u8; RAID-4 without its parity component
inline constexpr std::size_t kState = 2;           // u8, the states below
inline constexpr std::size_t kNumber = 3;          // u8: the array (creation), a free number (expansion)
inline constexpr std::size_t kIdentification = 4;  // u32
inline constexpr std::size_t kStripe = 12;         // u32, sectors
inline constexpr std::size_t kSectorSize = 16;     // u32, bytes
inline constexpr std::size_t kFirstFailed = 20;    // u32, position of the first failed component
inline constexpr std::size_t kName = 24;           // char[9], terminated
inline constexpr std::size_t kNameSize = 9;
inline constexpr std::size_t kRemovable = 33;      // u8
inline constexpr std::size_t kReadOnly = 34;       // u8
inline constexpr std::size_t kEntries = 36;        // component entries
inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::size_t kMaxEntries = 35;
inline constexpr std::size_t kEntryCount = 316;    // u8, used component entries
inline constexpr std::size_t kParityState = 318;   // u8
inline constexpr std::size_t kFlags = 319;         // u8
inline constexpr std::size_t kExpandPhase = 320;   // u8, 1 to 3 while an expansion runs
inline constexpr std::size_t kOffline = 321;       // u8 (firmware minor version 30 on)
inline constexpr std::size_t kCapacity = 328;      // u64, sectors
inline constexpr std::size_t kSize = 336;
static_assert(kEntries + kMaxEntries * kEntrySize == kEntryCount);
static_assert(kCapacity + 8 == kSize);

// A component entry (and an entry of an array's own hot fix list).
namespace entry {
inline constexpr std::size_t kIdentification = 0;  // u32
inline constexpr std::size_t kDrive = 4;           // u8, logical drive number
inline constexpr std::size_t kState = 5;           // u8, the component bits below
inline constexpr std::size_t kReserved = 6;        // u16
// The end marker {0, 255, 255}.
inline constexpr std::uint8_t kEndDrive = 255;
inline constexpr std::uint8_t kEndState = 255;
}  // namespace entry
inline constexpr std::size_t entryAt(std::size_t i) { return kEntries + i * kEntrySize; }

// Array states.
inline constexpr std::uint8_t kStateIdle = 0;
inline constexpr std::uint8_t kStateBuild = 2;
inline constexpr std::uint8_t kStateReady = 4;
inline constexpr std::uint8_t kStateFail = 6;
inline constexpr std::uint8_t kStateRebuild = 8;
inline constexpr std::uint8_t kStateRebuild2 = 10;
inline constexpr std::uint8_t kStatePatchable = 128;

// Component state bits.
inline constexpr std::uint8_t kComponentFailed = 0x01;
inline constexpr std::uint8_t kComponentMissing = 0x02;
inline constexpr std::uint8_t kComponentInvalid = 0x04;

// Parity verification states.
inline constexpr std::uint8_t kParityRunning1 = 1;
inline constexpr std::uint8_t kParityRunning2 = 2;
inline constexpr std::uint8_t kParityInOrder = 3;
inline constexpr std::uint8_t kParityError = 4;
inline constexpr std::uint8_t kParityNotReady = 5;  // set by the object model only

// Bits of the flags byte.
inline constexpr std::uint8_t kFlagPatched = 0x01;
inline constexpr std::uint8_t kFlagParityError = 0x08;
inline constexpr std::uint8_t kFlagExpanding = 0x10;
inline constexpr std::uint8_t kFlagDestructive = 0x20;

}  // namespace rqdx::arrayrecord

// The array list: one 12-byte entry per drive number. The narrow list
// (0x1000000F) holds the numbers 0-34 from offset 0; the wide one
// (0x10000034) a 16-byte head {count, reserved, first number, entry offset}
// that the caller fills and the entries from the offset on.
namespace rqdx::arraylist {

inline constexpr std::size_t kEntrySize = 12;
inline constexpr std::size_t kNarrowEntries = 35;
inline constexpr std::size_t kNarrowSize = kNarrowEntries * kEntrySize;  // 420

inline constexpr std::size_t kArray = 0;      // u16: the array drive the entry belongs to (0xFFFF none)
inline constexpr std::size_t kComponent = 5;  // u8: a component (or hot fix) of an array
inline constexpr std::size_t kMaster = 6;     // u8: the component that carries the array drive
inline constexpr std::size_t kParity = 7;     // u8: the parity component; removed by a migration to RAID-0
inline constexpr std::size_t kHotFix = 8;     // u8: one of the array's own hot fix drives

namespace wide {
inline constexpr std::size_t kCount = 0;      // u32
inline constexpr std::size_t kReserved = 4;   // u32
inline constexpr std::size_t kFirst = 8;      // u32, first drive number
inline constexpr std::size_t kOffset = 12;    // u32, 16
inline constexpr std::size_t kEntries = 16;
}  // namespace wide

}  // namespace rqdx::arraylist

// The hot fix lists, 8-byte entries, at most 35 with the end marker.
namespace rqdx::hotfixlist {

inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::size_t kMaxEntries = 35;
inline constexpr std::size_t kBlockSize = kMaxEntries * kEntrySize;  // 280, an array's own list
// Pool entries {u32 0, u32 logical drive number}, ended by {0, 65535}.
inline constexpr std::size_t kPoolDrive = 4;  // u32
inline constexpr std::uint32_t kPoolEnd = 65535;

}  // namespace rqdx::hotfixlist

// The replacement record of 0x10000018.
namespace rqdx::arrayreplace {

inline constexpr std::size_t kOldIdentification = 0;  // u32
inline constexpr std::size_t kOldDrive = 4;           // u8
inline constexpr std::size_t kOldState = 5;           // u8
inline constexpr std::size_t kNewIdentification = 8;  // u32
inline constexpr std::size_t kNewDrive = 12;          // u8
inline constexpr std::size_t kSize = 16;

}  // namespace rqdx::arrayreplace

// The member-disk list of one component (0x10000032): the caller sends the
// component's position in the u16 at 0 and its room in entries in the u16 at
// kRoom; the answer holds the disks of the component's logical drives.
namespace rqdx::memberlist {

inline constexpr std::size_t kPosition = 0;  // u16, in
inline constexpr std::size_t kDrive = 2;     // u16, the component's drive number
inline constexpr std::size_t kCount = 4;     // u16, disks of the component (may exceed the room)
inline constexpr std::size_t kName = 8;      // char[8]
inline constexpr std::size_t kNameSize = 9;  // with the terminator, inside the head
inline constexpr std::size_t kRoom = 22;     // u16, in
inline constexpr std::size_t kEntries = 24;
inline constexpr std::size_t kEntrySize = 12;
inline constexpr std::size_t kChannel = 4;   // u8, channel index (0xFF: no address)
inline constexpr std::size_t kTarget = 5;    // u8
inline constexpr std::size_t kLun = 6;       // u8
inline constexpr std::size_t kLogical = 8;   // u8, the logical drive the disk belongs to
inline constexpr std::size_t kFailed = 10;   // u8, non-zero when the disk failed

}  // namespace rqdx::memberlist
