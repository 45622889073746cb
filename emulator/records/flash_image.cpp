/*
 * Presents each flash bank as layers over erased cells. read starts from 0xFF, lays the factory
 * image over the firmware bank while its flag is set, then applies the stored extents in the order
 * they were programmed. program reads the present cells, combines them with the new data and
 * appends the result as another extent, and erase drops a bank's extents. findComponent walks the
 * image through read, so it sees programmed changes too.
 */
#include "records/flash_image.h"

#include <rqdx/le_bytes.h>

#include <algorithm>

namespace rqdxemu::flashimage {

namespace {

constexpr std::uint32_t kKb = 1024;
constexpr int kMaxComponents = 256;
constexpr std::uint8_t kCodeType = 1;
constexpr std::uint8_t kSettingsType = 13;
constexpr std::size_t kDataSize = 24;
constexpr std::size_t kHeaderLength = 34;

// Appends a header and size generated bytes. The distance to the next component covers both, so
// 256 bytes of content give 36 + 256 = 292; the last component carries kLast instead.
void appendComponent(std::vector<std::uint8_t>& image, std::uint8_t type, std::uint32_t size, std::uint32_t seed,
                     bool last) {
    const std::size_t at = image.size();
    const std::uint32_t span = static_cast<std::uint32_t>(kComponentHeader + size);
    image.resize(at + span, 0);
    // Taken only after the resize, which may move the image's storage.
    std::uint8_t* p = image.data() + at;
    le::put32(p, kNext, last ? kLast : span);
    le::put32(p, kDataSize, size);
    le::put8(p, kType, type);
    le::put8(p, kHeaderLength, kComponentHeader);
    // The content follows from the seed alone, so a controller gets the same image on every call:
    // seed 1 gives 1, 14, 27 and so on, modulo 256.
    for (std::uint32_t i = 0; i < size; ++i) p[kComponentHeader + i] = static_cast<std::uint8_t>(seed + i * 13);
}

}  // namespace

// The code component starts at 52 and the settings component at 52 + 292 = 344; the image ends at
// 344 + 36 + 64 = 444 bytes.
std::vector<std::uint8_t> factoryImage(const Controller& c) {
    std::vector<std::uint8_t> image(kHeaderSize, 0);
    le::put16(image.data(), 0, static_cast<std::uint16_t>(c.serialNumber));
    le::put16(image.data(), 4, static_cast<std::uint16_t>(c.serialNumber >> 16));
    le::put16(image.data(), 8, c.bus.deviceId);
    le::put32(image.data(), kVersion, c.firmware.version);
    appendComponent(image, kCodeType, 256, c.firmware.build, false);
    appendComponent(image, kSettingsType, 64, c.serialNumber, true);
    return image;
}

std::uint32_t bankSize(const Controller& c, std::uint8_t bank) {
    switch (bank) {
    case kStaged:
    case kFirmwareBank:
        return c.flash.baseKb * kKb;
    case kSecondBank:
        return c.flash.extensionKb * kKb;
    case kBiosBank:
        return c.flash.separateBios ? kBiosAreaSize : 0;
    default:
        return 0;
    }
}

bool read(const Controller& c, std::uint8_t bank, std::uint32_t address, std::uint32_t length,
          std::vector<std::uint8_t>* out) {
    // Added in 64 bits so that a range near the top of the address space cannot wrap around and
    // pass the check.
    const std::uint64_t end = std::uint64_t{address} + length;
    if (end > bankSize(c, bank)) return false;
    out->assign(length, 0xFF);
    auto overlay = [&](std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
        // Copies only the overlap of the piece and the requested range. Reading 50 bytes at 100
        // over an extent of 10 bytes at 120 fills out[20] to out[29]; without overlap the loop
        // does not run.
        const std::uint64_t from = std::max<std::uint64_t>(at, address);
        const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{at} + bytes.size(), end);
        for (std::uint64_t i = from; i < to; ++i) (*out)[i - address] = bytes[i - at];
    };
    if (bank == kFirmwareBank && c.flash.factoryImage) overlay(0, factoryImage(c));
    // Later extents overwrite earlier ones, so contents must stay in programming order.
    for (const FlashExtent& e : c.flash.contents)
        if (e.bank == bank) overlay(e.address, e.data.bytes);
    return true;
}

bool program(Controller& c, std::uint8_t bank, std::uint32_t address, const std::uint8_t* data,
             std::uint32_t length) {
    std::vector<std::uint8_t> cells;
    if (!read(c, bank, address, length, &cells)) return false;
    // Bits can only go from 1 to 0: a cell of 0xF0 programmed with 0x3C becomes 0x30. The extent
    // stores this result, which is why read can simply overwrite.
    for (std::uint32_t i = 0; i < length; ++i) cells[i] &= data[i];
    c.flash.contents.push_back(FlashExtent{bank, address, Bytes{std::move(cells)}});
    return true;
}

void erase(Controller& c, std::uint8_t bank) {
    auto& contents = c.flash.contents;
    contents.erase(std::remove_if(contents.begin(), contents.end(), [&](const FlashExtent& e) { return e.bank == bank; }),
                   contents.end());
    // Otherwise the factory image would show through again once the extents are gone.
    if (bank == kFirmwareBank) c.flash.factoryImage = false;
}

std::optional<std::uint32_t> findComponent(const Controller& c, std::uint8_t type) {
    const std::uint32_t size = bankSize(c, kFirmwareBank);
    std::uint64_t at = kHeaderSize;
    std::vector<std::uint8_t> header;
    for (int n = 0; n < kMaxComponents && at + kComponentHeader <= size; ++n) {
        if (!read(c, kFirmwareBank, static_cast<std::uint32_t>(at), kComponentHeader, &header)) return std::nullopt;
        if (header[kType] == type) return static_cast<std::uint32_t>(at);
        const std::uint32_t next = le::get32(header.data(), kNext);
        // An erased header reads 0xFFFFFFFF here, which equals kLast and ends the walk. A distance
        // shorter than a header also ends it, since 0 would revisit the same component.
        if (next == kLast || next < kComponentHeader) return std::nullopt;
        at += next;
    }
    return std::nullopt;
}

}  // namespace rqdxemu::flashimage
