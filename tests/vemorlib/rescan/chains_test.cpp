// The drive walk: chains into mirror drives, damaged chains, array members
// the controller lacks, the host-drive order and the free numbers.
#include <rqdx/records/array_record.h>

#include <algorithm>

#include "model/changes.h"
#include "presets/builders.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

using rqdxemu::preset::addArray;
using rqdxemu::preset::addHostDrive;
using rqdxemu::preset::addMirror;

class Chains : public Test {};

TEST_F(Chains, ThreeDrivesInChainOrderMakeOneMirror) {
    rqdxemu::World w = MakeWorld();
    for (std::uint16_t n = 5; n < 8; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n - 5));
    // The chain runs 7, 5, 6: not the order the controller keeps its drives in.
    addMirror(w.controllers[0], {7, 5, 6});
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
    const CMirrorDrive& m = c.GetMirrorDrives()[0];
    EXPECT_EQ(m.GetNumber(), 7);
    EXPECT_EQ(LogNumbers(m.GetMembers()), (std::vector<int>{7, 5, 6}));
    EXPECT_EQ(m.GetInfo().readyCount, 3u);
    EXPECT_EQ(m.GetInfo().missingCount, 0u);
    for (int n = 5; n < 8; ++n) EXPECT_EQ(c.GetLogDrives()[Log(n)].GetMirrorIndex(), 0) << n;
    EXPECT_EQ(c.GetLogDrives().Count(), 3);
}

TEST_F(Chains, AMirrorMissingAComponentCountsItAsExtra) {
    rqdxemu::World w = MakeWorld();
    for (std::uint16_t n = 5; n < 7; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n - 5));
    addMirror(w.controllers[0], {5, 6, 9});  // 9 is gone
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
    EXPECT_EQ(LogNumbers(c.GetMirrorDrives()[0].GetMembers()), (std::vector<int>{5, 6}));
    EXPECT_EQ(c.GetMirrorDrives()[0].GetInfo().missingCount, 1u);
}

TEST_F(Chains, ASuccessorThatComesBackStopsTheWalk) {
    rqdxemu::World w = MakeWorld();
    for (std::uint16_t n = 5; n < 8; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n - 5));
    addMirror(w.controllers[0], {5, 6, 7});
    // 7 names 5 again: 5, 6, 7, 5, 6, ... without the bound.
    w.controllers[0].logicalDrives[2].chainSuccessor = 5;
    AddDiskDrive(w, 8, 1, 0);
    addMirror(w.controllers[0], {8});
    w.controllers[0].logicalDrives[3].chainSuccessor = 8;  // a drive that names itself
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    EXPECT_EQ(c.GetLogDrives().Count(), 4);
    ASSERT_GE(Mirror(5), 0);
    EXPECT_EQ(LogNumbers(c.GetMirrorDrives()[Mirror(5)].GetMembers()), (std::vector<int>{5, 6, 7}));
    ASSERT_GE(Mirror(8), 0);
    EXPECT_EQ(LogNumbers(c.GetMirrorDrives()[Mirror(8)].GetMembers()), (std::vector<int>{8}));
}

// Member 1 of the RAID-5 and its dedicated hot fix are gone from the
// controller: both come back as drives read from the array list only, the
// member marked as a component, the hot fix as a hot fix.
TEST_F(Chains, MissingArrayMembersComeFromTheArrayList) {
    rqdxemu::World w = MakeWorld();
    for (std::uint16_t n = 0; n < 4; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
    addArray(w.controllers[0], 5, {0, 1, 2});
    auto& wc = w.controllers[0];
    wc.arrayDrives[0].hotFixes.push_back(3);
    wc.arrayDrives[0].state = rqdxemu::ArrayState::fail;
    wc.arrayDrives[0].componentStates = {0, 2, 0};
    std::erase_if(wc.logicalDrives, [](const rqdxemu::LogicalDrive& ld) { return ld.number == 1 || ld.number == 3; });
    for (auto& d : wc.channels[0].devices)
        if (d.target == 1 || d.target == 3) d.owner = rqdxemu::kNoDrive;
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    ASSERT_EQ(c.GetLogDrives().Count(), 4);
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        ASSERT_GE(Log(n), 0);
        const CLogDrive& missing = c.GetLogDrives()[Log(n)];
        EXPECT_EQ(missing.GetKind(), LogDriveKind::kMissing);
        EXPECT_EQ(missing.GetDisks().Count(), 0);
        EXPECT_EQ(missing.GetArrayIndex(), Array(0));
        EXPECT_EQ(missing.GetArrayEntryByte8(), n == 3 ? 1u : 0u);
    }
    EXPECT_EQ(LogNumbers(c.GetArrayDrives()[Array(0)].GetMembers()), (std::vector<int>{0, 1, 2, 3}));
    // No free-number record for a number a missing drive still holds.
    const std::vector<int> free = FreeNumbers();
    EXPECT_EQ(std::count(free.begin(), free.end(), 1), 0);
    EXPECT_EQ(std::count(free.begin(), free.end(), 3), 0);
}

