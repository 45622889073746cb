// Host-drive lists against the emulated controller: a narrow and a wide
// controller read and write the same lists, the library widening and
// narrowing for the narrow one, and refusing a narrow answer that would not
// fit the caller's buffer once widened.
#include "emulated_fixture.h"
#include "../host_drive_entries.h"

#include <krxlib/krxcontroller.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>

#include <gtest/gtest.h>

#include <vector>

#include "model/world.h"
#include "presets/builders.h"

namespace {

using namespace rqdxemu;
namespace hl = rqdx::hostdrivelist;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kNarrow = 0;
constexpr std::uint16_t kWide = 1;
// Exactly 2.5 times 2^32 sectors, or 5 TiB at 512 bytes each, so neither the capacity nor the
// higher starts fit a 32-bit field.
constexpr std::uint64_t k5TB = 10737418240ull;  // sectors: beyond 32 bits
// A 16-byte head and 100 wide entries of 40 bytes: 16 + 100 * 40 = 4016.
constexpr std::uint16_t kListLength = 4016;     // the object model's buffer for 100 entries

void addHost(Controller& c, std::uint16_t number, std::uint16_t drive, std::uint64_t start, std::uint64_t capacity,
             const char* name, std::uint8_t attributes) {
    HostDrive h;
    h.number = number;
    h.drive = drive;
    h.start = start;
    h.capacity = capacity;
    h.name = name;
    h.attributes = attributes;
    c.hostDrives.push_back(h);
}

// Controller 0 has firmware 2.32 (narrow), controller 1 firmware 2.42 (wide).
// Each carries three host drives over logical drive 2, listed out of order.
World hostDriveWorld() {
    std::vector<Controller> controllers;
    // The minor version is the only input that differs: it picks the disk size and the third host
    // drive's start. The order matters, because index 0 must be the narrow controller and index 1
    // the wide one for kNarrow and kWide to select them.
    for (std::uint8_t minor : {32, 42}) {
        Controller c = preset::makeController("RX-HOST", 0x00B00000u + minor, {2, minor, 1, 0x50}, 64);
        preset::addChannel(c, kChannelScsi, 12);
        PhysicalDevice disk = preset::makeDisk(0, "TALLIS", "TL7300UW", minor >= 42 ? k5TB : preset::k73GB, "TLH0");
        preset::addDevice(c, 0, disk);
        preset::addDiskDrive(c, 2, {0, 0, 0});
        // On the wide controller the third host drive starts at 2^32, the first sector number a
        // 32-bit start cannot hold. The narrow controller gets a start that fits.
        const std::uint64_t third = minor >= 42 ? 0x100000000ull : 0x00400000;
        // Number 4 is added before number 2 although it starts later, at 63 + 0x00200000 against
        // 63, so a test that expects start order cannot pass on insertion order alone.
        addHost(c, 4, 2, 63 + 2 * 0x00100000, 0x00100000, "DATA", 0x02);
        addHost(c, 2, 2, 63, 0x00100000, "SYSTEM01", 0x00);
        addHost(c, 7, 2, third, 0x00200000, "ARCHIVE7", 0x05);
        controllers.push_back(c);
    }
    return preset::worldOf(controllers);
}

// The entries the state holds for drive 2, in start order, as a reader sees them.
std::vector<HostEntry> stateEntries(const Controller& c) {
    std::vector<HostEntry> entries;
    for (const HostDrive& h : c.hostDrives)
        if (h.drive == 2)
            entries.push_back({h.name, h.capacity, h.start, static_cast<std::uint8_t>(h.number),
                               static_cast<std::uint8_t>(h.drive), h.attributes});
    // Sorting by start alone is enough because the host drives on one logical drive have different
    // starts; equal starts would leave their order open.
    std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) { return a.start < b.start; });
    return entries;
}

std::vector<HostEntry> entriesOf(const Bytes& list) {
    std::vector<HostEntry> entries;
    // The loop trusts the count in the list head, so the buffer must really hold that many wide
    // entries.
    for (std::uint32_t i = 0; i < le::get32(list.data(), hl::kCount); ++i) entries.push_back(readWideEntry(list.data(), i));
    return entries;
}

Bytes emptyList(std::size_t length, std::uint32_t capacity) {
    // The 0xEE filler makes bytes the library did not write stand out. The head then carries the
    // number of entries the caller has room for, or hands over when writing.
    Bytes b(length, 0xEE);
    putListHead(b.data(), capacity);
    return b;
}

class HostDrives : public addressing::EmulatedWorld, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    void SetUp() override {
        world_ = hostDriveWorld();
        start(world_);
        // The controller information sets each controller's wide flag.
        std::uint8_t info[rqdx::controllerinfo::kSize];
        ASSERT_EQ(krxGetControllerInfo(controller(), info), krxSuccess);
        // The parameter is both the controller number and the expected form, so this proves that
        // the flag matches before a test relies on the conversion.
        ASSERT_EQ(krxIsWideController(controller()), controller() == kWide);
    }
    std::uint16_t controller() const { return GetParam(); }
    World world_;
};

TEST_P(HostDrives, ADrivesListReadsAsTheStateInTheWideForm) {
    Bytes list = emptyList(kListLength, 100);
    ASSERT_EQ(krxGetHostDrives(controller(), 2, list.data(), kListLength), krxSuccess);
    EXPECT_EQ(entriesOf(list), stateEntries(world_.controllers[controller()]));
    EXPECT_EQ(le::get32(list.data(), hl::kEntryOffset), hl::kEntries);
}

