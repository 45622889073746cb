// The controller record (opcode 0x5F, 244 bytes): what the controller tells
// of itself beyond its information record: features, memory and buses, the
// statistics clock, its vendor text, flash sizes, firmware update rules and
// the battery backup unit. The caller sends the record with its length and
// three query words set; the controller answers over it. The emulated
// controller encodes it; the object model reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::controllerrecord {

inline constexpr std::size_t kLength = 0;          // u16, sent: kSize
inline constexpr std::size_t kFeatureByte = 4;     // u8, bit 0: SAF-TE enclosures supported
inline constexpr std::size_t kFaultBusPresent = 12;  // u8 per channel c at 12 + c
inline constexpr std::size_t kFaultBusChannels = 8;
inline constexpr std::size_t kFeatureBits = 20;    // u32; bits 0, 2 and 3 together: cluster features
inline constexpr std::size_t kRamType = 24;        // u8: 0 30-pin, 1 FPM, 2 FPM i., 3 EDO, 4 BEDO, 5 SDRAM
inline constexpr std::size_t kRamCheck = 25;       // u8: 1 parity, 2 ECC
inline constexpr std::size_t kRamSpeed = 26;       // u8, ns; 0 unknown
inline constexpr std::size_t kProcessorId = 28;    // two u32, at 28 and 32
inline constexpr std::size_t kClockWord = 36;      // u32, time-stamp units of the statistics
inline constexpr std::size_t kVendor = 40;         // char[64], need not be terminated
inline constexpr std::size_t kVendorSize = 64;
inline constexpr std::size_t kBaseFlashKb = 104;   // u32; sent: kFlashQueryValue
inline constexpr std::size_t kFlashQuery = kBaseFlashKb;
inline constexpr std::size_t kExtensionFlashKb = 108;  // u32, 0: not present
inline constexpr std::size_t kSdramParameters = 116;   // 64 bytes
inline constexpr std::size_t kSdramParametersSize = 64;
inline constexpr std::size_t kMemoryBus64 = 180;   // u8
inline constexpr std::size_t kPrimaryPci64 = 181;  // u8, else 32 bits
inline constexpr std::size_t kSecondaryPci64 = 182;
inline constexpr std::size_t kAcpi = 183;          // u8, ACPI interface supported
inline constexpr std::size_t kBoardId = 184;       // u32; sent: kVersionQueryValue
inline constexpr std::size_t kVersionQuery = kBoardId;
inline constexpr std::size_t kPrimaryPciSpeed = 188;    // u8: 0 33 MHz, 1 66 MHz (firmware above 0x1BFFFF)
inline constexpr std::size_t kSecondaryPciSpeed = 189;
inline constexpr std::size_t kReservedArea = 212;   // u32, bytes at the start of every drive
inline constexpr std::size_t kMinimumUpdate = 216;  // u32, low 24 bits: oldest firmware an update may bring
inline constexpr std::size_t kImageType = 219;      // u8, the top byte of that word
inline constexpr std::size_t kFilePattern = 220;    // char[16], need not be terminated
inline constexpr std::size_t kFilePatternSize = 16;
inline constexpr std::size_t kFamilySelector = 236;  // u8; sent: 0xFF; 0xFF back: none
inline constexpr std::size_t kFamilyQuery = kFamilySelector;
inline constexpr std::size_t kBbuSupported = 237;   // u8, firmware version 0x270000 or later
inline constexpr std::size_t kBbuPresent = 238;     // u8, firmware version 0x270000 or later
inline constexpr std::size_t kSize = 244;

inline constexpr std::uint8_t kSafteBit = 0x01;
inline constexpr std::uint32_t kClusterFeatures = 0x0D;  // bits 0, 2 and 3
inline constexpr std::uint32_t kFlashQueryValue = 0x200;
inline constexpr std::uint32_t kVersionQueryValue = 0xFFFFFFFF;
inline constexpr std::uint8_t kNoFamily = 0xFF;
// The firmware versions (low 24 bits) from which fields carry meaning.
inline constexpr std::uint32_t kPciSpeedFirmware = 0x1C0000;
inline constexpr std::uint32_t kBbuFirmware = 0x270000;

static_assert(kFaultBusPresent + kFaultBusChannels <= kFeatureBits);
static_assert(kVendor + kVendorSize == kBaseFlashKb);
static_assert(kSdramParameters + kSdramParametersSize == kMemoryBus64);
static_assert(kImageType == kMinimumUpdate + 3);
static_assert(kFilePattern + kFilePatternSize == kFamilySelector);
static_assert(kBbuPresent < kSize);

}  // namespace rqdx::controllerrecord
