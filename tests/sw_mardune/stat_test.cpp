// The statistics windows' pieces on the in-memory screen: the axis labels
// and ticks of every step, the plain bar's value and peak cells, the drive
// rates and the cache shares from samples, the sample-rate text and the
// log file that never follows a symbolic link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <rqdx/le_bytes.h>
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include "console_widget_fixture.h"
#include "stat.h"
#include "statbar.h"
#include "statlog.h"
#include "statwin.h"

namespace {

using widget_test::Repeat;

constexpr windowStyle kPlain = {0, 0x07, 0x07, 0x07, ' '};

// Takes the row first, while GetCell takes the column first. Character codes above 127 go into the
// string as plain chars, so expected texts are built the same way, with Repeat.
std::string RowText(window& w, int row, int from, int count) {
    std::string s;
    for (int x = from; x < from + count; ++x) s.push_back(static_cast<char>(w.GetCell(x, row).ch));
    return s;
}

// ScaleStep is one global that axes and bars share. It is put back before and after each test, so
// a test that changes the scale cannot alter the starting step of the next one.
class StatScreenTest : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        ScaleStep = kScaleStepStart;
    }
    void TearDown() override {
        ScaleStep = kScaleStepStart;
        ConsoleScreenTest::TearDown();
    }
};

// ---- the axis ---------------------------------------------------------------

struct AxisCase {
    int step;
    int column;         // where the first three labels begin
    const char* labels; // the text from there
    const char* unit;
};

// A label is the division's number times the step's value in KB/s, written in the unit of that
// step. Step 2 is worth 100, so its divisions read 0.1, 0.2, 0.3 MB/s; step 11 is worth 100000 and
// reads 0.1 GB/s. Labels with a fraction start a column earlier, which puts their decimal point
// over the tick at columns 21, 26 and so on.
TEST_F(StatScreenTest, AxisLabelsAndUnitFollowTheStep) {
    const AxisCase cases[] = {
        {0, 20, " 0   20   40   60", "KB/s"},
        {1, 20, " 0   50   100  150", "KB/s"},
        {2, 19, " 0.0  0.1  0.2  0.3", "MB/s"},
        {4, 19, " 0.0  0.5  1.0  1.5", "MB/s"},
        {5, 19, " 0.0  1.0  2.0  3.0", "MB/s"},
        {7, 19, " 0.0  5.0 10.0 15.0", "MB/s"},
        {8, 20, " 0   10   20   30", "MB/s"},
        {10, 20, " 0   50   100  150", "MB/s"},
        {11, 19, " 0.0  0.1  0.2  0.3", "GB/s"},
    };
    // One axis serves all cases, so a label left over from the step before would show up in the
    // comparison.
    CStatAxis axis(rect(0, 0, 80, 2), &kPlain, back.get());
    ASSERT_EQ(axis.Show(), 1);
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.step);
        // No PaintIt follows: SetStep has to redraw the labels itself, and it also stores the step
        // in the shared ScaleStep.
        axis.SetStep(c.step);
        EXPECT_EQ(ScaleStep, c.step);
        const std::string labels = c.labels;
        EXPECT_EQ(RowText(axis, 0, c.column, static_cast<int>(labels.size())), labels);
        // Eleven divisions fit 80 columns after the 20-column label; the unit follows the last.
        EXPECT_EQ(RowText(axis, 0, 74, 4), c.unit);
    }
}

// Ticks stand five columns apart from column 21, where the bars begin. The fifth and tenth
// divisions, at 21 + 25 = 46 and 21 + 50 = 71, get the stronger mark, and the line has ended
// before column 76.
TEST_F(StatScreenTest, AxisTicksLineUpWithTheBarColumns) {
    CStatAxis axis(rect(0, 0, 80, 2), &kPlain, back.get());
    ASSERT_EQ(axis.Show(), 1);
    axis.PaintIt();
    EXPECT_EQ(RowText(axis, 1, 0, 20), "          KB/s  IO/s");
    EXPECT_EQ(axis.GetCell(21, 1).ch, 195);
    EXPECT_EQ(RowText(axis, 1, 22, 4), Repeat(196, 4));
    EXPECT_EQ(axis.GetCell(26, 1).ch, 194);
    EXPECT_EQ(axis.GetCell(46, 1).ch, 197);  // every fifth division
    EXPECT_EQ(axis.GetCell(71, 1).ch, 197);
    EXPECT_EQ(axis.GetCell(76, 1).ch, ' ');
}

