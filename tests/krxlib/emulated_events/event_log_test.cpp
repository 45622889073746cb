// The controller event log through the access library: the console's walk
// by chain handle (code 0), the daemon's poll (code 2) and clearing (254),
// against the emulated controller.
#include <krxlib/krxevent.h>
#include <rqdx/le_bytes.h>

#include <ctime>
#include <string>
#include <vector>

#include "emulated_state.h"
#include "emulated_world.h"
#include "model/changes.h"
#include "model/events.h"
#include "presets/presets.h"

namespace {

namespace ev = krxEventLayout;
using rqdxemu::Severity;

// The emulator's fixed present. Events are raised at offsets before it, so their ages are exact
// numbers.
constexpr std::int64_t kClock = 1'000'000;

// Starts from a preset but stops the emulator's clock at kClock, so no age grows between raising
// an event and reading it.
rqdxemu::World manualWorld(const char* preset) {
    rqdxemu::World w = rqdxemu::buildPreset(preset);
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = kClock;
    return w;
}

// Three controller events, raised 300, 200 and 100 seconds ago.
rqdxemu::World threeEvents() {
    // The events are raised oldest first, which is also the order of kThreeTexts. The stored 5 and
    // 7 come back there as "Array Drive 5" and "Host Drive 7"; the third event needs no value.
    rqdxemu::World w = manualWorld("single");
    rqdxemu::Event built = rqdxemu::controllerEvent(0, 20, Severity::information);
    rqdxemu::putEventValue16(built, rqdxemu::eventdata::kValues, 5);
    rqdxemu::raiseEvent(w, built, kClock - 300);
    rqdxemu::Event created = rqdxemu::controllerEvent(0, 56, Severity::information);
    rqdxemu::putEventValue32(created, rqdxemu::eventdata::kValues, 7);
    rqdxemu::raiseEvent(w, created, kClock - 200);
    rqdxemu::raiseEvent(w, rqdxemu::controllerEvent(0, 54, Severity::critical), kClock - 100);
    return w;
}

struct Read {
    krxStatus status;
    krxEventRequestRecord record;
};

// The record goes both ways: value takes the handle in, and after the call it holds the handle to
// continue from. Callers must therefore read it from the returned record.
Read request(std::uint32_t code, std::uint32_t handle) {
    Read r;
    r.record.code = code;
    r.record.value = handle;
    r.status = krxEventRequest(0, &r.record);
    return r;
}

std::uint16_t sourceOf(const krxEventRequestRecord& r) { return le::get16(r.event.bytes, ev::kSource); }

// A negative result means that no text could be made. The marker keeps such an event visible in a
// comparison of lists.
std::string textOf(const krxEventRequestRecord& r) {
    char text[300];
    return krxEventText(r.event, text, sizeof text) < 0 ? "<none>" : text;
}

// The console's walk: from -1 along the handles until -1.
std::vector<krxEventRequestRecord> walk() {
    // There are two ways to end. An empty log or an unknown handle answers with source 0 and adds
    // nothing, while the last real event is added first and then ends the loop through its end
    // handle. Three events thus take three requests. The guard stops a chain of handles that runs
    // in a circle.
    std::vector<krxEventRequestRecord> events;
    std::uint32_t handle = krxEventChainEnd;
    for (int guard = 0; guard < 1000; ++guard) {
        const Read r = request(krxEventCodeWalk, handle);
        EXPECT_EQ(r.status, 0u);
        if (r.status != 0 || sourceOf(r.record) == 0) break;
        events.push_back(r.record);
        handle = r.record.value;
        if (handle == krxEventChainEnd) break;
    }
    return events;
}

// Unlike the walk, the poll passes the same end handle each time and relies on the other side to
// remember what was delivered. Only source 0 ends it, so three events take four requests.
std::vector<std::string> poll() {
    std::vector<std::string> texts;
    for (int guard = 0; guard < 1000; ++guard) {
        const Read r = request(krxEventCodeNext, krxEventChainEnd);
        EXPECT_EQ(r.status, 0u);
        if (r.status != 0 || sourceOf(r.record) == 0) break;
        texts.push_back(textOf(r.record));
    }
    return texts;
}

std::vector<std::string> textsOf(const std::vector<krxEventRequestRecord>& events) {
    std::vector<std::string> texts;
    for (const auto& e : events) texts.push_back(textOf(e));
    return texts;
}

const std::vector<std::string> kThreeTexts = {
    "Adapter 0, Array Drive 5: drive build finished successfully",
    "Adapter 0, Host Drive 7 created",
    "Adapter 0: CPU temperature critical !",
};

class EventLog : public emulated::Test {};

// Both codes must answer an empty log with success. Callers tell the end by the source and the
// handle, not by the status.
TEST_F(EventLog, AnEmptyLogAnswersSourceZeroAndTheEndHandle) {
    emulated::install(manualWorld("single"));
    for (std::uint32_t code : {krxEventCodeWalk, krxEventCodeNext}) {
        const Read r = request(code, krxEventChainEnd);
        EXPECT_EQ(r.status, 0u) << code;
        EXPECT_EQ(sourceOf(r.record), 0) << code;
        EXPECT_EQ(r.record.value, krxEventChainEnd) << code;
    }
}

TEST_F(EventLog, TheWalkFollowsTheHandlesThroughEveryEvent) {
    emulated::install(threeEvents());
    // The host's time is taken on both sides of the walk, because the library turns ages into
    // times at some moment in between.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::vector<krxEventRequestRecord> events = walk();
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(textsOf(events), kThreeTexts);
    EXPECT_NE(events[0].value, events[1].value);
    EXPECT_EQ(events[2].value, krxEventChainEnd);

    // The driver reports ages; the caller receives times.
    const std::uint32_t ages[] = {300, 200, 100};
    // An event of age 300 must lie between before - 300 and after - 300. The range allows for a
    // second that ticks over during the walk, where an exact comparison would sometimes fail.
    for (std::size_t i = 0; i < 3; ++i) {
        const krxEventFields f = krxDecodeEvent(events[i].event);
        EXPECT_GE(f.firstTime, before - ages[i]) << i;
        EXPECT_LE(f.firstTime, after - ages[i]) << i;
        // Each event was raised once, so its first and last times agree and its count is 1.
        EXPECT_EQ(f.lastTime, f.firstTime) << i;
        EXPECT_EQ(f.count, 1) << i;
        EXPECT_EQ(f.source, krxEventAsync) << i;
        EXPECT_EQ(f.index, 9) << i;
        EXPECT_EQ(f.dataSize, ev::kDataBytes) << i;
    }
    EXPECT_EQ(le::get32(krxDecodeEvent(events[2].event).data, ev::kDataSeverity), krxSeverityCritical);
}

TEST_F(EventLog, AHandleThatNamesNoEventReadsAsTheEnd) {
    emulated::install(threeEvents());
    const Read r = request(krxEventCodeWalk, 0x7777);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(sourceOf(r.record), 0);
    EXPECT_EQ(r.record.value, krxEventChainEnd);
}

TEST_F(EventLog, ClearingEmptiesTheLogAndEndsOldHandles) {
    emulated::install(threeEvents());
    // Reading from the start returns the first event together with the handle of the second. That
    // handle is kept across the clearing to show that it no longer leads anywhere.
    const std::uint32_t second = request(krxEventCodeWalk, krxEventChainEnd).record.value;
    const Read cleared = request(krxEventCodeClear, krxEventChainEnd);
    EXPECT_EQ(cleared.status, 0u);
    EXPECT_TRUE(walk().empty());
    EXPECT_EQ(sourceOf(request(krxEventCodeWalk, second).record), 0);
    EXPECT_TRUE(poll().empty());
    // This looks at the stored world itself, so the log is known to be empty and not merely hidden
    // from walk and poll.
    EXPECT_TRUE(emulated::current().eventLog.events.empty());
}

// The order of the calls matters. The walk comes before the first poll to show that it marks
// nothing as delivered, and again after the polls to show that they removed nothing.
TEST_F(EventLog, ThePollDeliversEachEventOnceWhateverTheWalkRead) {
    emulated::install(threeEvents());
    EXPECT_EQ(walk().size(), 3u);
    EXPECT_EQ(poll(), kThreeTexts) << "the walk delivers nothing to the poll";
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(walk().size(), 3u) << "the poll consumes nothing the walk sees";

    // An event another process raises reaches the next poll alone.
    ASSERT_EQ(runEmulatorTool({"inject", "event", "--controller", "1", "--severity", "1", "--text", "Fan 2 stopped"}), 0);
    // The three earlier events were delivered already, so the poll returns just the new one. The
    // walk still sees all four, with the new one last at index 3.
    EXPECT_EQ(poll(), std::vector<std::string>{"Adapter 1, Fan 2 stopped"});
    const std::vector<krxEventRequestRecord> all = walk();
    ASSERT_EQ(all.size(), 4u);
    const krxEventFields text = krxDecodeEvent(all[3].event);
    EXPECT_EQ(text.dataSize, 0) << "a text-only event";
    // The severity can be read from the data bytes even though the data size is 0.
    EXPECT_EQ(le::get32(text.data, ev::kDataSeverity), krxSeverityWarning);
}

// Two equal events, 50 and 10 seconds old, become one log entry with count 2. Its times lie 50 -
// 10 = 40 seconds apart, a difference that does not depend on the host's clock.
TEST_F(EventLog, ARepeatedEventCountsUpAndMovesItsLastTime) {
    rqdxemu::World w = manualWorld("single");
    rqdxemu::raiseEvent(w, rqdxemu::controllerEvent(0, 55, Severity::information), kClock - 50);
    rqdxemu::raiseEvent(w, rqdxemu::controllerEvent(0, 55, Severity::information), kClock - 10);
    emulated::install(w);
    const std::vector<krxEventRequestRecord> events = walk();
    ASSERT_EQ(events.size(), 1u);
    const krxEventFields f = krxDecodeEvent(events[0].event);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.lastTime - f.firstTime, 40u);
}

TEST_F(EventLog, AFailingDiskRaisesTheEventsOfItsArray) {
    rqdxemu::World w = manualWorld("default");
    // The disk fails in the local copy before it is installed, so both resulting events are in the
    // log when the walk starts. The lost logical drive is reported before the state of its array.
    ASSERT_EQ(rqdxemu::failDisk(w, 0, {0, 1, 0}, kClock), "");
    emulated::install(w);
    EXPECT_EQ(textsOf(walk()), (std::vector<std::string>{
                                   "Adapter 0, Array Drive 0: Logical Drive 1 failed",
                                   "Adapter 0, Array Drive 0: FAIL state entered",
                               }));
}

}  // namespace
