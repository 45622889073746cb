// Device and channel commands. The builders named ...Addr and krxCmd_...
// take a device address (dev) or a channel object (chn: the channel address
// with its low 16 bits set, krxChannelObject); the device functions take a
// device request (krxDeviceRequestLayout) and resolve its channel and
// target first; the channel functions take a record whose first byte is
// the channel index. Every one returns the status word.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxaddress.h>
#include <krxlib/krxstatus.h>
#include <rqdx/records/channel_records.h>
#include <rqdx/records/device_info.h>

inline constexpr std::uint16_t krxDeviceInfoSize = rqdx::deviceinfo::kSize;                  // 120
inline constexpr std::uint16_t krxChannelDevicesSize = rqdx::channels::devices::kSize;       // 10
inline constexpr std::uint16_t krxChannelInfoSize = 20;                                      // 0x2000003E
inline constexpr std::uint16_t krxScanDeviceSize = 4;  // u8 channel, u8 target, u8 lun, u8
inline constexpr std::uint16_t krxDeviceErrorCountSize = 8;
inline constexpr std::uint16_t krxDeviceOwnerSize = 16;
inline constexpr std::uint16_t krxFibreChannelSize = 138;        // 0x20000080
inline constexpr std::uint16_t krxFibreChannelSecondSize = 40;   // 0x20000081
inline constexpr std::uint16_t krxHotPlugChannelSize = 32;       // 0x20000082
inline constexpr std::uint32_t krxObjectLogBuffer = rqdx::channels::kAnyChannel;  // 0x2FFFF
inline constexpr std::uint32_t krxObjectAllDevices = 0xFFFFFFFF;

// The error counter request's 8 bytes: the selector in, the count back.
inline constexpr std::size_t krxErrorCountSelector = 0;  // u16
inline constexpr std::size_t krxErrorCountValue = 4;     // u32
inline constexpr std::uint16_t krxErrorCountGrown = 8;
inline constexpr std::uint16_t krxErrorCountPrimary = 16;

// The identify request of 0x20000054 names its channel index at byte 24.
inline constexpr std::size_t krxIdentifyChannel = 24;

// ---- builders ---------------------------------------------------------

// The channel description (0x5D) in the caller's request of length bytes.
krxStatus krxGetChannelDescription(std::uint16_t controller, std::uint8_t* request, std::uint16_t length);

krxStatus krxGetDeviceInfoAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                               std::uint8_t* info120);
krxStatus krxCmd_0x20000001(std::uint16_t controller, std::uint32_t object, std::uint8_t* record120);
krxStatus krxSetDeviceParamsAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                                 std::uint8_t* record120);
krxStatus krxGetChannelDescAddr(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record10);
krxStatus krxGetDeviceListAddr(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* list,
                               std::uint16_t length);
krxStatus krxCmd_0x20000008(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxUnlockDeviceAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxLockDeviceAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxCmd_0x20000012(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                            std::uint8_t* byte1);
krxStatus krxStartSurfaceCheckAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxScanDeviceAddr(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record4);
// The first u16 of the 8 bytes selects the counter (krxErrorCountGrown, krxErrorCountPrimary).
krxStatus krxGetDeviceErrorCountAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                                     std::uint8_t* record8);
krxStatus krxCmd_0x20000016(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                            std::uint8_t* buffer, std::uint16_t length);
krxStatus krxCmd_0x20000017(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxStopSurfaceCheckAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device);
krxStatus krxCmd_0x20000019(std::uint16_t controller, std::uint32_t object);
krxStatus krxCmd_0x20000025(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record4);
krxStatus krxReadDeviceSectorsAddr(std::uint16_t controller, std::uint32_t reserved, std::uint32_t device,
                                   std::uint8_t* buffer, std::uint16_t length);
krxStatus krxClearLogBuffer(std::uint16_t controller);
// 4 bytes sent; the answer comes back in them.
krxStatus krxCmd_0x2000002F(std::uint16_t controller, std::uint8_t* word4);
krxStatus krxCmd_0x20000030(std::uint16_t controller, std::uint32_t object, std::uint8_t* record12);
krxStatus krxCmd_0x20000031(std::uint16_t controller, std::uint32_t object, std::uint8_t* record12);
krxStatus krxCmd_0x20000035(std::uint16_t controller, std::uint32_t object, std::uint8_t* byte1);
krxStatus krxCmd_0x20000036(std::uint16_t controller, std::uint32_t object, std::uint8_t* byte1);
krxStatus krxGetChannelInfoAddr(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record20);
// 32 bytes a device.
krxStatus krxGetChannelDeviceStatistics(std::uint16_t controller, std::uint32_t channelObject,
                                        std::uint8_t* buffer, std::uint16_t length);
krxStatus krxCmd_0x20000050(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* answer4);
krxStatus krxCmd_0x20000054(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record,
                            std::uint16_t length);
krxStatus krxCmd_0x20000080(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record138);
krxStatus krxCmd_0x20000081(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record40);
krxStatus krxCmd_0x20000082(std::uint16_t controller, std::uint32_t channelObject, std::uint8_t* record32);

// ---- device functions -------------------------------------------------
// Each resolves the request's (channel, target) to the device address and
// sends one command on it with the request's word at 2 as the block's first
// word; the request's head is left as it was unless a function says
// otherwise. Resolution failures are returned unchanged.

