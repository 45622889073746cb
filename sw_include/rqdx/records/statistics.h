// The controller's statistics answers: the controller's own counters
// (0x3E), a channel's device counters (0x2000004B), the logical-drive and
// host-drive counters (0x3D, 0x3F) and the combined answer of controllers
// that know only one statistics command (0x30). Each request is sent with
// its room filled in and answered over the same buffer. The emulated
// controller encodes them; the object model reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::statistics {

// Counters of one drive or device entry, in the order every entry keeps them.
namespace counters {
inline constexpr std::size_t kReadRequests = 0;   // u32
inline constexpr std::size_t kWriteRequests = 4;  // u32
inline constexpr std::size_t kReadBlocks = 8;     // u32
inline constexpr std::size_t kWriteBlocks = 12;   // u32
inline constexpr std::size_t kDriveSize = 16;
// Devices count three words more.
inline constexpr std::size_t kBlockSize = 16;  // u32, bytes
inline constexpr std::size_t kRetries = 20;    // u32
inline constexpr std::size_t kReassigns = 24;  // u32
inline constexpr std::size_t kDeviceSize = 28;
}  // namespace counters

// The controller answer (0x3E), 184 bytes: 46 words, word 0 the time stamp.
namespace controller {
inline constexpr std::size_t kSize = 184;
inline constexpr std::size_t kStamp = 0;   // u32, in the units of the controller record's clock word
inline constexpr std::size_t kLayout = 4;  // u32: non-zero, the cache counters below; 0, the older placing
// Data cache.
inline constexpr std::size_t kCacheOn = 8;
inline constexpr std::size_t kDelayedWrite = 12;
inline constexpr std::size_t kBufferBlocks = 20;  // 512-byte blocks a buffer holds
inline constexpr std::size_t kMaxBuffers = 24;
inline constexpr std::size_t kUsedBuffers = 36;
inline constexpr std::size_t kDirtyBuffers = 40;
inline constexpr std::size_t kReadRequests = 44;
inline constexpr std::size_t kWriteRequests = 48;
inline constexpr std::size_t kReadHits = 52;
inline constexpr std::size_t kWriteHits = 56;
inline constexpr std::size_t kReplacements = 68;
inline constexpr std::size_t kCacheWrites = 80;
inline constexpr std::size_t kFlushWrites = 84;
// The older placing (layout word 0): no request words (the object model
// totals them from the host drives), the hits where the requests stand.
inline constexpr std::size_t kOldReadHits = 44;
inline constexpr std::size_t kOldWriteHits = 48;
inline constexpr std::size_t kOldReplacements = 56;
inline constexpr std::size_t kOldCacheWrites = 60;
inline constexpr std::size_t kOldFlushWrites = 64;
// Parity cache: the data cache's words, 88 bytes further on.
inline constexpr std::size_t kParity = 88;
static_assert(kParity + kFlushWrites + 4 <= kSize);
}  // namespace controller

// A channel's devices (0x2000004B on the channel's address | 0xFFFF):
// 20 bytes and 32 a device.
namespace devices {
inline constexpr std::size_t kChannel = 0;     // u32 sent, the controller's own number of the channel
inline constexpr std::size_t kReserved = 4;    // u32 sent, 0
inline constexpr std::size_t kRoom = 8;        // u32 sent, the entries the buffer holds
inline constexpr std::size_t kEntryCount = 12; // u32 back
inline constexpr std::size_t kStamp = 16;      // u32 back
inline constexpr std::size_t kEntries = 20;
inline constexpr std::size_t kEntrySize = 32;
// In an entry:
inline constexpr std::size_t kId = 0;        // u8
inline constexpr std::size_t kLun = 1;       // u8
inline constexpr std::size_t kWord = 2;      // u16, 0
inline constexpr std::size_t kCounters = 4;  // counters::kDeviceSize bytes
static_assert(kCounters + counters::kDeviceSize == kEntrySize);
inline constexpr std::size_t size(std::size_t entries) { return kEntries + kEntrySize * entries; }
}  // namespace devices

// Logical drives (0x3D) and host drives (0x3F): 16 bytes and 20 a drive.
namespace drives {
inline constexpr std::size_t kFirst = 0;       // u32 sent, 0
inline constexpr std::size_t kRoom = 4;        // u32 sent, the entries the buffer holds
inline constexpr std::size_t kEntryCount = 8;  // u32 back
inline constexpr std::size_t kStamp = 12;      // u32 back
inline constexpr std::size_t kEntries = 16;
inline constexpr std::size_t kEntrySize = 20;
// In an entry:
inline constexpr std::size_t kNumber = 0;    // u16
inline constexpr std::size_t kCounters = 4;  // counters::kDriveSize bytes
static_assert(kCounters + counters::kDriveSize == kEntrySize);
inline constexpr std::size_t size(std::size_t entries) { return kEntries + kEntrySize * entries; }
}  // namespace drives

// The combined answer (0x30 on 0xFFFF): the controller answer, then fixed
// tables of host drives, logical drives and, per channel, devices by ID.
namespace combined {
inline constexpr std::size_t kController = 0;  // controller::kSize bytes
inline constexpr std::size_t kHostDrives = 184;
inline constexpr std::size_t kLogDrives = 884;
inline constexpr std::size_t kDrives = 35;  // drive numbers 0 to 34
inline constexpr std::size_t kDriveEntrySize = 20;
inline constexpr std::size_t kDevices = 1584;
inline constexpr std::size_t kChannelSize = 256;
inline constexpr std::size_t kIds = 8;  // IDs 0 to 7
inline constexpr std::size_t kDeviceEntrySize = 32;
// In an entry:
inline constexpr std::size_t kValid = 0;     // u8, non-zero: the entry holds counters
inline constexpr std::size_t kWord = 2;      // u16 (devices), 0
inline constexpr std::size_t kCounters = 4;  // counters::kDriveSize or kDeviceSize bytes
static_assert(kHostDrives + kDriveEntrySize * kDrives == kLogDrives);
static_assert(kLogDrives + kDriveEntrySize * kDrives == kDevices);
static_assert(kIds * kDeviceEntrySize == kChannelSize);
inline constexpr std::size_t size(std::size_t channels) { return kDevices + kChannelSize * channels; }
}  // namespace combined

}  // namespace rqdx::statistics
