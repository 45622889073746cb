// A device's information pages (item table) through the access library
// against the emulated controller.
#include <krxlib/krxitems.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulated_world.h"
#include "presets/presets.h"
#include "records/item_table.h"

namespace {

// Builds the address from two halves: the upper 16 bits come from the channel and the lower 16
// bits are the device value. The world passed in must match the installed one, or the address
// names a device the emulator does not have.
std::uint32_t addressOf(const rqdxemu::World& w, std::uint8_t channel, std::uint8_t position) {
    const rqdxemu::Channel& ch = w.controllers[0].channels[channel];
    return (ch.address & 0xFFFF0000u) | rqdxemu::deviceValue(ch.devices[position]);
}

// The first word tells the controller how much room follows the 8 byte head, so a buffer of 68
// bytes announces 60. A capacity below 8 would wrap around in the subtraction. The controller
// replaces this word with the length of its answer.
std::vector<std::uint8_t> readPages(std::uint32_t address, std::size_t capacity, krxStatus* status) {
    std::vector<std::uint8_t> table(capacity, 0);
    le::put32(table.data(), 0, static_cast<std::uint32_t>(capacity - 8));
    *status = krxReadInfoPagesAddr(0, address, table.data(), table.size());
    return table;
}

// The status is optional, for callers that only compare the text.
std::string text(const std::vector<std::uint8_t>& table, std::uint32_t item, krxStatus* status = nullptr) {
    char out[64];
    const krxStatus s = krxGetItemText(table.data(), table.size(), item, out, sizeof out);
    if (status) *status = s;
    return out;
}

class InfoPages : public emulated::Test {};

TEST_F(InfoPages, EveryItemTheReadersAskForIsThereAndTerminated) {
    rqdxemu::World w = rqdxemu::buildPreset("single");
    // The revision is set before installing so that the expected text is known here. install takes
    // its world by value, so w stays valid for the expectations below.
    w.controllers[0].channels[0].devices[1].revision = "0A7C";
    emulated::install(w);
    const rqdxemu::PhysicalDevice& disk = w.controllers[0].channels[0].devices[1];
    // Starting from a nonzero status keeps a status that was never written from passing as
    // success.
    krxStatus status = 1;
    const auto table = readPages(addressOf(w, 0, 1), krxInfoPagesBufferSize, &status);
    ASSERT_EQ(status, 0u);

    struct Row {
        std::uint32_t item;
        std::string expected;
    };
    const Row rows[] = {
        {krxInfoVendor, disk.vendor},
        {krxInfoProduct, disk.product},
        {krxInfoName, disk.vendor + " " + disk.product},
        {krxInfoSerialNumber, disk.serial},
        {krxInfoFirmwareRevision, "0A7C"},
        {krxInfoWwid, rqdxemu::itemtable::wwid(disk)},
    };
    for (const Row& row : rows) {
        const std::uint8_t* blob = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(krxGetItemBlob(table.data(), table.size(), row.item, &blob, &size), 0u) << row.item;
        // The size counts the closing NUL, so the last byte is at size - 1. A size of 0 has to
        // stop the test first, because that index would wrap.
        ASSERT_GT(size, 0u);
        EXPECT_EQ(blob[size - 1], 0) << "item " << row.item << " ends in its NUL";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob)), row.expected) << row.item;
    }
    EXPECT_EQ(rqdxemu::itemtable::wwid(disk).size(), 16u);
    EXPECT_EQ(rqdxemu::itemtable::wwid(disk)[0], '5');

    std::uint32_t sectorSize = 0;
    std::uint16_t value = 0;
    EXPECT_EQ(krxGetItemU32(table.data(), table.size(), rqdx::itemtable::kItemSectorSize, &sectorSize), 0u);
    EXPECT_EQ(sectorSize, 512u);
    EXPECT_EQ(krxGetItemU16(table.data(), table.size(), rqdx::itemtable::kItemDeviceValue, &value), 0u);
    EXPECT_EQ(value, rqdxemu::deviceValue(disk)) << "the pages are those of the addressed disk";
}

// A cleared field must be missing from the table and not present with an empty text. The vendor is
// read afterwards to show that the other items are still found.
TEST_F(InfoPages, AnEmptyFieldIsLeftOut) {
    rqdxemu::World w = rqdxemu::buildPreset("single");
    w.controllers[0].channels[0].devices[0].serial.clear();
    emulated::install(w);
    krxStatus status = 1;
    const auto table = readPages(addressOf(w, 0, 0), krxInfoPagesBufferSize, &status);
    ASSERT_EQ(status, 0u);
    text(table, krxInfoSerialNumber, &status);
    EXPECT_EQ(status, krxErrItemAbsent);
    EXPECT_EQ(text(table, krxInfoVendor), "KESTREL");
}

TEST_F(InfoPages, ASmallBufferHoldsOnlyWhatFitsAndTheLookUpsStayInside) {
    rqdxemu::World w = rqdxemu::buildPreset("single");
    emulated::install(w);
    krxStatus status = 1;
    // Room for the head and three descriptors: the controller still writes
    // the length of its whole answer.
    const auto table = readPages(addressOf(w, 0, 2), 8 + 60, &status);
    // The room is 8 + 3 * 20 = 68 bytes. A cut answer still counts as success, so a caller has to
    // compare the length word with its buffer to notice.
    ASSERT_EQ(status, 0u);
    EXPECT_GT(le::get32(table.data(), 0), 60u);
    // The pointer starts at a real address, so finding it null afterwards proves that the failing
    // look-up cleared it.
    const std::uint8_t* blob = table.data();
    EXPECT_EQ(krxGetItemBlob(table.data(), table.size(), krxInfoVendor, &blob), krxErrMalformed)
        << "more descriptors than the buffer holds";
    EXPECT_EQ(blob, nullptr);

    // Room for every descriptor and the vendor, but not the product after it.
    const rqdxemu::PhysicalDevice& disk = w.controllers[0].channels[0].devices[2];
    // The encoded table holds its descriptor count at offset 4, and each descriptor takes 20
    // bytes. Taking the count from the encoder keeps the cut in place when items are added.
    const std::size_t descriptors = 20 * le::get32(rqdxemu::itemtable::encode(disk).data(), 4);
    // The last terms are the vendor, its NUL and two bytes of the product. With a vendor of 7
    // characters that is 7 + 1 + 2 = 10 bytes behind the descriptors, so the vendor is whole and
    // the product is cut.
    const auto cut = readPages(addressOf(w, 0, 2), 8 + descriptors + disk.vendor.size() + 1 + 2, &status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(text(cut, krxInfoVendor), disk.vendor);
    text(cut, krxInfoProduct, &status);
    EXPECT_EQ(status, krxErrMalformed) << "a value beyond the buffer";
}

TEST_F(InfoPages, UnknownDevicesAndOldFirmwareAreRefused) {
    rqdxemu::World w = rqdxemu::buildPreset("single");
    emulated::install(w);
    krxStatus status = 0;
    // The offset moves the address away from the disk at position 0 to one where no device
    // answers. The status starts at 0, so the refusal must really be written.
    readPages(addressOf(w, 0, 0) + 0x40, krxInfoPagesBufferSize, &status);
    EXPECT_EQ(status, 0x0100FFFEu) << "unknown device";

    const rqdxemu::World old = rqdxemu::buildPreset("old");
    emulated::install(old);
    // The address is valid for this world, so the refusal concerns the operation and not the
    // device.
    readPages(addressOf(old, 0, 0), krxInfoPagesBufferSize, &status);
    EXPECT_EQ(status, 0x0100FFFDu) << "unknown operation";
}

}  // namespace
