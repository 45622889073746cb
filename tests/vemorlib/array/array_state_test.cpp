// What the array object shows after a refresh, and the changes that only
// rewrite the array itself: name, pool access, host drive, patch.
#include <vemorlib/array_drive.h>
#include <vemorlib/host_drive.h>

#include <rqdx/records/array_record.h>

#include <cstring>

#include "array_fixture.h"

namespace {

using namespace arraytest;
namespace ar = rqdx::arrayrecord;

class ArrayState : public Test {};

TEST_F(ArrayState, StateAndFlagsGiveTheStateText) {
    struct Case {
        rqdxemu::ArrayState state;
        std::uint8_t flags;
        const char* text;
    };
    // Where several flags are set, the text shows one. 0x19 holds 0x10, 0x08 and 0x01 and reads as
    // expand; without 0x10, 0x09 reads as p.err; 0x01 alone gives patch.
    const Case cases[] = {
        {rqdxemu::ArrayState::idle, 0, "idle"},       {rqdxemu::ArrayState::build, 0, "build"},
        {rqdxemu::ArrayState::ready, 0, "ready"},     {rqdxemu::ArrayState::fail, 0, "fail"},
        {rqdxemu::ArrayState::rebuild, 0, "rebuild"}, {rqdxemu::ArrayState::error, 0, "error"},
        {rqdxemu::ArrayState::ready, 0x19, "ready/expand"},  // expansion wins over parity error and patch
        {rqdxemu::ArrayState::ready, 0x09, "ready/p.err"},
        {rqdxemu::ArrayState::fail, 0x01, "fail/patch"},
    };
    for (const Case& c : cases) {
        rqdxemu::World w = MakeWorld(kMinor32, 3);
        rqdxemu::ArrayDrive& a = AddArray(w, 5, {0, 1, 2});
        a.state = c.state;
        a.flags = c.flags;
        Install(w);
        Read();
        EXPECT_STREQ(Array(0).GetInfo().stateText, c.text) << static_cast<int>(c.state) << " " << int(c.flags);
        EXPECT_STREQ(Array(0).GetInfo().typeText, "RAID-5");
    }
}

TEST_F(ArrayState, LevelAndAccessTexts) {
    struct Case {
        std::uint8_t level;
        bool readOnly, removable;
        const char* type;
        const char* access;
    };
    // The access text is RW or RO, a blank, then RM for a removable array, so the blank stays at
    // the end when RM is missing.
    const Case cases[] = {{0, false, false, "RAID-0", "RW "},
                          {4, true, false, "RAID-4", "RO "},
                          {5, false, true, "RAID-5", "RW RM"}};
    for (const Case& c : cases) {
        rqdxemu::World w = MakeWorld(kMinor32, 3);
        rqdxemu::ArrayDrive& a = AddArray(w, c.level, {0, 1, 2});
        a.readOnly = c.readOnly;
        a.removable = c.removable;
        Install(w);
        Read();
        EXPECT_STREQ(Array(0).GetInfo().typeText, c.type);
        EXPECT_STREQ(Array(0).GetInfo().accessText, c.access);
        // Three members each time, but RAID-4 counts its data disks only and gives 2.
        EXPECT_EQ(Array(0).GetComponentCount(), c.level == 4 ? 2 : 3);
    }
}

TEST_F(ArrayState, ANameOfEightIsTakenNineIsRefusedUnsent) {
    CArrayDrive& a = Raid5();
    // Nine characters are one too many for the name; the empty trace shows that the check comes
    // before any request.
    EXPECT_FALSE(a.SetName("NINECHARS"));
    EXPECT_EQ(a.GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(Opcodes().empty());
    ASSERT_TRUE(a.SetName("EIGHTCHR")) << Hex(a.GetError());
    EXPECT_STREQ(a.GetName(), "EIGHTCHR");
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].name, "EIGHTCHR");
}

TEST_F(ArrayState, PoolAccessFollowsTheSwitch) {
    CArrayDrive& a = Raid5();
    EXPECT_EQ(a.GetPoolAccess(), 0u);
    ASSERT_TRUE(a.SetHotFixPoolAccess(true));
    EXPECT_EQ(a.GetPoolAccess(), 1u);
    ASSERT_TRUE(a.SetHotFixPoolAccess(false));
    EXPECT_EQ(a.GetPoolAccess(), 0u);
}

// A parity query that fails inside a refresh is the verification's business: the refresh
// succeeds and leaves no error word behind for the screens that read it next.
TEST_F(ArrayState, AFailedParityQueryLeavesNoStaleErrorWord) {
    rqdxemu::World w = MakeWorld(kMinor32, 3);
    // A verification marked as running makes the refresh ask for its state, and the fault below
    // makes just that query fail.
    AddArray(w, 5, {0, 1, 2}).parityVerifyState = ar::kParityRunning2;
    w.faults.push_back(emulated::CommandFault(0x1000001C, 0xFFFC));
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    EXPECT_TRUE(a.Refresh());
    EXPECT_EQ(a.GetError(), 0u);
    EXPECT_EQ(a.GetParityProgress(), CArrayDrive::kParityEndedOtherwise);
}

