// Failed, pulled and replaced disks as the object model reads them after a
// rescan: component states and the first failed position, missing members
// and hot fixes with their addresses, mirrors that count failed components
// as missing, the usable byte of the drive information, and the rebuild a
// replacement starts, which ends ready on the emulator's clock.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/drive_info.h>

#include <cstring>

#include "longops/array_runs.h"
#include "model/changes.h"
#include "presets/builders.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

namespace ar = rqdx::arrayrecord;
namespace ml = rqdx::memberlist;
namespace rec = rqdx::driveinfo::record;
using rqdxemu::DeviceRef;

// Channel A: RAID-5 of drives 0-2 (targets 0-2) with the dedicated hot fix
// 3 (target 3), the free drive 7 (target 7). Channel B: the mirror of
// drives 5 and 6 (targets 0, 1). Host drives on the array and the mirror.
rqdxemu::World FailureWorld() {
    // Channel indexes start at 0, so channel A is 0 and channel B is 1 in the calls below.
    rqdxemu::World w = MakeWorld();
    rqdxemu::Controller& c = w.controllers[0];
    // The three numbers after the world are drive number, channel and target, so the later 5, 1, 0
    // puts drive 5 at channel 1, target 0.
    for (std::uint8_t n = 0; n < 4; ++n) AddDiskDrive(w, n, 0, n);
    rqdxemu::preset::addArray(c, 5, {0, 1, 2});
    // One state byte for each of the members 0, 1 and 2. Zero is what an undamaged component
    // reads, so any damage a test does shows up as a nonzero byte.
    c.arrayDrives[0].componentStates.assign(3, 0);
    // Hot fixes are kept by drive number in a list of their own, apart from the members, so the
    // three state bytes above do not cover drive 3.
    c.arrayDrives[0].hotFixes.push_back(3);
    rqdxemu::preset::addHostDrive(c, 0);
    AddDiskDrive(w, 5, 1, 0);
    AddDiskDrive(w, 6, 1, 1);
    rqdxemu::preset::addMirror(c, {5, 6});
    rqdxemu::preset::addHostDrive(c, 5);
    AddDiskDrive(w, 7, 0, 7);
    // The alarm starts silent, so a test that finds it on after the rescan sees the effect of the
    // damage and not of the starting world.
    c.audibleAlarm = false;
    return w;
}

// Both helpers damage the world value before Scan installs it, stamped with the world's own clock.
// ASSERT needs a void function, and on failure it leaves only the helper: the calling test is
// marked failed but runs on.
void Fail(rqdxemu::World& w, DeviceRef disk) { ASSERT_EQ(rqdxemu::failDisk(w, 0, disk, w.clock.manualNow), ""); }
void Pull(rqdxemu::World& w, DeviceRef disk) { ASSERT_EQ(rqdxemu::pullDisk(w, 0, disk, w.clock.manualNow), ""); }

class Failures : public Test {
protected:
    CController& Scan(const rqdxemu::World& w) {
        // The world has to be installed before the controller is opened on it. The rescan is
        // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        Install(w);
        CController& c = Open();
        EXPECT_TRUE(c.Rescan()) << std::hex << c.GetError();
        return c;
    }
    // Array and Log turn a drive number into a position in the current list. Both accessors look
    // it up on each call, so after another rescan the same call reads the new list. A drive that
    // is not there has position -1, which must not be used as an index; tests assert the position
    // first where the drive may be gone.
    const CArrayDrive& ArrayAt(int number) { return C().GetArrayDrives()[Array(number)]; }
    const CLogDrive& LogAt(int number) { return C().GetLogDrives()[Log(number)]; }
    // The state byte of the array's component entry for the drive, -1 when none.
    int ComponentState(int array, int drive) {
        // Entries are matched by drive number, not by position, and they include dedicated hot
        // fixes as well as members. The result -1 cannot be mistaken for a state, since a state
        // byte is never negative.
        const CArrayDrive& a = ArrayAt(array);
        for (int i = 0; i < a.GetEntryCount(); ++i)
            if (a.GetComponentDrive(i) == drive) return a.GetComponentState(i);
        return -1;
    }
    bool Alarm() {
        int on = -1;
        EXPECT_TRUE(C().GetAudibleAlarm(&on));
        return on != 0;
    }
};

