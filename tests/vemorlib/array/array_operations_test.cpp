// Array operations against the emulated controller: creation, removal, hot
// fixes, replacement with its rebuild, parity verification, expansion and
// every migration path, and the bounded waits.
#include <vemorlib/array_drive.h>
#include <vemorlib/log_drive.h>

#include <krxlib/krxarrays.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <algorithm>

#include "array_fixture.h"

namespace {

using namespace arraytest;
namespace ar = rqdx::arrayrecord;

class ArrayOps : public Test {};

// The record the logical drive's creation sends, built here so that the array side stands alone.
std::array<std::uint8_t, ar::kSize> CreationRecord(std::uint8_t level, const std::vector<std::uint8_t>& members,
                                                   std::uint32_t id) {
    std::array<std::uint8_t, ar::kSize> r{};
    r[ar::kLevel] = level;
    // RAID-4 counts data disks without its parity disk: three members give a component count of 2,
    // while kEntryCount below stays 3. The other levels count every member.
    r[ar::kComponentCount] = static_cast<std::uint8_t>(level == 4 ? members.size() - 1 : members.size());
    // The array takes the number of its first member, which is also the number it is read back
    // under.
    r[ar::kNumber] = members[0];
    le::put32(r.data(), ar::kIdentification, id);
    le::put32(r.data(), ar::kStripe, 256);
    le::putText(r.data(), ar::kName, ar::kNameSize, "RAIDX");
    // All kMaxEntries slots are written. A slot left at zero would read as drive 0 in state 0, so
    // those past the members get the end marks instead.
    for (std::size_t i = 0; i < ar::kMaxEntries; ++i) {
        std::uint8_t* e = r.data() + ar::entryAt(i);
        le::put32(e, ar::entry::kIdentification, i < members.size() ? id : 0);
        e[ar::entry::kDrive] = i < members.size() ? members[i] : ar::entry::kEndDrive;
        e[ar::entry::kState] = i < members.size() ? 0 : ar::entry::kEndState;
    }
    r[ar::kEntryCount] = static_cast<std::uint8_t>(members.size());
    return r;
}

TEST_F(ArrayOps, CreatedArraysBuildAndBecomeReady) {
    struct Case {
        std::uint8_t level;
        std::vector<std::uint8_t> members;
        std::uint64_t capacity;
        const char* firstState;
    };
    // Capacities count whole disks: RAID-4 loses one of three and RAID-5 one of four to parity,
    // while RAID-10 adds up its two mirrors of kDisk each.
    const Case cases[] = {{0, {0, 1}, 2 * kDisk, "ready"},
                          {4, {0, 1, 2}, 2 * kDisk, "build"},
                          {5, {0, 1, 2, 3}, 3 * kDisk, "build"},
                          {10, {4, 6}, 2 * kDisk, "build"}};  // over two mirror drives
    for (const Case& c : cases) {
        // The world is rebuilt for each level. Mirrors take drives 4 to 7 and leave 0 to 3 single
        // for the first three cases.
        rqdxemu::World w = MakeWorld(kMinor32, 8);
        rqdxemu::preset::addMirror(Ctl(w), {4, 5});
        rqdxemu::preset::addMirror(Ctl(w), {6, 7});
        Install(w);
        Read();
        auto record = CreationRecord(c.level, c.members, 0x1234);
        ASSERT_EQ(krxCreateArrayDrive(0, c.members[0], record.data()), 0u) << int(c.level);
        // Read ran before the creation, so the controller's list has no object for this array and
        // one is built directly.
        CArrayDrive a(0, c.members[0], &Controller(), 1);
        ASSERT_EQ(a.GetError(), 0u);
        EXPECT_EQ(a.GetLevel(), c.level);
        EXPECT_EQ(a.GetCapacity(), c.capacity) << int(c.level);
        EXPECT_STREQ(a.GetInfo().stateText, c.firstState) << int(c.level);
        // RAID-0 has no redundancy to build, so there is no progress to follow.
        if (c.level == 0) continue;
        ArrayOpRequest op(ArrayOpRequest::kQuery, 0);
        // The build takes 60 emulated seconds: 30 give 50 percent, and the further 31 below carry
        // it past the end.
        Advance(30);
        ASSERT_TRUE(a.GetProgress(op)) << Hex(a.GetError());
        // A RAID-10 array shares its number with its first mirror; the array answers for itself.
        EXPECT_EQ(op.Value(), 50u) << int(c.level);
        EXPECT_EQ(op.State(), ar::kStateBuild);
        Advance(31);
        ASSERT_TRUE(a.Refresh());
        EXPECT_STREQ(a.GetInfo().stateText, "ready") << int(c.level);
        EXPECT_FALSE(a.GetProgress(op));
        EXPECT_EQ(a.GetError(), vemorErrWrongState) << "progress of a ready array";
    }
}

TEST_F(ArrayOps, RemovingTheOnlyArrayFreesItsMembers) {
    rqdxemu::World w = MakeWorld(kMinor32, 3);
    AddArray(w, 5, {0, 1, 2});
    Install(w);
    Read();
    ASSERT_TRUE(Array(0).Remove(false, false)) << Hex(Array(0).GetError());
    const rqdxemu::World now = Now();
    EXPECT_TRUE(now.controllers[0].arrayDrives.empty());
    EXPECT_EQ(now.controllers[0].logicalDrives.size(), 3u) << "members stay without removeMembers";
}

TEST_F(ArrayOps, DedicatedHotFixSkipsDrivesSmallerThanOneDataDisk) {
    rqdxemu::World w = MakeWorld(kMinor32, 5, 1);  // drive 4 is the small one
    AddArray(w, 5, {0, 1, 2});
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    // The small drive is queued first, so skipping it must not keep drive 3 from being taken. One
    // data disk of this array is its capacity over its component count, 2 * kDisk / 2 = kDisk, and
    // drive 4 holds only kSmallDisk.
    a.AddComponent(LogIndex(4));
    a.AddComponent(LogIndex(3));
    ASSERT_TRUE(a.AddHotFix(false, false)) << Hex(a.GetError());
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].hotFixes, (std::vector<std::uint16_t>{3}));

    Read();
    // Read replaced the controller object, so the reference a is dead here and the array is looked
    // up anew.
    ASSERT_TRUE(Array(0).RemoveHotFix(LogIndex(3), false, false)) << Hex(Array(0).GetError());
    EXPECT_TRUE(Now().controllers[0].arrayDrives[0].hotFixes.empty());
}

