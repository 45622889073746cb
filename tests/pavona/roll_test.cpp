/*
 * Checks the scrolling list and its variant with fixed headlines, by result, position and screen
 * contents. The lists get their text through a callback; here LineOf serves it from the shared
 * listLines and counts its calls, so MakeLines has to fill that vector before a list is painted.
 * Some tests queue keys and let Run consume them until Enter or Escape, while others call
 * HandleKey directly and then PaintIt before they look at the screen. The expected cells follow
 * from two numbers, the current line and the top line.
 */
#include <string>
#include <vector>

#include <pavona/format.h>
#include <pavona/hlroll.h>
#include <pavona/roll.h>

#include "widget_fixture.h"

using widget_test::Bytes;
using widget_test::Repeat;

namespace {

// LineOf hands out pointers into these strings, so they hold only until the vector is filled
// again.
std::vector<std::string> listLines;
int callbackCalls = 0;
int callbackOutside = 0;

// An index outside the list is counted and answered with an empty text, so the test fails on its
// check of the counter instead of crashing.
const char* LineOf(int i) {
    ++callbackCalls;
    if (i < 0 || i >= static_cast<int>(listLines.size())) {
        ++callbackOutside;
        return "";
    }
    return listLines[static_cast<std::size_t>(i)].c_str();
}

// Each line is eight characters long up to number 999, so in a 12-column list it is followed by
// four fill characters. The counters are cleared last, so that each test counts from zero.
void MakeLines(int n) {
    listLines.clear();
    char text[32];
    for (int i = 0; i < n; ++i) {
        FormatBuffer(text, "Line %03d", i);
        listLines.emplace_back(text);
    }
    callbackCalls = 0;
    callbackOutside = 0;
}

// Framed list of 12 columns at (2, 1); the first line row is screen row 2.
constexpr int kX = 2;
constexpr int kY = 1;
// The width of 12 is that of the text; a frame makes the window 14 columns wide. The visible '.'
// fill shows where padding was written.
rollStyle Style(int lines, int frame = 4) { return {{frame, 0x1E, 0x17, 0x1F, '.'}, 0x70, 0, 12, lines}; }

// Two headlines in attribute 0x1A.
headlineRollStyle HeadStyle(int lines, int centred) {
    headlineRollStyle st;
    // Assigns only the base part, so the list settings are the same as in the tests without
    // headlines.
    static_cast<rollStyle&>(st) = Style(lines);
    st.headlineCount = 2;
    st.headlineAttr = 0x1A;
    st.centred = centred;
    return st;
}

class RollTest : public WidgetTest {};

}  // namespace

