// The event log through the controller object: the walk along the chain
// handles, the severity of each kind of event, the text and its bounds,
// and clearing, against events raised in the emulated world and injected
// by the emulator's control program.
#include <krxlib/krxevent.h>
#include <rqdx/le_bytes.h>

#include <cstring>

#include "model/events.h"
#include "statistics_world.h"

namespace {

namespace ev = krxEventLayout;

// One row is both input and expectation: EventOf builds the raised event from all fields but
// severity, which is compared with what the walk returns.
struct Kind {
    std::uint16_t source;
    std::uint16_t index;
    std::uint16_t number;
    std::uint32_t toldSeverity;  // in the data, or the text-only event's
    bool textOnly;
    std::uint32_t severity;      // what the object reports
};

// Severity 0 is critical, 1 a warning and 2 information. The first row tells 2 in its data and
// still has to come back as 0, while the text-only row told 2 keeps its 2 and the one told 7 falls
// back to 1. The order of the rows matters, since the test matches them to the walk by position.
const Kind kKinds[] = {
    {1, 9, 13, 2, false, 0},    // the asynchronous table: critical whatever the data says
    {1, 9, 16, 0, false, 2},
    {1, 9, 58, 2, false, 1},
    {1, 9, 200, 2, false, 1},   // beyond the table
    {2, 14, 0, 0, false, 2},    // the driver-error table by index
    {2, 5, 0, 0, false, 1},
    {2, 20, 0, 0, false, 1},    // beyond the table
    {4, 3, 10, 2, false, 0},    // command status: critical
    {3, 0, 0, 0, false, 1},     // test events: no table
    {1, 9, 0, 2, true, 2},      // text only: its own severity
    {1, 9, 0, 7, true, 1},      // text only, a severity beyond information
};

// Source and index replace what controllerEvent put in. Setting the text is what makes an event of
// the text-only kind.
rqdxemu::Event EventOf(const Kind& k) {
    rqdxemu::Event e = rqdxemu::controllerEvent(0, k.number, static_cast<rqdxemu::Severity>(k.toldSeverity));
    e.source = k.source;
    e.index = k.index;
    if (k.textOnly) e.text = "Fan 2 stopped";
    return e;
}

// The row is both question and answer: GetEvent reads the handle in it and leaves the event
// together with the handle for the next step. The same buffer therefore goes back in unchanged,
// and a copy is kept of each stop.
std::vector<std::vector<std::uint8_t>> Walk(CController& c) {
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::uint8_t> row(CController::kEventRowSize);
    // The end mark in a fresh row asks for the first event of the log.
    le::put32(row.data(), CController::kEventRowHandle, krxEventChainEnd);
    // The guard ends the walk after 100 rows, so a chain that loops fails a size check and does
    // not hang the test.
    for (int guard = 0; guard < 100 && c.GetEvent(krxEventCodeWalk, row.data()); ++guard) {
        rows.push_back(row);
        // Checked after the row is stored, since the last event itself carries the end mark. Going
        // on with it would start the walk from the first event again.
        if (le::get32(row.data(), CController::kEventRowHandle) == krxEventChainEnd) break;
    }
    return rows;
}

// The buffer is not initialised, so the returned string relies on FormatEvent to terminate the
// text.
std::string Text(CController& c, const std::vector<std::uint8_t>& row) {
    char text[CController::kEventTextSize];
    EXPECT_EQ(c.FormatEvent(row.data(), text, sizeof text), 1);
    return text;
}

class Events : public emulated::Test {
protected:
    // The world is installed before the controller is built, because the constructor already talks
    // to the emulator. The reference is to the fixture's member, which a second call would
    // overwrite.
    CController& Read(rqdxemu::World world) {
        emulated::Install(std::move(world));
        controller_ = CController(0, 0, HostInfoBlock());
        EXPECT_EQ(controller_.GetError(), 0u);
        return controller_;
    }
    CController controller_;
};

TEST_F(Events, EachKindOfEventGetsItsSeverity) {
    rqdxemu::World w = stats::ManualWorld("single");
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        rqdxemu::raiseEvent(w, EventOf(kKinds[i]), stats::kClock - 100 + static_cast<std::int64_t>(i));
    CController& c = Read(w);
    const auto rows = Walk(c);
    ASSERT_EQ(rows.size(), std::size(kKinds));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint8_t* record = rows[i].data() + CController::kEventRowRecord;
        // The source shows that row i really is event i before its severity is judged.
        EXPECT_EQ(le::get16(record, ev::kSource), kKinds[i].source) << i;
        EXPECT_EQ(le::get32(rows[i].data(), CController::kEventRowCode), kKinds[i].severity) << i;
    }
    EXPECT_EQ(c.GetError(), 0u);
}