// record: the device request in, the device information (newest layout) out
// from offset 0. Only the fields the controller's layout carries are
// written (version 262: bytes 0 to 50; 263 and 512: bytes 0 to 51, 60 to
// 67, 72 and 73; any other: all 120).
krxStatus krxGetDeviceInfo(std::uint8_t* record120);
// request: the device request, then the 120-byte record (newest layout) at
// 8; it goes out in the controller's layout, zeros where that has no place.
krxStatus krxSetDeviceParams(std::uint8_t* request128);
krxStatus krxDeviceCmd_0x20000008(std::uint8_t* request8);
krxStatus krxUnlockDevice(std::uint8_t* request8);
krxStatus krxLockDevice(std::uint8_t* request8);
// The byte at 8 is sent.
krxStatus krxDeviceCmd_0x20000012(std::uint8_t* request9);
krxStatus krxStartSurfaceCheck(std::uint8_t* request8);
// The 8 bytes at 8, whose first u16 the caller presets to the selector.
krxStatus krxGetDeviceErrorCount(std::uint8_t* request16);
// length bytes at 8 back.
krxStatus krxDeviceCmd_0x20000016(std::uint8_t* request, std::uint16_t length);
krxStatus krxDeviceCmd_0x20000017(std::uint8_t* request8);
krxStatus krxStopSurfaceCheck(std::uint8_t* request8);
// The u16 at 8 gives the length of the data at 10; one that does not fit
// capacity (the whole request's size) is refused with krxErrMalformed unsent.
krxStatus krxReadDeviceSectors(std::uint8_t* request, std::size_t capacity);
// Both defect counters: the grown count (selector 8) to the u32 at 8 and the
// primary count (selector 16) to the u32 at 12; the first failure ends it.
krxStatus krxGetDeviceDefects(std::uint8_t* request16);

// ---- channel functions ------------------------------------------------
// The record's first byte names the channel index; for the command it
// carries the controller's own number of the channel, and afterwards the
// index again, whatever the result.
krxStatus krxGetChannelInfo(std::uint16_t controller, std::uint8_t* record20);
krxStatus krxScanDevice(std::uint16_t controller, std::uint8_t* record4);
krxStatus krxChannelCmd_0x20000025(std::uint16_t controller, std::uint8_t* record4);
krxStatus krxCmd_0x20000050(std::uint16_t controller, std::uint8_t* record4);
// The channel index is the record's byte 24 (krxIdentifyChannel); the record
// is sent as it is. A length below 25 is refused with krxErrMalformed.
krxStatus krxCmd_0x20000054(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);

// ---- logical-drive functions ------------------------------------------

// record: u16 controller at 0 and u16 drive number at 2 in; out from offset
// 0, one 6-byte entry per member device {u16 0, u16 channel index, u16 list
// position}, as many as capacity bytes hold. A device no channel lists gets
// {0, 0xFFFF, 0xFFFF}.
namespace krxLogicalDeviceEntry {
inline constexpr std::size_t kZero = 0;      // u16
inline constexpr std::size_t kChannel = 2;   // u16
inline constexpr std::size_t kTarget = 4;    // u16
inline constexpr std::size_t kSize = 6;
inline constexpr std::uint16_t kNotFound = 0xFFFF;
}  // namespace krxLogicalDeviceEntry
krxStatus krxEnumLogicalDevices(std::uint8_t* record, std::size_t capacity);

// The create request the logical drive builder fills: u16 controller at 0,
// u16 new drive number at 2, u16 drive type at 4, u16 member count n at 6,
// then n members of {u16 word, u16 channel index, u16 target index} from 8.
// A count that does not fit capacity is refused with krxErrMalformed.
namespace krxCreateLogDriveRequest {
inline constexpr std::size_t kController = 0;
inline constexpr std::size_t kDrive = 2;
inline constexpr std::size_t kType = 4;
inline constexpr std::size_t kCount = 6;
inline constexpr std::size_t kMembers = 8;
inline constexpr std::size_t kMemberSize = 6;
inline constexpr std::size_t kMemberWord = 0;
inline constexpr std::size_t kMemberChannel = 2;
inline constexpr std::size_t kMemberTarget = 4;
}  // namespace krxCreateLogDriveRequest
// The record as the controller receives it (opcode 0x0E): 12 + 8 * n bytes.
namespace krxCreateLogDriveRecord {
inline constexpr std::size_t kDrive = 0;      // u32
inline constexpr std::size_t kCount = 4;      // u32
inline constexpr std::size_t kType = 8;       // u32, drive type << 12
inline constexpr std::size_t kMembers = 12;
inline constexpr std::size_t kMemberSize = 8;
inline constexpr std::size_t kMemberWord = 0;     // u32, the caller's word
inline constexpr std::size_t kMemberAddress = 4;  // u32, the device address
inline constexpr unsigned kTypeShift = 12;
}  // namespace krxCreateLogDriveRecord
krxStatus krxCreateLogDriveReq(std::uint8_t* request, std::size_t capacity);

// Ownership of a device by a private host drive (0x10010007 on object
// 0xFFFFFFFF); the device address goes into the buffer's first u32.
krxStatus krxGetDeviceOwner(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                            std::uint8_t* owner16);
