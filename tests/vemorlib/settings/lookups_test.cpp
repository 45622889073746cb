// The look-ups by number and address over hand-filled lists, the choice of
// a free drive number, and the feature tests.
#include "settings_fixture.h"

#include <rqdx/records/host_drive_list.h>

namespace {

// The controller object is filled by hand and not read from an emulated one, so each test decides
// exactly what its lists hold.
class Lookups : public settings::Test {
protected:
    // Replaces the whole free list with the given numbers, in the given order; an empty list
    // leaves no free number.
    void Free(std::initializer_list<int> numbers) {
        c_.GetLogDriveBuilders().SetSize(static_cast<int>(numbers.size()));
        int i = 0;
        for (int n : numbers) c_.GetLogDriveBuilders()[i++] = CLogDriveBuilder(0, n, &c_);
    }
    CController c_;
};

TEST_F(Lookups, FreeDriveNumbers) {
    // One free list, the number wished for and the number expected. In {3, 4, 10, 11, 12} the
    // highest unbroken run is 10 to 12, so a wish of -1 gives 10; in {0, 1, 2} the run is the
    // whole list and gives 0. An empty list answers 0xFFFF.
    struct Row {
        std::initializer_list<int> free;
        int wanted;
        int chosen;
    };
    const Row rows[] = {
        {{3, 4, 10, 11, 12}, -1, 10},  // the first of the highest run
        {{3, 4, 10, 11, 12}, 0xFFFF, 10},  // -1 as a 16-bit drive number
        {{3, 150}, 200, 150},          // none at or above: the last
        {{3, 4, 10, 11, 12}, 5, 10},   // the first at or above
        {{3, 4, 10, 11, 12}, 4, 4},
        {{3, 4, 10, 11, 12}, 0, 3},
        {{7}, -1, 7},
        {{0, 1, 2}, -1, 0},
        {{}, -1, 0xFFFF},
        {{}, 5, 0xFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wanted);
        Free(r.free);
        EXPECT_EQ(c_.FindFreeDriveNumber(r.wanted), r.chosen);
    }
}

TEST_F(Lookups, DrivesAreFoundByNumber) {
    KRXArray<CLogDrive>& logs = c_.GetLogDrives();
    logs.SetSize(3);
    logs[0] = CLogDrive(0, 2, 0, 0, 0, &c_, 0);
    logs[1] = CLogDrive(0, 5, 0, 0, 0, &c_, 0);
    logs[2] = CLogDrive(0, 0x8000 + 7, 0, 0, 0, &c_, 0);
    EXPECT_EQ(c_.FindLogDrive(5), 1);
    EXPECT_EQ(c_.FindLogDrive(2), 0);
    EXPECT_EQ(c_.FindLogDrive(3), -1);
    EXPECT_EQ(c_.FindLogDrive(0x10005), 1) << "16 bits of the number count";
    // 0x8007 is 32775, and less 32513 that is 262. The adjusted look-up takes 262 and finds the
    // drive stored as 0x8007.
    EXPECT_EQ(c_.FindLogDriveAdjusted(0x8007 - 32513), 2);
    EXPECT_EQ(c_.FindLogDriveAdjusted(5), 1) << "numbers without bit 15 compare as they are";
    EXPECT_EQ(c_.FindLogDrive(0x8007), 2);

    KRXArray<CArrayDrive>& arrays = c_.GetArrayDrives();
    arrays.SetSize(2);
    arrays[0] = CArrayDrive(0, 4, &c_, 0);
    arrays[1] = CArrayDrive(0, 9, &c_, 0);
    EXPECT_EQ(c_.FindArrayDrive(9), 1);
    EXPECT_EQ(c_.FindArrayDrive(5), -1);
    EXPECT_EQ(c_.FindArrayDrive(-1), -1);

    // A raw entry in the wide layout, zero but for its number, is enough for the look-up.
    std::uint8_t entry[rqdx::hostdrivelist::wide::kEntrySize] = {};
    entry[rqdx::hostdrivelist::wide::kNumber] = 12;
    KRXArray<CHostDrive>& hosts = c_.GetHostDrives();
    hosts.SetSize(1);
    hosts[0] = CHostDrive(0, entry, HostDriveGeometry(), HostDriveCluster(), 0, &c_);
    EXPECT_EQ(c_.FindHostDrive(12), 0);
    EXPECT_EQ(c_.FindHostDrive(13), -1);
    EXPECT_EQ(c_.FindMirrorDrive(2), -1) << "an empty list";
}

TEST_F(Lookups, DevicesAreFoundByChannelIdAndLun) {
    CController c = Read(emulated::Preset("single"));
    KRXArray<CPhysDrive>& disks = c.GetPhysDrives();
    disks.SetSize(3);
    for (int i = 0; i < 3; ++i) disks[i] = CPhysDrive(0, 0, static_cast<std::uint32_t>(i), 0, &c, 1);
    // A disk whose address was not found would make the look-ups below meaningless, so the test
    // stops here.
    ASSERT_GE(disks[2].GetTargetId(), 0);
    EXPECT_EQ(c.FindPhysDrive(0, disks[2].GetTargetId(), 0), 2);
    EXPECT_EQ(c.FindPhysDrive(0, disks[0].GetTargetId(), 0), 0);
    EXPECT_EQ(c.FindPhysDrive(0, disks[0].GetTargetId(), 1), -1);
    EXPECT_EQ(c.FindPhysDrive(1, disks[0].GetTargetId(), 0), -1);
}

TEST_F(Lookups, FeatureTests) {
    CController sata = Read(emulated::Preset("sata"));
    EXPECT_TRUE(sata.IsSataChannel(0));
    // Channel numbers just outside either end of the range answer false.
    EXPECT_FALSE(sata.IsSataChannel(-1));
    EXPECT_FALSE(sata.IsSataChannel(CController::kChannels));
    CController wide = Read(emulated::Preset("wide"));
    EXPECT_TRUE(wide.IsFibreChannel(2));
    EXPECT_FALSE(wide.IsFibreChannel(0));
    rqdxemu::World battery = emulated::Preset("modern");
    ASSERT_TRUE(battery.controllers[0].battery.supported);
    EXPECT_TRUE(Read(battery).IsBbuSupported());
    // Both flags are cleared; the world is then read anew, because the answer comes from what the
    // controller reported at the read.
    battery.controllers[0].battery.supported = false;
    battery.controllers[0].battery.present = false;
    EXPECT_FALSE(Read(battery).IsBbuSupported());
    CController legacy = Read(emulated::Preset("legacy"));
    EXPECT_FALSE(legacy.IsBbuSupported()) << "firmware before battery pages";
}

}  // namespace