// Each case runs a new list, with Enter added to its keys so that Run returns the current line. A
// start line beyond the first page is put on the bottom row: start 50 with ten rows gives top 41,
// and page up takes ten off both, to 40 and 31. Likewise start 20 gives top 11; Home goes to 11,
// and Up then scrolls to 10.
TEST_F(RollTest, KeyTable) {
    const int kEnd = kKeyEnd, kHome = kKeyHome, kPgDn = kKeyPageDown, kPgUp = kKeyPageUp;
    const struct Case {
        const char* name;
        int count, lines, start;
        std::vector<int> keys;  // then Enter
        int current, top;
    } cases[] = {
        {"short list: page down stays on the page", 3, 5, 0, {kPgDn}, 2, 0},
        {"page down scrolls a page", 100, 10, 0, {kPgDn}, 10, 10},
        {"end goes to the last visible line", 100, 10, 0, {kPgDn, kEnd}, 19, 10},
        {"home goes to the first visible line", 100, 10, 0, {kPgDn, kEnd, kHome}, 10, 10},
        {"ctrl+end goes to the last line", 100, 10, 0, {kPgDn, kEnd, kHome, kKeyListLast}, 99, 90},
        {"ctrl+page down too", 100, 10, 5, {kKeyListLast2}, 99, 90},
        {"ctrl+home and ctrl+page up to the first", 100, 10, 50, {kKeyListFirst}, 0, 0},
        {"ctrl+page up", 100, 10, 50, {kKeyListFirst2}, 0, 0},
        {"page up a page", 100, 10, 50, {kPgUp}, 40, 31},
        {"page up near the top stops at 0", 100, 10, 3, {kPgUp}, 0, 0},
        {"page down at the end", 100, 10, 99, {kPgDn}, 99, 90},
        {"down scrolls one line at the bottom", 100, 10, 9, {kKeyDown}, 10, 1},
        {"up scrolls one line at the top", 100, 10, 20, {kHome, kKeyUp}, 10, 10},
        {"up on the first line stays (no wrap)", 5, 10, 0, {kKeyUp}, 0, 0},
        {"down on the last line stays (no wrap)", 5, 10, 4, {kKeyDown}, 4, 0},
        {"other keys do nothing", 5, 10, 2, {'x', kKeyF0 + 1, 521}, 2, 0},
        {"start beyond the end is clamped", 5, 10, 42, {}, 4, 0},
        {"negative start is clamped", 5, 10, -7, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecording();
        MakeLines(c.count);
        const rollStyle st = Style(c.lines);
        roll r(point(kX, kY), &st, nullptr);
        ASSERT_EQ(r.Open(c.count, LineOf, "T", "F"), 1);
        Keys(c.keys);
        Keys({kKeyEnter});
        EXPECT_EQ(r.Run(c.start), c.current);
        EXPECT_EQ(r.GetCurrent(), c.current);
        EXPECT_EQ(r.GetTop(), c.top);
        // What is on the screen follows: the current line in the highlight,
        // the top line on the first row.
        const int row = kY + 1 + c.current - c.top;
        EXPECT_EQ(Row(kX + 1, row, 12), listLines[static_cast<std::size_t>(c.current)] + "....");
        EXPECT_EQ(AttrAt(kX + 1, row), 0x70);
        EXPECT_EQ(Row(kX + 1, kY + 1, 8), listLines[static_cast<std::size_t>(c.top)]);
        // This also holds for the starts 42 and -7, so they are clamped before any text is asked
        // for.
        EXPECT_EQ(callbackOutside, 0);
        // Shows that Enter ended the run, and not a lack of keys.
        EXPECT_EQ(widget_test::endOfInputCalls, 0);
    }
}

TEST_F(RollTest, OnlyTheCurrentLineIsHighlighted) {
    MakeLines(4);
    const rollStyle st = Style(4);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(4, LineOf, nullptr, nullptr);
    Keys({kKeyDown, kKeyEnter});
    EXPECT_EQ(r.Run(0), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(AttrAt(kX + 1, kY + 1 + i), i == 1 ? 0x70 : 0x1F) << i;
    r.SetHiliting(0);
    r.PaintIt();
    EXPECT_EQ(AttrAt(kX + 1, kY + 2), 0x1F);
}

// With no line to choose, Enter must not return an index, so only Escape ends the run. The title
// and the footer are left out too: both frame rows are plain.
TEST_F(RollTest, EmptyListIgnoresEnterAndShowsOnlyFillAndFrame) {
    MakeLines(0);
    const rollStyle st = Style(3);
    roll r(point(kX, kY), &st, nullptr);
    ASSERT_EQ(r.Open(0, LineOf, "Title", "Foot"), 1);
    Keys({kKeyEnter, kKeyDown, kKeyEnter, kKeyEscape});
    EXPECT_EQ(r.Run(0), kModalEscape);
    EXPECT_EQ(display->BurstsLeft(), 0u);  // both Enters were read and ignored
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(Row(kX, kY, 14), Bytes({218}) + Repeat(196, 12) + Bytes({191}));
    EXPECT_EQ(Row(kX, kY + 1, 14), Bytes({179}) + Repeat('.', 12) + Bytes({179}));
    EXPECT_EQ(Row(kX, kY + 4, 14), Bytes({192}) + Repeat(196, 12) + Bytes({217}));
}

// Opening again replaces the list behind a window that is already shown. The repaint has to cover
// every row with fill, not just the rows that have lines, and take the title off the frame.
TEST_F(RollTest, ReopenedEmptyLeavesNoOldLinesBehind) {
    MakeLines(5);
    const rollStyle st = Style(3);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(5, LineOf, "Title", nullptr);
    ASSERT_EQ(r.ShowAt(0), 1);
    ASSERT_EQ(Row(kX + 1, kY + 1, 8), "Line 000");
    r.Open(0, LineOf, "Title", nullptr);
    r.Redraw();
    EXPECT_EQ(Row(kX + 1, kY + 1, 12), Repeat('.', 12));
    EXPECT_EQ(Row(kX, kY, 14), Bytes({218}) + Repeat(196, 12) + Bytes({191}));
}

// Escape ends the run but neither resets the current line nor hides the window; hiding it is left
// to the caller.
TEST_F(RollTest, EscapeGivesMinusOneAndTheWindowStays) {
    MakeLines(5);
    const rollStyle st = Style(3);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(5, LineOf, nullptr, nullptr);
    Keys({kKeyDown, kKeyEscape});
    EXPECT_EQ(r.Run(0), kModalEscape);
    EXPECT_EQ(r.GetCurrent(), 1);
    EXPECT_EQ(r.IsShown(), 1);
}

TEST_F(RollTest, ScrollMarksTitleAndFooter) {
    MakeLines(30);
    const rollStyle st = Style(10);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(30, LineOf, "Title", "Keys");
    ASSERT_EQ(r.ShowAt(0), 1);
    // Ten list rows follow the top frame row, so the bottom frame is on row 1 + 11 = 12.
    const int bottom = kY + 11;
    // First page: no lines above (frame character), more below (arrow).
    EXPECT_EQ(display->CellAt(kX + 1, kY).ch, 196);
    EXPECT_EQ(display->CellAt(kX + 1, bottom).ch, 25);
    EXPECT_EQ(Row(kX + 4, kY, 5), "Title");  // (14 - 5) / 2 = 4
    EXPECT_EQ(Row(kX + 5, bottom, 4), "Keys");
    EXPECT_EQ(AttrAt(kX + 4, kY), 0x1E);
    // A middle page: arrows on both sides.
    r.HandleKey(kKeyPageDown);
    // Outside Run the test paints for itself after each key.
    r.PaintIt();
    EXPECT_EQ(display->CellAt(kX + 1, kY).ch, 24);
    EXPECT_EQ(display->CellAt(kX + 1, bottom).ch, 25);
    // The last page: the bottom frame character again, or the end mark.
    r.HandleKey(kKeyListLast);
    r.PaintIt();
    EXPECT_EQ(r.GetTop(), 20);
    EXPECT_EQ(display->CellAt(kX + 1, kY).ch, 24);
    EXPECT_EQ(display->CellAt(kX + 1, bottom).ch, 196);
    // End marks replace the frame character only at an end of the list that is in view. The side
    // with more lines keeps its arrow, as the bottom does after the jump to the first line.
    r.SetEndMarks(1);
    r.PaintIt();
    EXPECT_EQ(display->CellAt(kX + 1, bottom).ch, 254);
    r.HandleKey(kKeyListFirst);
    r.PaintIt();
    EXPECT_EQ(display->CellAt(kX + 1, kY).ch, 254);
    EXPECT_EQ(display->CellAt(kX + 1, bottom).ch, 25);
}

TEST_F(RollTest, LinesAreCutOrPaddedToTheWidth) {
    listLines = {"short", "a line much longer than twelve", ""};
    // Without a frame the title has no row to stand on, so the window's first row already holds
    // the first line.
    rollStyle st = Style(3, 0);  // no frame: lines start at the window's edge
    roll r(point(kX, kY), &st, nullptr);
    r.Open(3, LineOf, "never shown", nullptr);
    ASSERT_EQ(r.ShowAt(2), 1);
    EXPECT_EQ(Row(kX, kY, 13), "short......." + Row(kX + 12, kY, 1));
    EXPECT_EQ(Row(kX, kY + 1, 12), "a line much ");
    EXPECT_EQ(Row(kX + 12, kY + 1, 1), " ");  // nothing beyond the window
    EXPECT_EQ(Row(kX, kY + 2, 12), Repeat('.', 12));
    // The highlight covers the padding as well, so even an empty current line can be seen.
    EXPECT_EQ(AttrAt(kX, kY + 2), 0x70);
    // Twelve columns and the terminating zero. A null text is formatted like an empty one.
    char dst[13];
    r.FormatLine(dst, nullptr);
    EXPECT_EQ(std::string(dst), Repeat('.', 12));
}

TEST_F(RollTest, CallbackIsAskedOnlyForVisibleLinesOfTheList) {
    MakeLines(1000);
    const rollStyle st = Style(10);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(1000, LineOf, nullptr, nullptr);
    Keys({kKeyListLast, kKeyEnter});
    EXPECT_EQ(r.Run(0), 999);
    EXPECT_EQ(callbackOutside, 0);
    EXPECT_LE(callbackCalls, 30);  // three paints of one page
}

TEST_F(RollTest, ShadowedListInsideAParent) {
    MakeLines(5);
    const windowStyle back = {0, 0x07, 0x07, 0x07, ' '};
    window parent(rect(10, 5, 40, 15), &back);
    ASSERT_EQ(parent.Show(), 1);
    rollStyle st = Style(3);
    st.shadow = 1;
    roll r(point(4, 2), &st, &parent);
    r.Open(5, LineOf, nullptr, nullptr);
    ASSERT_EQ(r.ShowAt(1), 1);
    // A list's position is relative to its parent: (10 + 4, 5 + 2). The frame then moves the first
    // text cell to (15, 8).
    EXPECT_EQ(r.GetScreenPos(), point(14, 7));
    EXPECT_EQ(Row(15, 8, 8), "Line 000");
    EXPECT_EQ(AttrAt(15, 9), 0x70);
    // The window is 14 columns by 5 rows, so it covers columns 14 to 27 and rows 7 to 11; the
    // shadow falls on column 28 and row 12.
    EXPECT_EQ(AttrAt(28, 8), kShadowAttr);  // the column right of the list
    EXPECT_EQ(AttrAt(15, 12), kShadowAttr);  // the row below it
    r.Hide();
    EXPECT_EQ(Row(14, 7, 14), Repeat(' ', 14));
}

// A list that was never opened reports this from Run instead of waiting for keys. Enter sent to it
// directly chooses nothing, because there is no line.
TEST_F(RollTest, ListWithoutWindowCannotRun) {
    MakeLines(5);
    const rollStyle st = Style(3);
    roll r(point(kX, kY), &st, nullptr);
    EXPECT_EQ(r.Run(0), kModalNoWindow);  // never opened
    EXPECT_EQ(r.HandleKey(kKeyEnter), kModalContinue);  // nothing chosen yet
}

// Headlines take rows from the window but not from the page: 8 list rows, 2 headlines and 2 frame
// rows give height 12, and page down still moves by 8. They stay in place while the list scrolls
// beneath them.
TEST_F(RollTest, HeadlinesAboveTheList) {
    MakeLines(20);
    const headlineRollStyle st = HeadStyle(8, 0);
    const char* heads[] = {"No  Name", "--  ----"};
    headlineRoll r(point(kX, kY), &st, nullptr);
    ASSERT_EQ(r.Open(20, LineOf, heads, "Drives", nullptr), 1);
    Keys({kKeyPageDown, kKeyEnter});
    EXPECT_EQ(r.Run(0), 8);
    EXPECT_EQ(r.GetWindow()->GetRect().GetHeight(), 12);
    EXPECT_EQ(Row(kX + 1, kY + 1, 12), "No  Name....");
    EXPECT_EQ(Row(kX + 1, kY + 2, 12), "--  ----....");
    EXPECT_EQ(AttrAt(kX + 1, kY + 1), 0x1A);
    EXPECT_EQ(Row(kX + 1, kY + 3, 8), "Line 008");  // first list row is row 3
    EXPECT_EQ(AttrAt(kX + 1, kY + 3), 0x70);
    EXPECT_EQ(Row(kX + 1, kY + 10, 8), "Line 015");
    EXPECT_EQ(display->CellAt(kX + 1, kY + 11).ch, 25);
}

// A headline wider than the list starts at the left edge and is cut after 12 characters; centring
// must not move it over either side of the frame.
TEST_F(RollTest, CentredHeadlinesAreCutToTheWidth) {
    MakeLines(3);
    const headlineRollStyle st = HeadStyle(3, 1);
    const char* heads[] = {"Mid", "A headline far too long"};
    headlineRoll r(point(kX, kY), &st, nullptr);
    r.Open(3, LineOf, heads, nullptr, nullptr);
    ASSERT_EQ(r.ShowAt(0), 1);
    EXPECT_EQ(Row(kX + 1, kY + 1, 12), "....Mid.....");  // (14 - 3) / 2 = 5
    EXPECT_EQ(Row(kX + 1, kY + 2, 12), "A headline f");
    EXPECT_EQ(display->CellAt(kX + 13, kY + 2).ch, 179);  // the frame stays
    // An empty list still shows its headlines.
    r.Open(0, LineOf, heads, nullptr, nullptr);
    r.Redraw();
    EXPECT_EQ(Row(kX + 1, kY + 1, 12), "....Mid.....");
    EXPECT_EQ(Row(kX + 1, kY + 3, 12), Repeat('.', 12));
}

TEST_F(RollTest, PageDownThatOnlyScrollsIsPainted) {
    // Opened again shorter, the list keeps its top line; a page down that
    // then scrolls back without moving the current line must show it.
    MakeLines(100);
    const rollStyle st = Style(10);
    roll r(point(kX, kY), &st, nullptr);
    r.Open(100, LineOf, nullptr, nullptr);
    ASSERT_EQ(r.ShowAt(99), 1);
    r.Open(95, LineOf, nullptr, nullptr);
    ASSERT_EQ(r.ShowAt(94), 1);
    ASSERT_EQ(r.GetTop(), 90);
    EXPECT_EQ(r.HandleKey(kKeyPageDown), kModalContinue);
    r.PaintIt();
    EXPECT_EQ(r.GetCurrent(), 94);
    EXPECT_EQ(r.GetTop(), 85);
    EXPECT_EQ(Row(kX + 1, kY + 1, 8), "Line 085");
    EXPECT_EQ(Row(kX + 1, kY + 10, 8), "Line 094");
    EXPECT_EQ(AttrAt(kX + 1, kY + 10), 0x70);
}