// The values are KB/s for one labelled division. Steps outside the table, here -1, 12 and 13,
// answer 0 instead of reading past its ends.
TEST(StatScaleSteps, ValuesOfEveryStep) {
    const int expected[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, 0, 0};
    for (int step = 0; step < 14; ++step) EXPECT_EQ(GetScaleStepValue(step), expected[step]) << step;
    EXPECT_EQ(GetScaleStepValue(-1), 0);
}

// ---- the plain bar ---------------------------------------------------------------

TEST_F(StatScreenTest, BarShowsItsValueInFullBlocksAndItsPeakInShade) {
    CBar bar(rect(0, 0, 10, 1), &kPlain, back.get());
    ASSERT_EQ(bar.Show(), 1);
    // The higher value has to come first: the bar remembers 80 as its peak when the value falls to
    // 30.
    bar.SetValue(80);
    bar.SetValue(30);
    bar.PaintIt();
    EXPECT_EQ(bar.GetMaxValue(), 80);
    // Ten columns stand for 100, so 30 fills three cells. The peak of 80 reaches the eighth, which
    // leaves five shaded cells between them and two blank ones.
    EXPECT_EQ(RowText(bar, 0, 0, 10), Repeat(219, 3) + Repeat(177, 5) + "  ");
    // With the peak hidden, the repaint must also blank the five cells that were shaded before.
    bar.SetShowMaxValue(0);
    bar.PaintIt();
    EXPECT_EQ(RowText(bar, 0, 0, 10), Repeat(219, 3) + Repeat(' ', 7));
}

