// The event log viewer's pieces on the emulated controller: line breaking,
// reading the log into the table (at most 100 events, the end of the log, a
// failed read), the table's order and cells, the list lines with and
// without the Time column, and the detail text.
#include <cstring>
#include <string>
#include <vector>

#include <rqdx/rqdx_driver.h>
#include <vemorlib/vemor.h>

#include "console_options.h"
#include "console_widget_fixture.h"
#include "emulated_driver.h"
#include "model/clock.h"
#include "model/events.h"
#include "model/world.h"
#include "screens/event.h"

namespace {

using rqdxemu::World;

// ---- line breaking ----

struct WrapCase {
    const char* name;
    std::string text;
    std::string wrapped;
};

// A break takes the place of the blank, so the text keeps its length. The blank may stand just
// past the width: after 50 letters it is at index 50 and becomes the line end. With blanks at 4
// and 45 the later one is used. Where the first 51 characters hold no blank, nothing is broken,
// not even at the blanks further on.
TEST(WordWrap, BreaksAtTheLastBlankWithinTheWidth) {
    const std::string fifty = std::string(24, 'a') + " " + std::string(25, 'b');
    const std::string sixty(60, 'x');
    const std::vector<WrapCase> cases = {
        {"short", "a short text", "a short text"},
        {"exactly 50 kept", fifty, fifty},
        {"60 without a blank stays one line", sixty, sixty},
        {"a blank on the 51st place", std::string(50, 'a') + " tail", std::string(50, 'a') + "\ntail"},
        {"the last blank before the width", "word " + std::string(40, 'a') + " " + std::string(20, 'b'),
         "word " + std::string(40, 'a') + "\n" + std::string(20, 'b')},
        {"two breaks", std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c'),
         std::string(30, 'a') + "\n" + std::string(30, 'b') + "\n" + std::string(30, 'c')},
        {"an unbroken stretch, then blanks", std::string(70, 'a') + " b c",
         std::string(70, 'a') + " b c"},
        {"blanks only", std::string(55, ' '), std::string(50, ' ') + "\n" + std::string(4, ' ')},
    };
    for (const WrapCase& c : cases) {
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        EXPECT_EQ(std::string(WordWrap(buffer.data(), 50)), c.wrapped) << c.name;
    }
}

// ---- the tables ----

World WithEvents(int count, bool timed = true) {
    World w = emulated::Preset("modern");
    // A clock at 0 gives events without a time; the list test relies on that to make the Time
    // column go away.
    rqdxemu::setManualClock(w, timed ? 1700000000 : 0);
    for (int i = 1; i <= count; ++i) {
        rqdxemu::Event e;
        e.source = rqdxemu::kSourceController;
        e.index = rqdxemu::kIndexControllerEvents;
        e.text = "Numbered event " + std::to_string(i);
        rqdxemu::raiseEvent(w, e, rqdxemu::clockNow(w));
    }
    return w;
}

// Holds the object tree through which the emulated controller is reached. The log functions work
// on globals: GetEvtCount reads the events and sets nEvtCount, and CreateEvtTable then builds the
// table from them. Tests that loop over several worlds delete the table before they make the next.
class EventScreen : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        ASSERT_TRUE(root_.Open(0));
        bAdminMode = 0;
    }
    // Runs also after tests that have deleted their table themselves, so DeleteEvtTable has to
    // cope with there being none.
    void TearDown() override {
        DeleteEvtTable();
        bAdminMode = 0;
        ConsoleScreenTest::TearDown();
    }
    // Installs the world first, then walks down from interfaces to machines to controllers, so
    // that the enumeration finds the new one. EXPECT is used because the ASSERT macros need a
    // function returning void. The reference is fetched afresh for each world.
    CController& Controller(World world) {
        emulated::Install(std::move(world));
        EXPECT_TRUE(root_.EnumInterfaces());
        EXPECT_TRUE(root_.GetInterfaces()[0].EnumMachines(nullptr));
        CMachine& m = root_.GetInterfaces()[0].GetMachines()[0];
        EXPECT_TRUE(m.ConnectAll());
        return m.GetControllers()[0];
    }
    static std::string Text(int row) {
        const char* cell = EvtTableCell(row, kColText);
        return cell != nullptr ? cell : "(none)";
    }

    CRoot root_;
};

