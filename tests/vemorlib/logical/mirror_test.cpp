// Mirror drives: the copy's progress with the emulator clock, splits (with
// the numbers they hand out), removal, renaming and the hot-fix pool.
#include <vemorlib/array_drive.h>

#include "logical_fixture.h"

namespace {

using logical::Request;

class Mirror : public logical::Test {
protected:
    // Drives 0, 1 and 2 on channel A, mirrored as given.
    void Make(const std::vector<std::uint16_t>& components, rqdxemu::MirrorState state = rqdxemu::MirrorState::ready,
              std::uint8_t minor = 32) {
        rqdxemu::World world = logical::MakeWorld(minor);
        // Four drives are made, one per target. Number 3 stays out of the mirrors used here and
        // serves as the hot-fix drive, while a component such as 9 has no drive and so counts as
        // missing.
        for (std::uint16_t n = 0; n < 4; ++n) logical::AddDiskDrive(world, n, 0, static_cast<std::uint8_t>(n));
        logical::AddMirror(world, components);
        // Set before Install, because Load works out the ready and building counts from this
        // state.
        world.controllers[0].mirrorDrives[0].state = state;
        logical::Install(world);
    }
    // Refers into the current controller's list, so it is fetched again after each Load.
    CMirrorDrive& M() { return controller_->GetMirrorDrives()[0]; }
};

TEST_F(Mirror, BuildProgressFollowsTheClockAndEndsReady) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 0, 0, 0);
    logical::AddDiskDrive(world, 1, 1, 0);
    logical::Install(world);
    Load();
    // AddComponent takes a position in the logical drive list, not a drive number. Drive 0
    // receives drive 1 and so becomes the source of the copy.
    Log(0).AddComponent(LogIndex(1));
    ASSERT_TRUE(Log(0).LinkComponents(false));
    // The mirror now exists in the emulated world; loading again brings it into the list that M
    // reads.
    Load();
    ASSERT_EQ(M().GetInfo().buildingCount, 1u);
    EXPECT_STREQ(M().GetInfo().stateText, "build");

    ArrayOpRequest op(ArrayOpRequest::kQuery, 0);
    ASSERT_TRUE(M().GetProgress(op));
    EXPECT_EQ(op.Value(), 0u);
    // 60 clock steps give 50 percent, so this build takes 120. The later 61 bring the total to
    // 121, just past the end.
    logical::Change([](rqdxemu::World& w) { w.clock.manualNow += 60; });
    ASSERT_TRUE(M().GetProgress(op));
    EXPECT_EQ(op.Value(), 50u);
    EXPECT_EQ(op.State(), 0u);
    logical::Change([](rqdxemu::World& w) { w.clock.manualNow += 61; });
    // False here means there is nothing left to follow, not a failure: the value is 100 and the
    // error word is 0. A caller has to look at GetError to tell the two apart.
    EXPECT_FALSE(M().GetProgress(op));
    EXPECT_EQ(op.Value(), 100u);
    EXPECT_EQ(M().GetError(), 0u);
    Load();
    EXPECT_EQ(logical::Current().controllers[0].mirrorDrives[0].state, rqdxemu::MirrorState::ready);
    EXPECT_EQ(M().GetInfo().buildingCount, 0u);
    EXPECT_STREQ(M().GetInfo().stateText, "ready");
}

TEST_F(Mirror, ProgressIsRefusedForAWrongKindOrAMirrorThatDoesNotBuild) {
    Make({0, 1});
    Load();
    // The kind of request and the state of the mirror are refused with different codes, and the
    // empty trace at the end shows that neither refusal reached the controller.
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    EXPECT_FALSE(M().GetProgress(start));
    EXPECT_EQ(M().GetError(), vemorErrInvalidParameter);
    ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
    EXPECT_FALSE(M().GetProgress(query));
    EXPECT_EQ(M().GetError(), vemorErrWrongState);
    EXPECT_TRUE(logical::TakeOpcodes().empty());
}

struct SplitCase {
    const char* what;
    std::vector<std::uint16_t> free;
    std::vector<std::uint16_t> released;  // the numbers components 1 and 2 leave as
};

