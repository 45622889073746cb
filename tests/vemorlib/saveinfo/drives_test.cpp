// The drive sections: array drives with a missing member, mirror drives,
// logical drives with high numbers, the hot fix pool, host drives and
// their partition tables from a sector source of the test's own.
#include <rqdx/le_bytes.h>

#include <cstring>
#include <string>

#include "saveinfo_world.h"

namespace {

using saveinfo::HasLine;
using saveinfo::LineWith;

// The host drive's first sector as the test lays it out; every other sector reads as zeros.
class SectorImage : public IHostDriveBlocks {
public:
    // All zeros until a test fills it, so a new image has neither partition entries nor a
    // signature.
    std::uint8_t first[kSectorSize] = {};
    krxStatus failWith = 0;

    krxStatus ReadSector(const CHostDrive&, std::uint32_t block, std::uint8_t* sector) override {
        // A failure is returned before the copy, leaving the caller's sector buffer untouched.
        if (failWith != 0) return failWith;
        std::memcpy(sector, block == 0 ? first : zeros_, kSectorSize);
        return 0;
    }
    krxStatus WriteSector(const CHostDrive&, std::uint32_t, const std::uint8_t*) override { return 0x80000003; }

    // Writes table slot i in place, with start and count in sectors. The slot number is not
    // checked, so i has to stay inside the table. Slots that are not written remain zero and are
    // reported as having no entry.
    void Entry(std::size_t i, std::uint8_t boot, std::uint8_t type, std::uint32_t start, std::uint32_t count) {
        std::uint8_t* e = first + PartitionLayout::kTable + i * PartitionLayout::kEntrySize;
        e[PartitionLayout::kBootFlag] = boot;
        e[PartitionLayout::kType] = type;
        le::put32(e, PartitionLayout::kFirst, start);
        le::put32(e, PartitionLayout::kCount, count);
    }
    // Kept apart from Entry() so that a test can present a readable sector that is not yet a valid
    // partition table.
    void Sign() { le::put16(first, PartitionLayout::kSignature, PartitionLayout::kSignatureValue); }

private:
    std::uint8_t zeros_[kSectorSize] = {};
};

class Drives : public saveinfo::Test {
protected:
    std::vector<std::string> LogDrives() {
        return Lines([this](CReportText& r) { controller_.ReportLogDrives(r); });
    }
    std::vector<std::string> PartitionTable(const CHostDrive& drive) {
        return Lines([this, &drive](CReportText& r) { controller_.ReportPartitionTable(r, drive); });
    }
};

// A missing member of an array is written from the controller's list of its disks.
TEST_F(Drives, AMissingArrayMemberShowsItsDisks) {
    rqdxemu::World world = emulated::Preset("gate");
    rqdxemu::ArrayDrive& array = world.controllers[0].arrayDrives[0];
    // The states go by component position: component 1 is missing, and firstFailed names the same
    // position, which is what adds "/FIRST" to its status.
    array.componentStates = {0, 0x02, 0};
    array.firstFailed = 1;
    Read(world);
    // The lines are joined so that one search proves they follow each other directly. The expected
    // text runs on into the heading of component 2, so an extra line after the disk list would be
    // noticed.
    const std::string text = saveinfo::Joined(LogDrives());
    const std::string expected =
        "    Array Drive Component #1\n"
        "    ------------------------\n"
        "    Component Status: MISSING/FIRST   Property:         Component\n"
        "    Drive Number:     1               Name:             \n"
        "        \n"
        "        Logical Drive Component #0\n"
        "        --------------------------\n"
        "        Log. Drive:       1               R/W Error:        No\n"
        "        Channel:          SCSI-A          ID/LUN:           1/0\n"
        "        --------------------------\n"
        "    \n"
        "    Array Drive Component #2\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(Drives, FailedAndInvalidComponents) {
    struct Case {
        std::uint8_t state;
        std::uint32_t firstFailed;
        const char* status;
    };
    // The state is given to component 2. "/FIRST" needs a firstFailed of 2 as well, and an invalid
    // component does not get it even then. Where firstFailed is 0 it names a healthy component,
    // which must still read "ready".
    const Case cases[] = {{0x01, 2, "FAIL/FIRST"}, {0x01, 0, "FAIL"}, {0x04, 2, "INVALID"}, {0x02, 0, "MISSING"}};
    for (const Case& k : cases) {
        rqdxemu::World world = emulated::Preset("gate");
        rqdxemu::ArrayDrive& array = world.controllers[0].arrayDrives[0];
        array.componentStates = {0, 0, k.state};
        array.firstFailed = k.firstFailed;
        Read(world);
        const std::vector<std::string> lines = LogDrives();
        int seen = 0;
        for (const std::string& line : lines)
            if (line.find("Component Status: ") == 4 && line.find("Property:") != std::string::npos) {
                // Components are reported in order, so the third matching line belongs to the one
                // that was changed. Lines indented deeper than 4, or without a Property key, are
                // not counted.
                const std::string want = seen == 2 ? k.status : "ready";
                // The value starts after the indent of 4 and the 18-character key. Including the
                // blank behind it keeps "FAIL" from matching "FAIL/FIRST".
                EXPECT_EQ(line.substr(4 + 18, want.size() + 1), want + " ") << k.status;
                ++seen;
            }
        EXPECT_EQ(seen, 3) << k.status;
    }
}

TEST_F(Drives, AnArrayWithoutASectorSizeHasNoCapacityInMb) {
    rqdxemu::World world = emulated::Preset("gate");
    world.controllers[0].arrayDrives[0].sectorSize = 0;
    Read(world);
    // The first 41 characters are compared: 34 for the first key with its value and 7 for
    // "Status:". The status value itself is left open.
    EXPECT_EQ(LineWith(LogDrives(), "Capacity:").substr(0, 34 + 7), "Capacity:         --              Status:");
    world = emulated::Preset("gate");
    // This sector is 1049088 bytes, larger than the 1048576 of one MB, so not even one fits and
    // the capacity is again shown as "--".
    world.controllers[0].arrayDrives[0].sectorSize = (1u << 20) + 512;
    Read(world);
    EXPECT_EQ(LineWith(LogDrives(), "Capacity:").substr(0, 34 + 7), "Capacity:         --              Status:");
    // With 4096 bytes, 256 sectors make one MB. The number returns on the same fixture, so the
    // earlier "--" does not stick.
    world.controllers[0].arrayDrives[0].sectorSize = 4096;
    Read(world);
    EXPECT_EQ(LineWith(LogDrives(), "Capacity:").substr(0, 34 + 7), "Capacity:         555718 MB       Status:");
}

TEST_F(Drives, ABuildingMirrorComponentIsInvalid) {
    rqdxemu::World world = emulated::Preset("gate");
    // While the mirror is being built one component counts as valid and the other as invalid, so
    // both lines must appear.
    world.controllers[0].mirrorDrives[0].state = rqdxemu::MirrorState::build;
    Read(world);
    const std::vector<std::string> lines = LogDrives();
    EXPECT_TRUE(HasLine(lines, "Logical Drive 3 (Mirror Drive)"));
    EXPECT_TRUE(HasLine(lines, "    Component Status: valid"));
    EXPECT_TRUE(HasLine(lines, "    Component Status: invalid")) << saveinfo::Joined(lines);
}

TEST_F(Drives, PoolHotFixDrivesComeLastUnderTheirHeading) {
    rqdxemu::World world = emulated::Preset("gate");
    world.controllers[0].logicalDrives.back().hotFix = true;  // drive 4, the mirror's second
    // Without the mirror, drives 3 and 4 stand as logical drives of their own: 3 in the ordinary
    // list and 4, as a hot fix drive, in the pool.
    world.controllers[0].mirrorDrives.clear();
    world.controllers[0].hostDrives.pop_back();
    Read(world);
    const std::vector<std::string> lines = LogDrives();
    const std::string text = saveinfo::Joined(lines);
    const std::size_t pool =
        text.find("\nPool Hot Fix Drives\n===================\n\nLogical Drive 4\n---------------\n");
    EXPECT_NE(pool, std::string::npos) << text;
    EXPECT_LT(text.find("Logical Drive 3\n"), pool);
    // The heading takes 42 characters: a newline, 19 letters and blanks, a newline, 19 equals
    // signs and two newlines. As find() returns the first match, this also shows that drive 4 was
    // not listed earlier.
    EXPECT_EQ(text.find("Logical Drive 4\n"), pool + 42);
}

TEST_F(Drives, AHighDriveNumberIsShownWithItsMark) {
    Read(emulated::Preset("gate"));
    const CLogDrive& drive = controller_.GetLogDrives()[controller_.FindLogDrive(3)];
    // 0x8005 is 32773. The title shows the part below the top bit behind an "s", giving "s5",
    // while the Drive Number line keeps the full value. The rule is 16 characters long, like the
    // title.
    CLogDrive high(0, 0x8005, 0, 0, 0, &controller_, 0);
    (void)drive;
    const std::vector<std::string> lines = Lines([&](CReportText& r) { controller_.ReportLogDrive(r, high, true); });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Logical Drive s5");
    EXPECT_EQ(lines[2], "----------------");
    EXPECT_EQ(lines[3].substr(0, 24), "Drive Number:     32773 ");
}

TEST_F(Drives, SataDisksAreNamedByChannelLetterAndId) {
    Read(emulated::Preset("sata"));
    const std::vector<std::string> lines = LogDrives();
    // Skips the indent of 4 and the 34 characters of the first pair, then takes the 18-character
    // key column and the three characters of "A:0".
    EXPECT_EQ(LineWith(lines, "Channel:").substr(4 + 34, 18 + 3), "ID:               A:0");
}

TEST_F(Drives, PartitionTableStates) {
    Read(emulated::Preset("gate"));
    CHostDrive& drive = controller_.GetHostDrives()[0];
    SectorImage image;
    // The drive reads through this pointer at each Refresh(), so a change to the image shows in
    // the report after the next refresh.
    drive.SetBlocks(&image);

    image.failWith = 0x80000003;
    drive.Refresh();
    // The closing rule is as long as the message above it: 13 characters here and 25 for the
    // invalid table below.
    EXPECT_EQ(PartitionTable(drive),
              (std::vector<std::string>{"    Partition Table", "    ---------------", "    Not available",
                                        "    -------------"}));

    // The sector can be read now but is still all zeros, so the missing signature makes the table
    // invalid rather than unavailable.
    image.failWith = 0;
    drive.Refresh();
    EXPECT_EQ(PartitionTable(drive),
              (std::vector<std::string>{"    Partition Table", "    ---------------", "    Invalid partition table !",
                                        "    -------------------------"}));

    // 2048 sectors make one MB, so 2048 * 1000 is reported as 1000 MB. The second partition starts
    // where this one ends, at sector 2048063, and uses slot 2 so that an empty slot lies between
    // them.
    image.Entry(0, 0x80, 0x06, 63, 2048 * 1000);
    image.Entry(2, 0x00, 0x83, 63 + 2048 * 1000, 2048 * 3000);
    image.Sign();
    drive.Refresh();
    const std::vector<std::string> lines = PartitionTable(drive);
    // Two heading lines, three for each used slot, one for each empty slot and the closing rule: 2
    // + 3 + 1 + 3 + 1 + 1 = 11.
    ASSERT_EQ(lines.size(), 2u + 3 + 1 + 3 + 1 + 1) << saveinfo::Joined(lines);
    EXPECT_EQ(lines[2], "    Partition:        0               Type:             BIGDOS, active");
    // The key alone is compared, so the cylinder value is not pinned down by this test.
    EXPECT_EQ(lines[3].substr(0, 4 + 18), "    Start cyl.:       ");
    EXPECT_EQ(lines[4].substr(0, 4 + 18 + 8), "    Capacity:         1000 MB ");
    EXPECT_EQ(lines[5], "    Partition:        1               No Partition entry");
    EXPECT_EQ(lines[6], "    Partition:        2               Type:             LINUX native");
    EXPECT_EQ(lines[8].substr(0, 4 + 18 + 8), "    Capacity:         3000 MB ");
    EXPECT_EQ(lines[9], "    Partition:        3               No Partition entry");
    EXPECT_EQ(lines[10], "    ---------------");
    // The image is a local that dies with this body, while the drive belongs to the fixture's
    // controller and lives on, so the pointer has to be withdrawn.
    drive.SetBlocks(nullptr);
}

TEST_F(Drives, AClusterDriveHasNoPartitionTableToShow) {
    Read(emulated::Preset("gate"));
    const CHostDrive& shown = controller_.GetHostDrives()[0];
    HostDriveCluster cluster = shown.GetCluster();
    cluster.clusterWord = 0x1234;
    // Built from the parts of an existing drive, so that the cluster word is the one difference.
    // With it set, the partition section reads "N/A" and the word appears as the location.
    const CHostDrive drive(0, shown.GetEntry(), shown.GetGeometry(), cluster, shown.GetDriveKind(), &controller_);
    EXPECT_EQ(PartitionTable(drive).at(2), "    N/A");
    const std::vector<std::string> lines = Lines([&](CReportText& r) { controller_.ReportHostDrive(r, drive, true); });
    EXPECT_EQ(LineWith(lines, "Cluster Type:"), "Cluster Type:     default         Location:         0x1234");
}

TEST_F(Drives, HostDriveLinesAndTheClusterFeatureLine) {
    Read(emulated::Preset("modern"));
    const std::vector<std::string> lines = Lines([this](CReportText& r) { controller_.ReportHostDrives(r); });
    EXPECT_EQ(LineWith(lines, "Trans. Tracking"), "Trans. Tracking   On              Write Through     Off");
    // The comparison stops where the second value begins, so the number of the logical drive is
    // left open.
    EXPECT_EQ(LineWith(lines, "Drive Number:").substr(0, 34 + 18),
              "Drive Number:     0               Part of Log. Dr.  ");
    // The same report for this preset must leave the tracking line out altogether, not show it as
    // off.
    Read(emulated::Preset("gate"));
    for (const std::string& line : Lines([this](CReportText& r) { controller_.ReportHostDrives(r); }))
        EXPECT_EQ(line.find("Trans. Tracking"), std::string::npos);
}

}  // namespace
