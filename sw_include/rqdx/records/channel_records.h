// The records through which a controller describes its channels and the
// devices on them: the channel description (opcode 0x5D) in its count and
// list forms, a channel's device count (0x20000005) and its device list
// (0x20000006), whose layout the parameter version chooses. The emulated
// controller encodes them; the access library's device addressing reads
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::channels {

// Channel description (0x5D), object 0xFFFF.
namespace description {
inline constexpr std::size_t kSelector = 0;      // u32, kSelectorValue
inline constexpr std::size_t kEntryCount = 4;    // u8: entries asked for; 0 asks for the count
inline constexpr std::size_t kFirst = 5;         // u8, first channel
inline constexpr std::size_t kLast = 6;          // u8, last channel
inline constexpr std::size_t kChannelCount = 7;  // u8 back, count form
inline constexpr std::size_t kEntriesAt = 8;     // u32, kEntries (list form)
inline constexpr std::size_t kEntries = 12;      // the 8-byte entries back (list form)
inline constexpr std::uint32_t kSelectorValue = 0xFFFFFFFF;
inline constexpr std::size_t kCountFormSize = 12;
inline constexpr std::size_t listSize(std::size_t entries) { return kEntries + 8 * entries; }
}  // namespace description

// One channel entry.
namespace entry {
inline constexpr std::size_t kAddress = 0;  // u32: low 16 bits 0, distinct per channel
inline constexpr std::size_t kType = 4;     // u8: 3 Fibre Channel, 4 SATA, other parallel SCSI
inline constexpr std::size_t kNumber = 5;   // u8, the controller's own number of the channel
inline constexpr std::size_t kWord = 6;     // u16, the channel word
inline constexpr std::size_t kSize = 8;
}  // namespace entry

// A channel's device count (0x20000005), 10 bytes; object: the channel
// address with its low 16 bits set, or kAnyChannel.
namespace devices {
inline constexpr std::size_t kChannel = 0;      // u32 in, the channel's own number
inline constexpr std::size_t kDeviceCount = 4;  // u32, entries of the channel's device list
inline constexpr std::size_t kOwnId = 8;        // u8, the controller's own target ID on the channel
inline constexpr std::size_t kFlag = 9;         // u8
inline constexpr std::size_t kSize = 10;
}  // namespace devices

// The object with which a channel is named by its number alone (and by
// which the device commands of a controller that does not describe its
// channels are addressed, with the device value in the low half).
inline constexpr std::uint32_t kUndescribedAddress = 0x20000;
inline constexpr std::uint32_t kAnyChannel = kUndescribedAddress | 0xFFFF;

// A channel's device list (0x20000006): 8 + 4 * count bytes, u32 device
// values. Parameter version 262 has no count word.
namespace devicelist {
inline constexpr std::size_t kChannel = 0;     // u32, the channel's own number
inline constexpr std::size_t kCount = 4;       // u32 (not version 262)
inline constexpr std::size_t kValues = 8;      // (not version 262)
inline constexpr std::size_t kValues262 = 4;   // version 262
inline constexpr std::size_t kValueSize = 4;
inline constexpr std::size_t size(std::size_t count) { return kValues + kValueSize * count; }
}  // namespace devicelist

}  // namespace rqdx::channels