// A mirror component the controller lost (its disk pulled or failed) is
// not reached by the chain walk, but the controller keeps its number until
// the mirror drops it: the mirror's member-disk list names it, and it is
// not offered as free. The drop gives it back; a list that cannot be read
// leaves the numbers as the walk found them.
TEST_F(Chains, ALostMirrorComponentKeepsItsNumberUntilTheMirrorDropsIt) {
    struct Case {
        const char* what;
        bool pulled;
        bool unreadableList;
        bool held;
    };
    const Case cases[] = {
        {"pulled disk", true, false, true},
        {"failed disk", false, false, true},
        {"member-disk list refused", true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rqdxemu::World w = MakeWorld();
        for (std::uint16_t n = 0; n < 3; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
        addMirror(w.controllers[0], {0, 1, 2});
        (k.pulled ? rqdxemu::pullDisk : rqdxemu::failDisk)(w, 0, {0, 1, 0}, 0);
        if (k.unreadableList) w.faults.push_back(CommandFault(0x6F, 0xFFFE));
        Install(w);
        CController& c = Open();
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
        EXPECT_EQ(c.GetMirrorDrives()[0].GetInfo().missingCount, 1u);
        EXPECT_EQ(Log(1), -1);
        std::vector<int> free = FreeNumbers();
        EXPECT_EQ(std::count(free.begin(), free.end(), 1), k.held ? 0 : 1);
        EXPECT_EQ(free.front(), k.held ? 3 : 1);
        if (k.unreadableList) continue;
        // The drop (opcode 0x9 on a mirror missing components) frees it.
        ASSERT_TRUE(c.GetMirrorDrives()[0].Remove(true)) << std::hex << c.GetMirrorDrives()[0].GetError();
        free = FreeNumbers();
        EXPECT_EQ(free.front(), 1);
        ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
        EXPECT_EQ(LogNumbers(c.GetMirrorDrives()[0].GetMembers()), (std::vector<int>{0, 2}));
    }
}

TEST_F(Chains, HostDrivesComeSortedAndFreeNumbersAreTheRest) {
    rqdxemu::World w = MakeWorld();
    auto& wc = w.controllers[0];
    // The controller keeps its drives as 9, 2, 6.
    for (std::uint16_t n : {9, 2, 6}) {
        AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n % 8));
        addHostDrive(wc, n);
    }
    // A second host drive on drive 9 with a number of its own, and one the
    // controller lists only as a whole (no drive 20 carries it).
    rqdxemu::HostDrive extra = wc.hostDrives.front();
    extra.number = 4;
    wc.hostDrives.push_back(extra);
    rqdxemu::HostDrive orphan;
    orphan.number = 20;
    orphan.drive = 20;
    orphan.capacity = 1000;
    wc.hostDrives.push_back(orphan);
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    EXPECT_EQ(HostNumbers(), (std::vector<int>{2, 4, 6, 9, 20}));
    for (int h : {2, 6, 9}) EXPECT_EQ(c.GetHostDrives()[Host(h)].GetLdIndex(), Log(h)) << h;
    EXPECT_EQ(c.GetHostDrives()[Host(4)].GetLdIndex(), Log(9));
    EXPECT_EQ(c.GetHostDrives()[Host(20)].GetLdIndex(), -1);
    const KRXArray<int>& on9 = c.GetLogDrives()[Log(9)].GetHostDrives();
    ASSERT_EQ(on9.Count(), 2);
    EXPECT_EQ(c.GetHostDrives()[on9[0]].GetNumber() + c.GetHostDrives()[on9[1]].GetNumber(), 13);

    std::vector<int> expected;
    for (int n = 0; n < 255; ++n)
        if (n != 2 && n != 4 && n != 6 && n != 9 && n != 20) expected.push_back(n);
    EXPECT_EQ(FreeNumbers(), expected);
}

TEST_F(Chains, DriveNumber255IsSkipped) {
    rqdxemu::World w = MakeWorld();
    AddDiskDrive(w, 255, 0, 0);
    AddDiskDrive(w, 3, 0, 1);
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    ASSERT_EQ(c.GetLogDrives().Count(), 1);
    EXPECT_EQ(c.GetLogDrives()[0].GetNumber(), 3);
    EXPECT_EQ(c.GetLogDriveBuilders().Count(), 254);
}

// Below minor version 19 there are no host-drive lists: every drive is its
// own host drive, and an array's carries the array's name and capacity.
TEST_F(Chains, OldFirmwareMakesOneHostDrivePerDrive) {
    rqdxemu::World w = MakeWorld(18);
    for (std::uint16_t n = 0; n < 3; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
    addArray(w.controllers[0], 5, {0, 1, 2});
    AddDiskDrive(w, 7, 1, 0);
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    EXPECT_EQ(HostNumbers(), (std::vector<int>{0, 7}));
    const CHostDrive& onArray = c.GetHostDrives()[Host(0)];
    EXPECT_EQ(onArray.GetSectors(), c.GetArrayDrives()[Array(0)].GetCapacity());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(onArray.GetEntry()), 5), "RAID5");
    EXPECT_EQ(c.GetHostDrives()[Host(7)].GetSectors(), c.GetLogDrives()[Log(7)].GetCapacity());
}

}  // namespace
}  // namespace rescantest