TEST_F(ArrayOps, MoreHotFixesThanTheBlockHoldsAreRefusedUnsent) {
    CArrayDrive& a = Raid5();
    for (bool pool : {false, true}) {
        // One drive more than the block holds. The same drive serves each time, since the count
        // alone is to cause the refusal.
        for (int i = 0; i < static_cast<int>(rqdx::hotfixlist::kMaxEntries) + 1; ++i) a.AddComponent(LogIndex(0));
        EXPECT_FALSE(a.AddHotFix(pool, false));
        EXPECT_EQ(a.GetError(), vemorErrInvalidParameter);
        EXPECT_TRUE(Opcodes().empty()) << pool;
        // Leftover drives would add to the second pass and could spoil a later call that asks for
        // few enough.
        EXPECT_EQ(a.GetPending().Count(), 0) << "the refused drives are not kept for the next attempt";
    }
}

TEST_F(ArrayOps, AnArrayWithoutDataDisksRefusesADedicatedHotFix) {
    // A dedicated hot fix is measured against the size of one data disk, and with a count of zero
    // there is none to work out.
    CArrayDrive unread(0, 0, nullptr, 0);  // component count 0
    EXPECT_FALSE(unread.AddHotFix(false, false));
    EXPECT_EQ(unread.GetError(), vemorErrWrongState);
}

