// The firmware image format: header words, the two checksum forms and the
// one walk of the component chain that every later pass relies on.
#include <vemorlib/firmware.h>

#include <rqdx/le_bytes.h>

#include <utility>

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace ve = FirmwareVariantEntry;

// Whether [offset, offset + length) lies inside size bytes, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// A variant table's entries, their terminator and each entry's data must lie
// inside the component's data; compaction later reads exactly these.
bool VariantTableInside(const std::uint8_t* table, std::uint32_t length) {
    for (std::uint64_t at = 0;; at += ve::kSize) {
        if (!Inside(at, 4, length)) return false;
        if (le::get32(table, static_cast<std::size_t>(at)) == 0) return true;
        if (!Inside(at, ve::kSize, length)) return false;
        std::uint32_t offset = le::get32(table, static_cast<std::size_t>(at) + ve::kOffset);
        std::uint32_t entryLength = le::get32(table, static_cast<std::size_t>(at) + ve::kLength);
        if (!Inside(offset, entryLength, length)) return false;
    }
}

}  // namespace

std::uint32_t FirmwareHeaderWord(const std::uint8_t* header, int index) {
    return le::get32(header, static_cast<std::size_t>(index) * 4);
}

std::uint32_t FirmwareWordSum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at + 4 <= length; at += 4) sum += le::get32(data, at);
    return sum;
}

bool FirmwareChecksumHolds(const std::uint8_t* header, std::uint32_t bodySum) {
    std::uint32_t sum = bodySum;
    for (int word = 7; word < fh::kWords; ++word) sum += FirmwareHeaderWord(header, word);
    std::uint32_t expected = le::get32(header, fh::kChecksum);
    if (sum == expected) return true;
    if (le::get32(header, fh::kRevision) > fh::kLastRevisionWithCorrection) return false;
    return sum - le::get32(header, fh::kCorrection) + le::get32(header, fh::kFlashByte21) == expected;
}

krxStatus ValidateFirmwareImage(const std::uint8_t* image, std::size_t size,
                                std::vector<FirmwareComponent>* out) {
    out->clear();
    std::vector<FirmwareComponent> chain;
    if (!image || size < fh::kSize || (size - fh::kSize) % 4 != 0) return vemorErrFileIo;
    std::uint64_t at = fh::kSize;
    for (;;) {
        if (static_cast<int>(chain.size()) >= kFirmwareMaxComponents) return vemorErrFileIo;
        if (!Inside(at, ch::kSize, size)) return vemorErrFileIo;
        const std::uint8_t* raw = image + at;
        FirmwareComponent c;
        c.offset = static_cast<std::uint32_t>(at);
        c.next = le::get32(raw, ch::kNext);
        c.dataSize = le::get32(raw, ch::kDataSize);
        c.variantFormat = le::get8(raw, ch::kVariantFormat);
        c.flags = le::get8(raw, ch::kFlags);
        c.type = le::get8(raw, ch::kType);
        c.headerLength = le::get8(raw, ch::kHeaderLength);
        if (c.headerLength < ch::kSize) return vemorErrFileIo;
        if (c.type > ch::kMaxType) return vemorErrUnknownComponent;
        if (c.IsLast()) {
            c.dataLength = c.dataSize;
        } else {
            if (c.next < c.headerLength) return vemorErrFileIo;
            c.dataLength = c.next - c.headerLength;
        }
        if (!Inside(at + c.headerLength, c.dataLength, size)) return vemorErrFileIo;
        // The data size field is what the flash writes for the set-aside and
        // BIOS components, so it too must lie inside the file.
        if (!Inside(at + c.headerLength, c.dataSize, size)) return vemorErrFileIo;
        if (c.type == kFirmwareTypeVariants && !VariantTableInside(image + c.DataOffset(), c.dataLength))
            return vemorErrComponentMissing;
        chain.push_back(c);
        if (c.IsLast()) {
            *out = std::move(chain);
            return krxSuccess;
        }
        at += c.next;
    }
}
