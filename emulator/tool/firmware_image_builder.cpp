/*
 * Assembles a firmware image in memory and writes it to a file. The constructor fills the header
 * with defaults, the setters overwrite single fields, and Component and VariantTable append parts,
 * whose order in the image is the order of the calls. Bytes lays the parts out behind a copy of
 * the header and has Seal put in the checksum, so header fields and the checksum form can be set
 * at any time before it. Bytes leaves the builder unchanged and can be called again after more
 * parts are added.
 */
#include "firmware_image_builder.h"

#include <rqdx/le_bytes.h>

#include <fstream>
#include <stdexcept>

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace ve = FirmwareVariantEntry;

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t Padded(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

}  // namespace

FirmwareImageBuilder::FirmwareImageBuilder() {
    // Major 2, minor 32, sub 0, with the major number in the top byte.
    Version(0x02200000);
    Revision(3);
    le::put16(header_, fh::kIdentityA, 0x1234);
    le::put16(header_, fh::kIdentityB, 0x5678);
    le::put16(header_, fh::kIdentityC, 0x9ABC);
    le::put16(header_, fh::kFlags, fh::kFlagCleared | fh::kFlagUpdating);
    le::put8(header_, fh::kImageByte18, 0x18);
    le::put8(header_, fh::kTrailerByte20, 0x20);
    le::put8(header_, fh::kFlashByte21, 0x21);
    le::put8(header_, fh::kImageByte22, 0x22);
    le::put8(header_, fh::kTrailerByte23, 0x23);
    // Seal subtracts this word when it makes the Corrected form of the checksum.
    le::put32(header_, fh::kCorrection, 0x0BADF00D);
}

FirmwareImageBuilder& FirmwareImageBuilder::Version(std::uint32_t version) {
    le::put32(header_, fh::kVersion, version);
    return *this;
}

FirmwareImageBuilder& FirmwareImageBuilder::Revision(std::uint32_t revision) {
    le::put32(header_, fh::kRevision, revision);
    return *this;
}

FirmwareImageBuilder& FirmwareImageBuilder::Checksum(ImageChecksum form) {
    form_ = form;
    return *this;
}

// The offset must lie within the header's fh::kSize bytes. A later call on the same bytes wins,
// but whatever is put in the checksum field is replaced by Seal.
FirmwareImageBuilder& FirmwareImageBuilder::HeaderByte(std::size_t offset, std::uint8_t value) {
    le::put8(header_, offset, value);
    return *this;
}

FirmwareImageBuilder& FirmwareImageBuilder::HeaderWord16(std::size_t offset, std::uint16_t value) {
    le::put16(header_, offset, value);
    return *this;
}

FirmwareImageBuilder& FirmwareImageBuilder::Component(int type, std::size_t size, std::uint8_t headerLength) {
    std::vector<std::uint8_t> data(size);
    // The filler depends on type and position, so parts of different types start differently: type
    // 1 begins 16, 23, 30, and values wrap at 256.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(type * 16 + i * 7);
    return Component(type, data, headerLength);
}

FirmwareImageBuilder& FirmwareImageBuilder::Component(int type, const std::vector<std::uint8_t>& data,
                                                      std::uint8_t headerLength) {
    Part part;
    part.type = static_cast<std::uint8_t>(type);
    part.headerLength = headerLength;
    part.data = data;
    parts_.push_back(part);
    return *this;
}