TEST_P(HostDrives, TheControllersListHoldsEveryHostDrive) {
    Bytes list = emptyList(kListLength, 100);
    ASSERT_EQ(krxGetAllHostDrives(controller(), 0, list.data(), kListLength), krxSuccess);
    const std::vector<HostEntry> entries = entriesOf(list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].number, 2);
    EXPECT_EQ(entries[1].number, 4);
    EXPECT_EQ(entries[2].number, 7);
}

TEST_P(HostDrives, AWrittenListIsWhatIsReadBack) {
    const bool wide = controller() == kWide;
    // The edits cover a rename, a larger size with new attributes, a removal and an addition.
    // Number 4 grows to 0x00101000 sectors and ends below the new host drive, so the list stays
    // free of overlaps. On the wide controller number 9 starts at 0x180000000, which proves that a
    // start beyond 32 bits survives the write.
    std::vector<HostEntry> entries = stateEntries(world_.controllers[controller()]);
    entries[0].name = "BOOT";
    entries[1].sectors += 0x1000;
    entries[1].attributes = 0x07;
    entries.pop_back();
    entries.push_back({"NEWONE", 0x00080000, wide ? 0x180000000ull : 0x00500000, 9, 2, 0x01});
    Bytes list = emptyList(kListLength, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) putWideEntry(list.data(), i, entries[i]);
    ASSERT_EQ(krxSetHostDrives(controller(), 2, list.data(), kListLength), krxSuccess);
    if (!wide) {
        // One head and one narrow entry, 16 + 20 = 36 bytes. Only bytes 16 to 35 are compared,
        // since the head is not filled in here. A match shows that the library narrowed the
        // entries in the caller's own buffer, so a caller cannot reuse that buffer as a wide list
        // afterwards.
        Bytes narrow(hl::narrow::kEntrySize + hl::kEntries, 0);
        putNarrowEntry(narrow.data(), 0, entries[0]);
        EXPECT_TRUE(std::equal(narrow.begin() + 16, narrow.end(), list.begin() + 16)) << "the buffer stays narrow";
    }
    EXPECT_EQ(stateEntries(current().controllers[controller()]), entries);

    Bytes back = emptyList(kListLength, 100);
    ASSERT_EQ(krxGetHostDrives(controller(), 2, back.data(), kListLength), krxSuccess);
    EXPECT_EQ(entriesOf(back), entries);
}

TEST_P(HostDrives, AListThatDoesNotFitTheDriveIsRefusedAndChangesNothing) {
    std::vector<HostEntry> entries = stateEntries(world_.controllers[controller()]);
    entries[1].start = entries[0].start;  // two host drives over the same sectors
    Bytes list = emptyList(kListLength, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) putWideEntry(list.data(), i, entries[i]);
    // Only the class of the status is compared: the refusal has to come from the controller,
    // whatever its exact code.
    EXPECT_EQ(krxStatusClass(krxSetHostDrives(controller(), 2, list.data(), kListLength)), krxStatusController);
    EXPECT_EQ(stateEntries(current().controllers[controller()]), stateEntries(world_.controllers[controller()]));
}

INSTANTIATE_TEST_SUITE_P(Forms, HostDrives, ::testing::Values(kNarrow, kWide),
                         [](const ::testing::TestParamInfo<std::uint16_t>& i) {
                             return i.param == kWide ? std::string("wide") : std::string("narrow");
                         });

class NarrowOverflow : public addressing::EmulatedWorld {
protected:
    void SetUp() override {
        start(hostDriveWorld());
        std::uint8_t info[rqdx::controllerinfo::kSize];
        ASSERT_EQ(krxGetControllerInfo(kNarrow, info), krxSuccess);
    }
};

TEST_F(NarrowOverflow, AnAnswerThatWouldNotFitOnceWidenedIsRefused) {
    struct Case {
        std::uint16_t length;
        krxStatus status;
    };
    // Three entries: 76 bytes narrow, 136 wide.
    const Case cases[] = {{76, krxErrMalformed}, {135, krxErrMalformed}, {136, krxSuccess}};
    // 76 bytes hold the narrow answer, 16 + 3 * 20, but not the widened one, 16 + 3 * 40 = 136.
    // 135 is one byte short and 136 fits exactly. The 32 extra bytes behind the stated length act
    // as a guard against widening past it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        Bytes list = emptyList(k.length + 32, 3);
        EXPECT_EQ(krxGetHostDrives(kNarrow, 2, list.data(), k.length), k.status);
        EXPECT_EQ(le::get32(list.data(), hl::kCount), 3u) << "the controller's count";
        EXPECT_EQ(Bytes(list.begin() + k.length, list.end()), Bytes(32, 0xEE)) << "nothing past the length";
        if (k.status != krxSuccess) {
            // Left as the controller sent it: the first narrow entry in place.
            EXPECT_EQ(le::get32(list.data(), hl::entryAt(0, hl::narrow::kEntrySize) + hl::narrow::kStart), 63u);
        }
    }
}

TEST_F(NarrowOverflow, TheCallersCountLimitsTheAnswer) {
    // The controller holds three host drives for this logical drive, but the head offers room for
    // two, so the count that comes back must be 2 even though the buffer could take more.
    Bytes list = emptyList(kListLength, 2);
    ASSERT_EQ(krxGetHostDrives(kNarrow, 2, list.data(), kListLength), krxSuccess);
    EXPECT_EQ(le::get32(list.data(), hl::kCount), 2u);
}

}  // namespace