TEST_F(ArrayOps, AReplacedFailedMemberRebuildsToReady) {
    rqdxemu::World w = MakeWorld(kMinor32, 4);
    rqdxemu::ArrayDrive& arr = AddArray(w, 5, {0, 1, 2});
    arr.state = rqdxemu::ArrayState::fail;
    arr.componentStates = {0, ar::kComponentFailed, 0};
    arr.firstFailed = 1;
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    EXPECT_STREQ(a.GetInfo().stateText, "fail");
    ASSERT_TRUE(a.ReplaceLogDrive(1, LogIndex(3), false)) << Hex(a.GetError());
    // The new drive takes the failed one's place in the order instead of being appended: {0, 1, 2}
    // becomes {0, 3, 2}.
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].members, (std::vector<std::uint16_t>{0, 3, 2}));
    ASSERT_TRUE(a.Refresh());
    EXPECT_STREQ(a.GetInfo().stateText, "rebuild");

    ArrayOpRequest op(ArrayOpRequest::kQuery, 0);
    Advance(30);
    ASSERT_TRUE(a.GetExpandProgress(op)) << Hex(a.GetError());
    EXPECT_EQ(op.Value(), 50u);
    EXPECT_EQ(op.State(), ar::kStateRebuild);
    Advance(31);
    // Unlike GetProgress on a ready array, this call succeeds after the end and reports the ready
    // state; the object's own text has changed as well, with no Refresh in between.
    ASSERT_TRUE(a.GetExpandProgress(op));
    EXPECT_EQ(op.State(), ar::kStateReady);
    EXPECT_STREQ(a.GetInfo().stateText, "ready");
    EXPECT_EQ(a.GetComponentState(1), 0);
}

TEST_F(ArrayOps, ParityVerificationEndsInOrderOrWithAParityError) {
    for (bool damaged : {false, true}) {
        rqdxemu::World w = MakeWorld(kMinor32, 3);
        AddArray(w, 5, {0, 1, 2}).parityDamaged = damaged;
        Install(w);
        Read();
        CArrayDrive& a = Array(0);
        ArrayOpRequest start(ArrayOpRequest::kStart, 0);
        ASSERT_TRUE(a.ParityVerify(start)) << Hex(a.GetError());
        EXPECT_EQ(start.State(), ar::kParityRunning2);
        EXPECT_EQ(a.GetParityProgress(), 0);
        EXPECT_FALSE(a.ParityVerify(start)) << "a second start";
        EXPECT_EQ(a.GetError(), vemorErrWrongState);

        ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
        // Verification runs for 40 seconds: 20 make 50 percent, 41 are past the end.
        Advance(20);
        EXPECT_TRUE(a.ParityVerify(query));
        EXPECT_EQ(query.Value(), 50u);
        Advance(21);
        // False means here that nothing runs any more, not that the query failed; the outcome is
        // in the request's state and in GetParityProgress.
        EXPECT_FALSE(a.ParityVerify(query)) << "finished";
        EXPECT_EQ(query.State(), damaged ? ar::kParityError : ar::kParityInOrder);
        EXPECT_EQ(a.GetParityProgress(), damaged ? CArrayDrive::kParityEndedOtherwise : CArrayDrive::kParityInOrder);
        EXPECT_STREQ(a.GetInfo().stateText, damaged ? "ready/p.err" : "ready");
    }
}

TEST_F(ArrayOps, AStoppedVerificationIsMarkedStopped) {
    CArrayDrive& a = Raid5();
    ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
    EXPECT_FALSE(a.ParityVerify(stop));
    EXPECT_EQ(a.GetError(), vemorErrWrongState) << "nothing runs";
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(a.ParityVerify(start));
    ASSERT_TRUE(a.ParityVerify(stop)) << Hex(a.GetError());
    EXPECT_EQ(a.GetParityProgress(), CArrayDrive::kParityStopped);
    EXPECT_EQ(Now().operations.size(), 0u);
}

// A controller that takes the start but never shows the state: the wait gives up.
TEST_F(ArrayOps, AWaitForAStateThatNeverComesEnds) {
    CArrayDrive& a = Raid5(3, [](rqdxemu::ArrayDrive& x) { x.stateFrozen = true; });
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    EXPECT_FALSE(a.ParityVerify(start));
    EXPECT_EQ(a.GetError(), vemorErrProtocol);
    const auto ops = Opcodes();
    const auto queries = std::count(ops.begin(), ops.end(), 0x1000001Cu);
    // More than one query shows that the wait really retried, and the upper limit that it is
    // bounded: one query and at most two rounds of kStateWaitTries.
    EXPECT_GT(queries, 1);
    EXPECT_LE(queries, 1 + 2 * CArrayDrive::kStateWaitTries);
}

TEST_F(ArrayOps, AStopThatNeverTakesEnds) {
    CArrayDrive& a = Raid5();
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(a.ParityVerify(start));
    // Frozen only after the start, which needs the state to change; from here the stop waits for a
    // change that never shows.
    Change([](rqdxemu::World& x) { x.controllers[0].arrayDrives[0].stateFrozen = true; });
    ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
    EXPECT_FALSE(a.ParityVerify(stop));
    EXPECT_EQ(a.GetError(), vemorErrProtocol);
}