// The cell count is width x value / max, rounded down and held between 0 and the width: 58 x 40 /
// 232 = 10. A maximum of 0 gives no cells instead of a division by zero. The last case comes to
// just under 500 and so gives 499.
TEST(StatBarCells, HeldToTheWidth) {
    struct Case {
        int width;
        std::int64_t value, max;
        int cells;
    } cases[] = {
        {58, 40, 232, 10},  // step 0: 4 KB/s a column
        {10, 0, 100, 0},
        {10, 100, 100, 10},
        {10, 250, 100, 10},  // beyond the end fills the bar, no more
        {10, -5, 100, 0},
        {10, 5, 0, 0},
        {58, std::numeric_limits<std::uint32_t>::max(), 4 * 58, 58},
        {1000, 0x7FFFFFFFFFFFll, 0xFFFFFFFFFFFFll, 499},  // width x value beyond 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(BarCells(c.width, c.value, c.max), c.cells) << c.value << "/" << c.max;
}

// ---- drive rates -----------------------------------------------------------------

TEST(StatDriveRates, FromTwoSamples) {
    // A KB is 1000 bytes here, so bytes per millisecond are already KB/s: 1000 blocks x 512 / 2000
    // ms = 256. Requests are scaled to a second, 300 x 1000 / 2000 = 150. Fractions are dropped,
    // as in 96 x 512 / 2000 = 24.
    struct Case {
        const char* what;
        // Counts are listed as read requests, write requests, blocks read, blocks written, while
        // the rates put both KB/s figures before both request rates.
        DriveCounts current, previous;
        std::uint32_t dt, blockBytes;
        DriveRates rates;
    } cases[] = {
        {"2000 ms, 1000 blocks of 512, 300 requests", {300, 0, 1000, 0}, {}, 2000, 512, {256, 0, 150, 0}},
        {"writes likewise", {0, 12, 0, 96}, {}, 2000, 512, {0, 24, 0, 6}},
        {"no change", {7, 7, 7, 7}, {7, 7, 7, 7}, 2000, 512, {0, 0, 0, 0}},
        {"4096-byte blocks", {0, 0, 10, 0}, {}, 1000, 4096, {40, 0, 0, 0}},
        {"blocks x bytes beyond 32 bits", {0, 0, 4000000, 0}, {}, 1000, 4096, {16384000, 0, 0, 0}},
        {"requests x 1000 beyond 32 bits", {5000000, 0, 0, 0}, {}, 2000, 512, {0, 0, 2500000, 0}},
        {"held to 32 bits", {0, 0, 0xFFFFFFFFu, 0}, {}, 1, 4096, {0xFFFFFFFFu, 0, 0, 0}},
        {"across the counter's wrap", {5, 0, 0, 0}, {0xFFFFFFFBu, 0, 0, 0}, 1000, 512, {0, 0, 10, 0}},
        {"no time", {300, 0, 1000, 0}, {}, 0, 512, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference is taken in unsigned 32-bit arithmetic, so a counter that wrapped from
        // 0xFFFFFFFB to 5 still counts 10. An interval of 0 ms gives zero rates, not a division by
        // zero.
        const DriveRates r = ComputeDriveRates(c.current, c.previous, c.dt, c.blockBytes);
        EXPECT_EQ(r.readKB, c.rates.readKB);
        EXPECT_EQ(r.writeKB, c.rates.writeKB);
        EXPECT_EQ(r.readIO, c.rates.readIO);
        EXPECT_EQ(r.writeIO, c.rates.writeIO);
    }
}

TEST_F(StatScreenTest, HostBarTakesTheElapsedTimeAndKeepsItsRatesForTheSameSample) {
    CHostDrive drive;
    // Sample 0 is the newest and sample 1 the one before it. With both at zero, the counters set
    // below are themselves the differences.
    drive.SetSample(0, HostDriveSample{});
    drive.SetSample(1, HostDriveSample{});
    const windowStyle look = kPlain;
    const std::uint8_t colours[kStatBarColours] = {0x0A, 0x0C, 0x0E, 0x0A, 0x0C};
    CHostBar bar(rect(0, 0, 80, 3), &look, colours, back.get());
    bar.SetDataSource(&drive);
    ASSERT_EQ(bar.Show(), 1);
    EXPECT_EQ(bar.GetBlockBytes(), 512u);
    // Word 0 is the raw stamp (here far from the elapsed time), word 1 the milliseconds.
    drive.SetSample(0, HostDriveSample{7000000, 2000, 0, 300, 100, 1000, 200});
    bar.UpdateValues();
    EXPECT_EQ(bar.GetTime(), 2000u);
    EXPECT_EQ(bar.GetReadValue(), 256);
    // 200 blocks x 512 / 2000 ms = 51.2, shown as 51.
    EXPECT_EQ(bar.GetWriteValue(), 51);
    EXPECT_EQ(bar.GetIORead(), 150u);
    EXPECT_EQ(bar.GetIOWrite(), 50u);
    // The figures are right-aligned under the KB/s and IO/s headings of the axis, and the bar
    // itself starts at column 21.
    EXPECT_EQ(RowText(bar, 0, 0, 21), "Read:      256   150 ");
    EXPECT_EQ(RowText(bar, 1, 0, 21), "Write:      51    50 ");
    // The same sample time again: nothing changes, whatever the counters say.
    drive.SetSample(0, HostDriveSample{7000000, 2000, 0, 900, 900, 9000, 9000});
    bar.UpdateValues();
    // A fresh calculation would give 9000 x 512 / 2000 = 2304 KB/s and 450 requests a second, so
    // the old figures prove that the update was skipped.
    EXPECT_EQ(bar.GetReadValue(), 256);
    EXPECT_EQ(bar.GetIORead(), 150u);
}

TEST_F(StatScreenTest, TotalSumsTheBarsInSixtyFourBits) {
    // The drives are declared before the bars, which keep pointers to them and read them again at
    // each update.
    CHostDrive a, b;
    const std::uint8_t colours[kStatBarColours] = {0x0A, 0x0C, 0x0E, 0x0A, 0x0C};
    CHostBar barA(rect(0, 0, 80, 3), &kPlain, colours, back.get());
    CHostBar barB(rect(0, 3, 80, 3), &kPlain, colours, back.get());
    CSumDrvBar total(rect(0, 6, 80, 3), &kPlain, colours, back.get());
    barA.SetDataSource(&a);
    barB.SetDataSource(&b);
    total.Add(&barA);
    total.Add(&barB);
    a.SetSample(0, HostDriveSample{0, 1000, 0, 3, 1, 0xFFFFFFFFu, 0});
    b.SetSample(0, HostDriveSample{0, 1000, 0, 4, 2, 0xFFFFFFFFu, 0});
    barA.UpdateValues();
    barB.UpdateValues();
    // The total adds up the rates that the bars have already worked out, so it must be updated
    // after them.
    total.UpdateValues();
    // 0xFFFFFFFF blocks x 512 / 1000 ms. One bar stays below the 32-bit limit, but two of them
    // make 4398046510, which is above it.
    EXPECT_EQ(barA.GetReadValue(), 2199023255ll);
    EXPECT_EQ(total.GetIORead(), 7u);
    EXPECT_EQ(total.GetIOWrite(), 3u);
    // Each bar is held to 32 bits, and so is their sum.
    EXPECT_EQ(total.GetReadValue(), 0xFFFFFFFFll);
    EXPECT_STREQ(total.GetDescription(), "TOTAL");
}

// ---- cache bars --------------------------------------------------------------------

void PutWord(CController& c, int sample, int word, std::uint32_t value) {
    // A statistics record is a row of little-endian 32-bit words, so word 12 starts at byte 48.
    le::put32(c.GetStatRecord(sample), 4 * static_cast<std::size_t>(word), value);
}

TEST_F(StatScreenTest, ReadCacheBarShowsTheIntervalsHitShareAndItsAverage) {
    CController c;
    // Word 2 tells which layout the counters have, and it is set in all three samples so that they
    // agree.
    for (int s = 0; s < 3; ++s) PutWord(c, s, 2, 1);  // the separate form's words
    PutWord(c, 0, 12, 200);                           // read requests
    PutWord(c, 0, 14, 50);                            // read hits
    PutWord(c, 0, 1, 4000);
    const std::uint8_t colours[kStatBarColours] = {0x1A, 0x12, 0x1E, 0x0A, 0x02};
    CReadCacheBar bar(rect(5, 6, 73, 2), &kPlain, colours, back.get());
    bar.SetDataSource(&c);
    ASSERT_EQ(bar.Show(), 1);
    bar.UpdateValues();
    // 50 hits in 200 requests since sample 1, whose counters are still zero.
    EXPECT_EQ(bar.GetValue(), 25);
    EXPECT_EQ(bar.GetAvgValue(), 25);
    EXPECT_EQ(bar.GetTime(), 4000u);
    EXPECT_EQ(RowText(bar, 0, 68, 4), " 25%");
    EXPECT_EQ(RowText(bar, 1, 0, 21), "Read  Hits: (average)");
    // A second value enters the average: (25 + 75) / 2 = 50.
    bar.SetValue(75, 0);
    EXPECT_EQ(bar.GetValue(), 75);
    EXPECT_EQ(bar.GetAvgValue(), 50);
    // An interval without requests shows 0 and leaves the average alone.
    PutWord(c, 1, 12, 200);
    PutWord(c, 1, 14, 50);
    bar.UpdateValues();
    EXPECT_EQ(bar.GetValue(), 0);
    EXPECT_EQ(bar.GetAvgValue(), 50);
}

// Each case puts 300 hits on 400 requests into the words of its own layout. Word 13 counts
// requests in the separate form but hits in the combined one, so a bar that mixes up the layouts
// misses the 75 %.
TEST_F(StatScreenTest, CacheBarsReadTheirWordsForEachLayoutAndCache) {
    struct Case {
        const char* what;
        int cacheType;
        std::uint32_t layout;
        int requestsWord, hitsWord;
    } cases[] = {
        {"data cache, separate form", 0, 1, 13, 15},
        {"data cache, combined form", 0, 0, 48, 13},
        {"parity cache", 1, 1, 35, 37},
    };
    const std::uint8_t colours[kStatBarColours] = {0x1C, 0x14, 0x1E, 0x0C, 0x04};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new controller for each case, so that no word of the case before is left in the
        // records.
        CController c;
        for (int s = 0; s < 3; ++s) PutWord(c, s, 2, k.layout);
        PutWord(c, 0, k.requestsWord, 400);
        PutWord(c, 0, k.hitsWord, 300);
        CWriteCacheBar bar(rect(0, 0, 73, 2), &kPlain, colours, back.get());
        bar.SetCacheType(k.cacheType);
        bar.SetDataSource(&c);
        bar.UpdateValues();
        EXPECT_EQ(bar.GetValue(), 75);
    }
}

// The share is dirty buffers over used buffers, words 11 and 10: 16 of 64 is 25 %. With no buffer
// in use the bar shows 0 and does not divide.
TEST_F(StatScreenTest, DirtyBarSharesTheUsedBuffers) {
    CController c;
    PutWord(c, 0, 2, 1);
    PutWord(c, 0, 10, 0);  // no buffer in use
    PutWord(c, 0, 11, 0);
    const std::uint8_t colours[kStatBarColours] = {0x1E, 0x16, 0x1E, 0x0E, 0x06};
    CDirtyCacheBar bar(rect(0, 0, 73, 1), &kPlain, colours, back.get());
    bar.SetDataSource(&c);
    bar.UpdateValues();
    EXPECT_EQ(bar.GetValue(), 0);
    PutWord(c, 0, 10, 64);
    PutWord(c, 0, 11, 16);
    bar.UpdateValues();
    EXPECT_EQ(bar.GetValue(), 25);
    EXPECT_EQ(bar.GetCount(), 16u);
    EXPECT_EQ(bar.GetUsedBuffers(), 64u);
}

// ---- the drive window --------------------------------------------------------------

// A drive window of a 25-line screen over a controller with the given number
// of host drives (objects of their own, not read from a controller).
class DriveWindowTest : public StatScreenTest {
protected:
    void Make(int hostDrives) {
        // The size must be set before SetUp, which makes the bars from the drives it finds. A
        // failed ASSERT leaves only Make, not the test that called it.
        ASSERT_EQ(controller.GetHostDrives().SetSize(hostDrives), 1);
        win = std::make_unique<CDrvStatWin>(rect(0, 4, 80, 20), &kPlain, back.get());
        win->SetUp(&controller, kStatHost, 20);
        ASSERT_EQ(win->Show(), 1);
        win->PaintIt();
    }
    void TearDown() override {
        // The window was built on the base fixture's back window, so it goes before the base tears
        // its screen down.
        win.reset();
        StatScreenTest::TearDown();
    }
    // Rows count from the top of the drive window, not of the screen.
    int TopOf(int bar) const { return win->GetBar(bar)->GetY(); }
    bool Shown(int bar) const { return win->GetBar(bar)->IsShown() != 0; }
    // Column 1 holds the scroll arrows, 24 for up in row 2 and 25 for down in row 16; a blank
    // means there is nothing more that way.
    std::uint8_t Arrow(int row) const { return win->GetCell(1, row).ch; }

    CController controller;
    std::unique_ptr<CDrvStatWin> win;
};

// Bars are three rows high, so four of them take rows 3 to 14, and the total starts at row 17.
// With six drives the first visible bar can be at most 6 - 4 = 2, and both the line and the page
// keys stop there.
TEST_F(DriveWindowTest, FourBarsFitAndTheArrowsFollowTheScrolling) {
    Make(6);
    EXPECT_EQ(win->GetBarCount(), 6);
    EXPECT_EQ(win->GetVisibleRows(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TopOf(i), 3 + 3 * i) << i;
    EXPECT_FALSE(Shown(4));
    EXPECT_EQ(Arrow(2), ' ');
    EXPECT_EQ(Arrow(16), 25);
    EXPECT_EQ(win->GetSumBar()->GetY(), 17);
    EXPECT_EQ(win->GetTopAxis()->GetY(), 1);

    const struct {
        int key;
        int first;
        std::uint8_t up, down;
    } steps[] = {
        {kKeyDown, 1, 24, 25}, {kKeyDown, 2, 24, ' '}, {kKeyDown, 2, 24, ' '},  // no further than the last
        {kKeyUp, 1, 24, 25},   {kKeyPageUp, 0, ' ', 25}, {kKeyPageUp, 0, ' ', 25},
        {kKeyPageDown, 2, 24, ' '}, {kKeyPageDown, 2, 24, ' '}, {kKeyPageUp, 0, ' ', 25},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << s.key << " to " << s.first);
        // 0 keeps the window open; Escape answers 1 below.
        EXPECT_EQ(win->HandleKey(s.key), 0);
        EXPECT_EQ(win->GetFirstVisible(), s.first);
        EXPECT_EQ(Arrow(2), s.up);
        EXPECT_EQ(Arrow(16), s.down);
        // Bars scrolled out must be hidden and the others moved up or down, so that the first
        // visible one is back at row 3.
        for (int i = 0; i < 6; ++i) {
            const bool visible = i >= s.first && i < s.first + 4;
            EXPECT_EQ(Shown(i), visible) << "bar " << i;
            if (visible) {
                EXPECT_EQ(TopOf(i), 3 + 3 * (i - s.first)) << "bar " << i;
            }
        }
    }
    EXPECT_EQ(win->HandleKey(kKeyEscape), 1);
}

// The start step is 4, so the first Right gives 5. Left stops at 0 and Right at 10, one short of
// the last step that has a value. Axis, bars and total must change together, or the bars would no
// longer match the labels.
TEST_F(DriveWindowTest, TheScaleKeysStayWithinTheStepsTheyReach) {
    Make(2);
    const struct {
        int key, step;
    } steps[] = {{kKeyRight, 5}, {kKeyLeft, 4}, {kKeyLeft, 3}, {kKeyLeft, 2}, {kKeyLeft, 1}, {kKeyLeft, 0},
                 {kKeyLeft, 0}};
    for (const auto& s : steps) {
        win->HandleKey(s.key);
        EXPECT_EQ(win->GetTopAxis()->GetStep(), s.step);
        EXPECT_EQ(static_cast<CDrvBar*>(win->GetBar(1))->GetStep(), s.step);
        EXPECT_EQ(win->GetSumBar()->GetStep(), s.step);
    }
    // Ten presses reach step 10 from 0; the other two must change nothing.
    for (int i = 0; i < 12; ++i) win->HandleKey(kKeyRight);
    EXPECT_EQ(win->GetTopAxis()->GetStep(), 10);
    EXPECT_EQ(ScaleStep, 10);
    // A bar made now starts at the step last chosen.
    const std::uint8_t colours[kStatBarColours] = {};
    CHostBar fresh(rect(0, 0, 80, 3), &kPlain, colours, back.get());
    EXPECT_EQ(fresh.GetStep(), 10);
    // Each column of the 58-column bars stands for a fifth of the step's value.
    EXPECT_EQ(fresh.GetBar1()->GetMax(), 50000 / 5 * 58);
}

// Drives beyond the limit are left out, and an index one past the last bar answers null.
TEST_F(DriveWindowTest, AtMost256DrivesGetABar) {
    Make(300);
    EXPECT_EQ(win->GetBarCount(), kMaxStatBars);
    EXPECT_EQ(win->GetBar(kMaxStatBars), nullptr);
}

// ---- the log file question -------------------------------------------------------------

TEST_F(StatScreenTest, TheLogFileNameTakesSixtyFourCharacters) {
    CDriverStatWin w(rect(0, 4, 80, 20), &kPlain, back.get());
    w.SetUp(nullptr, kStatDriver, 20);
    const std::string name(64, 'n');
    // Clearing the field first makes the result the typed characters alone, whatever the field
    // offered.
    std::vector<int> keys = {kKeyClearField};
    for (char ch : name) keys.push_back(ch);
    keys.push_back(kKeyEnter);
    Keys(keys);
    w.SetLogging(1);
    const char* chosen = w.GetFileName();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), name);
    EXPECT_EQ(w.GetLogging(), 1);
}