TEST_F(Mirror, SplittingAllComponentsNeverHandsOutANumberTwice) {
    const std::vector<SplitCase> cases = {
        {"a run at the top", {7, 8, 9}, {7, 8}},
        {"the top number alone above a gap", {7, 254}, {254, 7}},
    };
    // Make installs a fresh world and Load rebuilds the model, so the second case again starts
    // from a whole mirror.
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Make({0, 1, 2});
        Load(c.free);
        // Position -1 splits off every component. Two of them leave the mirror, so two free
        // numbers are needed.
        ASSERT_TRUE(M().Split(false, false, -1)) << std::hex << M().GetError();
        rqdxemu::World w = logical::Current();
        rqdxemu::Controller& wc = w.controllers[0];
        EXPECT_TRUE(wc.mirrorDrives.empty());
        // Checks that both numbers are in use, not which component took which. Had one number been
        // given out twice, the other would find no drive. The old numbers 1 and 2 must be gone,
        // because the components are renumbered.
        for (std::uint16_t n : c.released) {
            EXPECT_NE(rqdxemu::findLogicalDrive(wc, n), nullptr) << n;
            EXPECT_NE(rqdxemu::findHostDrive(wc, n), nullptr) << n;
        }
        EXPECT_EQ(rqdxemu::findLogicalDrive(wc, 1), nullptr);
        EXPECT_EQ(rqdxemu::findLogicalDrive(wc, 2), nullptr);
    }
}

// One free number for two leaving components: the first split succeeds and the second finds no
// number. The step already done is not undone, so a caller must expect a smaller mirror after this
// error.
TEST_F(Mirror, SplittingFailsWhenTheFreeNumbersRunOut) {
    Make({0, 1, 2});
    Load({254});
    EXPECT_FALSE(M().Split(false, false, -1));
    EXPECT_EQ(M().GetError(), vemorErrNoFreeSpace);
    // The first component left as 254; the mirror keeps the other two.
    rqdxemu::World w = logical::Current();
    ASSERT_EQ(w.controllers[0].mirrorDrives.size(), 1u);
    EXPECT_EQ(w.controllers[0].mirrorDrives[0].components, (std::vector<std::uint16_t>{0, 2}));
}

TEST_F(Mirror, SplittingOneComponentWithRemovalFreesItsDisk) {
    Make({0, 1, 2});
    Load({20});
    ASSERT_TRUE(M().Split(true, false, 2));
    // The first request names the component by its old number 2, the second by 20, the number it
    // received on leaving. The removal therefore has to follow the split.
    const std::vector<Request> expected = {{0x11, 2}, {0x0F, 20}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), expected);
    rqdxemu::World w = logical::Current();
    EXPECT_EQ(w.controllers[0].mirrorDrives[0].components, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(rqdxemu::findLogicalDrive(w.controllers[0], 20), nullptr);
    EXPECT_EQ(w.controllers[0].channels[0].devices[2].owner, rqdxemu::kNoDrive);
}

TEST_F(Mirror, AMirrorWithAMissingComponentIsRemovedFirst) {
    // Drive 0 is ready, 1 is building and 9 is missing. One missing component is enough for the
    // text to read fail, even though the world says build.
    Make({0, 1, 9}, rqdxemu::MirrorState::build);
    Load({20});
    EXPECT_EQ(M().GetInfo().missingCount, 1u);
    EXPECT_EQ(M().GetInfo().buildingCount, 1u);
    EXPECT_STREQ(M().GetInfo().stateText, "fail");
    ASSERT_TRUE(M().Split(false, false, 1)) << std::hex << M().GetError();
    std::vector<Request> requests = logical::TakeConfigRequests();
    // Guards the resize below, which would otherwise pad a short list with zero requests. Just the
    // first four are compared, since the order at the start is what matters here.
    ASSERT_GE(requests.size(), 4u);
    requests.resize(4);
    // The only mirror of the controller: removing it empties the pool.
    const std::vector<Request> expected = {{0x09, 0}, {0x61, 0xFFFF}, {0x03, 0xFFFF}, {0x11, 1}};
    EXPECT_EQ(requests, expected);
    rqdxemu::World w = logical::Current();
    EXPECT_TRUE(w.controllers[0].mirrorDrives.empty());
    EXPECT_NE(rqdxemu::findLogicalDrive(w.controllers[0], 20), nullptr);
}