TEST_F(ArrayOps, FreeSpaceExpansionGrowsTheArrayAndAddsAHostDrive) {
    rqdxemu::World w = MakeWorld(kMinor32, 3);
    rqdxemu::ArrayDrive& arr = AddArray(w, 5, {0, 1, 2});
    arr.capacity = kDisk;  // half of what the members hold
    // The host drive shrinks with the array, so the free half lies beyond both.
    Ctl(w).hostDrives.back().capacity = kDisk;
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    // A request marked kTestOnly starts nothing: it asks whether expansion is possible and brings
    // back the capacity to be reached, which the real request below hands in again.
    ArrayOpRequest test(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, 5);
    ASSERT_TRUE(a.Expand(test)) << Hex(a.GetError());
    EXPECT_EQ(test.Kind(), ArrayOpRequest::kStart) << "the test mark is cleared";
    EXPECT_EQ(test.Capacity(), 2 * kDisk);

    ArrayOpRequest op(ArrayOpRequest::kStart, 5);
    op.SetCapacity(test.Capacity());
    ASSERT_TRUE(a.Expand(op)) << Hex(a.GetError());
    // Already 100, because no new component joins and nothing has to run on the clock.
    EXPECT_EQ(op.Value(), 100u);
    EXPECT_EQ(a.GetCapacity(), 2 * kDisk);
    const rqdxemu::World now = Now();
    ASSERT_EQ(now.controllers[0].hostDrives.size(), 2u);
    // A reference into the local copy now; binding it straight to a member of Now()'s result would
    // leave it dangling.
    const rqdxemu::HostDrive& added = now.controllers[0].hostDrives[1];
    EXPECT_EQ(added.drive, 0u);
    EXPECT_EQ(added.start, kDisk);
    EXPECT_EQ(added.capacity, kDisk);

    ArrayOpRequest again(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, 5);
    EXPECT_FALSE(a.Expand(again)) << "nothing left to take";
}

TEST_F(ArrayOps, ExpansionWithANewComponentRunsItsPhasesAndEnds) {
    CArrayDrive& a = Raid5(4);
    a.AddComponent(LogIndex(3));
    const int free = Controller().FindFreeDriveNumber(0xFFFF);
    ASSERT_GE(free, 4);
    ArrayOpRequest op(ArrayOpRequest::kStart, 5);
    ASSERT_TRUE(a.Expand(op)) << Hex(a.GetError());
    EXPECT_STREQ(a.GetInfo().stateText, "ready/expand");
    ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
    Advance(60);
    ASSERT_TRUE(a.Expand(query)) << Hex(a.GetError());
    // 60 of 90 seconds is 66.67 percent, cut to 66; the phase has moved on to 2 by then.
    EXPECT_EQ(query.Value(), 66u);
    EXPECT_EQ(a.GetRecord()[ar::kExpandPhase], 2);
    Advance(31);
    ASSERT_TRUE(a.Refresh());
    EXPECT_STREQ(a.GetInfo().stateText, "ready");
    EXPECT_EQ(a.GetCapacity(), 3 * kDisk);
    EXPECT_FALSE(a.Expand(query));
    EXPECT_EQ(a.GetError(), vemorErrWrongState) << "no expansion runs";
    // The added space became a host drive numbered with the free number the request carried.
    const rqdxemu::World now = Now();
    const rqdxemu::HostDrive* added = nullptr;
    // The array's first host drive starts at 0, so a start other than 0 picks out the new one.
    for (const rqdxemu::HostDrive& h : now.controllers[0].hostDrives)
        if (h.drive == 0 && h.start != 0) added = &h;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->number, free);
    EXPECT_EQ(added->start, 2 * kDisk);
    EXPECT_EQ(added->capacity, kDisk);
}