// GetFileName is what asks the question: the keys are queued after SetLogging, and logging is
// still on until the answer comes. A null name and the switched-off flag go together, so
// GetLogging is checked after it.
TEST_F(StatScreenTest, AnEmptiedOrEscapedLogFileNameTurnsLoggingOff) {
    for (const std::vector<int>& keys : {std::vector<int>{kKeyClearField, kKeyEnter}, std::vector<int>{kKeyEscape}}) {
        CDriverStatWin w(rect(0, 4, 80, 20), &kPlain, back.get());
        w.SetUp(nullptr, kStatDriver, 20);
        w.SetLogging(1);
        Keys(keys);
        EXPECT_EQ(w.GetFileName(), nullptr);
        EXPECT_EQ(w.GetLogging(), 0);
    }
}

TEST_F(StatScreenTest, TheDriverWindowLogsARowPerSample) {
    // mkdtemp writes the final name into the array, which is why it cannot be a string literal.
    char pattern[] = "/tmp/statdrv.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/drvr.log";
    {
        // The block ends the window before the file is read back, so the test sees what a finished
        // run leaves behind.
        CDriverStatWin w(rect(0, 4, 80, 20), &kPlain, back.get());
        w.SetUp(nullptr, kStatDriver, 20);
        w.SetLogging(1);
        std::vector<int> keys = {kKeyClearField};
        for (char ch : path) keys.push_back(ch);
        keys.push_back(kKeyEnter);
        Keys(keys);
        // PreProcess takes the typed name and must come before the first sample; logging still
        // being on afterwards shows that the name was accepted.
        w.PreProcess();
        ASSERT_EQ(w.GetLogging(), 1);
        w.TakeSample();
        w.TakeSample();
        w.PostProcess();
        EXPECT_EQ(w.GetSamples(), 2);
        EXPECT_EQ(w.GetCell(2, 3).ch, 'C');  // "Current io count:" drawn
    }
    std::ifstream in(path);
    std::string line, text;
    int rows = 0;
    while (std::getline(in, line)) {
        text += line + "\n";
        // The interval, then the six figures the header names.
        std::istringstream fields(line);
        long value = 0;
        int count = 0;
        while (fields >> value) ++count;
        // Reading stops with eof only if the whole line was numbers. A heading fails at its first
        // word with a count of 0, and an empty line also counts 0, so neither passes for a row.
        if (count == 7 && fields.eof()) ++rows;
    }
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the file. The names around "on" are empty because SetUp was given no
    // controller.
    EXPECT_EQ(text.rfind("Driver statistics\n\nController:  on \n", 0), 0u) << text;
    EXPECT_NE(text.find(" Time [ms]    IO cur    IO max   Req Cur   Req max   SCG cur   SCG max\n"), std::string::npos)
        << text;
    EXPECT_EQ(rows, 2) << text;
    unlink(path.c_str());
    rmdir(pattern);
}