TEST_F(Failures, AFailedArrayMemberIsAFailedComponentOfAFailedArray) {
    rqdxemu::World w = FailureWorld();
    Fail(w, {0, 1, 0});
    CController& c = Scan(w);
    ASSERT_GE(Array(0), 0);
    EXPECT_STREQ(ArrayAt(0).GetInfo().stateText, "fail");
    EXPECT_EQ(ComponentState(0, 1), ar::kComponentFailed);
    // The state belongs to the single component: the neighbour stays at 0 although the array as a
    // whole reads "fail".
    EXPECT_EQ(ComponentState(0, 0), 0);
    // The position counts from 0 in the member list {0, 1, 2}, so drive 1 gives 1. Position and
    // drive number agree only because this array starts at drive 0 without gaps.
    EXPECT_EQ(le::get32(ArrayAt(0).GetRecord(), ar::kFirstFailed), 1u);
    EXPECT_STREQ(LogAt(1).GetStateText(), "fault");
    // A failed disk, unlike a pulled one, is still at its address, so it must be found in the list
    // and carry the status of the failure.
    const int disk = Phys(0, 1);
    ASSERT_GE(disk, 0);
    EXPECT_FALSE(c.GetPhysDrives()[disk].IsReady());
    EXPECT_EQ(le::get32(c.GetPhysDrives()[disk].GetInfo(), rqdx::deviceinfo::kLastStatus), rqdxemu::kFailedDiskStatus);
    EXPECT_TRUE(Alarm());
}

TEST_F(Failures, APulledMemberIsMissingAndKeepsItsAddressInTheMemberDiskList) {
    struct Case {
        const char* what;
        bool failFirst;
        int state;  // of the component entry
    };
    // The component state is a set of flags. A disk that fails and is then pulled keeps the failed
    // flag and gains the missing one, so the second row expects both joined.
    const Case cases[] = {
        {"pulled", false, ar::kComponentMissing},
        {"failed, then pulled", true, ar::kComponentFailed | ar::kComponentMissing},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case builds its own world, so the damage of one row cannot leak into the next.
        rqdxemu::World w = FailureWorld();
        if (k.failFirst) Fail(w, {0, 2, 0});
        Pull(w, {0, 2, 0});
        Scan(w);
        ASSERT_GE(Log(2), 0);
        EXPECT_EQ(LogAt(2).GetKind(), LogDriveKind::kMissing);
        EXPECT_STREQ(LogAt(2).GetStateText(), "missing");
        // The array still names drive 2, and this keeps an object for it in the list after its
        // only disk has gone.
        EXPECT_EQ(LogAt(2).GetArrayIndex(), Array(0));
        EXPECT_EQ(ComponentState(0, 2), k.state);
        EXPECT_STREQ(ArrayAt(0).GetInfo().stateText, "fail");
        // Room for the header and four entries. The same buffer carries the request in and the
        // answer out.
        std::uint8_t list[ml::kEntries + 4 * ml::kEntrySize] = {};
        // Position 2 asks for the third component, which is drive 2.
        le::put16(list, ml::kPosition, 2);
        // This tells the call how many entries fit; it must not exceed the four the buffer was
        // sized for.
        le::put16(list, ml::kRoom, 4);
        // ArrayAt returns a const reference, so the read works on a copy, and the error is taken
        // from that same copy.
        CArrayDrive array = ArrayAt(0);
        ASSERT_TRUE(array.ReadMemberDiskList(list)) << std::hex << array.GetError();
        EXPECT_EQ(le::get16(list, ml::kCount), 1);
        // Channel 0, target 2 is where the pulled disk used to sit. The address survives although
        // no physical disk answers there any more.
        EXPECT_EQ(list[ml::kEntries + ml::kChannel], 0);
        EXPECT_EQ(list[ml::kEntries + ml::kTarget], 2);
        EXPECT_NE(list[ml::kEntries + ml::kFailed], 0);
        EXPECT_TRUE(Alarm());
    }
}