FirmwareImageBuilder& FirmwareImageBuilder::VariantTable(const std::vector<BuiltVariant>& variants,
                                                         std::uint8_t format) {
    // One entry more than there are variants: the extra one stays all zero after the last real
    // entry. The variants' data follows it.
    std::size_t tableSize = (variants.size() + 1) * ve::kSize;
    std::vector<std::uint8_t> table(tableSize);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        std::size_t entry = i * ve::kSize;
        le::put16(table.data(), entry + ve::kDeviceId, variants[i].deviceId);
        le::put16(table.data(), entry + ve::kKey, variants[i].key);
        // The offset is the table's length before this data is appended, counted from the start of
        // the table. With two variants, the first of 40 bytes, the offsets are 3 * kSize and 3 *
        // kSize + 40. The append may move the buffer, so table.data() is fetched anew for each
        // field.
        le::put32(table.data(), entry + ve::kOffset, static_cast<std::uint32_t>(table.size()));
        le::put32(table.data(), entry + ve::kLength, static_cast<std::uint32_t>(variants[i].data.size()));
        table.insert(table.end(), variants[i].data.begin(), variants[i].data.end());
    }
    Part part;
    part.type = kFirmwareTypeVariants;
    part.format = format;
    part.flags = ch::kFlagVariants;
    part.data = table;
    parts_.push_back(part);
    return *this;
}

std::size_t FirmwareImageBuilder::ComponentOffset(std::size_t index) const {
    std::size_t at = fh::kSize;
    // This must follow the same padding rule as Bytes, or the offsets would not match the image.
    // The index may equal the number of parts, which gives the end of the image.
    for (std::size_t i = 0; i < index; ++i) at += Padded(parts_[i].headerLength + parts_[i].data.size());
    return at;
}

std::vector<std::uint8_t> FirmwareImageBuilder::Bytes() const {
    std::vector<std::uint8_t> bytes(header_, header_ + fh::kSize);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        std::size_t span = Padded(part.headerLength + part.data.size());
        std::size_t at = bytes.size();
        // The new bytes are zero, and so is the padding after the data. The pointer below is taken
        // after the resize because growing may move the buffer.
        bytes.resize(at + span);
        std::uint8_t* raw = bytes.data() + at;
        bool last = i + 1 == parts_.size();
        // The link is the padded distance from this header to the next: a header of 32 and data of
        // 101 give 136. The data size beside it stays the unpadded 101.
        le::put32(raw, ch::kNext, last ? ch::kLast : static_cast<std::uint32_t>(span));
        le::put32(raw, ch::kDataSize, static_cast<std::uint32_t>(part.data.size()));
        le::put8(raw, ch::kVariantFormat, part.format);
        le::put8(raw, ch::kFlags, part.flags);
        le::put8(raw, ch::kType, part.type);
        le::put8(raw, ch::kHeaderLength, part.headerLength);
        std::copy(part.data.begin(), part.data.end(), raw + part.headerLength);
    }
    // Sealing comes last because the sum covers everything laid out above. Without parts, the
    // image is the header alone.
    Seal(&bytes, form_);
    return bytes;
}

void FirmwareImageBuilder::Seal(std::vector<std::uint8_t>* bytes, ImageChecksum form) {
    std::uint8_t* header = bytes->data();
    std::uint32_t sum = FirmwareWordSum(header + fh::kSize, bytes->size() - fh::kSize);
    // The header's words before word 7 are left out of the sum. Additions wrap at 32 bits.
    for (int word = 7; word < fh::kWords; ++word) sum += FirmwareHeaderWord(header, word);
    std::uint32_t value = sum;
    if (form == ImageChecksum::Corrected) {
        // The second form reads the u32 at offset 21, whose top byte is the
        // checksum's own low byte; that byte does not change by the addition.
        std::uint32_t k = sum - le::get32(header, fh::kCorrection) + (le::get32(header, fh::kFlashByte21) & 0xFFFFFF);
        // The low byte of k is added into the top byte: k = 0x01020304 gives 0x05020304. The low
        // byte is still 04, so the value agrees with the byte that went into it.
        value = k + ((k & 0xFF) << 24);
    } else if (form == ImageChecksum::Wrong) {
        value = sum + 1;
    }
    le::put32(header, fh::kChecksum, value);
}

void FirmwareImageBuilder::Write(const std::string& path) const { WriteBytes(path, Bytes()); }

void FirmwareImageBuilder::WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // An existing file of that name is emptied first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so one test covers both. writeFirmwareImage catches
    // this exception and returns its text.
    if (!out) throw std::runtime_error("cannot write " + path);
}
