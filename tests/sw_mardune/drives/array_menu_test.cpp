// The array drive menu's rules and the new-drive pieces on the emulated
// controller: which entries the menu offers for each kind and state of
// drive, the passes of a RAID-level change, the capacity a new component
// needs and what a disk holds, the builder number a new drive takes, and
// the enclosure lock released on every way out of a hot fix change.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/vemor.h>

#include "adrive_expand.h"
#include "adrive_menu.h"
#include "console_options.h"
#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "model/world.h"
#include "pdrive.h"
#include "repair.h"

namespace {

using rqdxemu::World;

// The world comes back by value, so a test edits or breaks its own copy and then hands it to
// Controller() or Install().
World Default() { return emulated::Preset("default"); }
rqdxemu::Controller& Scsi(World& w) { return w.controllers[0]; }

using ArrayMenu = DriveWorldTest;

// Tag n becomes bit n, so Tags({1, 9, 10}) is 0x2 + 0x200 + 0x400 = 0x602. Tags have to stay
// within 0 to 31, because a larger shift of a 32-bit value is undefined.
std::uint32_t Tags(std::initializer_list<int> tags) {
    std::uint32_t bits = 0;
    for (int t : tags) bits |= 1u << t;
    return bits;
}

// The two firmware fields agree with one another: minor 36 is the 0x24 in 0x240400. They are
// separate inputs all the same, so a case that changes one leaves the other at this value.
ArrayMenuFacts Facts(int level, int state) {
    ArrayMenuFacts f;
    f.level = level;
    f.state = state;
    f.firmwareMinor = 36;
    f.version = 0x240400;
    return f;
}

// ---- the disable table ----

TEST(ArrayMenuRules, DisabledEntriesFollowLevelStateAndFlags) {
    namespace ar = rqdx::arrayrecord;
    // The mask is compared for equality, so an entry disabled by mistake fails a case just as a
    // missing one does.
    struct Case {
        const char* what;
        ArrayMenuFacts facts;
        std::uint32_t disabled;
    };
    std::vector<Case> cases;
    cases.push_back({"ready RAID-5: everything", Facts(5, ar::kStateReady), 0});
    cases.push_back({"RAID-0: only name, expand, RAID-1 add and removal, removal",
                     Facts(0, ar::kStateReady), Tags({3, 6, 7, 8, 9, 10, 11, 12})});
    cases.push_back({"ready RAID-10", Facts(10, ar::kStateReady), Tags({1, 3, 9, 10, 12})});
    // Building adds tag 2 to the mask of the ready RAID-10 and changes nothing else.
    cases.push_back({"building RAID-10", Facts(10, ar::kStateBuild), Tags({1, 2, 3, 9, 10, 12})});
    cases.push_back({"failed RAID-5 without flags", Facts(5, ar::kStateFail), Tags({1, 9, 10})});
    {
        ArrayMenuFacts f = Facts(5, ar::kStateFail);
        f.readOnly = true;
        cases.push_back({"failed read-only RAID-5", f, Tags({1, 3, 6, 7, 8, 9, 10})});
    }
    {
        // push_back copies the facts, so lowering the firmware afterwards leaves the first case as
        // it was. With minor 29 the expected mask falls back to {1, 9, 10}, the same as for a
        // failed RAID-5 without flags.
        ArrayMenuFacts f = Facts(5, ar::kStateRebuild);
        f.offline = true;
        cases.push_back({"offline while rebuilding", f, Tags({1, 3, 6, 7, 8, 9, 10})});
        f.firmwareMinor = 29;
        cases.push_back({"offline flag before firmware x.30 counts for nothing", f, Tags({1, 9, 10})});
    }
    {
        ArrayMenuFacts f = Facts(5, ar::kStateFail);
        f.byte317 = true;
        cases.push_back({"byte 317 while failed", f, Tags({1, 3, 6, 7, 8, 9, 10})});
    }
    cases.push_back({"patchable state", Facts(5, ar::kStatePatchable), Tags({1, 3, 9, 10})});
    {
        ArrayMenuFacts f = Facts(5, ar::kStateReady);
        f.expanding = true;
        cases.push_back({"expanding", f, Tags({1, 3, 9, 10})});
    }
    {
        // The version stays at 0x240400 here, so the disabled tag 1 has to come from
        // firmwareMinor.
        ArrayMenuFacts f = Facts(5, ar::kStateReady);
        f.firmwareMinor = 18;
        cases.push_back({"firmware before x.19: no expansion", f, Tags({1})});
    }
    {
        ArrayMenuFacts f = Facts(5, ar::kStateReady);
        f.clusterHost = true;
        cases.push_back({"cluster host drive", f, Tags({1, 2, 4})});
    }
    {
        // 0x1E is one below the 0x1F of the bound, so this is the nearest older minor number.
        ArrayMenuFacts f = Facts(5, ar::kStateReady);
        f.raid1 = false;
        f.version = 0x1E0000;
        cases.push_back({"no RAID-1, firmware before 0x1F0000", f, Tags({2, 12})});
    }
    {
        // Level and state keep their defaults, since the mirror flag decides. The two masks
        // expected for a mirror equal those of a ready and a building RAID-10.
        ArrayMenuFacts f;
        f.mirror = true;
        f.version = 0x240400;
        cases.push_back({"mirror drive", f, Tags({1, 3, 9, 10, 12})});
        f.mirrorBuilding = true;
        cases.push_back({"building mirror drive", f, Tags({1, 2, 3, 9, 10, 12})});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ArrayMenuDisabledTags(k.facts), k.disabled);
    }
}

