// The console's widgets on the in-memory screen: placement and cascading,
// the hot keys with their digit stand-ins, the nesting limits, the settings
// dialog's two parts, the progress window, the input question and the
// message boxes.
#include <memory>
#include <string>
#include <vector>

#include <pavona/msgbox.h>

#include "colors.h"
#include "console_globals.h"
#include "console_widget_fixture.h"
#include "error_display.h"
#include "messages.h"
#include "my_menu.h"
#include "widget_fixture.h"

namespace {

// Code of function key n, so kF(10) is F10.
constexpr int kF(int n) { return kKeyF0 + n; }

// The tags are neither positions nor consecutive, so a test can tell a returned tag from an index.
const TagMenuDef kFourAt10x5 = {10, 5, kSetMenu, " Four ", nullptr, {
    {"&Alpha", 10}, {"&Bravo", 20}, {"&Charlie", 30}, {"&Delta", 40}, {nullptr, -1}}};
const TagMenuDef kValues = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Off", 0}, {"On", 1}, {"Auto", 2}, {nullptr, -1}}};
// The hot keys are digits themselves and compete with the digits that stand for function keys.
// Each tag equals its digit, so the result shows which meaning won.
const TagMenuDef kDigits = {10, 5, kSetMenu, nullptr, nullptr, {
    {"&1 one", 1}, {"&5 five", 5}, {"&0 zero", 0}, {nullptr, -1}}};
const TagMenuDef kWithSeparator = {10, 5, kSetMenu, nullptr, nullptr, {
    {"First", 1}, {"\xC4 Label ", -1}, {"Second", 2}, {nullptr, -1}}};
// One format for a whole menu; the tests pass the number of entries to the constructor.
const TagMenuDef kDrives = {20, 6, kSetMenu, nullptr, nullptr, {{"Drive %d", 0}, {nullptr, -1}}};

const RollMenuDef kList = {3, 8, kSetMenu, 1, 30, -1, " List ", " F10 ", "No. Name", {
    "%2d  first %s", "%2d  second %s", nullptr}};
const RollMenuDef kShortList = {3, 6, kSetMenu, 0, 20, 3, nullptr, nullptr, nullptr, {"line %d", nullptr}};

// Two templates follow the 13 fixed entries and repeat as a pair for as many list lines as the
// dialog is given.
const CombiMenuDef kSettings = {20, 2, kSetMenu, 30, -1, 2, 13, " Settings ", " Esc ", {
    {"Fixed 0", 100}, {"Fixed 1", 101}, {"Fixed 2", 102}, {"Fixed 3", 103}, {"Fixed 4", 104},
    {"Fixed 5", 105}, {"Fixed 6", 106}, {"Fixed 7", 107}, {"Fixed 8", 108}, {"Fixed 9", 109},
    {"Fixed 10", 110}, {"Fixed 11", 111}, {"Fixed 12", 112},
    {"Chn %c: ID", -1}, {"Chn %c: Term", -1}, {nullptr, -1}}};
const CombiMenuDef kSmallSettings = {10, 3, kSetMenu, 24, -1, 1, 2, " Small ", nullptr, {
    {"&Speed", 7}, {"&Mode", 8}, {"Line %d", -1}, {nullptr, -1}}};

const ProgressDef kProgress = {15, 8, kSetMenu, 50, " Progress Information ", " Press ESC to quit "};

class ConsoleWidgetTest : public ConsoleScreenTest {
protected:
    // A shadowed frame of colour set 0 has its top-left corner at (x, y).
    void ExpectCornerAt(int x, int y) {
        // The cast is needed where char is signed: the byte 0xDA would then be negative and never
        // equal 0xDA.
        EXPECT_EQ(static_cast<unsigned char>(Row(x, y, 1)[0]), 0xDA) << "(" << x << ", " << y << ")";
    }
};

}  // namespace