TEST_F(ArrayOps, ExpansionWithComponentsNeedsAFreeNumberForTheNewSpace) {
    CArrayDrive& a = Raid5(4);
    std::uint8_t record[ar::kSize];
    std::copy(a.GetRecord(), a.GetRecord() + ar::kSize, record);
    // In this request both counts cover the added components only: one drive, written in entry 0,
    // although the array has three members.
    record[ar::kComponentCount] = 1;
    record[ar::kEntryCount] = 1;
    std::uint8_t* e = record + ar::entryAt(0);
    le::put32(e, ar::entry::kIdentification, a.GetIdentification());
    e[ar::entry::kDrive] = 3;
    e[ar::entry::kState] = 0;
    record[ar::kNumber] = 1;  // a logical drive's number
    // Sent directly, because Expand picks a free number itself and would not offer one in use.
    EXPECT_EQ(krxCmd_0x1000002A(0, 0, record), 0x0100FFFCu);
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].members.size(), 3u) << "nothing taken";
    // Drives 0 to 3 exist, so 9 is free; the controller keeps it for the host drive it makes when
    // the expansion ends.
    record[ar::kNumber] = 9;
    EXPECT_EQ(krxCmd_0x1000002A(0, 0, record), 0u);
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].expandHostDrive, 9u);
}

TEST_F(ArrayOps, EveryMigrationPathEndsInItsLevel) {
    struct Case {
        std::uint8_t from;
        std::vector<std::uint16_t> members;
        std::vector<std::uint16_t> pending;
        std::uint32_t to;
        std::uint32_t opcode;
        bool runs;  // an expansion on the clock, or done at once
        std::size_t membersAfter;
    };
    // membersAfter shows what happens to the disks: giving up parity takes RAID-5 and RAID-4 from
    // three members to 2, a pending drive adds one, and the other paths keep their count. Opcode
    // 0x1000002A also carries the moves between levels 4 and 5.
    const Case cases[] = {
        {0, {0, 1}, {2}, 4, 0x1000002E, true, 3},
        {0, {4, 6}, {}, 10, 0x10000030, true, 2},
        {10, {4, 6}, {}, 0, 0x10000031, false, 2},
        {5, {0, 1, 2}, {}, 0, 0x1000002F, false, 2},
        {4, {0, 1, 2}, {}, 0, 0x1000002F, false, 2},
        {5, {0, 1, 2}, {3}, 4, 0x1000002A, true, 4},
        {4, {0, 1, 2}, {}, 5, 0x1000002A, true, 3},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.from) + "->" + std::to_string(c.to);
        rqdxemu::World w = MakeWorld(kMinor32, 8);
        rqdxemu::preset::addMirror(Ctl(w), {4, 5});
        rqdxemu::preset::addMirror(Ctl(w), {6, 7});
        AddArray(w, c.from, c.members);
        Install(w);
        Read();
        CArrayDrive& a = Array(c.members[0]);
        for (std::uint16_t p : c.pending) a.AddComponent(LogIndex(p));
        ArrayOpRequest op(ArrayOpRequest::kStart, c.to);
        ASSERT_TRUE(a.Expand(op)) << name << " " << Hex(a.GetError());
        const auto ops = Opcodes();
        EXPECT_NE(std::find(ops.begin(), ops.end(), c.opcode), ops.end()) << name;
        // Paths done at once report 100 straight away; those on the clock report 0 and need the 90
        // seconds that Advance(91) passes.
        EXPECT_EQ(op.Value(), c.runs ? 0u : 100u) << name;
        if (c.runs) {
            EXPECT_NE(a.GetFlags() & ar::kFlagExpanding, 0) << name;
            Advance(91);
            ASSERT_TRUE(a.Refresh()) << name;
        }
        EXPECT_EQ(a.GetLevel(), c.to) << name;
        EXPECT_EQ(a.GetFlags() & ar::kFlagExpanding, 0) << name;
        EXPECT_EQ(Now().controllers[0].arrayDrives[0].members.size(), c.membersAfter) << name;
    }
}

TEST_F(ArrayOps, RecalculatedParityBuildsAgain) {
    CArrayDrive& a = Raid5();
    // A query is turned down as an invalid parameter; the start below sends the array back into a
    // build of 60 seconds.
    ArrayOpRequest bad(ArrayOpRequest::kQuery, 0);
    EXPECT_FALSE(a.RecalculateParity(bad));
    EXPECT_EQ(a.GetError(), vemorErrInvalidParameter);
    ArrayOpRequest op(ArrayOpRequest::kStart, 0);
    ASSERT_TRUE(a.RecalculateParity(op)) << Hex(a.GetError());
    EXPECT_EQ(op.State(), ar::kStateBuild);
    Advance(61);
    ASSERT_TRUE(a.Refresh());
    EXPECT_STREQ(a.GetInfo().stateText, "ready");
}

}  // namespace