TEST_F(ArrayMenu, FactsAreReadFromTheDrive) {
    World w = Default();
    // The flag has to be in the world before Controller() is given it, as the facts are taken from
    // the drive objects of that controller.
    Scsi(w).arrayDrives[0].readOnly = true;
    CController& c = Controller(w);
    const ArrayMenuFacts raid5 = ArrayMenuFactsOf(c, &Array(c, 0), nullptr);
    EXPECT_EQ(raid5.level, 5);
    EXPECT_EQ(raid5.state, rqdx::arrayrecord::kStateReady);
    EXPECT_TRUE(raid5.readOnly);
    EXPECT_FALSE(raid5.mirror);
    // These facts go on through the disable table, which ties the reading of a real drive to the
    // rules tested above: the mask is that of the ready RAID-10 case.
    const ArrayMenuFacts raid10 = ArrayMenuFactsOf(c, &Array(c, 7), nullptr);
    EXPECT_EQ(raid10.level, 10);
    EXPECT_EQ(ArrayMenuDisabledTags(raid10), Tags({1, 3, 9, 10, 12}));
    // A mirror comes in through the last argument with a null array, the reverse of the two calls
    // before.
    const ArrayMenuFacts mirror = ArrayMenuFactsOf(c, nullptr, &Mirror(c, 5));
    EXPECT_TRUE(mirror.mirror);
    EXPECT_FALSE(mirror.mirrorBuilding);
}

// ---- pass plans ----

TEST(ArrayExpandRules, LevelChangesRunInTheirPasses) {
    // Targets and drops run in parallel, with one element for a pass.
    struct Case {
        int from, to;
        std::vector<int> targets;
        std::vector<bool> drops;
    };
    // Going from 0 to 5 takes two passes, first to 4 and then to 5, and the first of them drops
    // the first pending drive. The way back from 5 to 0 also passes through 4 but drops nothing.
    // The remaining changes need a single pass.
    const Case cases[] = {
        {0, 5, {4, 5}, {true, false}},
        {5, 0, {4, 0}, {false, false}},
        {0, 4, {4}, {false}},
        {4, 5, {5}, {false}},
        {5, 5, {5}, {false}},
        {0, 10, {10}, {false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
        const std::vector<ExpandPass> plan = ExpandPassPlan(k.from, k.to);
        // This has to be an ASSERT: the loop below indexes the expected vectors by the plan's
        // positions, and a longer plan would read past their ends.
        ASSERT_EQ(plan.size(), k.targets.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].target, k.targets[i]);
            EXPECT_EQ(plan[i].dropFirstPending, k.drops[i]);
        }
    }
}

