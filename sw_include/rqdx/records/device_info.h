// The device information of one physical device (opcode 0x20000000, 120
// bytes; krxDeviceInfo). The object model holds it in the newest layout;
// controllers of older parameter versions exchange shorter layouts inside
// the same 120-byte buffer: version 262 the first 51 bytes, versions 263
// and 512 the first 52 bytes and a compact tail. The set-parameters request
// (0x20000002) carries the same 120 bytes after an 8-byte head. The
// emulated controller encodes every layout; the access library converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <rqdx/records/cache_info.h>

namespace rqdx::deviceinfo {

inline constexpr std::size_t kSize = 120;

inline constexpr std::size_t kVendor = 0;         // char[8]; a pseudo device: the processor name
inline constexpr std::size_t kVendorSize = 8;
inline constexpr std::size_t kProduct = 8;        // char[16]
inline constexpr std::size_t kProductSize = 16;
inline constexpr std::size_t kRevision = 24;      // char[4]
inline constexpr std::size_t kRevisionSize = 4;
inline constexpr std::size_t kTransferRate = 32;  // u32, thousandths of MB/s
inline constexpr std::size_t kLogicalDrive = 36;  // u32, low 16 bits: the owning drive, 0xFFFF none
inline constexpr std::size_t kCapacity = 40;      // u32, sectors
inline constexpr std::size_t kSectorSize = 44;    // u16
inline constexpr std::size_t kReady = 46;         // u8, non-zero: ready
inline constexpr std::size_t kInitialized = 47;   // u8, non-zero: initialised (may take an enclosure slot)
inline constexpr std::size_t kType = 48;          // u8: kTypeDisk, kTypeProcessor, kTypeIoProcessor
inline constexpr std::size_t kRemovable = 49;     // u8: bit 0 removable, bit 2 medium unlocked
inline constexpr std::size_t kWriteProtected = 50;  // u8
inline constexpr std::size_t kFragment = 51;        // u8, non-zero: the disk holds a fragment of a drive
// The newest layouts only, from here on.
inline constexpr std::size_t kTransferFlags = 52;  // u8: bit 4 wide, bit 5 DT; 0: no transfer settings
inline constexpr std::size_t kSynchronous = 53;    // u8, 0 or 1
inline constexpr std::size_t kDisconnect = 54;     // u8, 0 or 1
inline constexpr std::size_t kTaggedQueues = 55;   // u8, 0 or 1
inline constexpr std::size_t kCacheBits = 56;      // u8
inline constexpr std::size_t kTargetId = 57;       // u8
inline constexpr std::size_t kLun = 58;            // u8
inline constexpr std::size_t kSupportsSettings = 59;  // u8, non-zero: read cache, write cache and tagged queues can be set
inline constexpr std::size_t kLastStatus = 60;     // u32
inline constexpr std::size_t kCheckResult = 64;    // u32, surface check result word
inline constexpr std::size_t kCheckSecond = 68;    // u32
inline constexpr std::size_t kCheckPercent = 72;   // u8
inline constexpr std::size_t kCheckState = 73;     // u8, kCheckRunning while it runs
inline constexpr std::size_t kFlags = 76;          // u32, device flags word
inline constexpr std::size_t kSecondPath = 80;     // u8, non-zero: port information present (a second path)
inline constexpr std::size_t kPortA = 81;          // u8, non-zero: port A available
inline constexpr std::size_t kPortB = 82;          // u8, non-zero: port B available
inline constexpr std::size_t kPortBOffset = 83;    // u8, port B's channel counted from the first Fibre Channel channel
inline constexpr std::size_t kFibre = 88;          // u8, non-zero: fibre-channel information follows
inline constexpr std::size_t kFrameSize = 90;      // u16
inline constexpr std::size_t kWorldWideName = 92;  // two u32, at 92 and 96
inline constexpr std::size_t kFormat = 103;        // u8: kFormatOld, kFormatCurrent
inline constexpr std::size_t kTotalCapacity = 104; // u32, sectors with the reserved area
inline constexpr std::size_t kTail = 112;          // 8 bytes the reader presets to 0xFF
inline constexpr std::size_t kSmartStatus = 116;   // i32: -1 not available, 0 good

inline constexpr std::uint8_t kTypeDisk = 0;
inline constexpr std::uint8_t kTypeProcessor = 3;
inline constexpr std::uint8_t kTypeIoProcessor = 131;
inline constexpr std::uint8_t kCheckRunning = 1;
inline constexpr std::uint8_t kFormatOld = 1;
inline constexpr std::uint8_t kFormatCurrent = 2;

// Parameter versions whose minor firmware byte (the version's low byte) is
// at most this do not fill the flags word and the second-path byte.
inline constexpr std::uint8_t kLastMinorWithoutFlags = 18;

// One field as an older layout places it.
struct Move {
    std::size_t record;  // offset in the newest layout
    std::size_t wire;    // offset in the older layout
    std::size_t width;
};

// Parameter version 262.
namespace v262 {
inline constexpr Move kMoves[] = {{0, 0, 51}};
inline constexpr std::size_t kSize = 51;
}  // namespace v262

// Parameter versions 263 and 512: the head, the last status and the
// surface check packed after it.
namespace v263 {
inline constexpr Move kMoves[] = {
    {0, 0, 52},
    {kLastStatus, 52, 4},
    {kCheckResult, 56, 4},
    {kCheckPercent, 60, 1},
    {kCheckState, 61, 1},
};
inline constexpr std::size_t kSize = 62;
}  // namespace v263

// The older layout of a parameter version; empty for the newest, which
// carries all 120 bytes as they are.
inline std::span<const Move> olderLayout(std::uint32_t version) {
    namespace ci = rqdx::cacheinfo;
    if (version == ci::kVersion262) return v262::kMoves;
    if (version == ci::kVersion263 || version == ci::kVersion512) return v263::kMoves;
    return {};
}

// The set-parameters request: an 8-byte head, then the 120 bytes.
inline constexpr std::size_t kParamsHead = 8;
inline constexpr std::size_t kParamsSize = kParamsHead + kSize;

static_assert(kSmartStatus + 4 == kSize);
static_assert(kWriteProtected < v262::kSize);
static_assert(kCheckState + 1 <= kFlags);
static_assert(kFragment < v263::kSize && kFragment + 1 == kTransferFlags);
static_assert(kLun + 1 == kSupportsSettings && kSupportsSettings + 1 == kLastStatus);
static_assert(kPortBOffset < kFibre);

}  // namespace rqdx::deviceinfo