TEST_F(Failures, APulledDedicatedHotFixIsAMissingHotFixOfAReadyArray) {
    rqdxemu::World w = FailureWorld();
    Pull(w, {0, 3, 0});
    Scan(w);
    // The members 0, 1 and 2 are untouched, so losing the spare does not change the state of the
    // array.
    EXPECT_STREQ(ArrayAt(0).GetInfo().stateText, "ready");
    EXPECT_EQ(ComponentState(0, 3), ar::kComponentMissing);
    ASSERT_GE(Log(3), 0);
    EXPECT_EQ(LogAt(3).GetKind(), LogDriveKind::kMissing);
    EXPECT_NE(LogAt(3).GetArrayEntryByte8(), 0u) << "still the array's hot fix";
}

TEST_F(Failures, AMirrorCountsAFailedOrPulledComponentAsMissing) {
    struct Case {
        const char* what;
        DeviceRef disk;
        bool pull;
        int number;  // of the mirror afterwards
        std::vector<int> components;
    };
    // The mirror goes by the number of its first remaining component. With {5, 6}, losing 6 leaves
    // it as 5, while losing 5 turns it into mirror 6.
    const Case cases[] = {
        {"second component failed", {1, 1, 0}, false, 5, {5}},
        {"second component pulled", {1, 1, 0}, true, 5, {5}},
        {"first component failed", {1, 0, 0}, false, 6, {6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rqdxemu::World w = FailureWorld();
        if (k.pull) {
            Pull(w, k.disk);
        } else {
            Fail(w, k.disk);
        }
        CController& c = Scan(w);
        // One component is enough for the mirror to stay in the list. It is read by position here
        // because its number differs between the cases.
        ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
        const CMirrorDrive& m = c.GetMirrorDrives()[0];
        EXPECT_EQ(m.GetNumber(), k.number);
        EXPECT_EQ(LogNumbers(m.GetMembers()), k.components);
        EXPECT_EQ(m.GetInfo().readyCount, 1u);
        EXPECT_EQ(m.GetInfo().missingCount, 1u);
        EXPECT_STREQ(m.GetInfo().stateText, "fail");
        EXPECT_EQ(HostNumbers(), (std::vector<int>{0, 5})) << "the host drive stays with the mirror";
        ASSERT_GE(Host(5), 0);
        // The host drive keeps its own number 5, but its link follows the surviving component:
        // when drive 5 is lost it points at drive 6.
        EXPECT_EQ(c.GetHostDrives()[Host(5)].GetLdIndex(), Log(k.number));
    }
}

TEST_F(Failures, TheUsableByteTellsADriveWhoseDisksAreAllReady) {
    struct Case {
        const char* what;
        int drive;
        // This is a plain function pointer, so the lambdas in the table must capture nothing.
        void (*damage)(rqdxemu::World&);
        int usable;
    };
    // The first two rows show that membership in an array does not clear the byte; the last two
    // show that a failed or absent disk does.
    const Case cases[] = {
        {"free drive", 7, [](rqdxemu::World&) {}, 1},
        {"array member", 1, [](rqdxemu::World&) {}, 1},
        {"free drive whose disk failed", 7, [](rqdxemu::World& w) { Fail(w, {0, 7, 0}); }, 0},
        {"missing member", 2, [](rqdxemu::World& w) { Pull(w, {0, 2, 0}); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rqdxemu::World w = FailureWorld();
        k.damage(w);
        Scan(w);
        ASSERT_GE(Log(k.drive), 0);
        EXPECT_EQ(LogAt(k.drive).GetInfo()[rec::kByte20], k.usable);
    }
}

TEST_F(Failures, AReplacedMemberRebuildsTheArrayUntilItIsReady) {
    struct Case {
        const char* what;
        bool pull;  // pulled before the new disk goes in; else the plug takes the failed disk out
    };
    const Case cases[] = {{"failed disk replaced", false}, {"pulled disk replaced", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rqdxemu::World w = FailureWorld();
        Fail(w, {0, 1, 0});
        if (k.pull) Pull(w, {0, 1, 0});
        // The new disk takes the address of the lost member, channel 0, target 1. It goes in
        // before the rescan, so the lists are read with the disk present but not yet part of drive
        // 1.
        ASSERT_EQ(rqdxemu::plugDisk(w, 0, 0, rqdxemu::preset::makeDisk(1, "KESTREL", "KS3607LW", 8000000, "NEW")), "");
        CController& c = Scan(w);
        // The hot plug calls take the position in the logical drive list, not the drive number.
        const int member = Log(1);
        ASSERT_GE(member, 0);
        ASSERT_TRUE(c.HotPlugAddDisk(0, 1, member, false, false)) << std::hex << c.GetError();
        int target = 1;
        // HotPlugAddDisk comes first, then this call starts the rebuild. The test does not rescan
        // before the checks below, so the lists must already show the new state when it returns.
        ASSERT_TRUE(c.HotPlugCheckAndReplace(0, &target, member, true)) << std::hex << c.GetError();
        EXPECT_STREQ(ArrayAt(0).GetInfo().stateText, "rebuild");
        EXPECT_EQ(ComponentState(0, 1), 0) << "the fail state is cleared";
        EXPECT_STREQ(LogAt(1).GetStateText(), "ready");
        ASSERT_GE(Phys(0, 1), 0);
        EXPECT_EQ(c.GetPhysDrives()[Phys(0, 1)].GetLogDriveLink(), Log(1));

        // Nothing else in the test moves the clock, so adding exactly the rebuild time lands on
        // the moment it ends. The rescan after it is needed for the lists to pick up the new
        // state.
        Change([](rqdxemu::World& now) { now.clock.manualNow += rqdxemu::kArrayRebuildSeconds; });
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        EXPECT_STREQ(ArrayAt(0).GetInfo().stateText, "ready");
    }
}

TEST_F(Failures, ADiskPutInAtALostMembersAddressBelongsToNoDriveYet) {
    rqdxemu::World w = FailureWorld();
    // Drive 8 is a chain over targets 2 and 3 of channel 1, so pulling target 3 leaves it with one
    // of its two disks.
    rqdxemu::preset::addMultiDiskDrive(w.controllers[0], 8, rqdxemu::LogicalKind::chain, 1, {2, 3});
    Pull(w, {1, 3, 0});
    ASSERT_EQ(rqdxemu::plugDisk(w, 0, 1, rqdxemu::preset::makeDisk(3, "TALLIS", "TL7300UW", 8000000, "NEW")), "");
    // The 1 expected here is the single disk plugged in just before, arriving at channel 1, target
    // 3.
    ASSERT_EQ(rqdxemu::applyArrivals(w.controllers[0], 1, 3), 1);
    CController& c = Scan(w);
    ASSERT_GE(Log(8), 0);
    EXPECT_STREQ(LogAt(8).GetStateText(), "fault");
    // The drive keeps only its surviving disk. The newcomer has the right address but is not taken
    // as the lost member, so it stays unlinked.
    ASSERT_EQ(LogAt(8).GetDisks().Count(), 1);
    EXPECT_EQ(LogAt(8).GetDisks()[0], Phys(1, 2));
    ASSERT_GE(Phys(1, 3), 0);
    EXPECT_EQ(c.GetPhysDrives()[Phys(1, 3)].GetLogDriveLink(), -1);
}

TEST_F(Failures, RemovingAMirrorsMissingComponentsTakesTheFailedOneOut) {
    rqdxemu::World w = FailureWorld();
    Fail(w, {1, 1, 0});
    CController& c = Scan(w);
    ASSERT_EQ(c.GetMirrorDrives().Count(), 1);
    // A copy of the list entry, so the object being removed does not depend on the controller's
    // list while that changes.
    CMirrorDrive m = c.GetMirrorDrives()[0];
    // The removal runs between the start and stop of maintenance mode on 5. Remove is checked with
    // EXPECT and not ASSERT, so that StopMaintMode still runs when it fails.
    ASSERT_TRUE(c.StartMaintMode(5)) << std::hex << c.GetError();
    EXPECT_TRUE(m.Remove(false)) << std::hex << m.GetError();
    c.StopMaintMode(5);
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    EXPECT_EQ(c.GetMirrorDrives().Count(), 0) << "one component is left: no mirror";
    // Drive 6 goes with its failed disk, while the disk itself stays in the physical list without
    // an owner.
    EXPECT_EQ(Log(6), -1);
    ASSERT_GE(Log(5), 0);
    EXPECT_STREQ(LogAt(5).GetStateText(), "ready");
    ASSERT_GE(Phys(1, 1), 0);
    EXPECT_EQ(c.GetPhysDrives()[Phys(1, 1)].GetLogDriveLink(), -1) << "the failed disk belongs to no drive";
}

}  // namespace
}  // namespace rescantest
