// The clock and long operations: progress follows the clock, completion is
// applied on the first request after it is due and raises its event.
#include <ctime>

#include "longops/array_build.h"
#include "model/clock.h"
#include "model/events.h"
#include "model/longops.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

std::uint16_t eventNumber(const Event& e) { return le::get16(e.data.bytes.data(), eventdata::kNumber); }
// Reads the first value of an event, which is the array number in the build events; other events
// may keep something else there.
std::uint16_t eventArray(const Event& e) { return le::get16(e.data.bytes.data(), eventdata::kValues); }

TEST(Clock, ManualClockStandsStillUntilMoved) {
    World w;
    setManualClock(w, 1000);
    EXPECT_EQ(clockNow(w), 1000);
    advanceClock(w, 25);
    EXPECT_EQ(clockNow(w), 1025);
    setRealClock(w);
    const std::int64_t real = std::time(nullptr);
    // The second may turn between the two readings of the time, hence the tolerance.
    EXPECT_LE(std::abs(clockNow(w) - real), 2);
    // Moving a real clock makes it manual: it takes the present time, adds the step and then
    // stands still there.
    advanceClock(w, 3600);
    EXPECT_EQ(w.clock.mode, ClockMode::manual);
    EXPECT_LE(std::abs(clockNow(w) - (real + 3600)), 2) << "an advance starts from the real time";
}

TEST(LongOperations, ProgressFollowsTheClock) {
    LongOperation op;
    op.start = 1000;
    op.duration = 200;
    // Percentages are rounded down and kept within 0 and 100. With a duration of 200, second 1001
    // is 0.5 percent and gives 0, 1002 gives 1, and 1199 is 99.5 percent and gives 99, so 100
    // appears only when the operation is due.
    const struct {
        std::int64_t now;
        std::uint32_t percent;
    } cases[] = {{900, 0}, {1000, 0}, {1001, 0}, {1002, 1}, {1100, 50}, {1199, 99}, {1200, 100}, {5000, 100}};
    for (const auto& c : cases) EXPECT_EQ(progressPercent(op, c.now), c.percent) << c.now;
    // A duration of zero counts as finished at once; the ratio itself would divide by zero.
    op.duration = 0;
    EXPECT_EQ(progressPercent(op, 1000), 100u);
}

TEST(LongOperations, UnknownKindsAndControllersStartNothing) {
    World w = buildPreset("single");
    EXPECT_EQ(startLongOperation(w, "levitation", 0, 0, 10, 0), nullptr);
    EXPECT_EQ(startLongOperation(w, kArrayBuild, 3, 0, 10, 0), nullptr);
    EXPECT_EQ(startArrayBuild(w, 0, 0, 10, 0), nullptr) << "the single preset has no array";
    // A refused start returns null and must leave neither an operation nor a started event behind.
    EXPECT_TRUE(w.operations.empty());
    EXPECT_TRUE(w.eventLog.events.empty());
}

TEST(LongOperations, DueOperationsCompleteInTheOrderTheyFallDue) {
    World w = buildPreset("default");
    w.controllers[0].arrayDrives.push_back(w.controllers[0].arrayDrives[0]);
    w.controllers[0].arrayDrives[1].number = 9;  // a second array, only for the order
    // The last two arguments are the duration and the starting time. Array 9 starts first but is
    // due at 100 + 50 = 150, array 0 at 100 + 20 = 120, so the order of starting and the order of
    // falling due differ.
    ASSERT_NE(startArrayBuild(w, 0, 9, 50, 100), nullptr);
    ASSERT_NE(startArrayBuild(w, 0, 0, 20, 100), nullptr);
    // One second before the first due time nothing completes; at 200 both are overdue and one call
    // finishes them.
    EXPECT_FALSE(completeDueOperations(w, 119));
    EXPECT_TRUE(completeDueOperations(w, 200));
    EXPECT_TRUE(w.operations.empty());
    // Events 0 and 1 are the two starts, so the finished events begin at index 2. They carry 120
    // and 150, not the 200 at which the call was made.
    ASSERT_EQ(w.eventLog.events.size(), 4u);
    EXPECT_EQ(eventArray(w.eventLog.events[2]), 0);
    EXPECT_EQ(w.eventLog.events[2].first, 120) << "stamped with the time it finished";
    EXPECT_EQ(eventArray(w.eventLog.events[3]), 9);
    EXPECT_EQ(w.eventLog.events[3].first, 150);
}

TEST(LongOperations, AnAbortedBuildLeavesTheArrayIdle) {
    World w = buildPreset("default");
    LongOperation* op = startArrayBuild(w, 0, 0, 100, 10);
    ASSERT_NE(op, nullptr);
    // The id is copied before the abort, because the operation is gone afterwards; a second abort
    // with the same id finds nothing and returns false.
    const std::uint32_t id = op->id;
    EXPECT_TRUE(abortLongOperation(w, id, 30));
    EXPECT_FALSE(abortLongOperation(w, id, 31));
    EXPECT_EQ(w.controllers[0].arrayDrives[0].state, ArrayState::idle);
    EXPECT_EQ(eventNumber(w.eventLog.events.back()), kEventArrayBuildAborted);
    // The build would have been due at 110, so a completion at 1000 would show that the abort had
    // left it in place.
    EXPECT_FALSE(completeDueOperations(w, 1000));
}

