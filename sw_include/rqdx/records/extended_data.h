// The records of the controller's extended commands (opcode 0x40000000 +
// sub-command): the extended summary (3), one channel record per channel
// (4), one entry record per device of a channel (5), the item list (6)
// with one record per listed item (7), and the event mask, read (10) and
// written (11).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::extended {

inline constexpr std::uint32_t kOpcodeBase = 0x40000000;
inline constexpr std::uint32_t kSubSummary = 3;
inline constexpr std::uint32_t kSubChannel = 4;
inline constexpr std::uint32_t kSubEntry = 5;
inline constexpr std::uint32_t kSubList = 6;
inline constexpr std::uint32_t kSubItem = 7;
inline constexpr std::uint32_t kSubReadEventMask = 10;
inline constexpr std::uint32_t kSubWriteEventMask = 11;
// The object of the event-mask commands: the controller as a whole.
inline constexpr std::uint32_t kWholeController = 0xFFFFFFFF;

// The summary (736 bytes).
namespace summary {
inline constexpr std::size_t kLength = 0;         // u32, kSize
inline constexpr std::size_t kChannelCount = 4;   // u32
inline constexpr std::size_t kSerialNumber = 8;   // u32
inline constexpr std::size_t kFirmware = 12;      // u32, the firmware version word
inline constexpr std::size_t kDeviceCount = 16;   // u32, devices on all channels
inline constexpr std::size_t kDriveCount = 20;    // u32, logical drives
inline constexpr std::size_t kName = 24;          // 16 characters
inline constexpr std::size_t kNameSize = 16;
inline constexpr std::size_t kSize = 736;
}  // namespace summary

// A channel record (200 bytes); object: the channel's index.
namespace channel {
inline constexpr std::size_t kIndex = 0;       // u32, the object asked
inline constexpr std::size_t kNumber = 4;      // u8, the controller's own number of the channel
inline constexpr std::size_t kType = 5;        // u8, 3 Fibre Channel, 4 SATA, others SCSI
inline constexpr std::size_t kOwnId = 6;       // u8
inline constexpr std::size_t kBusType = 7;     // u8
inline constexpr std::size_t kEntryCount = 8;  // u32, the entry records the channel has
inline constexpr std::size_t kAddress = 12;    // u32
inline constexpr std::size_t kSize = 200;
}  // namespace channel

// An entry record (500 bytes); object: channel index << 16 | entry.
namespace entry {
inline constexpr unsigned kChannelShift = 16;
inline constexpr std::size_t kObject = 0;    // u32, the object asked
inline constexpr std::size_t kTarget = 4;    // u8
inline constexpr std::size_t kLun = 5;       // u8
inline constexpr std::size_t kType = 6;      // u8, the device type
inline constexpr std::size_t kState = 7;     // u8, 0 ready
inline constexpr std::size_t kCapacity = 8;  // u64, sectors
inline constexpr std::size_t kVendor = 16;
inline constexpr std::size_t kVendorSize = 8;
inline constexpr std::size_t kProduct = 24;
inline constexpr std::size_t kProductSize = 16;
inline constexpr std::size_t kSize = 500;
}  // namespace entry

// The item list (1020 bytes): the count of items, then one u32 item each.
namespace list {
inline constexpr std::size_t kCount = 0;  // u32, all items the controller has
inline constexpr std::size_t kItems = 4;
inline constexpr std::size_t kSize = 1020;
inline constexpr std::size_t kRoom = (kSize - kItems) / 4;
}  // namespace list

// An item record (1972 bytes); object: the item as listed (a logical drive number).
namespace item {
inline constexpr std::size_t kItem = 0;          // u32
inline constexpr std::size_t kKind = 4;          // u32, 0 disk, 1 RAID-0, 2 chain
inline constexpr std::size_t kCapacity = 8;      // u64, sectors
inline constexpr std::size_t kMemberCount = 16;  // u32
inline constexpr std::size_t kName = 20;
inline constexpr std::size_t kNameSize = 8;
inline constexpr std::size_t kMembers = 32;      // per member u8 channel index, u8 target, u8 LUN, u8 0
inline constexpr std::size_t kMemberSize = 4;
inline constexpr std::size_t kSize = 1972;
inline constexpr std::size_t kRoom = (kSize - kMembers) / kMemberSize;
}  // namespace item

// The event mask: read (12 bytes, byte 11 set to ask) and written (8 bytes).
namespace eventmask {
inline constexpr std::size_t kMask = 0;      // u32, bit n: events of class n are reported
inline constexpr std::size_t kKnown = 4;     // u32 back: the classes the controller has
inline constexpr std::size_t kRead = 11;     // u8, 1
inline constexpr std::size_t kReadSize = 12;
inline constexpr std::size_t kWriteSize = 8;  // u32 mask, u32 0
}  // namespace eventmask

}  // namespace rqdx::extended