TEST_F(ArrayMenu, Raid0BecomesRaid10OnlyOverMirrors) {
    World w = Default();
    CController& c = Controller(w);
    EXPECT_FALSE(ArrayRAID0_10(&c, &Array(c, 12))) << "members are plain disks";
    EXPECT_FALSE(ArrayRAID0_10(&c, &Array(c, 0))) << "not RAID-0";
}

// ---- capacity rules ----

TEST_F(ArrayMenu, NeededCapacityIsPerDataComponent) {
    World w = Default();
    CController& c = Controller(w);
    const CArrayDrive& raid5 = Array(c, 0);
    // Three members, one member's worth of parity: two hold the data.
    EXPECT_EQ(raid5.GetComponentCount(), 3);
    EXPECT_EQ(GetAdrMinCap(&raid5), static_cast<std::uint32_t>(raid5.GetCapacity() / 2));
    const CArrayDrive& raid0 = Array(c, 12);
    // RAID-0 has no parity, so the divisor 2 is the full member count here, whereas for the RAID-5
    // it is the count less one.
    EXPECT_EQ(GetAdrMinCap(&raid0), static_cast<std::uint32_t>(raid0.GetCapacity() / 2));
    // Either side of a mirror holds all the data, so a replacement needs the full size of a member
    // and nothing is divided.
    EXPECT_EQ(GetMdrMinCap(&Mirror(c, 5)), c.GetLogDrives()[c.FindLogDrive(5)].GetCapacity());
    // GetMinCap has to reach the same figure through the entry as the direct call does, and a null
    // entry or array gives 0 instead of being followed.
    RepEntry entry = RepArrayEntry(&Array(c, 12));
    EXPECT_EQ(GetMinCap(&entry), GetAdrMinCap(&raid0));
    EXPECT_EQ(GetMinCap(nullptr), 0u);
    EXPECT_EQ(GetAdrMinCap(nullptr), 0u);
}

TEST_F(ArrayMenu, ArrayWithoutDataComponentsNeedsNothing) {
    World w = Default();
    CController& c = Controller(w);
    // The copy is taken while the array still has its members. The world is swapped beneath it
    // later, and Refresh() then brings the empty member list into this object.
    CArrayDrive a = Array(c, 12);
    // A record that names no data component must not be divided by.
    std::uint8_t record[rqdx::arrayrecord::kSize];
    std::memcpy(record, a.GetRecord(), sizeof record);
    ASSERT_GT(a.GetComponentCount(), 0);
    World broken = Default();
    Scsi(broken).arrayDrives[2].members.clear();
    Scsi(broken).arrayDrives[2].componentStates.clear();
    emulated::Install(std::move(broken));
    ASSERT_TRUE(a.Refresh());
    EXPECT_EQ(a.GetComponentCount(), 0);
    EXPECT_EQ(GetAdrMinCap(&a), 0u);

    // Every free disk would "hold" 0 sectors: none is offered, the hot plug line neither.
    recorder->keepScreens = true;
    Keys({'x'});
    const RepEntry entry = RepArrayEntry(&a);
    RepCandidate chosen;
    EXPECT_FALSE(RepSelectNewDrive(&c, &entry, &chosen, kRepLogDrives | kRepDisks | kRepHotPlug));
    EXPECT_TRUE(std::any_of(recorder->screens.begin(), recorder->screens.end(),
                            [](const std::string& s) { return s.find("No suitable Drives found !") != std::string::npos; }))
        << "M5006";
}

