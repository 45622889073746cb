// Repair Array Drives on the in-memory screen against the emulated
// controller: the repair lists of the degraded world (RAID-10 left out),
// the failed member and its disk or address, the failed mirror disk, and the
// repair list's keys on its 17th line, and a refused disk preparation.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <pavona/screen.h>
#include <rqdx/records/array_record.h>
#include <vemorlib/vemor.h>

#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "model/changes.h"
#include "model/world.h"
#include "presets/presets.h"
#include "repair_drives.h"

namespace {

using rqdxemu::World;

class RepairDrivesTest : public DriveWorldTest {
protected:
    void TearDown() override {
        RepSelectDriveToRepair(0, 1);
        RepFreeArrayListEntries();
        lstHotFixMiss.Clear();
        DriveWorldTest::TearDown();
    }
    // The drive numbers of a list's entries, with the kind in the hundreds.
    static std::vector<int> Numbers(const CList<RepEntry*>& list) {
        std::vector<int> v;
        for (int i = 0; i < list.Count(); ++i) v.push_back(list.Get(i)->kind * 100 + RepEntryDriveNumber(list.Get(i)));
        return v;
    }
};

constexpr int kArray = RepEntry::kArray * 100;
constexpr int kMirror = RepEntry::kMirror * 100;

TEST_F(RepairDrivesTest, TheDegradedWorldSortsIntoTheLists) {
    CController& c = Controller(rqdxemu::buildPreset("degraded"));
    ASSERT_TRUE(RepBuildArrayLists(&c));
    EXPECT_EQ(Numbers(lstFail), (std::vector<int>{kArray + 0, kArray + 6, kMirror + 13}));
    EXPECT_EQ(Numbers(lstError), (std::vector<int>{kArray + 3}));
    EXPECT_EQ(Numbers(lstBuild), (std::vector<int>{kMirror + 15}));
    EXPECT_EQ(Numbers(lstRebuild), (std::vector<int>{kArray + 17}));
    ASSERT_EQ(lstHotFixMiss.Count(), 1);
    EXPECT_EQ(lstHotFixMiss.Get(0)->GetNumber(), 12);
    // Building the lists again after freeing gives the same, nothing twice.
    RepFreeArrayListEntries();
    ASSERT_TRUE(RepBuildArrayLists(&c));
    EXPECT_EQ(lstFail.Count(), 3);
    EXPECT_EQ(lstHotFixMiss.Count(), 1);
}

TEST_F(RepairDrivesTest, AFailedRaid10ArrayIsLeftOutOfTheLists) {
    World w = rqdxemu::buildPreset("default");
    // The RAID-10 array and a RAID-5 array as the controller reports them in FAIL state.
    for (rqdxemu::ArrayDrive& a : w.controllers[0].arrayDrives)
        if (a.number == 7 || a.number == 0) a.state = rqdxemu::ArrayState::fail;
    CController& c = Controller(std::move(w));
    ASSERT_EQ(Array(c, 7).GetLevel(), 10);
    ASSERT_EQ(Array(c, 7).GetState(), rqdx::arrayrecord::kStateFail);
    ASSERT_TRUE(RepBuildArrayLists(&c));
    EXPECT_EQ(Numbers(lstFail), (std::vector<int>{kArray + 0}));
}

TEST_F(RepairDrivesTest, TheFailedMemberAndItsDisk) {
    CController& c = Controller(rqdxemu::buildPreset("degraded"));
    const struct {
        int array;
        int member;
        int channel;
        int target;
    } cases[] = {
        {0, 1, 0, 1},  // failed: its disk object
        {6, 7, 1, 1},  // pulled: missing
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.array);
        CLogDrive* failed = RepArrayFindFailedLdr(&Array(c, k.array));
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->GetNumber(), k.member);
        CPhysDrive* disk = nullptr;
        RepMemberDisk address;
        ASSERT_TRUE(RepFindFailedHDisk(failed, &disk, &address));
        const int channel = disk != nullptr ? disk->GetChannelIndex() : address.channel;
        const int target = disk != nullptr ? disk->GetTargetId() : address.target;
        EXPECT_EQ(channel, k.channel);
        EXPECT_EQ(target, k.target);
    }
    EXPECT_EQ(RepArrayFindFailedLdr(&Array(c, 17)), nullptr) << "a rebuilding array has none";
}

