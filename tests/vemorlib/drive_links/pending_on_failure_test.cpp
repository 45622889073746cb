// A drive object's pending list holds the drives an operation is to add; a
// failed add, hot fix, expansion or creation empties it, so that the next
// attempt adds only what its caller gives it and the free-space test of an
// expansion is asked again.
#include <vemorlib/array_drive.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <algorithm>
#include <functional>

#include "links_fixture.h"

namespace links {
namespace {

// FindArrayDrive turns an array number into a position in the list, and the result is used as an
// index without a check, so these three helpers are for a world that holds the drive they ask for.
// They look the object up anew on each call, so no row keeps a reference from one step to the
// next.
CArrayDrive& ArrayOf(CController& c) { return c.GetArrayDrives()[c.FindArrayDrive(0)]; }
CMirrorDrive& MirrorOf(CController& c) { return c.GetMirrorDrives()[c.FindMirrorDrive(4)]; }
CLogDrive& LogOf(CController& c, int number) { return c.GetLogDrives()[c.FindLogDrive(number)]; }

bool Contains(const std::vector<std::uint16_t>& list, std::uint16_t n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// A row describes one operation in the steps the test runs: add fills the pending list, run
// carries the operation out, pending counts what is left, and holds asks the emulated controller
// for the result. The test goes through add and run twice, with drive first for the refused
// attempt and drive second for the retry.
struct Operation {
    const char* name;
    std::uint32_t failing;  // the opcode the controller refuses once
    // These are logical drive numbers, not list positions; the test passes them through LogIndex
    // before add. The two must differ, and first must not already satisfy holds, or the last check
    // of the test would fail without any leftover.
    std::uint16_t first, second;
    std::function<void(CController&, int ldIndex)> add;
    std::function<bool(CController&)> run;
    std::function<int(CController&)> pending;
    // Reads the emulator's own state rather than the library's objects, so a row passes only if
    // the change reached the controller.
    std::function<bool(rqdxemu::Controller&, std::uint16_t)> holds;
};

// Two opcodes occur twice because different objects reach the same command: 0x60 through the array
// and the mirror, and 0x10 through a mirror and a single logical drive. Each object has its own
// pending list, so each path needs its own row.
const Operation kOperations[] = {
    // Only drive 3 is large enough for the array's own hot fix; drive 6 is passed over.
    {"dedicated hot fix", 0x10000015, 6, 3,
     [](CController& c, int i) { ArrayOf(c).AddComponent(i); },
     [](CController& c) { return ArrayOf(c).AddHotFix(false, false); },
     [](CController& c) { return ArrayOf(c).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return Contains(c.arrayDrives[0].hotFixes, n); }},
    {"array's pool hot fix", 0x60, 3, 6,
     [](CController& c, int i) { ArrayOf(c).AddComponent(i); },
     [](CController& c) { return ArrayOf(c).AddHotFix(true, false); },
     [](CController& c) { return ArrayOf(c).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return rqdxemu::findLogicalDrive(c, n)->hotFix; }},
    {"expansion", 0x1000002A, 3, 6,
     [](CController& c, int i) { ArrayOf(c).AddComponent(i); },
     [](CController& c) {
         // The request is built inside run, so the retry starts with a fresh one and carries
         // nothing over from the refused attempt.
         ArrayOpRequest op(ArrayOpRequest::kStart, 5);
         return ArrayOf(c).Expand(op);
     },
     [](CController& c) { return ArrayOf(c).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return Contains(c.arrayDrives[0].members, n); }},
    {"mirror component", 0x10, 6, 7,
     [](CController& c, int i) { MirrorOf(c).AddComponent(i); },
     [](CController& c) { return MirrorOf(c).LinkComponents(false); },
     [](CController& c) { return MirrorOf(c).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return Contains(c.mirrorDrives[0].components, n); }},
    {"mirror's pool hot fix", 0x60, 6, 7,
     [](CController& c, int i) { MirrorOf(c).AddComponent(i); },
     [](CController& c) { return MirrorOf(c).AddPoolHotFix(false); },
     [](CController& c) { return MirrorOf(c).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return rqdxemu::findLogicalDrive(c, n)->hotFix; }},
    {"new mirror of a logical drive", 0x10, 7, 3,
     [](CController& c, int i) { LogOf(c, 6).AddComponent(i); },
     [](CController& c) { return LogOf(c, 6).LinkComponents(false); },
     [](CController& c) { return LogOf(c, 6).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return rqdxemu::mirrorOf(c, n) != nullptr; }},
    {"new array of a logical drive", 0x10000010, 7, 3,
     [](CController& c, int i) { LogOf(c, 6).AddComponent(i); },
     [](CController& c) {
         // CreateArray takes pointers for these two, but the row does not look at them; it judges
         // by the return value and by the emulator's arrays.
         int redundant = 0, number = -1;
         return LogOf(c, 6).CreateArray(0, &redundant, &number, 128, false);
     },
     [](CController& c) { return LogOf(c, 6).GetPending().Count(); },
     [](rqdxemu::Controller& c, std::uint16_t n) { return rqdxemu::arrayOf(c, n) != nullptr; }},
};

class PendingOnFailure : public Test {};

TEST_F(PendingOnFailure, AFailedOperationEmptiesThePendingListAndTheNextAttemptAddsOnlyItsOwnDrives) {
    for (const Operation& k : kOperations) {
        SCOPED_TRACE(k.name);
        // A fresh world for each row, so a hot fix or member made by one row cannot satisfy or
        // spoil the checks of the next.
        rqdxemu::World w = ArrayAndMirrorWorld();
        // The last argument makes the refusal a single one: the first run uses it up and the
        // second run reaches the controller. The fault has to be in the world before Install.
        w.faults.push_back(emulated::CommandFault(k.failing, 0xFFFA, true));
        emulated::Install(w);
        Open();
        // For the expansion row, drive 3 is added and refused, the count falls to 0, then drive 6
        // is added and accepted; afterwards the members must contain 6 and not 3.
        k.add(C(), LogIndex(k.first));
        EXPECT_FALSE(k.run(C()));
        EXPECT_EQ(k.pending(C()), 0) << "the refused drive is not kept";
        k.add(C(), LogIndex(k.second));
        // An assertion, since the two checks below mean nothing if the retry did not go through.
        ASSERT_TRUE(k.run(C()));
        rqdxemu::World now = Now();
        EXPECT_TRUE(k.holds(now.controllers[0], k.second));
        EXPECT_FALSE(k.holds(now.controllers[0], k.first)) << "the drive of the failed attempt came along";
    }
}

TEST_F(PendingOnFailure, AfterAFailedExpansionTheFreeSpaceTestAsksTheControllerAgain) {
    rqdxemu::World w = ArrayAndMirrorWorld();
    // Only the expansion command 0x1000002A is refused. The capacity question 0x1000002C, which
    // the test looks for below, stays answerable.
    w.faults.push_back(emulated::CommandFault(0x1000002A, 0xFFFA, true));
    emulated::Install(w);
    Open();
    CArrayDrive& a = ArrayOf(C());
    a.AddComponent(LogIndex(3));
    ArrayOpRequest expand(ArrayOpRequest::kStart, 5);
    EXPECT_FALSE(a.Expand(expand));
    // Throws away the opcodes recorded so far, so a 0x1000002C found below can only come from the
    // test-only request.
    emulated::TakeOpcodes();
    ArrayOpRequest test(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, 5);
    // The answer is left unchecked, as this test is about which commands are sent and not about
    // whether the expansion is possible.
    a.Expand(test);
    const std::vector<std::uint32_t> asked = emulated::TakeOpcodes();
    EXPECT_NE(std::find(asked.begin(), asked.end(), 0x1000002Cu), asked.end())
        << "the test reads the possible capacity of the array alone";
}

TEST_F(PendingOnFailure, AFailedTestLeavesThePendingListAlone) {
    rqdxemu::World w = ArrayAndMirrorWorld();
    // This fault is not marked as a single one, unlike those above, so the second Expand would be
    // refused too if it sent 0x1000002C. Its success shows that it did not ask.
    w.faults.push_back(emulated::CommandFault(0x1000002C, 0xFFFA));
    emulated::Install(w);
    Open();
    CArrayDrive& a = ArrayOf(C());
    ArrayOpRequest test(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, 5);
    // The pending list is still empty here, which is the case in which the test has to ask the
    // controller and so meets the fault.
    EXPECT_FALSE(a.Expand(test));
    a.AddComponent(LogIndex(3));
    EXPECT_TRUE(a.Expand(test)) << "a level change with a new drive is possible without asking";
    EXPECT_EQ(a.GetPending().Count(), 1) << "a test adds nothing, so it keeps what the caller gave";
}

}  // namespace
}  // namespace links