TEST_F(ArrayMenu, DiskCapacityCountsTheReservedAreaWithoutWrapping) {
    // Version, capacity and initialized shape the emulated disk, while sectors and format are the
    // arguments of the check.
    struct Case {
        const char* what;
        std::uint32_t version;  // major in byte 3, minor in byte 2
        std::uint64_t capacity;
        bool initialized;
        std::uint32_t sectors;
        std::uint8_t format;
        bool enough;
    };
    // With a reserve of 66736, a disk of 100000 sectors holds 33264, so 33264 fits and 33265 does
    // not. With a reserve of 1200 the limit is 98800, and 100000 - 1199 = 98801 is one too many.
    // For the disk of 1000 sectors an unsigned 1000 - 66736 would wrap to a huge number and let 10
    // sectors pass.
    const Case cases[] = {
        {"current format: room beside 66736 sectors", 0x02240004, 100000, true, 100000 - 66736, 2, true},
        {"current format: one sector too many", 0x02240004, 100000, true, 100000 - 66736 + 1, 2, false},
        {"old format keeps 1200", 0x02240004, 100000, true, 100000 - 1200, 1, true},
        {"a disk smaller than the reserve holds nothing", 0x02240004, 1000, true, 10, 2, false},
        {"before 2.33: an initialised disk whole", 0x02200005, 100000, true, 100000, 2, true},
        {"before 2.33: an uninitialised disk keeps 1200", 0x02200005, 100000, false, 100000 - 1199, 2, false},
        {"before 2.33: a disk smaller than 1200", 0x02200005, 1000, false, 10, 2, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        World w = Default();
        rqdxemu::Controller& s = Scsi(w);
        for (rqdxemu::PhysicalDevice& d : s.channels[0].devices)
            if (d.target == 5) {
                d.capacity = k.capacity;
                d.initialized = k.initialized;
            }
        s.firmware.version = k.version;
        // The level is kept in step with the version: 0x02240004 has minor 0x24 and gives 0x224,
        // 0x02200005 gives 0x220.
        s.firmware.level = static_cast<std::uint16_t>(0x200 + ((k.version >> 16) & 0xFF));
        CController& c = Controller(w);
        const int disk = c.FindPhysDrive(0, 5, 0);
        ASSERT_GE(disk, 0);
        EXPECT_EQ(RepPdrHasEnoughCapacity(&c.GetPhysDrives()[disk], k.sectors, k.format), k.enough);
    }
}

// ---- new drives ----

TEST_F(ArrayMenu, BuilderBeyondTheFreeNumbersMakesNoDrive) {
    CController& c = Controller(Default());
    const int disk = c.FindPhysDrive(1, 8, 0);
    ASSERT_GE(disk, 0);
    // Builders are indexed from 0, so their count is the first number beyond the list.
    const int builders = c.GetLogDriveBuilders().Count();
    Keys({'x'});
    // Starting from 0 shows that the 0xFFFF expected below was written by the call.
    std::uint16_t number = 0;
    EXPECT_FALSE(MonCreateCacheDrive(&c, &c.GetPhysDrives()[disk], &number, 0, builders, 2));
    EXPECT_EQ(number, 0xFFFF);
    EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{}) << "nothing sent";
}

TEST_F(ArrayMenu, FreeDisksForAnExpansionHoldTheNeededSectors) {
    CController& c = Controller(Default());
    const std::uint32_t needed = GetAdrMinCap(&Array(c, 0));
    std::vector<int> found = FreePDriveCandidates(c, needed, 2);
    std::vector<int> where;
    // Channel and target are packed into one number for the comparison: 108 is channel 1, target
    // 8, and 210 is channel 2, target 10. This stays unambiguous while targets are below 100.
    for (int i : found) where.push_back(c.GetPhysDrives()[i].GetChannelIndex() * 100 + c.GetPhysDrives()[i].GetTargetId());
    // The 17 GB disk on channel 0 is too small for a 34 GB component.
    EXPECT_EQ(where, (std::vector<int>{108, 210, 211}));
}

TEST_F(ArrayMenu, EscapeInTheDriveChoiceReleasesTheEnclosureLock) {
    CController& c = Controller(Default());
    Keys({kKeyEscape});
    EXPECT_FALSE(ArrayAddHotFix(&c, &Array(c, 0), 0));
    // The lock is counted, so a way out that forgot its release would leave the nesting above
    // zero.
    EXPECT_EQ(c.GetEnclosureLockNesting(), 0u);
    EXPECT_EQ(Installed().controllers[0].arrayDrives[0].hotFixes.size(), 1u) << "nothing added";
}

