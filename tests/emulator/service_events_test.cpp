// Controller events in the controller's service message log, with the
// controller's text, and the event number at its place in the driver's
// event record.
#include <rqdx/records/event_record.h>
#include <rqdx/records/service_log.h>

#include <array>

#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "model/changes.h"
#include "model/events.h"
#include "presets/presets.h"
#include "records/event_record.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Builds a controller event whose first two 16-bit values are set, the second two bytes after the
// first. Both parameters are 32 bits wide but the casts keep only the low 16 bits. numbered(1,
// kEventArrayMemberFailed, 4, 5) thus carries 4 and 5, which the log renders as "Array Drive 4:
// Logical Drive 5 failed".
Event numbered(std::uint16_t controller, std::uint16_t number, std::uint32_t first, std::uint32_t second = 0) {
    Event e = controllerEvent(controller, number, Severity::warning);
    putEventValue16(e, eventdata::kValues, static_cast<std::uint16_t>(first));
    putEventValue16(e, eventdata::kValues + 2, static_cast<std::uint16_t>(second));
    return e;
}

TEST(ServiceEvents, ControllerEventsEnterTheirControllersLogWithItsText) {
    Event text;
    text.source = kSourceController;
    text.text = "Fan 2 stopped";
    // Same number and values as a failed member on controller 0, so only the source set on the
    // next line keeps this event out of the log.
    Event driver = numbered(0, 13, 1, 2);
    driver.source = kSourceDriver;
    const struct {
        const char* what;
        Event event;
        int controller;  // whose log holds it, -1 none
        const char* source;
        const char* text;
    } cases[] = {
        {"member failed", numbered(1, kEventArrayMemberFailed, 4, 5), 1, "Async. event 13",
         "Array Drive 4: Logical Drive 5 failed"},
        {"rebuild finished", numbered(0, kEventArrayRebuildFinished, 7), 0, "Async. event 21",
         "Array Drive 7: drive rebuild finished successfully"},
        {"mirror copied", numbered(0, kEventMirrorBuildFinished, 0, 9), 0, "Async. event 24",
         "RAID 1 Drive 9: drive build finished successfully"},
        {"no text of its own", numbered(0, 99, 3), 0, "Async. event 99", "async. status 99/3"},
        {"text only", text, 0, "Async. event 0", "Fan 2 stopped"},
        {"a driver's event", driver, -1, "", ""},
        {"no such controller", numbered(5, 13, 1, 2), -1, "", ""},
    };
    // Each case starts from a fresh world, so a log can hold at most the one message raised here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w = buildPreset("default");
        raiseEvent(w, c.event, 1234);
        for (int i = 0; i < static_cast<int>(w.controllers.size()); ++i) {
            const auto& log = w.controllers[static_cast<std::size_t>(i)].serviceMessages;
            // Every controller is looked at, not just the expected one: with -1 or an absent
            // controller such as 5, all logs must stay empty.
            if (i != c.controller) {
                EXPECT_TRUE(log.empty()) << i;
                continue;
            }
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].kind, rqdx::servicelog::kKindAsyncEvent);
            EXPECT_EQ(log[0].time, 1234);
            EXPECT_EQ(log[0].source, c.source);
            EXPECT_EQ(log[0].text, c.text);
        }
    }
}

TEST(ServiceEvents, EveryOccurrenceIsLoggedAndTheOldestGiveWay) {
    World w = buildPreset("default");
    // Raises three events more than the log keeps, stamped 0, 1, 2 and so on. Times 0 to 2 fall
    // out, which leaves 3 at the front. The drive alternates between 0 and 1, and the last i is
    // kServiceMessagesKept + 2, so the final text names drive 0 only while that constant is even.
    for (std::size_t i = 0; i < kServiceMessagesKept + 3; ++i)
        raiseEvent(w, numbered(0, kEventArrayFailState, static_cast<std::uint32_t>(i % 2)), static_cast<std::int64_t>(i));
    const auto& log = w.controllers[0].serviceMessages;
    ASSERT_EQ(log.size(), kServiceMessagesKept);
    EXPECT_EQ(log.front().time, 3);
    EXPECT_EQ(log.back().text, "Array Drive 0: FAIL state entered");
}

TEST(ServiceEvents, AFailedDiskAndTheRebuildAfterItAreLogged) {
    World w = buildPreset("default");
    ASSERT_EQ(failDisk(w, 0, {0, 1, 0}, 100), "");
    ASSERT_NE(startArrayRebuild(w, 0, 0, 200), nullptr);
    // One disk failure logs two messages, the member first and then the array's FAIL state, before
    // the rebuild adds its own. Comparing whole vectors fixes the order and rules out extra
    // messages.
    const std::vector<std::string> expected = {"Array Drive 0: Logical Drive 1 failed", "Array Drive 0: FAIL state entered",
                                               "Array Drive 0: drive rebuild started"};
    std::vector<std::string> texts;
    for (const ServiceMessage& m : w.controllers[0].serviceMessages) texts.push_back(m.text);
    EXPECT_EQ(texts, expected);
}

TEST(ServiceEvents, TheEventRecordCarriesTheNumberAtOffset22) {
    namespace er = rqdx::eventrecord;
    // Ties the literal 22 used below to the record's constants, so moving either field stops the
    // build.
    static_assert(er::kData + er::kDataNumber == 22);
    // 0xFFFF fills both bytes of the field, so a number cut to one byte would show.
    for (std::uint16_t number : {std::uint16_t{13}, std::uint16_t{55}, std::uint16_t{0xFFFF}}) {
        Event e = numbered(2, number, 1);
        e.first = e.last = 100;
        std::array<std::uint8_t, er::kSize> record{};
        eventrecord::encode(e, 150, record);
        EXPECT_EQ(le::get16(record.data(), 22), number);
        EXPECT_EQ(le::get16(record.data(), er::kData + er::kDataAdapter), 2);
    }
}

}  // namespace
}  // namespace rqdxemu::test