TEST_F(EventScreen, ReadsAtMostAHundredEventsAndStopsAtTheEndOfTheLog) {
    struct Case {
        int events;
        int read;
    };
    // The sizes stand on both sides of the limit. Of 150 events the first 100 raised are read, so
    // row 0 holds number 100 and the later fifty are left out.
    for (const Case& k : {Case{0, 0}, Case{1, 1}, Case{99, 99}, Case{100, 100}, Case{150, 100}}) {
        CController& c = Controller(WithEvents(k.events));
        EXPECT_EQ(GetEvtCount(&c), k.read) << k.events << " events";
        EXPECT_EQ(nEvtCount, k.read);
        ASSERT_EQ(CreateEvtTable(&c), 1);
        if (k.read > 0) {
            // The last event read stands in row 0, the first in the last row.
            EXPECT_EQ(Text(0), "Numbered event " + std::to_string(k.read)) << k.events << " events";
            EXPECT_EQ(Text(k.read - 1), "Numbered event 1") << k.events << " events";
        }
        EXPECT_EQ(EvtTableCell(k.read, 0), nullptr) << "no cell beyond the events read";
        DeleteEvtTable();
    }
}

TEST_F(EventScreen, AFailedReadEndsTheTableWithTheEventsReadSoFar) {
    World w = WithEvents(10);
    // Four event reads pass and the fifth fails, so four of the ten events are kept. The count
    // alone looks like a log that ended there; the error word tells the difference.
    rqdxemu::Fault f = emulated::IoctlFault(rqdx::kIoctlEvent, 5);
    f.skip = 4;
    f.once = true;
    w.faults.push_back(f);
    CController& c = Controller(std::move(w));
    EXPECT_EQ(GetEvtCount(&c), 4);
    EXPECT_NE(c.GetError(), 0u) << "the failure is in the error word";
    ASSERT_EQ(CreateEvtTable(&c), 1);
    EXPECT_EQ(Text(0), "Numbered event 4");
}

TEST_F(EventScreen, CellsTakeTheTextAfterTheFirstCommaAndKeepPercentSigns) {
    World w = WithEvents(0);
    rqdxemu::raiseEvent(w, rqdxemu::controllerEvent(0, 13, rqdxemu::Severity::critical), rqdxemu::clockNow(w));
    rqdxemu::Event text;
    // The per cent signs would be taken for conversions if the text were used as a printf format.
    // Its own comma must survive, since only the formatter's prefix is cut.
    text.text = "Cache 100% used, %s left, %d more";
    rqdxemu::raiseEvent(w, text, rqdxemu::clockNow(w));
    CController& c = Controller(std::move(w));
    ASSERT_EQ(GetEvtCount(&c), 2);
    ASSERT_EQ(CreateEvtTable(&c), 1);
    // The formatter puts "Adapter 0, " before a text; the cell begins after that first comma.
    EXPECT_EQ(Text(0), "Cache 100% used, %s left, %d more") << "the text after its first comma";
    EXPECT_EQ(Text(1).find("Adapter"), std::string::npos) << Text(1);
    EXPECT_NE(Text(1).find("Array Drive 0"), std::string::npos) << Text(1);
    // Numbers are set to the right in three places with a blank after them, which parts the
    // columns in a list line.
    EXPECT_EQ(std::string(EvtTableCell(1, 3)), " 13 ") << "the event number in its four places";
    EXPECT_EQ(std::string(EvtTableCell(1, 0)), "  0 ");
    EXPECT_EQ(std::string(EvtTableCell(1, 2)), "  1 ");
    EXPECT_EQ(std::strlen(EvtTableCell(1, kColTime)), 25u) << "the time cut to its cell";
}

