// Requests the local transport refuses (it serves class-5 controller
// commands only): block reads and writes of a host drive, the device
// pass-through and the host-drive renumbering. They are built all the same,
// so that a transport able to serve them gets the request as it is meant.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

// The block request: the caller's record.
namespace krxBlockRequest {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kHostDrive = 2;   // u16
inline constexpr std::size_t kFirstBlock = 4;  // u32
inline constexpr std::size_t kBlockCount = 8;  // u32
inline constexpr std::size_t kData = 12;
}  // namespace krxBlockRequest

// The pass-through request: the caller's record.
namespace krxPassThroughRequest {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kDirection = 2;   // u16; 0 sets the block's flag word
inline constexpr std::size_t kDataLength = 4;  // u32
inline constexpr std::size_t kChannel = 8;     // u8
inline constexpr std::size_t kTarget = 9;      // u8
inline constexpr std::size_t kLun = 10;        // u8
inline constexpr std::size_t kCdbLength = 11;  // u8
inline constexpr std::size_t kCdb = 12;        // 12 bytes
inline constexpr std::size_t kCdbSize = 12;
inline constexpr std::size_t kStatus = 24;     // u32 back: the request's answer value
inline constexpr std::size_t kSense = 28;      // 18 bytes
inline constexpr std::size_t kSenseSize = 18;
inline constexpr std::size_t kData = 46;
}  // namespace krxPassThroughRequest

// Where the pass-through request lies in the command block (offsets of the
// 64-byte wire layout). Its two pointer slots are 32 bits wide: on a host
// with wider pointers they hold the low half, which no transport of this
// system reads.
namespace krxPassThroughBlock {
inline constexpr std::size_t kFlag = 12;        // u32
inline constexpr std::uint32_t kFlagDirectionZero = 0x01000000;
inline constexpr std::size_t kData = 24;        // u32 pointer: the record's data
inline constexpr std::size_t kDataLength = 28;  // u32
inline constexpr std::size_t kCdbLength = 32;   // u32
inline constexpr std::size_t kCdb = 36;         // 12 bytes
inline constexpr std::size_t kChannel = 48;     // u8
inline constexpr std::size_t kTarget = 49;      // u8
inline constexpr std::size_t kLun = 50;         // u8
inline constexpr std::size_t kSenseLength = 52; // u32, 18
inline constexpr std::size_t kSense = 56;       // u32 pointer: the record's sense area
}  // namespace krxPassThroughBlock

krxStatus krxReadBlocks(std::uint8_t* request);
krxStatus krxWriteBlocks(std::uint8_t* request);
// The request's status at 24 receives the answer value whatever the result.
krxStatus krxScsiPassThrough(std::uint8_t* request);
// Announces a changed host-drive number.
krxStatus krxCmdClass6(std::uint16_t controller, std::uint32_t reserved, std::uint16_t hostDrive);
