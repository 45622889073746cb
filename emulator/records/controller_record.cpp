/*
 * Fills one fixed-size record from the controller's firmware, board, flash, capability and battery
 * state. encode starts from a zeroed buffer, so a field it skips is reported as zero. The memory
 * parameters are written only for one RAM type, the PCI speeds and the battery bytes only from
 * certain firmware versions on.
 */
#include "records/controller_record.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

#include "records/text_field.h"

namespace rqdxemu::controllerrecord {

namespace r = rqdx::controllerrecord;

namespace {

constexpr std::uint8_t kSdram = 5;

// The SDRAM parameter block as the memory's serial presence data gives it:
// the module's size and speed in the first bytes, a checksum in the last.
void putSdramParameters(std::uint8_t* p, const Controller& c) {
    // Bytes not set here must already be zero, as they are in the buffer encode passes.
    std::uint8_t* block = p + r::kSdramParameters;
    block[0] = 0x80;  // bytes the module describes
    block[1] = 0x08;
    block[2] = 0x04;  // SDRAM
    block[9] = c.board.ramSpeed;
    // The shift divides a size in bytes by 4 MB: 128 MB (0x08000000) gives 32.
    block[31] = static_cast<std::uint8_t>(c.cacheSize >> 22);  // in 4 MB units
    std::uint8_t sum = 0;
    // Sums modulo 256 every byte but the last, so it has to come after the assignments above; a
    // byte set later would not be covered.
    for (std::size_t i = 0; i + 1 < r::kSdramParametersSize; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    block[r::kSdramParametersSize - 1] = sum;
}

}  // namespace

std::array<std::uint8_t, r::kSize> encode(const Controller& c) {
    std::array<std::uint8_t, r::kSize> b{};
    std::uint8_t* p = b.data();
    // The thresholds below are compared with the low 24 bits only; with its top byte kept,
    // 0x01100000 would count as newer than 0x1C0000.
    const std::uint32_t version = c.firmware.version & 0xFFFFFF;
    le::put16(p, r::kLength, r::kSize);
    le::put8(p, r::kFeatureByte, c.capabilities.safte ? r::kSafteBit : 0);
    for (std::size_t i = 0; i < c.channels.size() && i < r::kFaultBusChannels; ++i)
        le::put8(p, r::kFaultBusPresent + i, c.channels[i].faultBus);
    le::put32(p, r::kFeatureBits, c.capabilities.cluster ? r::kClusterFeatures : 0);
    le::put8(p, r::kRamType, c.board.ramType);
    le::put8(p, r::kRamCheck, c.board.ramCheck);
    le::put8(p, r::kRamSpeed, c.board.ramSpeed);
    le::put32(p, r::kProcessorId, c.board.processorId);
    le::put32(p, r::kProcessorId + 4, c.board.processorStepping);
    le::put32(p, r::kClockWord, c.statisticsClock);
    putTextField(p, r::kVendor, r::kVendorSize, c.capabilities.vendor);
    le::put32(p, r::kBaseFlashKb, c.flash.baseKb);
    le::put32(p, r::kExtensionFlashKb, c.flash.extensionKb);
    if (c.board.ramType == kSdram) putSdramParameters(p, c);
    le::put8(p, r::kMemoryBus64, c.board.memoryBus64);
    le::put8(p, r::kPrimaryPci64, c.board.primaryPci64);
    le::put8(p, r::kSecondaryPci64, c.board.secondaryPci64);
    le::put8(p, r::kAcpi, c.board.acpi);
    le::put32(p, r::kBoardId, c.hardware.boardCode);
    if (version >= r::kPciSpeedFirmware) {
        le::put8(p, r::kPrimaryPciSpeed, c.board.primaryPciSpeed);
        le::put8(p, r::kSecondaryPciSpeed, c.board.secondaryPciSpeed);
    }
    le::put32(p, r::kReservedArea, c.capabilities.reservedArea);
    // One word carries two values, the version in the low 24 bits and the image type in the top
    // byte: 0x1C0000 with type 2 gives 0x021C0000.
    le::put32(p, r::kMinimumUpdate,
              (c.firmware.minimumUpdate & 0xFFFFFF) | (static_cast<std::uint32_t>(c.firmware.imageType) << 24));
    putTextField(p, r::kFilePattern, r::kFilePatternSize, c.firmware.filePattern);
    le::put8(p, r::kFamilySelector, c.firmware.family);
    if (version >= r::kBbuFirmware) {
        le::put8(p, r::kBbuSupported, c.battery.supported);
        // A battery marked present still reads as 0 when the controller does not support one.
        le::put8(p, r::kBbuPresent, c.battery.supported && c.battery.present);
    }
    return b;
}

}  // namespace rqdxemu::controllerrecord