TEST_F(EventScreen, ListLinesShowTheTimeOnlyWhenTheLogCarriesOneOrInAdministratorMode) {
    struct Case {
        const char* name;
        bool timed;
        int admin;
        bool timeShown;
    };
    for (const Case& k : {Case{"timed", true, 0, true}, Case{"untimed", false, 0, false},
                          Case{"untimed, administrator", false, 1, true}}) {
        bAdminMode = k.admin;
        CController& c = Controller(WithEvents(1, k.timed));
        ASSERT_EQ(GetEvtCount(&c), 1);
        ASSERT_EQ(CreateEvtTable(&c), 1);
        EXPECT_EQ(EvtTimeShown(), k.timeShown) << k.name;
        char line[256];
        FormatEventLine(0, 76, line, sizeof line);
        // Without the time, three cells of four characters each stand before the text. With it
        // only the first cell is compared, so the check does not depend on how the time is
        // written.
        const std::string expectedStart = k.timeShown ? "  0 " : "  0   1   0 Numbered event 1";
        EXPECT_EQ(std::string(line).substr(0, expectedStart.size()), expectedStart) << k.name << ": " << line;
        char details[1024];
        FormatEventDetails(&c, EvtRow(0), details, sizeof details);
        EXPECT_EQ(std::string(details).find("Time    : ") == 0, k.timeShown) << k.name << ": " << details;
        DeleteEvtTable();
    }
}

TEST_F(EventScreen, ALongTextEndsInDotsAtTheRightEdge) {
    World w = WithEvents(0);
    rqdxemu::Event e;
    e.text = std::string(80, 'x');
    rqdxemu::raiseEvent(w, e, rqdxemu::clockNow(w));
    CController& c = Controller(std::move(w));
    ASSERT_EQ(GetEvtCount(&c), 1);
    ASSERT_EQ(CreateEvtTable(&c), 1);
    char line[256];
    FormatEventLine(0, 76, line, sizeof line);
    const std::string s = line;
    // With the time shown, 4 + 25 + 4 + 4 = 37 characters come before the text. Of the 76 columns
    // 39 remain, filled by 36 characters and three dots.
    EXPECT_EQ(s.size(), 76u);
    EXPECT_EQ(s.substr(73), "...");
    EXPECT_EQ(s.substr(37, 36), std::string(36, 'x'));
}

TEST_F(EventScreen, TheDetailNamesSeverityTypeAndOriginAndWrapsTheText) {
    World w = WithEvents(0);
    rqdxemu::Event e = rqdxemu::controllerEvent(0, 14, rqdxemu::Severity::critical);
    rqdxemu::raiseEvent(w, e, rqdxemu::clockNow(w));
    rqdxemu::Event driver;
    driver.source = rqdxemu::kSourceDriver;
    driver.index = 13;
    // With "Adapter 0, " in front, the blank between the two runs is at index 11 + 30 = 41, the
    // last one within 50, so the break falls there. The detail keeps this prefix, which the table
    // cell drops.
    driver.text = std::string(30, 'a') + " " + std::string(30, 'b');
    rqdxemu::putEventValue32(driver, rqdxemu::eventdata::kSeverity, 2);
    rqdxemu::raiseEvent(w, driver, rqdxemu::clockNow(w));
    CController& c = Controller(std::move(w));
    ASSERT_EQ(GetEvtCount(&c), 2);
    char details[1024];
    // No table is built here: EvtRow(0) is the event read first, while row 0 of a finished table
    // shows the one read last.
    FormatEventDetails(&c, EvtRow(0), details, sizeof details);
    const std::string first = details;
    EXPECT_NE(first.find("Severity: critical\nType    : asynchronous\nOrigin  : Controller (cache service)\n\nText:\n"),
              std::string::npos)
        << first;
    FormatEventDetails(&c, EvtRow(1), details, sizeof details);
    const std::string second = details;
    EXPECT_NE(second.find("Severity: information\nType    : driver\n\nText:\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("Origin"), std::string::npos) << "an origin only for controller events";
    EXPECT_NE(second.find("Adapter 0, " + std::string(30, 'a') + "\n" + std::string(30, 'b')), std::string::npos)
        << second;
}

}  // namespace
