/*
 * Makes a firmware image file to suit one controller. writeFirmwareImage settles version, build
 * and file name, gathers the board's facts once, asks the action table through requiredTypes which
 * components are needed, and hands them to a FirmwareImageBuilder that lays out and writes the
 * file. Component contents are filler; the types, the variant key and the checksum are what tie
 * the image to the board. Problems come back as text, and the path is set only on success.
 */
#include "tool/firmware_image.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <vemorlib/firmware.h>

#include "records/bus_info.h"
#include "tool/firmware_image_builder.h"

namespace rqdxemu {

namespace {

namespace fh = FirmwareFileHeader;

// Compared with the low 24 bits of a version, so the major number does not count: 0x1E is minor
// 30, with any sub number.
constexpr std::uint32_t kLastBusPatternFirmware = 0x1EFFFF;
constexpr std::uint8_t kBusCodeBoard = 0xFD;
constexpr std::uint8_t kBusCodeFamily = 0xFE;
constexpr std::uint8_t kFamilyScsi = 0x61;
constexpr std::uint8_t kFamilyFibre = 0x62;
constexpr int kBusClasses[] = {34, 35, 36, 37};
constexpr std::size_t kCodeSize = 3000;
constexpr std::size_t kBootSize = 128;
constexpr std::size_t kBiosSize = 100;
constexpr std::size_t kPartSize = 24;
constexpr std::size_t kVariantSize = 40;

bool parseVersion(const std::string& text, std::uint32_t* version) {
    unsigned major = 0, minor = 0, sub = 0;
    char rest = 0;
    const int n = std::sscanf(text.c_str(), "%u.%u.%u%c", &major, &minor, &sub, &rest);
    // "2.33" fills two numbers, leaves sub at 0 and gives 0x02210000. Text after a third number
    // fills rest, makes the count 4 and is refused.
    if (n != 2 && n != 3) return false;
    if (major > 0xFF || minor > 0xFF || sub > 0xFF) return false;
    *version = major << 24 | minor << 16 | sub;
    return true;
}

FirmwareControllerFacts factsOf(const Controller& c) {
    FirmwareControllerFacts f;
    f.firmwareVersion = c.firmware.version;
    f.busCode = c.bus.code;
    f.busWordA = businfo::wordA(c.bus);
    f.busWordD = c.bus.deviceId;
    f.boardId = c.hardware.boardCode;
    f.familySelector = c.firmware.family;
    // The image type takes the top byte and the minimum version the 24 bits below: type 2 with
    // 0x012000 gives 0x02012000. The mask keeps higher bits of the minimum out of the type.
    f.minimumUpdate = static_cast<std::uint32_t>(c.firmware.imageType) << 24 | (c.firmware.minimumUpdate & 0xFFFFFF);
    return f;
}

// The key a variant table entry of this board carries.
std::uint16_t variantKey(const FirmwareControllerFacts& f) {
    // The two bytes of the word are swapped, so 0x1234 becomes 0x3412.
    if (f.busCode == kBusCodeBoard || f.busCode == kBusCodeFamily)
        return static_cast<std::uint16_t>((f.busWordA >> 8) | (f.busWordA << 8));
    // Other boards derive the key from the bus code alone: code 2 gives (2 + 16) * 16 = 0x120.
    return static_cast<std::uint16_t>((f.busCode + 16) << 4);
}

// The types the controller requires: its family's row, or, without a family,
// every bus class's, as the classification is the object model's.
std::vector<int> requiredTypes(FirmwareControllerFacts facts, std::uint32_t version) {
    // The facts are taken by value because the loop over bus classes changes busClass. Marks in
    // required are only ever set, so the result is the union of all the classes tried.
    std::uint8_t required[FirmwareComponentHeader::kTypes] = {};
    std::uint8_t actions[FirmwareComponentHeader::kTypes];
    auto take = [&] {
        for (int t = 0; t < FirmwareComponentHeader::kTypes; ++t)
            if ((actions[t] & 0x7F) == 1) required[t] = 1;
    };
    if (facts.HasFamily()) {
        // The empty list reaches writeFirmwareImage, which reports it as a family without a
        // component table.
        if (!FirmwareActionTable(facts, version, actions)) return {};
        take();
    } else {
        for (int busClass : kBusClasses) {
            facts.busClass = busClass;
            FirmwareActionTable(facts, version, actions);
            take();
        }
    }
    std::vector<int> types;
    // Types come out in ascending order, which becomes the order of the components in the image.
    for (int t = 0; t < FirmwareComponentHeader::kTypes; ++t)
        if (required[t]) types.push_back(t);
    return types;
}

std::size_t sizeOf(int type) {
    if (type == 1) return kCodeSize;
    if (type == kFirmwareTypeBootBlock) return kBootSize;
    if (type == kFirmwareTypeBios || type == kFirmwareTypeBios2) return kBiosSize;
    return kPartSize;
}

// The name the controller's search finds first: its own pattern above x.30,
// else the one its bus gives, with the pattern's last character replaced.
std::string defaultName(const Controller& c) {
    std::string pattern = c.firmware.filePattern;
    if ((c.firmware.version & 0xFFFFFF) <= kLastBusPatternFirmware || pattern.empty()) {
        const bool scsiOrFibre = c.bus.code == kBusCodeBoard ||
                                 (c.bus.code == kBusCodeFamily && (c.bus.family == kFamilyScsi || c.bus.family == kFamilyFibre));
        pattern = scsiOrFibre ? "KRX_VJFW.*" : "KRX_V9FW.*";
    }
    // The pattern cannot be empty here, since an empty one was replaced above. "KRX_V9FW.*"
    // becomes "KRX_V9FW.001".
    pattern.pop_back();
    return pattern + "001";
}

}  // namespace

std::string writeFirmwareImage(const Controller& c, const FirmwareImageRequest& request, std::string* written) {
    // The default is the next minor version with sub 0: 0x02200005 gives 0x02210000. The masks
    // keep a carry out of the major number, so minor 255 goes to 0 under the same major.
    std::uint32_t version = (c.firmware.version & 0xFF000000) | ((c.firmware.version + 0x10000) & 0xFF0000);
    if (!request.version.empty() && !parseVersion(request.version, &version))
        return "the version must be MAJOR.MINOR or MAJOR.MINOR.SUB of numbers up to 255, not \"" + request.version + "\"";
    // The build has 16 bits in the header, split below into a low byte at offset 7 and a high byte
    // at kImageByte18.
    if (request.build > 0xFFFF) return "the build must be a number up to 65535";
    const std::string name = request.name.empty() ? defaultName(c) : request.name;
    // Refusing a slash and the two dot names keeps the image directly inside the requested
    // directory.
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return "the image name must be a file name, not \"" + name + "\"";

    const FirmwareControllerFacts facts = factsOf(c);
    FirmwareImageBuilder image;
    image.Version(version)
        .HeaderByte(7, static_cast<std::uint8_t>(request.build))
        .HeaderByte(fh::kImageByte18, static_cast<std::uint8_t>(request.build >> 8));
    const std::vector<int> types = requiredTypes(facts, version);
    if (types.empty()) return "the controller's firmware family has no component table";
    for (int type : types) {
        // Variants need a table rather than plain filler. Its single entry carries this board's
        // device id and key.
        if (type == kFirmwareTypeVariants)
            image.VariantTable({{facts.busWordD, variantKey(facts), std::vector<std::uint8_t>(kVariantSize, 0xC3)}});
        else
            image.Component(type, sizeOf(type));
    }
    // This only records the wish; the sum is made when the image is written, after all components
    // are in.
    if (request.badChecksum) image.Checksum(ImageChecksum::Wrong);

    const std::string path = request.directory + "/" + name;
    try {
        image.Write(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    *written = path;
    return {};
}

}  // namespace rqdxemu
