/*
 * Checks the screen layer: writing and reading cells, clipping, resizing, colour pairs, the cursor
 * and the preparation of the terminal's environment. PutText compares new cells with what the
 * screen already holds and passes on the differences, while GetText reads the cells back. A resize
 * takes effect at the next output or wait for a key, and then everything is sent again. The
 * environment tests change process-wide variables, so each one holds a guard that puts the old
 * value back.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "screen_internal.h"

using pavona::MemoryDisplay;
using screen_test::Cells;

namespace {

// Sets or clears an environment variable for the length of a test.
class EnvGuard {
public:
    // Only the name's pointer is kept, so the name must outlive the guard; the tests pass
    // literals.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            // The value is copied because a later setenv may invalidate what getenv returned.
            old_ = v;
        }
    }
    // Runs on a failed ASSERT too, so later tests see the old environment.
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    void Set(const char* value) { setenv(name_, value, 1); }
    void Clear() { unsetenv(name_); }

private:
    const char* name_;
    // Tells a variable that was not set from one that was set to an empty text.
    bool had_ = false;
    std::string old_;
};

}  // namespace

// This does not use the fixture, which would start the screen. The outputs begin at 0, so -1 must
// have been written by the call.
TEST(ScreenBeforeStart, QueriesAnswerMinusOne) {
    ASSERT_FALSE(ScreenIsStarted());
    int c = 0, l = 0;
    GetScreenSize(&c, &l);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(GetCursorPoint(), point(-1, -1));
    EXPECT_EQ(ScreenFits(1, 1), 0);
}

TEST_F(ScreenTest, PutTextShowsCellsAndReadsThemBackAsWritten) {
    // The cells are laid out row by row: the first two go to row 2 and the last two to row 3, so
    // (4, 3) holds the fourth one, code 1.
    const auto cells = Cells("\xC4\xDA\xB0\x01", 0x1F);
    PutText(rect(3, 2, 2, 2), cells.data());
    EXPECT_EQ(display->CellAt(3, 2), (textCell{196, 0x1F}));
    EXPECT_EQ(display->CellAt(4, 3), (textCell{1, 0x1F}));
    // Writing text leaves the cursor where it was.
    EXPECT_EQ(display->Cursor(), point(0, 0));
    // A line-drawing character reads back as its code-page-437 code.
    std::vector<textCell> back(4);
    GetText(rect(3, 2, 2, 2), back.data());
    EXPECT_EQ(back, cells);
}

TEST_F(ScreenTest, OnlyChangedCellsReachTheDisplay) {
    const auto row = Cells(std::string(80, 'a'), 0x07);
    PutText(rect(0, 5, 80, 1), row.data());
    EXPECT_EQ(display->CellWrites(), 80);
    display->ResetCellWrites();
    PutText(rect(0, 5, 80, 1), row.data());
    EXPECT_EQ(display->CellWrites(), 0);
    auto changed = row;
    // One cell differs only in its character and the other only in its attribute; either is enough
    // to send it.
    changed[10].ch = 'b';
    changed[70].attr = 0x70;
    PutText(rect(0, 5, 80, 1), changed.data());
    EXPECT_EQ(display->CellWrites(), 2);
    EXPECT_EQ(display->CellAt(70, 5), (textCell{'a', 0x70}));
}

TEST_F(ScreenTest, CellsOutsideTheScreenAreSkipped) {
    const auto cells = Cells("abcdef", 0x07);
    PutText(rect(77, 24, 6, 1), cells.data());  // runs off the right edge
    EXPECT_EQ(display->Text(77, 24, 3), "abc");
    // Screen cell (0, 0) is row 1, column 2 of this block, at index 1 * 3 + 2 = 5, which is 'f'.
    // Clipping must not shift the cells that remain.
    PutText(rect(-2, -1, 3, 2), cells.data());  // starts above and left of it
    EXPECT_EQ(display->CellAt(0, 0).ch, 'f');
    std::vector<textCell> back(6);
    GetText(rect(77, 24, 6, 1), back.data());
    EXPECT_EQ(back[2].ch, 'c');
    // Reading beyond the edge gives a blank in the default attribute, so the buffer is filled
    // completely.
    EXPECT_EQ(back[3], (textCell{32, kDefaultAttr}));
}

TEST_F(ScreenTest, ShrinkingTerminalKeepsTheOverlapAndClipsAfterwards) {
    const auto cells = Cells("xy", 0x07);
    PutText(rect(10, 10, 2, 1), cells.data());
    display->Resize(40, 12);
    EXPECT_EQ(GetScreenExtent(), point(40, 12));
    EXPECT_EQ(ScreenFits(80, 25), 0);
    EXPECT_EQ(ScreenFits(40, 12), 1);
    std::vector<textCell> back(2);
    GetText(rect(10, 10, 2, 1), back.data());
    EXPECT_EQ(back, cells);
    // (39, 11) is the last cell of the smaller screen; the 'y' would be in column 40 and is
    // dropped.
    PutText(rect(39, 11, 2, 1), cells.data());
    EXPECT_EQ(display->CellAt(39, 11).ch, 'x');
}

TEST_F(ScreenTest, AfterAResizeEveryCellIsSentAgain) {
    const auto cells = Cells("ab", 0x07);
    PutText(rect(0, 0, 2, 1), cells.data());
    display->ResetCellWrites();
    // Shrunk and grown back between two outputs: the terminal lost what it
    // showed, though the size is the same as before.
    display->Resize(40, 10);
    display->Resize(80, 25);
    PutText(rect(0, 0, 2, 1), cells.data());
    // The text is the same as before, so a comparison alone would have sent nothing.
    EXPECT_EQ(display->CellWrites(), 80 * 25);
    // A resize noticed while waiting for a key repaints at once.
    display->ResetCellWrites();
    display->Resize(80, 25);
    // The queued key lets GetKey return; the resize itself is not handed out as a key.
    display->PushBurst({'k'});
    EXPECT_EQ(GetKey(), 'k');
    EXPECT_EQ(display->CellWrites(), 80 * 25);
    EXPECT_EQ(display->Text(0, 0, 2), "ab");
}

TEST_F(ScreenTest, WhatIsWrittenWhileTheTerminalIsSmallShowsWhenItGrows) {
    display->Resize(70, 20);
    const auto cells = Cells("late", 0x07);
    // Row 21 is outside the 20 rows of the terminal, but the text is kept and appears after the
    // terminal has grown.
    PutText(rect(2, 21, 4, 1), cells.data());
    EXPECT_EQ(display->CellAt(2, 21).ch, ' ');  // not on the terminal now
    display->Resize(80, 25);
    display->PushBurst({'k'});
    GetKey();
    EXPECT_EQ(display->Text(2, 21, 4), "late");
}

TEST_F(ScreenTest, ColourPairsAreDefinedInOrderOfFirstUse) {
    EXPECT_EQ(AttrToPair(0x07), 0);  // the default pair is never defined
    EXPECT_EQ(AttrToPair(0x1F), 1);
    EXPECT_EQ(AttrToPair(0x17), 1);  // differs only in the bright bit
    EXPECT_EQ(AttrToPair(0x9F), 1);  // and with blink
    EXPECT_EQ(AttrToPair(0x4E), 2);
    EXPECT_EQ(AttrToPair(0x8F), 0);  // bright white on black is pair 0's colours
    using D = MemoryDisplay::PairDefinition;
    // PC blue is curses colour 4, PC red 1, PC brown 3 (yellow).
    EXPECT_EQ(display->Pairs(), (std::vector<D>{{1, 7, 4}, {2, 3, 1}}));
    EXPECT_EQ(PairToAttr(1), 0x17);
    // The way back is not exact: 0x4E comes back as 0x46, since a pair holds neither brightness
    // nor blink.
    EXPECT_EQ(PairToAttr(2), 0x46);
    EXPECT_EQ(PairToAttr(3), 0x07);  // not yet defined: entry 0
}

// Eight backgrounds times eight foregrounds make 64, and the default 0x07 uses pair 0, so the
// others fill 1 to 63 without a gap.
TEST_F(ScreenTest, AllSixtyFourCombinationsGetPairsUpTo63) {
    int expected = 1;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
            const auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
            if (attr == 0x07) continue;
            EXPECT_EQ(AttrToPair(attr), expected++) << int(attr);
        }
    EXPECT_EQ(expected, 64);
    EXPECT_EQ(display->Pairs().size(), 63u);
    EXPECT_EQ(display->Pairs().back(), (MemoryDisplay::PairDefinition{63, 7, 7}));
    // Asking again finds the existing pair and does not define a new one.
    EXPECT_EQ(AttrToPair(0x77), 63);
}

TEST_F(ScreenTest, CellsGoOutInTheirColourPair) {
    const auto cells = Cells("AB", 0x1F);
    PutText(rect(0, 0, 2, 1), cells.data());
    EXPECT_EQ(display->PairAt(0, 0), 1);
    EXPECT_EQ(display->PairAt(1, 0), 1);
}

// Each step is checked on both sides: what the screen layer reports and what reached the display.
TEST_F(ScreenTest, CursorMovesAndShowsThroughTheDisplay) {
    MoveCursor(point(5, 6));
    EXPECT_EQ(GetCursorPoint(), point(5, 6));
    EXPECT_EQ(display->Cursor(), point(5, 6));
    CursorOff();
    EXPECT_EQ(IsCursorOn(), 0);
    EXPECT_FALSE(display->CursorVisible());
    CursorOn();
    EXPECT_EQ(IsCursorOn(), 1);
    EXPECT_TRUE(display->CursorVisible());
    EXPECT_EQ(GetCursorShape(), 0);
}

TEST_F(ScreenTest, ExitStopsTheDisplay) {
    EXPECT_TRUE(display->Started());
    // TearDown calls ScreenExit once more, so this test also covers leaving a screen that is
    // already stopped.
    ScreenExit();
    EXPECT_FALSE(display->Started());
    EXPECT_FALSE(ScreenIsStarted());
}

TEST_F(ScreenTest, ShadeModeFollowsTheTerminalName) {
    EnvGuard term("TERM");
    const std::pair<const char*, int> cases[] = {
        {"linux", 1}, {"cons25", 1}, {"xterm", 0}, {"linux-16color", 0}, {"screen", 0}};
    for (const auto& [name, mode] : cases) {
        term.Set(name);
        // The name is read when the screen starts, so a change of TERM needs a restart. Names
        // match as a whole: "linux-16color" does not count as "linux".
        StartScreen();
        EXPECT_EQ(GetShadeMode(), mode) << name;
        EXPECT_STREQ(GetTermName(), name);
    }
    term.Clear();
    StartScreen();
    EXPECT_EQ(GetShadeMode(), 0);
    EXPECT_EQ(GetTermName(), nullptr);
}

// A value that the user has set is kept. The directory does not exist, so no terminal entry can be
// found there.
TEST(TerminalEnvironment, EscDelayIsSetOnlyWhenMissing) {
    EnvGuard delay("ESCDELAY");
    delay.Clear();
    pavona::PrepareTerminalEnvironment("/nonexistent");
    EXPECT_STREQ(std::getenv("ESCDELAY"), "0");
    delay.Set("250");
    pavona::PrepareTerminalEnvironment("/nonexistent");
    EXPECT_STREQ(std::getenv("ESCDELAY"), "250");
}

TEST(TerminalEnvironment, ScoansiIsReplacedOnlyWhenTheEntryExists) {
    EnvGuard term("TERM");
    EnvGuard terminfo("TERMINFO");
    // The process id in the name keeps test runs at the same time apart.
    const auto root = std::filesystem::temp_directory_path() / ("pavona-terminfo-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "s");

    term.Set("scoansi");
    terminfo.Clear();
    pavona::PrepareTerminalEnvironment(root.c_str());
    EXPECT_STREQ(std::getenv("TERM"), "scoansi");  // no entry yet
    EXPECT_EQ(std::getenv("TERMINFO"), nullptr);

    // The contents do not matter here, only that the file exists. The temporary stream closes it
    // at the end of the statement.
    std::ofstream(root / "s" / "scoansi-ncurs") << "entry";
    term.Set("scoansi-m");  // only begins with scoansi
    pavona::PrepareTerminalEnvironment(root.c_str());
    EXPECT_STREQ(std::getenv("TERM"), "scoansi-m");

    term.Set("scoansi");
    pavona::PrepareTerminalEnvironment(root.c_str());
    EXPECT_STREQ(std::getenv("TERM"), "scoansi-ncurs");
    // TERMINFO has to point at the directory where the entry was found, or the new name could not
    // be looked up there.
    EXPECT_STREQ(std::getenv("TERMINFO"), root.c_str());
    std::filesystem::remove_all(root);
}