class LongOperationRequests : public EmulatorTest {};

TEST_F(LongOperationRequests, ABuildCompletesOnTheFirstRequestAfterItIsDue) {
    World w = buildPreset("default");
    // With a manual clock only the advance commands below move the time, so the percentages and
    // stamps are exact.
    setManualClock(w, 1000);
    ASSERT_NE(startArrayBuild(w, 0, 0, 100, clockNow(w)), nullptr);
    setWorld(w);
    EXPECT_EQ(w.controllers[0].arrayDrives[0].state, ArrayState::build);
    ASSERT_EQ(w.eventLog.events.size(), 1u);
    EXPECT_EQ(eventNumber(w.eventLog.events[0]), kEventArrayBuildStarted);

    Device d(state_);
    ASSERT_EQ(runTool({"--state", state_, "clock", "advance", "50"}).exitCode, 0);
    // Here controllerCount is simply a request, which gives the emulator its chance to complete
    // what is due. At 1050 the build is at 50 of 100 seconds, so it goes on.
    EXPECT_EQ(controllerCount(d), 2u);
    World half = world();
    ASSERT_EQ(half.operations.size(), 1u);
    EXPECT_EQ(progressPercent(half.operations[0], clockNow(half)), 50u);
    EXPECT_EQ(half.controllers[0].arrayDrives[0].state, ArrayState::build);

    // The clock now stands at 1110, ten seconds past the due time of 1100, yet the state file
    // still shows the build until the next request.
    ASSERT_EQ(runTool({"--state", state_, "clock", "advance", "60"}).exitCode, 0);
    EXPECT_EQ(worldFromFile().controllers[0].arrayDrives[0].state, ArrayState::build)
        << "nothing runs between requests";
    EXPECT_EQ(controllerCount(d), 2u);
    const World done = worldFromFile();
    EXPECT_TRUE(done.operations.empty());
    EXPECT_EQ(done.controllers[0].arrayDrives[0].state, ArrayState::ready);
    ASSERT_EQ(done.eventLog.events.size(), 2u);
    const Event& finished = done.eventLog.events[1];
    EXPECT_EQ(eventNumber(finished), kEventArrayBuildFinished);
    EXPECT_EQ(le::get16(finished.data.bytes.data(), eventdata::kAdapter), 0);
    EXPECT_EQ(eventArray(finished), 0);
    // The event bears the due time 1100, although the request that completed the build came at
    // 1110.
    EXPECT_EQ(finished.first, 1100);
}

TEST_F(LongOperationRequests, AFailedArrayIsNotMadeReadyByItsBuild) {
    World w = buildPreset("default");
    setManualClock(w, 0);
    ASSERT_NE(startArrayBuild(w, 0, 0, 10, 0), nullptr);
    // The array fails while its build is under way. Completion then removes the operation but
    // neither changes the state nor raises a finished event, so the log keeps just the start.
    w.controllers[0].arrayDrives[0].state = ArrayState::error;
    advanceClock(w, 20);
    setWorld(w);
    Device d(state_);
    EXPECT_EQ(controllerCount(d), 2u);
    const World after = world();
    EXPECT_TRUE(after.operations.empty());
    EXPECT_EQ(after.controllers[0].arrayDrives[0].state, ArrayState::error);
    EXPECT_EQ(after.eventLog.events.size(), 1u);
}

TEST(Events, ARepeatOfTheNewestEventCountsUp) {
    World w;
    w.eventLog.capacity = 3;
    raiseEvent(w, controllerEvent(0, 43, Severity::critical), 10);
    // The same event as the newest one adds no entry: its count goes up and the last time moves to
    // 15, while the first time stays 10.
    raiseEvent(w, controllerEvent(0, 43, Severity::critical), 15);
    ASSERT_EQ(w.eventLog.events.size(), 1u);
    EXPECT_EQ(w.eventLog.events[0].count, 2);
    EXPECT_EQ(w.eventLog.events[0].first, 10);
    EXPECT_EQ(w.eventLog.events[0].last, 15);
    // Four more events overfill a log of three, so 43 and 50 drop out and 51 to 53 remain. The
    // repeat above used no id, which makes the newest id 1 + 4 = 5.
    for (std::uint16_t n = 50; n < 54; ++n) raiseEvent(w, controllerEvent(1, n, Severity::warning), 20 + n);
    ASSERT_EQ(w.eventLog.events.size(), 3u) << "the oldest give way";
    EXPECT_EQ(eventNumber(w.eventLog.events[0]), 51);
    EXPECT_EQ(w.eventLog.events[2].id, 5u);
}

TEST(Events, ValuesBeyondTheDataBytesAreDropped) {
    Event e = controllerEvent(2, 13, Severity::critical);
    // Two bytes still fit at offset 18, four do not. The 32-bit value is dropped whole: had its
    // low half been written, 0xBEEF would have become 0x5678.
    putEventValue16(e, 18, 0xBEEF);
    putEventValue32(e, 18, 0x12345678);
    ASSERT_EQ(e.data.bytes.size(), kEventDataSize);
    EXPECT_EQ(le::get16(e.data.bytes.data(), 18), 0xBEEF);
    EXPECT_EQ(le::get16(e.data.bytes.data(), eventdata::kSeverity), 0u) << "severity critical";
}

}  // namespace
}  // namespace rqdxemu::test
