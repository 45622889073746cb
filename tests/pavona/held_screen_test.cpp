// The screen held at a fixed size while the terminal is resized, and how
// attributes look on terminals with and without colours.
#include <string>
#include <vector>

#include <pavona/display.h>

#include "screen_fixture.h"

using pavona::CellLook;
using screen_test::Cells;
using screen_test::CountEndOfInput;
using screen_test::endOfInputCalls;

namespace {

// An 80x25 screen held at its size, with a frame of marks in its corners.
class HeldScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ScreenKeepSize(80, 25);
        const auto fill = Cells(std::string(80 * 25, '.'), 0x17);
        PutText(rect(0, 0, 80, 25), fill.data());
        const auto mark = Cells("#", 0x70);
        for (const point& p : {point(0, 0), point(79, 0), point(0, 24), point(79, 24)})
            PutText(rect(p.GetX(), p.GetY(), 1, 1), mark.data());
    }
    void TearDown() override {
        SetEndOfInputHandler(nullptr);
        ScreenTest::TearDown();
    }
    // The held screen shows on the display as it was written.
    void ExpectWholeScreen(const char* what) {
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool corner = (x == 0 || x == 79) && (y == 0 || y == 24);
                const textCell want = corner ? textCell{'#', 0x70} : textCell{'.', 0x17};
                ASSERT_EQ(display->CellAt(x, y), want) << what << " at " << x << "," << y;
            }
    }
    // Every cell of the display from column x0 (rows y0 on) is blank in the
    // terminal's default look.
    void ExpectBlankFrom(int x0, int y0, int columns, int lines, const char* what) {
        for (int y = y0; y < lines; ++y)
            for (int x = x0; x < columns; ++x) {
                ASSERT_EQ(display->CellAt(x, y), (textCell{32, kDefaultAttr})) << what << " at " << x << "," << y;
                ASSERT_EQ(display->LookAt(x, y), CellLook{}) << what << " at " << x << "," << y;
            }
    }
};

}  // namespace

TEST_F(HeldScreenTest, AGrownTerminalShowsTheScreenWholeAndBlankBeyond) {
    // Output made before the resize is seen has drawn into the grown band.
    display->Resize(100, 30);
    for (int y = 0; y < 30; ++y) display->WriteCell(85, y, textCell{'x', 0x1F}, CellLook{1, true});
    display->PushBurst({'k'});
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(GetScreenExtent(), point(80, 25));  // the screen keeps its size
    ExpectWholeScreen("grown");
    ExpectBlankFrom(80, 0, 100, 25, "right of the screen");
    ExpectBlankFrom(0, 25, 100, 30, "below the screen");
}

TEST_F(HeldScreenTest, ASmallTerminalShowsOneLineAndDropsKeysUntilItFitsAgain) {
    display->Resize(60, 20);
    // Output while the terminal is small (noticed by the write) shows only
    // the message.
    const auto late = Cells("late", 0x1F);
    PutText(rect(10, 22, 4, 1), late.data());
    EXPECT_EQ(display->RowText(0), "terminal too small: needs 80x25, has 60x20" + std::string(18, ' '));
    ExpectBlankFrom(0, 1, 60, 20, "under the message");
    EXPECT_EQ(ScreenIsTooSmall(), 1);
    EXPECT_EQ(ScreenFits(80, 25), 0);

    // Keys and a resize that is still too small are dropped; the resize to
    // the full size brings the screen back, and only then a key counts.
    display->PushBurst({kKeyF0 + 10, kKeyEnter});
    display->PushResize(79, 30);
    display->PushBurst({kKeyEscape});
    display->PushResize(80, 25);
    display->PushBurst({'k'});
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(ScreenIsTooSmall(), 0);
    EXPECT_EQ(display->Text(10, 22, 4), "late");
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            if (y == 22 && x >= 10 && x < 14) continue;
            const bool corner = (x == 0 || x == 79) && (y == 0 || y == 24);
            ASSERT_EQ(display->CellAt(x, y).ch, corner ? '#' : '.') << x << "," << y;
        }
}

TEST_F(HeldScreenTest, APollWaitsWhileTheTerminalIsTooSmall) {
    display->Resize(70, 25);
    display->PushBurst({'a'});
    display->PushResize(80, 25);
    display->PushBurst({'b'});
    // The poll does not come back with nothing: it waits past the dropped
    // key for the terminal to fit, then polls on.
    EXPECT_EQ(PollKey(), 0);
    ExpectWholeScreen("after the wait");
    EXPECT_EQ(GetKey(), 'b');
}

