// The array and mirror progress windows on the emulated controller: which
// operation a window follows, how it ends by itself when nothing (more)
// runs, and Escape, which leaves the operation running.
#include <rqdx/records/array_record.h>
#include <vemorlib/vemor.h>

#include "array_progress.h"
#include "console_widget_fixture.h"
#include "emulated_driver.h"
#include "longops/array_build.h"
#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "mirror_progress.h"
#include "model/longops.h"

namespace {

using rqdxemu::World;

constexpr std::uint16_t kArray = 0;
constexpr std::uint16_t kMirror = 3;

// The building preset: array 0 in its build, mirror 3 copying, on a clock
// that stands still unless a test moves it.
World Building() { return emulated::Preset("building"); }

rqdxemu::ArrayDrive& ArrayOf(World& w) { return *rqdxemu::findArrayDrive(w.controllers[0], kArray); }

void DropOperations(World& w, const char* kind) {
    std::erase_if(w.operations, [&](const rqdxemu::LongOperation& op) { return op.kind == kind; });
}

void StartOperation(World& w, const char* kind) {
    rqdxemu::startLongOperation(w, kind, 0, kArray, 600, w.clock.manualNow);
}

class ProgressDisplay : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        ASSERT_TRUE(root_.Open(0));
    }
    // The controller of the installed world, read as the quit check reads it.
    CController& Controller(World world) {
        emulated::Install(std::move(world));
        EXPECT_TRUE(root_.EnumInterfaces());
        EXPECT_TRUE(root_.GetInterfaces()[0].EnumMachines(nullptr));
        CMachine& m = root_.GetInterfaces()[0].GetMachines()[0];
        EXPECT_TRUE(m.ConnectAll());
        CController& c = m.GetControllers()[0];
        EXPECT_TRUE(c.Rescan()) << std::hex << c.GetError();
        return c;
    }
    CArrayDrive* Array(CController& c) {
        const int i = c.FindArrayDrive(kArray);
        return i < 0 ? nullptr : &c.GetArrayDrives()[i];
    }
    // After the rescan, so that the objects still see the operation running.
    static void MoveClock(std::int64_t seconds) {
        emulated::Change([=](World& w) { w.clock.manualNow += seconds; });
    }
    CMirrorDrive* Mirror(CController& c) {
        const int i = c.FindMirrorDrive(kMirror);
        return i < 0 ? nullptr : &c.GetMirrorDrives()[i];
    }

    CRoot root_;
};

}  // namespace

TEST_F(ProgressDisplay, EscapeLeavesEachArrayOperationWithItsKind) {
    struct Case {
        const char* what;
        void (*setUp)(World&);
        int kind;
    };
    const Case cases[] = {
        {"build", [](World&) {}, kProgressBuild},
        {"destructive build", [](World& w) { ArrayOf(w).flags |= rqdx::arrayrecord::kFlagDestructive; },
         kProgressBuild},
        {"rebuild",
         [](World& w) {
             DropOperations(w, rqdxemu::kArrayBuild);
             ArrayOf(w).state = rqdxemu::ArrayState::rebuild;
             StartOperation(w, rqdxemu::kArrayRebuild);
         },
         kProgressRebuild},
        {"expansion",
         [](World& w) {
             DropOperations(w, rqdxemu::kArrayBuild);
             ArrayOf(w).state = rqdxemu::ArrayState::ready;
             ArrayOf(w).flags |= rqdx::arrayrecord::kFlagExpanding;
             ArrayOf(w).expandTarget = 5;
             StartOperation(w, rqdxemu::kArrayExpand);
         },
         kProgressExpansion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = Building();
        c.setUp(w);
        CController& controller = Controller(w);
        CArrayDrive* array = Array(controller);
        ASSERT_NE(array, nullptr);
        display->PushBurst({kKeyEscape});
        int kind = -7;
        EXPECT_EQ(BuildRebuildProgress(array, &kind), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(display->BurstsLeft(), 0u);
        EXPECT_EQ(Windows, 0);
    }
}

TEST_F(ProgressDisplay, AReadyArrayShowsNothingAndTakesNoKey) {
    World w = Building();
    DropOperations(w, rqdxemu::kArrayBuild);
    ArrayOf(w).state = rqdxemu::ArrayState::ready;
    CController& controller = Controller(w);
    display->PushBurst({kKeyEscape});
    int kind = -7;
    EXPECT_EQ(BuildRebuildProgress(Array(controller), &kind), 1);
    EXPECT_EQ(kind, kProgressNothing);
    EXPECT_EQ(display->BurstsLeft(), 1u);
}

TEST_F(ProgressDisplay, ABuildThatIsDueEndsTheWindowByItself) {
    CController& controller = Controller(Building());
    CArrayDrive* array = Array(controller);
    ASSERT_NE(array, nullptr);
    MoveClock(600);
    int kind = -7;
    // The last reading answers 100 %; the next finds the array ready.
    EXPECT_EQ(BuildRebuildProgress(array, &kind), 1);
    EXPECT_EQ(kind, kProgressNothing);
    EXPECT_EQ(array->GetState(), rqdx::arrayrecord::kStateReady);
}

TEST_F(ProgressDisplay, EscapeLeavesTheMirrorCopyRunning) {
    CController& controller = Controller(Building());
    CMirrorDrive* mirror = Mirror(controller);
    ASSERT_NE(mirror, nullptr);
    display->PushBurst({kKeyEscape});
    int kind = -7;
    EXPECT_EQ(MirrorBuildProgress(&controller, mirror, &kind), 0);
    EXPECT_EQ(kind, kMirrorProgressBuild);
    // Nothing was re-read: the object still knows its building component.
    EXPECT_EQ(Mirror(controller)->GetInfo().buildingCount, 1u);
}

TEST_F(ProgressDisplay, AFinishedMirrorCopyRereadsTheDriveLists) {
    CController& controller = Controller(Building());
    CMirrorDrive* mirror = Mirror(controller);
    ASSERT_NE(mirror, nullptr);
    ASSERT_EQ(mirror->GetInfo().buildingCount, 1u);
    MoveClock(1200);
    display->PushBurst({kKeyEscape});
    int kind = -7;
    EXPECT_EQ(MirrorBuildProgress(&controller, mirror, &kind), 1);
    EXPECT_EQ(kind, kMirrorProgressNothing);
    EXPECT_EQ(display->BurstsLeft(), 1u);
    // The lists were read again: the mirror is ready now.
    ASSERT_NE(Mirror(controller), nullptr);
    EXPECT_EQ(Mirror(controller)->GetInfo().buildingCount, 0u);
}
