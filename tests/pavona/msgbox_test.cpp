/*
 * Checks message boxes and progress bars by reading characters and attributes back from an
 * in-memory display. The box tests lay an 80 by 25 window filled with ':' underneath, open a box
 * over it and compare cells; colons that come back after closing show that the background was
 * restored. Keys are queued before a box waits for them, because the wait happens inside the call.
 * There is one current box, shared by all callers through CurrentMsgBox, and it has to be closed
 * before the window it was opened over is destroyed.
 */
#include <string>
#include <vector>

#include <pavona/msgbox.h>
#include <pavona/progress.h>

#include "widget_fixture.h"

using widget_test::Bytes;
using widget_test::Repeat;

namespace {

// No box text contains a ':', so a row of colons can only be background. Attribute 0x30 is the one
// expected again where a shadow has been removed.
constexpr windowStyle kBack = {0, 0x07, 0x30, 0x30, ':'};
// The frame costs two columns and two rows, the shadow one more of each. The shadow lies outside
// the rectangle that the box window reports.
constexpr msgBoxStyle kFramedShadow = {{4, 0x4E, 0x47, 0x4F, ' '}, 1, 0};

// The boxes' parent outlives every box a test leaves open.
class MsgBoxTest : public WidgetTest {
protected:
    // The base class is set up first and torn down last, so the background window exists only
    // within what the base provides.
    void SetUp() override {
        WidgetTest::SetUp();
        back = std::make_unique<window>(rect(0, 0, 80, 25), &kBack);
        ASSERT_EQ(back->Show(), 1);
    }
    void TearDown() override {
        // The box goes before its parent. The call does nothing when a test has already closed its
        // box.
        MsgBoxClose();
        back.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<window> back;
};

// Closes a box left open by a failed check before its parent goes.
struct CloseBoxAtEnd {
    // Declare it after the local parent window: locals are destroyed in reverse order, so the box
    // closes first. TearDown would come too late, as a failed ASSERT leaves the test body and
    // destroys the parent before TearDown runs.
    ~CloseBoxAtEnd() { MsgBoxClose(); }
};

const std::string kThirty = "Thirty characters in this line";  // 30
const std::string kTen = "Ten chars.";                         // 10

}  // namespace

// The width is that of the longest line, and every newline starts another line, even at the end of
// the text. "ab\nlonger\nc" gives width 6, 3 lines and a first line of 2.
TEST(MsgText, Extent) {
    const struct {
        const char* text;
        int width, lines, firstLine;
    } cases[] = {
        {"one", 3, 1, 3},
        {"", 1, 1, 0},          // at least one column
        {"ab\nlonger\nc", 6, 3, 2},
        {"ends with a newline\n", 19, 2, 19},
        {"\n\n", 1, 3, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes a result that was never written show up as a failure.
        int w = -1, h = -1;
        MsgTextExtent(&w, &h, c.text);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.lines) << c.text;
        EXPECT_EQ(MsgLineLength(c.text), c.firstLine) << c.text;
    }
    EXPECT_EQ(MsgLineLength(nullptr), 0);
}

TEST_F(MsgBoxTest, CentredOverTheParent) {
    const std::string text = kThirty + "\n" + kTen;
    // This is the area of the text alone, without the frame: x is (80 - 30) / 2 = 25 and y is (25
    // - 2) / 2 = 11, rounded down.
    const rect area = MsgBoxRect(text.c_str(), &kFramedShadow, back.get());
    EXPECT_EQ(area.GetX(), 25);
    EXPECT_EQ(area.GetY(), 11);
    EXPECT_EQ(area.GetWidth(), 30);
    EXPECT_EQ(area.GetHeight(), 2);

    for (int centred : {0, 1}) {
        SCOPED_TRACE(centred);
        msgBoxStyle st = kFramedShadow;
        st.centred = centred;
        ASSERT_EQ(MsgBoxOpen(text.c_str(), &st, back.get()), 1);
        const window* box = CurrentMsgBox();
        ASSERT_NE(box, nullptr);
        // The window begins one cell up and left of the text area and is two cells larger each
        // way, which leaves room for the frame.
        EXPECT_EQ(box->GetRect().GetX(), 24);
        EXPECT_EQ(box->GetRect().GetY(), 10);
        EXPECT_EQ(box->GetRect().GetWidth(), 32);
        EXPECT_EQ(box->GetRect().GetHeight(), 4);
        EXPECT_EQ(Row(25, 11, 30), kThirty);
        // A centred line starts at (32 - 10) / 2 = 11, counted from the window's edge; otherwise
        // it starts at 1, just inside the frame.
        const int column = centred ? 11 : 1;
        EXPECT_EQ(Row(24 + column, 12, 10), kTen);
        EXPECT_EQ(AttrAt(24 + column, 12), 0x4F);
        EXPECT_EQ(display->CellAt(24, 10).ch, 218);
        // Column 56 is 24 + 32, the first one right of the box. Row 11 is used because the shadow
        // starts one row below the top.
        EXPECT_EQ(AttrAt(56, 11), kShadowAttr);
        EXPECT_EQ(display->CellAt(56, 11).ch, ':');  // the shadow keeps what lies under it
        MsgBoxClose();
        EXPECT_EQ(CurrentMsgBox(), nullptr);
        // 33 columns cover the 32 of the box and the one of its shadow.
        EXPECT_EQ(Row(24, 10, 33), Repeat(':', 33));  // restored
        EXPECT_EQ(AttrAt(56, 11), 0x30);
    }
}

// Of the parent's 25 rows the shadow takes one and the frame two, so 22 of the 40 lines are left:
// L0 to L21 on rows 1 to 22, with the frame on row 23.
TEST_F(MsgBoxTest, TallTextShowsWhatFits) {
    std::string text;
    // The last line gets no newline, which would count as a 41st line.
    for (int i = 0; i < 40; ++i) text += "L" + std::to_string(i) + (i < 39 ? "\n" : "");
    ASSERT_EQ(MsgBoxOpen(text.c_str(), &kFramedShadow, back.get()), 1);
    const window* box = CurrentMsgBox();
    EXPECT_EQ(box->GetRect().GetY(), 0);
    EXPECT_EQ(box->GetRect().GetHeight(), 24);  // 22 lines, the frame, then the shadow
    EXPECT_EQ(Row(box->GetRect().GetX() + 1, 22, 3), "L21");
    EXPECT_EQ(display->CellAt(box->GetRect().GetX() + 1, 23).ch, 196);
}

// Centring a line that is wider than the box must not push its start left over the frame, so both
// settings have to give the same picture.
TEST_F(MsgBoxTest, WideTextIsCutInsideTheFrame) {
    window small(rect(0, 0, 40, 10), &kBack, back.get());
    small.Show();
    CloseBoxAtEnd guard;
    const std::string wide(60, 'w');
    for (int centred : {0, 1}) {
        msgBoxStyle st = kFramedShadow;
        st.centred = centred;
        ASSERT_EQ(MsgBoxOpen(wide.c_str(), &st, &small), 1);
        const window* box = CurrentMsgBox();
        EXPECT_EQ(box->GetRect().GetWidth(), 39);  // 37 text columns, the frame, the shadow
        EXPECT_EQ(display->CellAt(0, 4).ch, 179) << centred;  // row (10 - 1) / 2
        EXPECT_EQ(Row(1, 4, 37), Repeat('w', 37)) << centred;
        EXPECT_EQ(display->CellAt(38, 4).ch, 179) << centred;
        MsgBoxClose();
    }
    small.Hide();
}

// A key list ends with 0 and is compared exactly, so 'y' does not match 'Y'. In the first case
// four keys are skipped, 'N' is taken and the 'Y' behind it stays queued, hence one burst left.
TEST_F(MsgBoxTest, WaitsForAKeyOfTheList) {
    const int yesNo[] = {'Y', 'N', 0};
    const struct {
        const char* name;
        const int* keys;
        std::vector<int> typed;
        int result;
        std::size_t left;
    } cases[] = {
        {"other keys and lower case are ignored", yesNo, {'y', 'n', kKeyEscape, kKeyEnter, 'N', 'Y'}, 'N', 1},
        {"the first key of the list", yesNo, {'Y'}, 'Y', 0},
        {"a null list takes the first key", nullptr, {kKeyF0 + 2, 'x'}, kKeyF0 + 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keys(c.typed);
        EXPECT_EQ(MsgBox("Really ? (Y/N)", &kFramedShadow, c.keys, back.get()), c.result);
        EXPECT_EQ(CurrentMsgBox(), nullptr);
        EXPECT_EQ(display->BurstsLeft(), c.left);
        EXPECT_EQ(Row(30, 12, 20), Repeat(':', 20));  // closed again
        // What a case leaves unread is drained here; the next case would otherwise read it before
        // its own keys.
        FlushKeys();
        while (display->BurstsLeft()) GetKey();
    }
    // The closing 0 is not itself a key of the list.
    EXPECT_EQ(IsKeyInList(yesNo, 0), 0);
}

// A second open acts as a toggle: it closes the first box, returns 0 and does not show its own
// text. The MsgBox call that follows therefore starts with nothing open and works normally.
TEST_F(MsgBoxTest, OpeningWhileOpenOnlyCloses) {
    ASSERT_EQ(MsgBoxOpen("Busy...", &kFramedShadow, back.get()), 1);
    ASSERT_NE(Row(0, 12, 80), Repeat(':', 80));
    EXPECT_EQ(MsgBoxOpen("Second", &kFramedShadow, back.get()), 0);
    EXPECT_EQ(CurrentMsgBox(), nullptr);
    EXPECT_EQ(Row(0, 12, 80), Repeat(':', 80));
    Keys({'Y'});
    EXPECT_EQ(MsgBox("Now", &kFramedShadow, nullptr, back.get()), 'Y');
    MsgBoxClose();  // nothing open: nothing happens
}

// In a 3 by 3 parent the frame takes two cells each way and the shadow one, which leaves 3 - 2 - 1
// = 0 for text. Opening then fails, and MsgBox returns -1 without waiting.
TEST_F(MsgBoxTest, BoxThatCannotOpen) {
    // A parent with no room inside a frame and a shadow.
    window tiny(rect(10, 10, 3, 3), &kBack, back.get());
    tiny.Show();
    CloseBoxAtEnd guard;
    // This single key has to survive every failed call, because the box that does open at the end
    // takes it.
    Keys({'Y'});
    EXPECT_EQ(MsgBox("Hello", &kFramedShadow, nullptr, &tiny), -1);
    EXPECT_EQ(display->BurstsLeft(), 1u);  // no key was waited for
    EXPECT_EQ(MsgBoxOpen("Hello", &kFramedShadow, &tiny), 0);
    EXPECT_EQ(CurrentMsgBox(), nullptr);
    EXPECT_EQ(MsgBox("Hello", nullptr, nullptr, &tiny), -1);
    // Without a frame and a shadow one cell of text fits.
    const msgBoxStyle bare = {{0, 0x07, 0x70, 0x70, ' '}, 0, 0};
    EXPECT_EQ(MsgBox("Hello", &bare, nullptr, &tiny), 'Y');
    EXPECT_EQ(Row(10, 11, 3), Repeat(':', 3));
    MsgBoxClose();
}

// The 'x' is not in the list, so the wait goes on until the input is used up. The end-of-input
// handler then runs once, and the box is closed before -1 is returned.
TEST_F(MsgBoxTest, KeyboardThatEndsEndsTheWait) {
    const int yesNo[] = {'Y', 'N', 0};
    Keys({'x'});
    EXPECT_EQ(MsgBox("Question", &kFramedShadow, yesNo, back.get()), -1);
    EXPECT_EQ(widget_test::endOfInputCalls, 1);
    EXPECT_EQ(CurrentMsgBox(), nullptr);
}

TEST_F(MsgBoxTest, CentredOverTheScreenWithoutAParent) {
    const msgBoxStyle st = {{5, 0x1F, 0x17, 0x1F, ' '}, 0, 1};
    ASSERT_EQ(MsgBoxOpen("abc", &st, nullptr), 1);
    EXPECT_EQ(Row(38, 12, 3), "abc");  // (80 - 3) / 2, (25 - 1) / 2
    EXPECT_EQ(display->CellAt(37, 11).ch, 201);
}

namespace {

// Ten cells make twenty half cells, so with a range of 0 to 100 each half cell stands for 5.
constexpr progressStyle kBar = {{4, 0x1E, 0x17, 0x1A, 250}, 0, 10};

}  // namespace

// The bar is the share of the range in half cells, rounded down: 55 gives 11, which is five full
// cells (219) and one half (221), and 4 gives none. Values outside the range are clamped to it.
// With a maximum of 2000000000, value times 20 would not fit in 32 bits.
TEST_F(MsgBoxTest, ProgressBarHalfCells) {
    const struct {
        int min, max, value;
        int expectedValue;
        std::string bar;
    } cases[] = {
        {0, 100, 55, 55, Repeat(219, 5) + Bytes({221})},
        {0, 100, 100, 100, Repeat(219, 10)},
        {0, 100, 120, 100, Repeat(219, 10)},
        {0, 100, 4, 4, ""},
        {0, 100, 5, 5, Bytes({221})},
        {0, 100, -3, 0, ""},
        {100, 0, 55, 55, Repeat(219, 4) + Bytes({221})},  // 9 half cells counted from min
        {100, 0, 0, 0, Repeat(219, 10)},
        {0, 2000000000, 1500000000, 1500000000, Repeat(219, 7) + Bytes({221})},
        {50, 50, 50, 50, ""},  // an empty range shows nothing rather than dividing by 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        progressBar p(point(3, 4), &kBar, nullptr);
        ASSERT_EQ(p.Open(c.min, c.max, "Copy", "50 MB"), 1);
        p.SetValue(c.value);
        EXPECT_EQ(p.GetValue(), c.expectedValue);
        ASSERT_EQ(p.Show(), 1);
        EXPECT_EQ(std::string(p.GetBarText()), c.bar);
        const std::string row = c.bar + Repeat(250, 10 - static_cast<int>(c.bar.size()));
        EXPECT_EQ(Row(4, 5, 10), row);
        // The first cell tells the two attributes apart: 0x1A where the bar has reached, 0x17
        // where it has not.
        EXPECT_EQ(AttrAt(4, 5), c.bar.empty() ? 0x17 : 0x1A);
    }
}

TEST_F(MsgBoxTest, ProgressBarFrameTitleAndFooter) {
    progressBar p(point(3, 4), &kBar, nullptr);
    ASSERT_EQ(p.Open(0, 100, "Copy", "Esc"), 1);
    ASSERT_EQ(p.Show(), 1);
    EXPECT_EQ(p.GetWindow()->GetRect().GetWidth(), 12);
    EXPECT_EQ(p.GetWindow()->GetRect().GetHeight(), 3);
    // The title starts at (12 - 4) / 2 = 4 and the footer at (12 - 3) / 2 = 4, rounded down, so
    // the footer has one more frame character on its right.
    EXPECT_EQ(Row(3, 4, 12), Bytes({218, 196, 196, 196}) + "Copy" + Bytes({196, 196, 196, 191}));
    EXPECT_EQ(Row(3, 6, 12), Bytes({192, 196, 196, 196}) + "Esc" + Bytes({196, 196, 196, 196, 217}));
    EXPECT_EQ(AttrAt(7, 4), 0x1E);
    p.SetValue(30);
    p.PaintIt();
    EXPECT_EQ(Row(4, 5, 10), Repeat(219, 3) + Repeat(250, 7));
    p.SetValue(10);  // going back clears what was reached
    p.PaintIt();
    EXPECT_EQ(Row(4, 5, 10), Repeat(219, 1) + Repeat(250, 9));
    p.Hide();
    EXPECT_EQ(Row(3, 4, 12), Repeat(':', 12));

    const progressStyle bare = {{0, 0x1E, 0x17, 0x1A, ' '}, 1, 4};
    progressBar q(point(3, 10), &bare, nullptr);
    ASSERT_EQ(q.Open(0, 4, nullptr, nullptr), 1);
    // 3 of 4 is six of eight half cells, which are three full cells and one of fill.
    q.SetValue(3);
    ASSERT_EQ(q.Show(), 1);
    EXPECT_EQ(Row(3, 10, 4), Repeat(219, 3) + " ");
    EXPECT_EQ(AttrAt(7, 10), 0x30);  // the shadow starts one row down
    EXPECT_EQ(AttrAt(7, 11), kShadowAttr);
    // Without Open there is no window, and Show reports that with 0.
    progressBar unopened(point(0, 0), &bare, nullptr);
    EXPECT_EQ(unopened.Show(), 0);
}