TEST_F(HeldScreenTest, TheMessageBreaksAtBlanksOnANarrowTerminal) {
    const auto dot = Cells(".", 0x17);
    display->Resize(40, 12);
    PutText(rect(1, 1, 1, 1), dot.data());
    EXPECT_EQ(display->RowText(0), "terminal too small: needs 80x25, has    ");
    EXPECT_EQ(display->RowText(1), "40x12" + std::string(35, ' '));
    display->Resize(20, 12);
    PutText(rect(1, 1, 1, 1), dot.data());
    EXPECT_EQ(display->RowText(0), "terminal too small: ");
    EXPECT_EQ(display->RowText(1), "needs 80x25, has    ");
    EXPECT_EQ(display->RowText(2), "20x12               ");
    EXPECT_EQ(display->RowText(3), std::string(20, ' '));
}

TEST_F(HeldScreenTest, EndOfInputWhileTooSmallEndsTheWait) {
    endOfInputCalls = 0;
    SetEndOfInputHandler(CountEndOfInput);
    display->Resize(60, 20);
    display->PushBurst({'a'});
    EXPECT_EQ(GetKey(), kKeyEscape);
    EXPECT_EQ(endOfInputCalls, 1);
    EXPECT_EQ(KeyboardHasEnded(), 1);
}

TEST_F(ScreenTest, AScreenNotHeldFollowsTheTerminal) {
    display->Resize(100, 30);
    EXPECT_EQ(GetScreenExtent(), point(100, 30));
    display->Resize(60, 20);
    EXPECT_EQ(GetScreenExtent(), point(60, 20));
    EXPECT_EQ(ScreenIsTooSmall(), 0);
    display->PushBurst({'k'});
    EXPECT_EQ(GetKey(), 'k');
}

TEST(CellLooks, AttributesOnTerminalsWithoutColours) {
    struct Case {
        std::uint8_t attr;
        CellLook look;  // pair, bold, dim, reverse, blink
        const char* what;
    };
    const Case cases[] = {
        {0x07, {0, false, false, false, false}, "light grey on black: plain"},
        {0x0F, {0, true, false, false, false}, "white on black: bold"},
        {0x08, {0, false, true, false, false}, "dark grey (the shadow): dim"},
        {0x70, {0, false, false, true, false}, "black on light grey (a highlight bar): reverse"},
        {0x78, {0, false, false, true, false}, "dark grey on light grey: reverse"},
        {0x17, {0, false, false, false, false}, "light grey on blue: plain"},
        {0x1F, {0, true, false, false, false}, "white on blue: bold"},
        {0x18, {0, false, true, false, false}, "dark grey on blue: dim"},
        {0x38, {0, false, false, true, false}, "dark grey on cyan: reverse"},
        {0x3E, {0, true, false, false, false}, "yellow on cyan: bold"},
        {0x30, {0, false, false, true, false}, "black on cyan: reverse"},
        {0x8F, {0, true, false, false, true}, "blinking white"},
        {0xF0, {0, false, false, true, true}, "blinking black on light grey"},
    };
    for (const Case& c : cases) EXPECT_EQ(pavona::LookOfAttr(c.attr, false), c.look) << c.what;
}

TEST_F(ScreenTest, CellsOnATerminalWithoutColoursDefineNoPairs) {
    ScreenExit();
    display = std::make_unique<pavona::MemoryDisplay>(80, 25);
    display->SetHasColours(false);
    pavona::SetDisplay(display.get());
    ScreenInit();
    const auto bar = Cells("bar", 0x70);
    const auto text = Cells("text", 0x1F);
    PutText(rect(0, 0, 3, 1), bar.data());
    PutText(rect(0, 1, 4, 1), text.data());
    EXPECT_EQ(display->LookAt(0, 0), (CellLook{0, false, false, true, false}));
    EXPECT_EQ(display->LookAt(0, 1), (CellLook{0, true, false, false, false}));
    EXPECT_TRUE(display->Pairs().empty());
}

TEST_F(ScreenTest, CellsOnAColourTerminalKeepTheirPairAndBrightness) {
    const auto bar = Cells("b", 0x70);
    const auto text = Cells("t", 0x1F);
    const auto shade = Cells("s", 0x08);
    PutText(rect(0, 0, 1, 1), bar.data());
    PutText(rect(0, 1, 1, 1), text.data());
    PutText(rect(0, 2, 1, 1), shade.data());
    EXPECT_EQ(display->LookAt(0, 0), (CellLook{AttrToPair(0x70), false, false, false, false}));
    EXPECT_EQ(display->LookAt(0, 1), (CellLook{AttrToPair(0x17), true, false, false, false}));
    EXPECT_EQ(display->LookAt(0, 2), (CellLook{AttrToPair(0x00), true, false, false, false}));
}
