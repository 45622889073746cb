// With the emulated controller's strict maintenance mode on, every drive
// change while no maintenance lock is held is refused as the maintenance
// commands refuse, and nothing changes; inside the console's bracket
// (StartMaintMode, the change, StopMaintMode) the same change is made, also
// when the bracket names another drive than the ones changed. Names and
// pool-access switches are no drive changes.
#include <vemorlib/array_drive.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <algorithm>

#include "links_fixture.h"

namespace links {
namespace {

// The array and the mirror with strict mode on.
rqdxemu::World StrictWorld() {
    // Strict mode is part of the emulated state, so it must be set before the world is installed;
    // a caller can still switch it off again in the copy it gets.
    rqdxemu::World w = ArrayAndMirrorWorld();
    Ctl(w).locks.strict = true;
    return w;
}

// A row is one change together with the proof of it. The same rows run without a lock, inside a
// bracket and with strict mode off, and only the expected outcome differs between those tests.
struct Change {
    const char* name;
    int lock;  // the drive the console locks for it, -1 all
    // Makes the change; the object that made it leaves its word in error.
    std::function<bool(Test&, CController&, std::uint32_t& error)> make;
    // Looks at the emulator's state and must be false in the untouched world, because the same
    // predicate shows both that a refused change did nothing and that an accepted one was made.
    std::function<bool(const rqdxemu::Controller&)> made;
};

// Callers write the operation itself as the argument ok, as in Run(a, a.AddHotFix(false, false),
// e). C++ evaluates arguments before it enters the body, so GetError is read after the operation
// has finished and gives that operation's status.
template <class Object>
bool Run(Object& o, bool ok, std::uint32_t& error) {
    error = o.GetError();
    return ok;
}

// The result of the find call is used directly as an index, so a row may ask only for drives that
// exist in the world just installed.
CArrayDrive& ArrayOf(CController& c) { return c.GetArrayDrives()[c.FindArrayDrive(0)]; }
CMirrorDrive& MirrorOf(CController& c) { return c.GetMirrorDrives()[c.FindMirrorDrive(4)]; }
CLogDrive& LogOf(CController& c, int number) { return c.GetLogDrives()[c.FindLogDrive(number)]; }

// Several rows use up what others need: drive 3 becomes a hot fix in one and an array member in
// another, and the array itself is removed in a third. The tests therefore install a new world for
// each row.
const Change kChanges[] = {
    {"dedicated hot fix", 0, [](Test& t, CController& c, std::uint32_t& e) {
         CArrayDrive& a = ArrayOf(c);
         // AddComponent takes a position in the logical drive list, so the drive number 3 is
         // converted first. Until AddHotFix runs, the drive is only pending in the object.
         a.AddComponent(t.LogIndex(3));
         return Run(a, a.AddHotFix(false, false), e);
     },
     [](const rqdxemu::Controller& c) { return c.arrayDrives[0].hotFixes == std::vector<std::uint16_t>{3}; }},
    {"expansion", 0, [](Test& t, CController& c, std::uint32_t& e) {
         // The expansion adds one drive to an array of three, so four members are the sign that it
         // was made.
         CArrayDrive& a = ArrayOf(c);
         a.AddComponent(t.LogIndex(3));
         ArrayOpRequest op(ArrayOpRequest::kStart, 5);
         return Run(a, a.Expand(op), e);
     },
     [](const rqdxemu::Controller& c) { return c.arrayDrives[0].members.size() == 4; }},
    {"remove array", 0, [](Test&, CController& c, std::uint32_t& e) {
         CArrayDrive& a = ArrayOf(c);
         const bool ok = a.Remove(false, false);
         // The error is read from the array object only when the removal failed; after a success
         // the row reports 0 without using the object again.
         e = ok ? 0 : a.GetError();
         return ok;
     },
     [](const rqdxemu::Controller& c) { return c.arrayDrives.empty(); }},
    {"pool hot fix", -1, [](Test& t, CController& c, std::uint32_t& e) {
         CMirrorDrive& m = MirrorOf(c);
         // Drive 7 becomes a hot fix of the pool rather than of this mirror, so the check looks at
         // the logical drive's own flag and not at the mirror.
         m.AddComponent(t.LogIndex(7));
         return Run(m, m.AddPoolHotFix(false), e);
     },
     [](const rqdxemu::Controller& c) { return rqdxemu::findLogicalDrive(c, 7)->hotFix; }},
    {"host drive", 6, [](Test&, CController& c, std::uint32_t& e) {
         CLogDrive& ld = LogOf(c, 6);
         return Run(ld, ld.CreateHostDrive(6), e);
     },
     [](const rqdxemu::Controller& c) {
         // Searches all host drives for one on drive 6, so the row does not depend on where the
         // new entry stands in the list.
         return std::any_of(c.hostDrives.begin(), c.hostDrives.end(), [](const rqdxemu::HostDrive& h) { return h.drive == 6; });
     }},
    {"delete logical drive", -1, [](Test&, CController& c, std::uint32_t& e) {
         CLogDrive& ld = LogOf(c, 6);
         return Run(ld, ld.Remove(false), e);
     },
     [](const rqdxemu::Controller& c) { return rqdxemu::findLogicalDrive(c, 6) == nullptr; }},
};

// Changes the controller takes without any maintenance lock.
const Change kFreeChanges[] = {
    {"rename array", 0, [](Test&, CController& c, std::uint32_t& e) {
         // The rows of this table use the same type, but their lock value is not used: the one
         // test that runs them never opens a bracket.
         CArrayDrive& a = ArrayOf(c);
         return Run(a, a.SetName("NEWNAME"), e);
     },
     [](const rqdxemu::Controller& c) { return c.arrayDrives[0].name == "NEWNAME"; }},
    {"array pool access", 0, [](Test&, CController& c, std::uint32_t& e) {
         CArrayDrive& a = ArrayOf(c);
         return Run(a, a.SetHotFixPoolAccess(true), e);
     },
     [](const rqdxemu::Controller& c) { return c.arrayDrives[0].poolAccess; }},
    {"rename mirror", 4, [](Test&, CController& c, std::uint32_t& e) {
         CMirrorDrive& m = MirrorOf(c);
         return Run(m, m.SetName("COPIES"), e);
     },
     [](const rqdxemu::Controller& c) { return c.mirrorDrives[0].name == "COPIES"; }},
    {"rename logical drive", 6, [](Test&, CController& c, std::uint32_t& e) {
         CLogDrive& ld = LogOf(c, 6);
         return Run(ld, ld.SetName("SPARE"), e);
     },
     [](const rqdxemu::Controller& c) { return rqdxemu::findLogicalDrive(c, 6)->name == "SPARE"; }},
    {"mirror pool access", -1, [](Test&, CController& c, std::uint32_t& e) {
         CMirrorDrive& m = MirrorOf(c);
         return Run(m, m.SetHotFixPoolAccess(true), e);
     },
     [](const rqdxemu::Controller& c) { return c.mirrorDrives[0].poolAccess; }},
};

class StrictMode : public Test {};

TEST_F(StrictMode, AChangeOutsideAMaintenanceLockIsRefused) {
    for (const Change& k : kChanges) {
        // A new world and a new Open for each row, so the refusal is tested from the same starting
        // state.
        emulated::Install(StrictWorld());
        Open();
        // Starts at the success value, so the comparison below holds only if the operation itself
        // stored the refusal.
        std::uint32_t error = 0;
        EXPECT_FALSE(k.make(*this, C(), error)) << k.name;
        EXPECT_EQ(error, kIllegalOperation) << k.name;
        // The return value and error are the library's account; this looks at the controller,
        // where a refused change must have left no trace.
        EXPECT_FALSE(k.made(Now().controllers[0])) << k.name;
    }
}

TEST_F(StrictMode, TheSameChangeInsideTheConsolesBracketIsMade) {
    for (const Change& k : kChanges) {
        emulated::Install(StrictWorld());
        Open();
        // An assertion, because without the lock the change would be refused and the row would
        // report the wrong cause. It ends the whole test, so later rows are not run.
        ASSERT_TRUE(C().StartMaintMode(k.lock)) << k.name << " " << std::hex << C().GetError();
        std::uint32_t error = 0;
        EXPECT_TRUE(k.make(*this, C(), error)) << k.name << " " << std::hex << error;
        // The bracket is closed with the same value that opened it, -1 included.
        EXPECT_TRUE(C().StopMaintMode(k.lock));
        // Read after the release, so it also shows that ending the bracket does not take the
        // change back.
        EXPECT_TRUE(k.made(Now().controllers[0])) << k.name;
    }
}

// The console's brackets name one drive and change others (a hot fix
// added under the array's lock, a free drive joining a mirror), so a lock
// on any drive lets every change pass.
TEST_F(StrictMode, ALockForAnotherDriveLetsTheChangePass) {
    for (const Change& k : kChanges) {
        emulated::Install(StrictWorld());
        Open();
        // None of the rows in kChanges names drive 1 as its lock, so the lock held here is always
        // a different one from the console's.
        ASSERT_TRUE(C().StartMaintMode(1)) << k.name << " " << std::hex << C().GetError();
        std::uint32_t error = 0;
        EXPECT_TRUE(k.make(*this, C(), error)) << k.name << " " << std::hex << error;
        EXPECT_TRUE(C().StopMaintMode(1));
        EXPECT_TRUE(k.made(Now().controllers[0])) << k.name;
    }
}

TEST_F(StrictMode, NamesAndPoolAccessSwitchesNeedNoLock) {
    for (const Change& k : kFreeChanges) {
        emulated::Install(StrictWorld());
        Open();
        std::uint32_t error = 0;
        EXPECT_TRUE(k.make(*this, C(), error)) << k.name << " " << std::hex << error;
        EXPECT_TRUE(k.made(Now().controllers[0])) << k.name;
        // No bracket was opened, so this list must be empty after the change: the library did not
        // leave a lock of its own behind.
        EXPECT_TRUE(Now().controllers[0].locks.drives.empty()) << k.name;
    }
}

TEST_F(StrictMode, AfterTheReleaseChangesAreRefusedAgain) {
    emulated::Install(StrictWorld());
    Open();
    // Two locks are taken and released one at a time. With drive 6 released and drive 3 still
    // locked, a change to drive 6 passes; once both are gone, changes are refused. What counts is
    // whether any lock is held, not which drive it names.
    ASSERT_TRUE(C().StartMaintMode(6));
    ASSERT_TRUE(C().StartMaintMode(3));
    EXPECT_TRUE(C().StopMaintMode(6));
    CLogDrive& ld = LogOf(C(), 6);
    EXPECT_TRUE(ld.CreateHostDrive(6)) << "the lock on drive 3 is still held " << std::hex << ld.GetError();
    EXPECT_TRUE(C().StopMaintMode(3));
    // Drive 7 has not been touched by this test, unlike drive 6, which now has a host drive, so
    // the lock is the only thing that changed for this request.
    CLogDrive& spare = LogOf(C(), 7);
    EXPECT_FALSE(spare.Remove(false)) << "no lock is held any more";
    EXPECT_EQ(spare.GetError(), kIllegalOperation);
    // The refused removal must leave the drive on the controller as well as report an error.
    EXPECT_NE(rqdxemu::findLogicalDrive(Now().controllers[0], 7), nullptr);
}

TEST_F(StrictMode, WithoutStrictModeNoLockIsNeeded) {
    rqdxemu::World w = StrictWorld();
    // Everything else stays as in StrictWorld, so the strict flag is the only difference from the
    // test that expects refusals.
    Ctl(w).locks.strict = false;
    emulated::Install(w);
    Open();
    for (const Change& k : kChanges) {
        // Puts the starting world back before each row. Without this the expansion would try to
        // add drive 3 after the first row had already made it a dedicated hot fix.
        emulated::Install(w);
        Open();
        std::uint32_t error = 0;
        EXPECT_TRUE(k.make(*this, C(), error)) << k.name << " " << std::hex << error;
        EXPECT_TRUE(k.made(Now().controllers[0])) << k.name;
    }
}

}  // namespace
}  // namespace links