TEST_F(Events, TheTextComesFromTheFormatterAndStaysInItsBuffer) {
    rqdxemu::World w = stats::ManualWorld("single");
    rqdxemu::Event built = rqdxemu::controllerEvent(0, 13, rqdxemu::Severity::critical);
    // The two 16-bit values fill the message in order: 7 becomes the array drive and 2 the logical
    // drive of the expected text.
    rqdxemu::putEventValue16(built, rqdxemu::eventdata::kValues, 7);
    rqdxemu::putEventValue16(built, rqdxemu::eventdata::kValues + 2, 2);
    rqdxemu::raiseEvent(w, built, stats::kClock - 10);
    rqdxemu::Event longText = rqdxemu::controllerEvent(0, 0, rqdxemu::Severity::warning);
    // With its terminator the text takes all 256 bytes of the field.
    longText.text = std::string(255, 'x');
    rqdxemu::raiseEvent(w, longText, stats::kClock - 5);
    CController& c = Read(w);
    const auto rows = Walk(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Text(c, rows[0]), "Adapter 0, Array Drive 7: Logical Drive 2 failed");
    EXPECT_EQ(Text(c, rows[1]), "Adapter 0, " + std::string(255, 'x'));

    // "Adapter 0, " has 11 characters, so with the terminator it fills the 12 bytes exactly and
    // the message after it is cut off. The call still returns 1.
    char small[12];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(c.FormatEvent(rows[0].data(), small, sizeof small), 1);
    EXPECT_STREQ(small, "Adapter 0, ");

    // A record whose text field is not terminated is cut at its 256 characters.
    std::vector<std::uint8_t> row = rows[1];
    std::memset(row.data() + CController::kEventRowRecord + ev::kText, 'y', ev::kTextSize);
    EXPECT_EQ(Text(c, row), "Adapter 0, " + std::string(ev::kTextSize, 'y'));

    // An event of no known source has no text.
    le::put16(row.data() + CController::kEventRowRecord, ev::kSource, 9);
    le::put16(row.data() + CController::kEventRowRecord, ev::kDataSize, 4);
    // The old content shows that a call without a result still empties the buffer.
    char text[CController::kEventTextSize] = "old";
    EXPECT_EQ(c.FormatEvent(row.data(), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(Events, AnInjectedEventJoinsTheLogAndClearingEmptiesIt) {
    CController& c = Read(stats::ManualWorld("single"));
    // The preset starts with an empty log, so the two rows found later can only come from the
    // tool.
    EXPECT_TRUE(Walk(c).empty());
    // The tool is a process of its own working on the same state. The controller object is not
    // read again, yet its next walk finds the events.
    ASSERT_EQ(stats::RunTool({"inject", "event", "--number", "54", "--severity", "0"}), 0);
    ASSERT_EQ(stats::RunTool({"inject", "event", "--severity", "1", "--text", "Fan 2 stopped"}), 0);
    const auto rows = Walk(c);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Text(c, rows[0]), "Adapter 0: CPU temperature critical !");
    EXPECT_EQ(Text(c, rows[1]), "Adapter 0, Fan 2 stopped");
    EXPECT_EQ(le::get32(rows[1].data(), CController::kEventRowCode), krxSeverityWarning);

    EXPECT_TRUE(c.ClearEvents());
    std::vector<std::uint8_t> row(CController::kEventRowSize);
    le::put32(row.data(), CController::kEventRowHandle, krxEventChainEnd);
    EXPECT_EQ(c.GetEvent(krxEventCodeWalk, row.data()), 0);
    EXPECT_EQ(c.GetError(), 0u) << "the end of the log is no failure";
    // Looks at the emulator's own log as well, so clearing is proved on both sides.
    EXPECT_TRUE(stats::Current().eventLog.events.empty());
}

TEST_F(Events, AFailingRequestLeavesTheRowAndTellsWhy) {
    rqdxemu::World w = stats::ManualWorld("single");
    rqdxemu::raiseEvent(w, rqdxemu::controllerEvent(0, 20, rqdxemu::Severity::information), stats::kClock);
    // The fault stays in the world, so it meets both the walk and the clearing below. Its code 5
    // comes back in the low part of the error, 0x10000005.
    w.faults.push_back(emulated::IoctlFault(0x4A08, 5));
    CController& c = Read(w);
    // The fill byte marks the row: if 0xAB is still at the start of the record, the failed request
    // wrote nothing there.
    std::vector<std::uint8_t> row(CController::kEventRowSize, 0xAB);
    le::put32(row.data(), CController::kEventRowHandle, krxEventChainEnd);
    EXPECT_EQ(c.GetEvent(krxEventCodeWalk, row.data()), 0);
    EXPECT_EQ(c.GetError(), 0x10000005u);
    EXPECT_EQ(row[CController::kEventRowRecord], 0xAB);
    EXPECT_FALSE(c.ClearEvents());
    EXPECT_EQ(c.GetError(), 0x10000005u);
}

}  // namespace