TEST_F(Mirror, RenameReachesTheFirstComponentsInformation) {
    Make({0, 1});
    Load();
    ASSERT_TRUE(M().SetName("VAULT"));
    EXPECT_EQ(logical::Current().controllers[0].mirrorDrives[0].name, "VAULT");
    // The information block begins with the name, so its bytes can be read as text. No Load comes
    // in between: the rename has to update the model as well as the controller.
    EXPECT_STREQ(reinterpret_cast<const char*>(M().GetFirstComponentInfo()), "VAULT");
}

TEST_F(Mirror, PoolHotFixesComeAndGo) {
    Make({0, 1});
    Load();
    // Adding a component only selects the drive, again by list position; AddPoolHotFix then acts
    // on the selection.
    M().AddComponent(LogIndex(3));
    ASSERT_TRUE(M().AddPoolHotFix(false)) << std::hex << M().GetError();
    const std::vector<Request> added = {{0x10010004, 3}, {0x60, 0xFFFF}, {0x63, 0}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), added);
    rqdxemu::World w = logical::Current();
    EXPECT_TRUE(rqdxemu::findLogicalDrive(w.controllers[0], 3)->hotFix);
    EXPECT_TRUE(w.controllers[0].mirrorDrives[0].poolAccess);
    ASSERT_TRUE(M().Refresh());
    EXPECT_EQ(M().GetPoolAccess(), 1u);

    // Rebuilds the drive objects so that Log(3) reflects its new role in the pool.
    Load();
    ASSERT_TRUE(Log(3).IsPoolHotFix());
    ASSERT_TRUE(M().RemovePoolHotFix(LogIndex(3), false, false)) << std::hex << M().GetError();
    w = logical::Current();
    EXPECT_FALSE(rqdxemu::findLogicalDrive(w.controllers[0], 3)->hotFix);
    // The drive is not just unmarked; it has its host drive back under the same number.
    EXPECT_NE(rqdxemu::findHostDrive(w.controllers[0], 3), nullptr);
}

TEST_F(Mirror, RemovingTheOnlyMirrorEmptiesThePool) {
    Make({0, 1});
    logical::Change([](rqdxemu::World& w) { rqdxemu::findLogicalDrive(w.controllers[0], 3)->hotFix = true; });
    Load();
    ASSERT_TRUE(M().Remove(false)) << std::hex << M().GetError();
    // No request names drive 3, yet it ends without its hot-fix mark, because the pool is emptied
    // as a whole.
    const std::vector<Request> expected = {{0x09, 0}, {0x61, 0xFFFF}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), expected);
    rqdxemu::World w = logical::Current();
    EXPECT_TRUE(w.controllers[0].mirrorDrives.empty());
    EXPECT_FALSE(rqdxemu::findLogicalDrive(w.controllers[0], 3)->hotFix);
}

TEST_F(Mirror, PoolAccessIsReadThroughTheArrayCommandWhenTheDriveCommandFails) {
    Make({0, 1});
    logical::Change([](rqdxemu::World& w) {
        w.controllers[0].mirrorDrives[0].poolAccess = true;
        rqdxemu::Fault f;
        f.ioctl = 0x4A00;
        // Matching by opcode limits the fault to 0x63, so the second command can still answer.
        f.matchOpcode = true;
        f.opcode = 0x63;
        f.status = 0xFFFD;
        w.faults.push_back(f);
    });
    // Built without a controller object; the constructor itself reads the pool access, which is
    // why both opcodes are in the trace right away.
    CMirrorDrive m(0, 0, 2, 0, 0, nullptr);
    EXPECT_EQ(logical::TakeOpcodes(), (std::vector<std::uint32_t>{0x63, 0x1000000A}));
    // No stale word of the first try stays behind.
    EXPECT_EQ(m.GetError(), 0u);
    EXPECT_EQ(m.GetPoolAccess(), 1u);
    ASSERT_TRUE(m.SetHotFixPoolAccess(false));
    EXPECT_FALSE(logical::Current().controllers[0].mirrorDrives[0].poolAccess);
    EXPECT_EQ(m.GetPoolAccess(), 0u);
}

}  // namespace
