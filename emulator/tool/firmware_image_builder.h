// Writes firmware image files for the control program and the tests: a header, a chain of
// components (plain, variant tables, bank-2 and BIOS-area types), either
// checksum form or a wrong one, and the means to break any of it afterwards.
#pragma once

#include <vemorlib/firmware.h>

#include <cstdint>
#include <string>
#include <vector>

struct BuiltVariant {
    std::uint16_t deviceId = 0;
    std::uint16_t key = 0;
    std::vector<std::uint8_t> data;
};

enum class ImageChecksum { Plain, Corrected, Wrong };

class FirmwareImageBuilder {
public:
    FirmwareImageBuilder();

    // The image version word (header word 7): major << 24 | minor << 16 | sub.
    FirmwareImageBuilder& Version(std::uint32_t version);
    FirmwareImageBuilder& Revision(std::uint32_t revision);
    FirmwareImageBuilder& Checksum(ImageChecksum form);
    FirmwareImageBuilder& HeaderByte(std::size_t offset, std::uint8_t value);
    FirmwareImageBuilder& HeaderWord16(std::size_t offset, std::uint16_t value);

    // A component of size data bytes, filled with a pattern of its type.
    FirmwareImageBuilder& Component(int type, std::size_t size, std::uint8_t headerLength = 36);
    FirmwareImageBuilder& Component(int type, const std::vector<std::uint8_t>& data,
                                    std::uint8_t headerLength = 36);
    // A type-4 variant table in format 2 or 3, with flags bit 1 set.
    FirmwareImageBuilder& VariantTable(const std::vector<BuiltVariant>& variants, std::uint8_t format = 2);

    // The file's bytes, checksummed by the chosen form.
    std::vector<std::uint8_t> Bytes() const;
    // Writes Bytes() to path.
    void Write(const std::string& path) const;

    // The file offset of component index in Bytes().
    std::size_t ComponentOffset(std::size_t index) const;

    // Recomputes the checksum of bytes after a test has changed them.
    static void Seal(std::vector<std::uint8_t>* bytes, ImageChecksum form);
    static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

private:
    struct Part {
        std::uint8_t type = 0;
        std::uint8_t headerLength = 36;
        std::uint8_t format = 0;
        std::uint8_t flags = 0;
        std::vector<std::uint8_t> data;
    };

    std::uint8_t header_[FirmwareFileHeader::kSize] = {};
    std::vector<Part> parts_;
    ImageChecksum form_ = ImageChecksum::Plain;
};