// ---- settings ------------------------------------------------------------------------

TEST(StatSampleRate, TypedTextInItsRange) {
    // A rate of 0 means the text was refused. The whole text must be a number from 1 to the
    // maximum, so "5x" is not taken as 5. 4294967301 is 2^32 + 5 and would pass as 5 if it were
    // cut to 32 bits.
    struct Case {
        const char* text;
        int maximum, rate;
    } cases[] = {
        {"2", 10, 2},   {"5", 10, 5},   {"10", 10, 10}, {"11", 10, 0}, {"0", 10, 0},
        {"", 10, 0},    {"abc", 10, 0}, {"5x", 10, 0},  {"-5", 10, 0}, {"100", 100, 100},
        {"101", 100, 0}, {"99999999999999999999", 100, 0}, {"4294967301", 100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSampleRate(c.text, c.maximum), c.rate) << '"' << c.text << '"';
}

// ---- log files -------------------------------------------------------------------------

class StatLogTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/statlog.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // rmdir removes only empty directories, so the entries go first. Names that a test did not
        // create just make unlink fail, which does no harm here.
        for (const char* name : {"/log", "/target", "/link", "/fifo"}) unlink((dir + name).c_str());
        rmdir((dir + "/sub").c_str());
        rmdir(dir.c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file when the
    // call returns.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(StatLogTest, ARegularFileIsReplaced) {
    // The old text is longer than the new one, so any of it left behind would show in the
    // comparison.
    Write(dir + "/log", "an older log that is longer");
    std::FILE* f = OpenStatLog((dir + "/log").c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(Read(dir + "/log"), "new");
    // A name that does not exist yet is created. TearDown does not know this one, so the test
    // removes it itself.
    f = OpenStatLog((dir + "/fresh-unused").c_str());
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    unlink((dir + "/fresh-unused").c_str());
}

// A link, a directory and a FIFO are each refused with a null result. The FIFO has no reader, and
// a plain open for writing would wait for one, so the refusal must also come without blocking.
TEST_F(StatLogTest, NothingButARegularFileOfItsOwnIsWritten) {
    Write(dir + "/target", "keep me");
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    for (const char* name : {"/link", "/sub", "/fifo"}) {
        std::FILE* f = OpenStatLog((dir + name).c_str());
        EXPECT_EQ(f, nullptr) << name;
        if (f) std::fclose(f);
    }
    // The link pointed here, so unchanged text shows that the file was neither written nor emptied
    // through it.
    EXPECT_EQ(Read(dir + "/target"), "keep me");
    EXPECT_EQ(OpenStatLog(""), nullptr);
    EXPECT_EQ(OpenStatLog(nullptr), nullptr);
}

}  // namespace