TEST_F(ConsoleWidgetTest, CascadedMenuOpensBelowTheChosenEntry) {
    CTagMenu parent(&kFourAt10x5, 1);
    ASSERT_EQ(parent.SetUp(), 1);
    Keys({kKeyDown, kKeyDown, kKeyEnter});
    EXPECT_EQ(parent.Select(10), 30);
    // The offset counts rows from the parent's top frame row, so the third entry is at 3.
    EXPECT_EQ(Y_Offset[1], 3);

    CTagMenu child(&kValues, 0);
    // The 0 passed to the constructor replaces the record's own (30, 10) by a place next to the
    // parent's choice: three columns right of column 10, and on row 5 + 3 + 1 = 9.
    EXPECT_EQ(child.GetPosition(), point(13, 9));
    ASSERT_EQ(child.SetUp(), 1);
    EXPECT_EQ(child.Select(0, nullptr, nullptr, kModalEscape), kModalEscape);
    ExpectCornerAt(13, 9);
}

TEST_F(ConsoleWidgetTest, CascadePlacementNearTheEdges) {
    struct Case {
        const char* name;
        int parentX, parentY, offset;
        int entries;
        point expected;
    };
    // The usual place is parentX + 3 and parentY + offset + 1. From parent column 26 that is 29,
    // with 51 columns left, so the menu goes to column 1. On row 22 a menu of 3 entries and 2
    // frame rows would pass the bottom and is put on row 4. The tall menu needs 22 of 25 rows and
    // starts on row 2, so it ends on row 23.
    const Case cases[] = {
        {"room enough", 10, 5, 3, 3, point(13, 9)},
        {"within 52 columns of the right edge", 26, 5, 1, 3, point(1, 7)},
        {"too low for a short menu", 10, 19, 2, 3, point(13, 4)},
        // 20 + 2 rows leave fewer than 5: the menu ends one row above the bottom.
        {"too low for a tall menu", 10, 3, 1, 20, point(13, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Last_X[1] = c.parentX;
        Last_Y[1] = c.parentY;
        Y_Offset[1] = c.offset;
        // Takes level 1 as an open parent would, so the menu made next is on level 2 and reads the
        // values just written for level 1.
        CWidgetDepth parentSlot;
        ASSERT_EQ(parentSlot.Level(), 1);
        CTagMenu menu(&kDrives, 0, c.entries, 1);
        EXPECT_EQ(menu.GetPosition(), c.expected);
    }
}

TEST_F(ConsoleWidgetTest, SetUpPullsAMenuInsideTheScreenOrRefuses) {
    const TagMenuDef atRight = {70, 5, kSetMenu, nullptr, nullptr, {{"A rather long entry", 1}, {nullptr, -1}}};
    CTagMenu right(&atRight, 1);
    ASSERT_EQ(right.SetUp(), 1);
    // 19 characters and 4 for frame and margins end at the right edge.
    EXPECT_EQ(right.GetPosition(), point(80 - 23, 5));

    // The record stores just a pointer to the title, so the string must live as long as the menu
    // that uses the record.
    static const std::string longTitle(79, 'T');
    const TagMenuDef wide = {5, 5, kSetMenu, longTitle.c_str(), nullptr, {{"x", 1}, {nullptr, -1}}};
    CTagMenu tooWide(&wide, 1);
    EXPECT_EQ(tooWide.SetUp(), 0);
    // After a refused SetUp, Select returns at once with its own code and does not wait for a key.
    EXPECT_EQ(tooWide.Select(1), kModalNoWindow);
}

TEST_F(ConsoleWidgetTest, DigitKeysStandForListedFunctionKeys) {
    struct Case {
        const char* name;
        std::vector<int> hotKeys;
        int key;
        int result;
    };
    // A list of hot keys ends with -1. A digit is matched against the listed function keys first,
    // with 0 standing for F10, and falls back to the entry's own hot key. '1' does not match F10
    // merely because 10 begins with a 1.
    const Case cases[] = {
        {"5 with F5 listed", {kF(5), -1}, '5', kF(5)},
        {"0 with F10 listed", {kF(10), kF(9), -1}, '0', kF(10)},
        {"9 with F9 listed", {kF(10), kF(9), -1}, '9', kF(9)},
        {"F4 itself", {kF(4), -1}, kF(4), kF(4)},
        // Unlisted, the digit is the entry's own hot key.
        {"5 without F5", {kF(4), -1}, '5', 5},
        {"0 without F10", {kF(1), -1}, '0', 0},
        {"1 with only F10 listed", {kF(10), -1}, '1', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTagMenu menu(&kDigits, 1);
        ASSERT_EQ(menu.SetUp(), 1);
        Keys({c.key});
        EXPECT_EQ(menu.Select(1, c.hotKeys.data()), c.result);
    }
}

TEST_F(ConsoleWidgetTest, HotKeyIntoPointerGivesTheCurrentTag) {
    CTagMenu menu(&kFourAt10x5, 1);
    ASSERT_EQ(menu.SetUp(), 1);
    const int hot[] = {kF(4), -1};
    // Starts at a value that is neither a key nor 0, so the test sees that Select writes it in
    // both cases.
    int pressed = -5;
    Keys({kKeyDown, '4'});
    // With a pointer given, the hot key goes there and the return value is the tag under the bar:
    // one Down from 10 is 20. Enter sets the pointer's value to 0, which tells the two endings
    // apart.
    EXPECT_EQ(menu.Select(10, hot, &pressed), 20);
    EXPECT_EQ(pressed, kF(4));
    Keys({kKeyEnter});
    EXPECT_EQ(menu.Select(30, hot, &pressed), 30);
    EXPECT_EQ(pressed, 0);
}

TEST_F(ConsoleWidgetTest, FrameTurnsInactiveAfterTheLoop) {
    CTagMenu menu(&kFourAt10x5, 1);
    ASSERT_EQ(menu.SetUp(), 1);
    Keys({kKeyEnter});
    ASSERT_EQ(menu.Select(10), 10);
    // The screen shows the active frame byte of set 0 from the loop; the
    // menu's own cells hold the inactive one, which reaches the screen with
    // the next refresh of the background.
    EXPECT_EQ(AttrAt(10, 5), 0x1E);
    // Select has left automatic refresh of the background off, which is why the screen and the
    // menu's own cells may differ here. Turning it on below brings the inactive frame to the
    // screen.
    EXPECT_EQ(BackgWindow->GetAutoRefresh(), 0);
    EXPECT_EQ(menu.GetMenu()->GetWindow()->GetCell(0, 0).attr, 0x17);
    BackgWindow->SetAutoRefresh(1);
    EXPECT_EQ(AttrAt(10, 5), 0x17);
}

TEST_F(ConsoleWidgetTest, MonochromeUsesTheSecondHalf) {
    // Set before the menu is made, so the menu is built and painted with the monochrome colours.
    SW_Version = 1;
    CTagMenu menu(&kFourAt10x5, 1);
    ASSERT_EQ(menu.SetUp(), 1);
    EXPECT_EQ(menu.Select(10, nullptr, nullptr, kModalEscape), kModalEscape);
    EXPECT_EQ(AttrAt(12, 6), 0x70);  // current entry: monochrome highlight
    EXPECT_EQ(AttrAt(11, 6), 0x7F);  // its hot key: bright on the highlight
    EXPECT_EQ(AttrAt(12, 7), 0x0F);  // other entries: monochrome text
    EXPECT_EQ(AttrAt(10, 5), 0x07);  // inactive frame
}

TEST_F(ConsoleWidgetTest, DisabledEntriesBeforeSetUpAndAnAllDisabledMenu) {
    CTagMenu menu(&kFourAt10x5, 1);
    // The disabled state is set before the window exists and has to survive SetUp.
    for (int tag : {10, 20, 30, 40}) menu.DisableEntry(tag);
    EXPECT_EQ(menu.IsEntryEnabled(10), 0);
    ASSERT_EQ(menu.SetUp(), 1);
    EXPECT_EQ(menu.IsEntryEnabled(20), 0);
    // Nothing can be chosen, but Escape and the hot keys still end the loop.
    const int hot[] = {kF(4), -1};
    // Enter, Alpha's hot key and Down have no effect on a menu without an enabled entry; '4' then
    // ends the loop as F4.
    Keys({kKeyEnter, 'a', kKeyDown, '4'});
    EXPECT_EQ(menu.Select(10, hot), kF(4));
    Keys({kKeyEnter, kKeyEscape});
    EXPECT_EQ(menu.Select(10, hot), kModalEscape);
    EXPECT_EQ(AttrAt(11, 6), ColorSetAttr(kSetMenu, kRoleDisabled));
}

TEST_F(ConsoleWidgetTest, IndexTaggedMenuFormatsItsEntries) {
    // The last argument makes the index the result: the third entry reads "Drive 12", yet Select
    // returns 2. The one format of the record is used for all three entries.
    CTagMenu menu(&kDrives, 1, 3, 1);
    ASSERT_EQ(menu.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu.SetMenuEntry(i, 10 + i), 1);
    // Index 3 is past the last of three entries and is refused.
    EXPECT_EQ(menu.SetMenuEntry(3, 99), 0);
    EXPECT_STREQ(menu.GetEntryText(2), "Drive 12");
    ASSERT_EQ(menu.SetUp(), 1);
    Keys({kKeyDown, kKeyDown, kKeyEnter});
    EXPECT_EQ(menu.Select(0), 2);
    EXPECT_EQ(Row(21, 9, 8), "Drive 12");
}

TEST_F(ConsoleWidgetTest, ForcedKeyOnlyPaints) {
    CTagMenu menu(&kFourAt10x5, 1);
    ASSERT_EQ(menu.SetUp(), 1);
    Keys({kKeyEnter});
    EXPECT_EQ(menu.Select(20, nullptr, nullptr, kModalEscape), kModalEscape);
    // The queued Enter is still there, so the forced key ended Select without reading the
    // keyboard.
    EXPECT_EQ(display->BurstsLeft(), 1u);
    EXPECT_EQ(Row(11, 7, 5), "Bravo");
}

TEST_F(ConsoleWidgetTest, NineWidgetsAtMostAndTheTenthIsRefused) {
    std::vector<std::unique_ptr<CTagMenu>> menus;
    for (int i = 0; i < kMaxWidgetDepth; ++i) {
        menus.push_back(std::make_unique<CTagMenu>(&kValues, 1));
        EXPECT_EQ(menus.back()->IsValid(), 1) << i;
    }
    EXPECT_EQ(Windows, kMaxWidgetDepth);
    CTagMenu tenth(&kValues, 1);
    EXPECT_EQ(tenth.IsValid(), 0);
    EXPECT_EQ(tenth.SetUp(), 0);
    EXPECT_EQ(tenth.Select(0), kModalNoWindow);
    EXPECT_EQ(tenth.SetMenuEntry(0, 1), 0);
    // A progress window draws on the same depth slots as the menus, so it is refused as well.
    CProgress progress(&kProgress);
    EXPECT_EQ(progress.IsValid(), 0);
    // The refused widgets have not been counted, so removing one menu is enough to make room for
    // another.
    EXPECT_EQ(Windows, kMaxWidgetDepth);
    menus.pop_back();
    CTagMenu again(&kValues, 1);
    EXPECT_EQ(again.IsValid(), 1);
}

TEST_F(ConsoleWidgetTest, EightListsAtMostAndTheNewestPaints) {
    std::vector<std::unique_ptr<CHRollMenu>> lists;
    for (int i = 0; i < kMaxRollMenus; ++i) {
        lists.push_back(std::make_unique<CHRollMenu>(&kShortList, 2, 1));
        ASSERT_EQ(lists.back()->IsValid(), 1) << i;
        // Each list gets its own number, so the text returned by the static callback shows which
        // list answers.
        lists.back()->SetMenuEntry(0, i);
    }
    EXPECT_STREQ(CHRollMenu::RollCallback(0), "line 7");
    CHRollMenu ninth(&kShortList, 2, 1);  // a depth slot is free, a stack slot is not
    EXPECT_EQ(ninth.IsValid(), 0);
    EXPECT_EQ(ninth.Select(0), kModalNoWindow);
    lists.pop_back();
    // Removing the newest list makes the one below it the painter again. The refused ninth list
    // has left no trace on the stack.
    EXPECT_STREQ(CHRollMenu::RollCallback(0), "line 6");
}

TEST_F(ConsoleWidgetTest, ListLinesUseTheirFormatAndTheLastBeyond) {
    CHRollMenu list(&kList, 4, 1);
    ASSERT_EQ(list.IsValid(), 1);
    EXPECT_EQ(list.GetVisibleLines(), 4);
    list.SetMenuEntry(0, 1, "a");
    list.SetMenuEntry(1, 2, "b");
    list.SetMenuEntry(3, 4, "d");
    EXPECT_EQ(list.SetMenuEntry(4, 5, "e"), 0);
    ASSERT_EQ(list.SetUp(), 1);
    const int hot[] = {kF(10), -1};
    Keys({kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
    EXPECT_EQ(list.Select(0, hot), 3);
    EXPECT_EQ(Row(4, 9, 8), "No. Name");
    EXPECT_EQ(Row(4, 10, 10), " 1  first ");
    EXPECT_EQ(Row(4, 11, 11), " 2  second ");
    EXPECT_EQ(Row(4, 12, 11), std::string(11, ' '));  // never filled
    EXPECT_EQ(Row(4, 13, 12), " 4  second d");
    EXPECT_EQ(Y_Offset[1], 5);
    Keys({'0'});
    EXPECT_EQ(list.Select(3, hot), kF(10));
}

TEST_F(ConsoleWidgetTest, FixedListIsShortenedToTheScreen) {
    const RollMenuDef low = {3, 15, kSetMenu, 1, 30, -1, nullptr, nullptr, nullptr, {"%d", nullptr}};
    CHRollMenu list(&low, 20, 1);
    // Six lines remain: the frame is on row 15, the headline on 16, the lines on 17 to 22 and the
    // lower frame on 23, with the bottom row left free.
    EXPECT_EQ(list.GetVisibleLines(), 25 - 15 - 4);
}

TEST_F(ConsoleWidgetTest, TrackedCursorStandsOnTheCurrentLine) {
    CHRollMenu list(&kList, 3, 1);
    ASSERT_EQ(list.SetUp(), 1);
    // Drops the waits recorded so far, so that index 0 is the first wait inside Select.
    recorder->waits.clear();
    Keys({kKeyDown, kKeyEnter});
    // The -2 forces no key, so the queued keys are read; the final 1 switches the cursor tracking
    // on.
    EXPECT_EQ(list.Select(0, nullptr, nullptr, -2, 1), 1);
    ASSERT_GE(recorder->waits.size(), 2u);
    // Framed list at (3, 8) with one headline: line 0 on row 10, line 1 on 11.
    EXPECT_EQ(recorder->waits[0].cursor, point(4, 10));
    EXPECT_TRUE(recorder->waits[0].visible);
    EXPECT_EQ(recorder->waits[1].cursor, point(4, 11));
    EXPECT_FALSE(display->CursorVisible());
}

TEST_F(ConsoleWidgetTest, SettingsDialogRepeatsTheLastGroupOfTemplates) {
    CCombiMenu dialog(&kSettings, 13 + 8, 1);
    ASSERT_EQ(dialog.IsValid(), 1);
    EXPECT_EQ(dialog.GetListLines(), 8);
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(dialog.SetMenuEntry(13 + line, 'A' + line / 2), 1) << line;
    EXPECT_STREQ(dialog.GetText(13 + 0), "Chn A: ID");
    EXPECT_STREQ(dialog.GetText(13 + 3), "Chn B: Term");
    EXPECT_STREQ(dialog.GetText(13 + 6), "Chn D: ID");
    EXPECT_STREQ(dialog.GetText(13 + 7), "Chn D: Term");
    EXPECT_EQ(dialog.SetMenuEntry(13 + 8, 'E'), 0);
    // Three frame rows are added, not four, because the menu and the list share the row between
    // them.
    EXPECT_EQ(dialog.GetHeight(), 13 + 8 + 3);
}

TEST_F(ConsoleWidgetTest, SettingsDialogMovesTheFocusBetweenItsParts) {
    CCombiMenu dialog(&kSmallSettings, 2 + 3, 1);
    ASSERT_EQ(dialog.IsValid(), 1);
    for (int line = 0; line < 3; ++line) dialog.SetMenuEntry(2 + line, line);
    ASSERT_EQ(dialog.SetUp(), 1);
    struct Case {
        const char* name;
        int initial;
        std::vector<int> keys;
        int result;
    };
    const Case cases[] = {
        {"Enter on a fixed entry gives its tag", 1, {kKeyEnter}, 8},
        {"hot key of a fixed entry", 0, {'m'}, 8},
        {"Up on the first entry stays", 0, {kKeyUp, kKeyEnter}, 7},
        {"Down from the last entry into the list", 1, {kKeyDown, kKeyDown, kKeyEnter}, 2 + 1},
        {"starting on a list line", 3, {kKeyDown, kKeyEnter}, 2 + 2},
        {"Up from the first line back to the menu", 2, {kKeyUp, kKeyEnter}, 8},
        {"Escape", 3, {kKeyEscape}, kModalEscape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys(c.keys);
        // The same dialog serves each case, so Select must move the focus to the starting value
        // wherever the last case left it.
        EXPECT_EQ(dialog.Select(c.initial), c.result);
    }
    // The menu on top, the list's frame below it: row 3 frame, 4 and 5 the
    // entries, 6 the shared frame row, then the three lines.
    EXPECT_EQ(Row(11, 4, 5), "Speed");
    EXPECT_EQ(Row(11, 7, 6), "Line 0");
    EXPECT_EQ(Row(11, 9, 6), "Line 2");
    EXPECT_EQ(static_cast<unsigned char>(Row(10, 6, 1)[0]), 0xDA);
}

TEST_F(ConsoleWidgetTest, ProgressWindowShowsPercentAndTimes) {
    CProgress progress(&kProgress);
    ASSERT_EQ(progress.SetUp(), 1);
    ASSERT_EQ(progress.Show(), 1);
    // Of 50 cells, 55 % fill 27.5: 27 full blocks from column 16 and a half block on column 43.
    // The 3725 seconds are 1 hour, 2 minutes and 5 seconds, and -1 leaves a time blank.
    progress.SetValues(55, 3725, -1);
    EXPECT_EQ(Row(16, 9, 27), widget_test::Repeat(219, 27));
    EXPECT_EQ(static_cast<unsigned char>(Row(43, 9, 1)[0]), 221);
    EXPECT_EQ(Row(67, 9, 7), "|  55 %");
    EXPECT_EQ(Row(16, 10, 58), "Elapsed Time: 01:02:05    Estimated Time:" + std::string(17, ' '));
    // 90061 seconds are one day, one hour, one minute and one second; the hours go on to 25 and do
    // not wrap.
    progress.SetValues(100, -1, 90061);
    EXPECT_EQ(Row(16, 10, 54), "Elapsed Time: " + std::string(16, ' ') + "Estimated Time: 25:01:01");
    EXPECT_EQ(Row(67, 9, 7), "| 100 %");
    EXPECT_NE(Row(15, 8, 60).find(" Progress Information "), std::string::npos);
    EXPECT_NE(Row(15, 11, 60).find(" Press ESC to quit "), std::string::npos);
}

TEST_F(ConsoleWidgetTest, InputBoxMovesLeftAndKeepsTheMove) {
    // Not const, because SetUp writes the corrected column back into the record.
    InputDef def = {60, 10, kSetMenu, "Name: ", 12};
    CWinput input(&def);
    // 6 + 12 + 2 x 3 = 24 columns from column 60 pass 80: moved to 56.
    ASSERT_EQ(input.SetUp(nullptr, " Title ", 0), 1);
    EXPECT_EQ(def.x, 56);
    // Room for the 12 characters of the field and the terminator.
    char buffer[13] = "old";
    display->PushTyped("new");
    Keys({kKeyEnter});
    EXPECT_EQ(input.Do(buffer), 1);
    // Overwrite mode, from the first cell.
    EXPECT_STREQ(buffer, "new");
    EXPECT_EQ(input.GetLastKey(), kKeyEnter);
    Keys({'x', kKeyEscape});
    // Escape drops the typed 'x' and keeps the buffer, but the return value is 1 as for Enter. A
    // caller has to ask GetLastKey to tell them apart.
    EXPECT_EQ(input.Do(buffer), 1);
    EXPECT_STREQ(buffer, "new");
    EXPECT_EQ(input.GetLastKey(), kKeyEscape);

    // 46 characters of prompt, 40 of input and 6 for the borders make 92 columns, which no move
    // can fit into 80. SetUp refuses and leaves x as it was.
    InputDef wide = {10, 10, kSetMenu, "A prompt that is far too long for the screen: ", 40};
    CWinput tooWide(&wide);
    EXPECT_EQ(tooWide.SetUp(nullptr, nullptr, 0), 0);
    EXPECT_EQ(wide.x, 10);
}

TEST_F(ConsoleWidgetTest, YesNoQuestionKeys) {
    // Z answers yes like Y, and Escape answers no. Other keys, Enter and 'j' among them, are read
    // and ignored while the box stays open.
    const struct {
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {{'Y'}, 1}, {{'y'}, 1}, {{'Z'}, 1}, {{'z'}, 1}, {{'N'}, 0}, {{'n'}, 0}, {{kKeyEscape}, 0},
        {{'x', kKeyEnter, 'j', 'y'}, 1}, {{'q', 'n'}, 0},
    };
    for (const auto& c : cases) {
        Keys(c.keys);
        EXPECT_EQ(MBoxYesNo("Do you really want to quit ? (Y/N)", 0), c.answer) << c.keys.back();
        // The queue is empty, so the keys before the answer were really consumed.
        EXPECT_EQ(display->BurstsLeft(), 0u);
    }
    EXPECT_EQ(CurrentMsgBox(), nullptr);
}

TEST_F(ConsoleWidgetTest, AnyBoxClosesABusyBoxAndClearsItsFlag) {
    MBoxBusyOn("Processing input/command. Please wait...", 0);
    EXPECT_EQ(BusyBoxOpen, 1);
    EXPECT_NE(Row(0, 12, 80).find("Please wait..."), std::string::npos);
    Keys({'k'});
    EXPECT_EQ(MBoxAnyKey("Done.", 0, 1), 'k');
    EXPECT_EQ(BusyBoxOpen, 0);
    EXPECT_EQ(Row(0, 12, 80).find("Please wait..."), std::string::npos);

    MBoxBusyOn("Working", 1);
    Keys({' '});
    // The error display has to close the busy box and clear the flag just as the plain boxes do.
    Error(0x04000001);
    EXPECT_EQ(BusyBoxOpen, 0);

    MBoxBusyOn("Working", 0);
    // The list of accepted keys ends with 0. The 'b' is not in it, so the box waits on for the
    // 'a'.
    const int keys[] = {'a', 0};
    Keys({'b', 'a'});
    EXPECT_EQ(MBoxCertainKey("Press a", keys, 0, 0), 'a');
    EXPECT_EQ(BusyBoxOpen, 0);

    MBoxBusyOn("Working", 0);
    MBoxBusyOff();
    EXPECT_EQ(BusyBoxOpen, 0);
    EXPECT_EQ(CurrentMsgBox(), nullptr);
    EXPECT_EQ(Row(0, 12, 80).find("Working"), std::string::npos);
}

TEST_F(ConsoleWidgetTest, ErrorBoxesUseTheirColours) {
    MBoxBusyOn("Busy", 1);
    // The busy-error set's text byte.
    EXPECT_EQ(AttrAt(38, 12), ColorSetAttr(kSetBusyError, kRoleText));
    MBoxBusyOff();
}

TEST_F(ConsoleWidgetTest, SelectEntryChangesTheTagOnlyForAnotherEntry) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int result;
        int tag;
    };
    // The tag starts at 1, the entry "On". The result is 1 just when a different entry is
    // confirmed, so a caller can take it as "changed"; Escape discards a move already made.
    const Case cases[] = {
        {"another entry", {kKeyDown, kKeyEnter}, 1, 2},
        {"the same entry", {kKeyEnter}, 0, 1},
        {"Escape", {kKeyDown, kKeyEscape}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int tag = 1;
        Keys(c.keys);
        EXPECT_EQ(SelectEntry(&kValues, &tag), c.result);
        EXPECT_EQ(tag, c.tag);
    }
}

TEST_F(ConsoleWidgetTest, SelectEntryThatCannotBeMadeSaysSo) {
    std::vector<std::unique_ptr<CTagMenu>> filler;
    // Takes up the depth slots, so that SelectEntry cannot get a menu of its own. The message box
    // still opens, and the 'x' is there to close it.
    for (int i = 0; i < kMaxWidgetDepth; ++i) filler.push_back(std::make_unique<CTagMenu>(&kValues, 1));
    int tag = 0;
    Keys({'x'});
    EXPECT_EQ(SelectEntry(&kValues, &tag), 0);
    EXPECT_EQ(tag, 0);
    // The box with "M4000" waited for the key.
    EXPECT_EQ(display->BurstsLeft(), 0u);
}

TEST_F(ConsoleWidgetTest, SeparatorIsSkipped) {
    CTagMenu menu(&kWithSeparator, 1);
    ASSERT_EQ(menu.SetUp(), 1);
    Keys({kKeyDown, kKeyEnter});
    EXPECT_EQ(menu.Select(1), 2);
    // The separator keeps its row, so "Second" is at offset 3 although a single Down reaches it.
    EXPECT_EQ(Y_Offset[1], 3);
}
