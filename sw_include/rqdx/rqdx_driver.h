// The controller driver's interface: the device node, the ioctl request codes
// and the byte layout of each ioctl record. Shared by the access library's
// local transport and by whatever answers the ioctl calls, like a kernel
// header. Every record is little-endian and handled through le_bytes.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx {

inline constexpr const char* kDeviceNode = "/dev/rqdx";

// ioctl request codes.
inline constexpr unsigned long kIoctlCommand = 0x4A00;          // controller command
inline constexpr unsigned long kIoctlDriverVersion = 0x4A01;    // u32 version word out
inline constexpr unsigned long kIoctlDriverValue = 0x4A04;      // driver value of a controller
inline constexpr unsigned long kIoctlControllerCount = 0x4A05;  // u32 count out
inline constexpr unsigned long kIoctlHotPlug = 0x4A06;          // hot-plug identifiers
inline constexpr unsigned long kIoctlEvent = 0x4A08;            // controller event
inline constexpr unsigned long kIoctlBusInfo = 0x4A0B;          // controller bus information
inline constexpr unsigned long kIoctlConfigMode = 0x4A0D;       // configuration-mode announcement

// The driver takes the request code from the low 16 bits of the request
// number; as in Linux ioctl numbers, bits 16 to 29 may carry the size of the
// record (the hot-plug request needs it, below).
inline constexpr unsigned long kRequestCodeMask = 0xFFFF;
inline constexpr unsigned kRequestSizeShift = 16;
inline constexpr unsigned long kRequestSizeMask = 0x3FFF;

// Controller command record (0x4A00). The first 12 bytes and the command
// block's fields up to the object number keep their places; on this 64-bit
// build the block's data pointer is widened to 64 bits at offset 32, so the
// record is 40 bytes instead of the 32-bit driver's 36.
namespace cmd {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kService = 2;     // u16
inline constexpr std::size_t kZero = 4;        // u16
inline constexpr std::size_t kStatus = 6;      // u16, written by the driver: 1 = success
inline constexpr std::size_t kInfo = 8;        // u32, written by the driver
inline constexpr std::size_t kBlock = 12;      // command block bytes 0..19 follow
inline constexpr std::size_t kReserved0 = 12;  // u32
inline constexpr std::size_t kReserved1 = 16;  // u32
inline constexpr std::size_t kClass = 20;      // u16
inline constexpr std::size_t kDataLength = 22; // u16
inline constexpr std::size_t kOpcode = 24;     // u32
inline constexpr std::size_t kObject = 28;     // u32
inline constexpr std::size_t kDataPointer = 32;  // u64, address of the data buffer
inline constexpr std::size_t kSize = 40;
inline constexpr std::uint16_t kStatusSuccess = 1;
}  // namespace cmd

// Driver value record (0x4A04): u8 controller at 0, u8 value at 1 in; the
// driver writes 4 bytes at offsets 1 to 4.
namespace value {
inline constexpr std::size_t kController = 0;
inline constexpr std::size_t kValue = 1;
inline constexpr std::size_t kAnswer = 1;
inline constexpr std::size_t kAnswerSize = 4;
inline constexpr std::size_t kSize = 8;
}  // namespace value

// Hot-plug identifier blocks (0x4A06). The list form (76 bytes) carries up
// to 36 identifiers; the single form (4 bytes) carries one in byte 3.
namespace hotplug {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kService = 2;     // u8, the on/off code
inline constexpr std::size_t kCount = 3;       // u8 (list form) or the identifier (single form)
inline constexpr std::size_t kIdentifiers = 4; // u16[] (list form)
inline constexpr std::size_t kMaxIdentifiers = 36;
inline constexpr std::size_t kListSize = 76;
inline constexpr std::size_t kEntrySize = 4;
// Both forms share the code and their first four bytes, so no block tells
// a list from a single identifier (a list of host drive 0 and the entry of
// channel 1 are the same bytes). The request number therefore carries the
// form's size; the driver refuses a bare 0x4A06 with EINVAL.
inline constexpr unsigned long kListRequest = kIoctlHotPlug | (kListSize << kRequestSizeShift);
inline constexpr unsigned long kEntryRequest = kIoctlHotPlug | (kEntrySize << kRequestSizeShift);
}  // namespace hotplug

// Event record (0x4A08): u32 code, u32 value, then the 294-byte event record.
namespace event {
inline constexpr std::size_t kCode = 0;
inline constexpr std::size_t kValue = 4;
inline constexpr std::size_t kRecord = 8;
inline constexpr std::size_t kRecordSize = 294;
inline constexpr std::size_t kSize = 302;
// Inside the event record: the driver reports two ages in seconds at its
// start; the dispatcher turns them into times.
inline constexpr std::size_t kFirstStamp = 0;   // u32, relative to the record
inline constexpr std::size_t kSecondStamp = 4;  // u32, relative to the record
}  // namespace event

// Bus information record (0x4A0B): u16 size (20) at 0, u16 controller at 2;
// the driver fills offsets 4 to 19.
namespace businfo {
inline constexpr std::size_t kRecordSize = 0;
inline constexpr std::size_t kController = 2;
inline constexpr std::size_t kSize = 20;
}  // namespace businfo

// Configuration-mode announcement (0x4A0D).
namespace configmode {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kMode = 2;        // u8, service & 0x7F
inline constexpr std::size_t kPhase = 3;       // u8, 1 = mode begins, 0 = mode ends
inline constexpr std::size_t kTimeout = 4;     // u16
inline constexpr std::size_t kCallerValue = 6; // u16
inline constexpr std::size_t kSize = 8;
}  // namespace configmode

}  // namespace rqdx