TEST_F(ArrayState, AHostDriveIsAppendedOnlyWhenItsRequestSucceeded) {
    rqdxemu::World w = MakeWorld(kMinor32, 3);
    AddArray(w, 5, {0, 1, 2});
    // With no host drive in the world, the one created below is the only one found there
    // afterwards.
    Ctl(w).hostDrives.clear();
    // 1 << 20 bytes are 1,048,576, or 2048 sectors of 512 bytes, which is the start expected
    // below.
    Ctl(w).capabilities.reservedArea = 1 << 20;
    // The fault hits the first request and is then spent, so the second CreateHostDrive, with the
    // same argument, goes through.
    w.faults.push_back(emulated::CommandFault(0x10010003, 0xFFFC, true));
    Install(w);
    CController& c = Read();
    CArrayDrive& a = Array(0);
    const int before = c.GetHostDrives().Count();
    EXPECT_FALSE(a.CreateHostDrive(0));
    EXPECT_EQ(c.GetHostDrives().Count(), before);

    ASSERT_TRUE(a.CreateHostDrive(0)) << Hex(a.GetError());
    ASSERT_EQ(c.GetHostDrives().Count(), before + 1);
    const CHostDrive& h = c.GetHostDrives()[before];
    EXPECT_EQ(h.GetStart(), 2048u);  // the reserved start area
    // The reserved area comes off the front, so the drive is 2048 sectors shorter than the array.
    EXPECT_EQ(h.GetSectors(), a.GetCapacity() - 2048);
    const rqdxemu::World now = Now();
    ASSERT_EQ(now.controllers[0].hostDrives.size(), 1u);
    EXPECT_EQ(now.controllers[0].hostDrives[0].start, 2048u);
    EXPECT_EQ(now.controllers[0].hostDrives[0].drive, 0u);
}

TEST_F(ArrayState, PatchOfAFailedRaid0AcceptsOnlyReady) {
    rqdxemu::World w = MakeWorld(kMinor32, 2);
    AddArray(w, 0, {0, 1}).state = rqdxemu::ArrayState::error;
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    struct Probe {
        std::uint32_t target;
        bool allowed;
    };
    // RAID-0 has no redundancy to rebuild from, so of the targets tried only 4, ready, is
    // accepted. kTestOnly asks without changing the array.
    for (const Probe p : {Probe{4, true}, Probe{0, false}, Probe{6, false}}) {
        ArrayOpRequest op(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, p.target);
        EXPECT_EQ(a.Patch(op), p.allowed) << p.target;
        if (!p.allowed) {
            EXPECT_EQ(a.GetError(), vemorErrNotSupported);
        }
    }
    EXPECT_EQ(Now().controllers[0].arrayDrives[0].state, rqdxemu::ArrayState::error) << "a probe writes nothing";
    ArrayOpRequest op(ArrayOpRequest::kStart, 4);
    ASSERT_TRUE(a.Patch(op)) << Hex(a.GetError());
    EXPECT_STREQ(a.GetInfo().stateText, "ready/patch");
}

TEST_F(ArrayState, PatchOfAFailedRaid5TakesItToRebuild) {
    rqdxemu::World w = MakeWorld(kMinor32, 3);
    rqdxemu::ArrayDrive& arr = AddArray(w, 5, {0, 1, 2});
    arr.state = rqdxemu::ArrayState::fail;
    // Component 1 carries the failed mark; the patch clears it and keeps the drive, where
    // ReplaceLogDrive would put another in its place.
    arr.componentStates = {0, ar::kComponentFailed, 0};
    Install(w);
    Read();
    ArrayOpRequest op(ArrayOpRequest::kStart, ar::kStateRebuild);
    ASSERT_TRUE(Array(0).Patch(op)) << Hex(Array(0).GetError());
    // Copied by value, because the world returned by Now ends with this statement.
    const rqdxemu::ArrayDrive after = Now().controllers[0].arrayDrives[0];
    EXPECT_EQ(after.state, rqdxemu::ArrayState::rebuild);
    EXPECT_EQ(after.componentStates, (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST_F(ArrayState, ComponentPositionsFollowTheRecord) {
    rqdxemu::World w = MakeWorld(kMinor32, 4);
    AddArray(w, 5, {0, 1, 2});
    // The hot fix follows the members in the record: entries 0 to 2 are components, entry 3 is
    // drive 3. It counts as an entry but has no component position, hence -1, and position 4 lies
    // past the end and gives the end mark.
    Ctl(w).arrayDrives[0].hotFixes = {3};
    Install(w);
    Read();
    CArrayDrive& a = Array(0);
    EXPECT_EQ(a.GetEntryCount(), 4);
    EXPECT_EQ(a.FindComponentPosition(2), 2);
    EXPECT_EQ(a.FindComponentPosition(3), -1);
    EXPECT_EQ(a.GetComponentDrive(3), 3);
    EXPECT_EQ(a.GetComponentDrive(4), ar::entry::kEndDrive);
}

TEST_F(ArrayState, ARequestCarriesItsCapacityInWordsThreeAndFour) {
    ArrayOpRequest op(ArrayOpRequest::kStart, 5);
    // The value needs more than 32 bits, so both halves show: 0x12345678 goes to word 3 and the
    // 0x7 above it to word 4.
    op.SetCapacity(0x0000000712345678ull);
    EXPECT_EQ(op.Word(3), 0x12345678u);
    EXPECT_EQ(op.Word(4), 0x7u);
    EXPECT_EQ(op.Capacity(), 0x0000000712345678ull);
    // The request must be exactly its five words; a further field or a virtual function would
    // change its size.
    static_assert(sizeof(ArrayOpRequest) == 5 * sizeof(std::uint32_t));
}

}  // namespace