TEST_F(ArrayMenu, DedicatedHotFixComesFromAFreeDisk) {
    CController& c = Controller(Default());
    // The first disk offered, yes to "M3008", then "Private Hot Fix".
    Keys({kKeyEnter, 'y', kKeyEnter});
    const bool added = ArrayAddHotFix(&c, &Array(c, 0), 0);
    EXPECT_TRUE(added);
    EXPECT_EQ(c.GetEnclosureLockNesting(), 0u);
    const World after = Installed();
    const rqdxemu::ArrayDrive& a = after.controllers[0].arrayDrives[0];
    ASSERT_EQ(a.hotFixes.size(), 2u);
    // The hot fix list holds logical drive numbers. Entry 0 was there before, so entry 1 is the
    // new one, and its single member must be the disk at channel 1, target 8, the first free disk
    // large enough.
    const rqdxemu::LogicalDrive* made = rqdxemu::findLogicalDrive(after.controllers[0], a.hotFixes[1]);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->members.size(), 1u);
    EXPECT_EQ(made->members[0].channel, 1);
    EXPECT_EQ(made->members[0].target, 8);
}

// A change that never started is no change: false, and the name stays.
TEST_F(ArrayMenu, ChangeThatDidNotStartKeepsTheName) {
    struct Case {
        const char* what;
        bool refusedMode;
    };
    for (const Case& k : {Case{"maintenance mode refused", true}, Case{"start refused", false}}) {
        SCOPED_TRACE(k.what);
        World w = Default();
        // Command 0x72 starts maintenance mode and 0x0F is the status it is refused with. The
        // other case sets no fault and fails later, for want of a drive in the request.
        if (k.refusedMode) w.faults.push_back(emulated::CommandFault(0x72, 0x0F));
        CController& c = Controller(w);
        // RAID-0 to RAID-4 without the drive for the parity cannot start.
        Keys({'x', 'x', 'x'});
        ArrayOpRequest request;
        EXPECT_FALSE(ArrayExpandProcess(&c, &Array(c, 12), &request, 4));
        const World after = Installed();
        const rqdxemu::ArrayDrive* a = rqdxemu::findArrayDrive(after.controllers[0], 12);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->name, "RAID0");
        EXPECT_EQ(a->raidLevel, 0);
    }
}

// ---- removal and partitions ----

// The RAID-5 array of the default world carries host drives 0 and 17; the
// second holds a partition. The same keys (remove, yes, yes) remove the
// array only for the administrator, who is warned ("M3078") instead of
// refused ("M4044").
TEST_F(ArrayMenu, HostDrivesWithPartitionsKeepTheArrayUnlessTheAdministratorConfirms) {
    for (const int admin : {0, 1}) {
        SCOPED_TRACE(admin ? "administrator" : "operator");
        CController& c = Controller(Default());
        // Both sector sources are locals of this pass, and the host drives are given their
        // addresses. They have to be detached before the pass ends, or the drives would keep
        // dangling pointers.
        OneSector empty(false), used(true);
        // These references are good until the removal reads the lists again, so nothing may use
        // them after ConfigureArrayDrive.
        CHostDrive& first = c.GetHostDrives()[c.FindHostDrive(0)];
        CHostDrive& second = c.GetHostDrives()[c.FindHostDrive(17)];
        first.SetBlocks(&empty);
        first.Refresh();
        second.SetBlocks(&used);
        second.Refresh();
        // The partition sits on the second host drive, so a check that stopped at the first, empty
        // one would miss it. Without two host drives the test would prove nothing.
        ASSERT_GT(Log(c, 0).GetHostDrives().Count(), 1) << "the first member carries both host drives";
        // The mode is a global and is reset at the end of the pass. No ASSERT stands between the
        // two assignments, so a failed expectation cannot skip the reset.
        bAdminMode = admin;
        Keys({'r', 'y', 'y', kKeyEscape});
        // The call returns 1 for operator and administrator alike, so whether the array was
        // removed has to be read from the world.
        EXPECT_EQ(ConfigureArrayDrive(&c, &Array(c, 0), nullptr), 1);
        const World after = Installed();
        EXPECT_EQ(rqdxemu::findArrayDrive(after.controllers[0], 0) == nullptr, admin == 1);
        // The removal read the lists again: the host drives are found anew.
        for (CHostDrive& h : c.GetHostDrives()) h.SetBlocks(nullptr);
        bAdminMode = 0;
    }
}

}  // namespace