TEST_F(RepairDrivesTest, TheFailedMirrorDisk) {
    CController& c = Controller(rqdxemu::buildPreset("degraded"));
    RepMemberDisk d;
    ASSERT_TRUE(RepMirrorFindFailedDisk(&Mirror(c, 13), &d));
    EXPECT_EQ(d.channel, 2);
    EXPECT_EQ(d.target, 1);
    EXPECT_EQ(d.logical, 14);
    EXPECT_TRUE(d.failed);
    EXPECT_FALSE(RepMirrorFindFailedDisk(&Mirror(c, 15), &d)) << "a copying mirror has no failed disk";
}

TEST_F(RepairDrivesTest, TheSeventeenthLineIsChosenWithEnterAndCtrlPIsNoChoice) {
    CController& c = Controller(rqdxemu::buildPreset("degraded"));
    ASSERT_TRUE(RepBuildArrayLists(&c));
    RepFreeArrayListEntries();
    lstHotFixMiss.Clear();
    // Seventeen lines of the ERROR array.
    std::vector<RepEntry*> entries;
    for (int i = 0; i < 17; ++i) {
        entries.push_back(new RepEntry(RepArrayEntry(&Array(c, 3))));
        ASSERT_EQ(lstError.Add(entries.back()), 1);
    }
    std::vector<int> keys(16, kKeyDown);
    keys.push_back(16);   // Ctrl-P on line 16: the patch question,
    keys.push_back('n');  // declined; the list again on that line
    keys.push_back(kKeyUp);
    keys.push_back(kKeyEnter);
    Keys(keys);
    RepEntry* chosen = RepSelectDriveToRepair(kRepListError, 0);
    EXPECT_EQ(chosen, entries[15]);
    // The list opens again on the line last chosen.
    Keys({kKeyDown, kKeyEnter});
    EXPECT_EQ(RepSelectDriveToRepair(kRepListError, 0), entries[16]);
}

// The missing hot fix replaced from a free disk that needs its controller
// data first: refused, the error display shows, and nothing is made: the
// disk stays free and uninitialised, the array keeps its missing hot fix.
TEST_F(RepairDrivesTest, ARefusedDiskPreparationMakesNoHotFix) {
    constexpr std::uint32_t kDeviceParameters = 0x20000002;
    World w = rqdxemu::buildPreset("hotfix");
    for (rqdxemu::PhysicalDevice& d : w.controllers[0].channels[0].devices)
        if (d.target == 4) d.initialized = false;
    w.faults.push_back(emulated::CommandFault(kDeviceParameters, 6));
    CController& c = Controller(std::move(w));
    ASSERT_TRUE(RepBuildArrayLists(&c));
    ASSERT_EQ(lstHotFixMiss.Count(), 1);
    std::string error;
    recorder->onWait = [&](const std::string& screen) {
        if (screen.find("Error:") != std::string::npos) error = screen;
    };
    // "M3104" yes, the first free disk, "M3008" yes, the error display passed.
    Keys({'y', kKeyEnter, 'y', 'x'});
    EXPECT_FALSE(RepRepairHotFix(lstHotFixMiss.Get(0)));
    EXPECT_NE(error.find("0x0006"), std::string::npos) << "the refusal's word is shown";
    const std::vector<std::uint32_t> sent = emulated::TakeOpcodes();
    EXPECT_NE(std::find(sent.begin(), sent.end(), kDeviceParameters), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), std::uint32_t{0x0E}), sent.end()) << "no drive is built";
    const World after = Installed();
    const rqdxemu::Controller& wc = after.controllers[0];
    const rqdxemu::PhysicalDevice* disk = rqdxemu::findDevice(wc, {0, 4, 0});
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->owner, rqdxemu::kNoDrive);
    EXPECT_FALSE(disk->initialized);
    EXPECT_EQ(wc.arrayDrives[0].hotFixes, (std::vector<std::uint16_t>{3}));
    EXPECT_EQ(c.GetEnclosureLockNesting(), 0u);
}

}  // namespace
