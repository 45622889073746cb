// The arithmetic of the progress windows (elapsed seconds over midnight and
// month ends, the estimate that follows only a rising percentage) and the
// reading loop on the in-memory screen with a clock that the test moves.
#include <climits>
#include <ctime>
#include <vector>

#include "colors.h"
#include "console_widget_fixture.h"
#include "my_menu.h"
#include "progress_watch.h"

namespace {

dateTime At(int y, int mo, int d, int h, int mi, int s) { return dateTime(y, mo, d, h, mi, s); }

}  // namespace

TEST(ProgressElapsed, CountsFromDayNumbersAndSecondsOfTheDay) {
    struct Case {
        const char* what;
        dateTime start, now;
        long seconds;
    };
    const Case cases[] = {
        {"same day", At(2026, 6, 1, 10, 0, 0), At(2026, 6, 1, 10, 2, 5), 125},
        {"over midnight", At(2026, 6, 1, 23, 59, 50), At(2026, 6, 2, 0, 0, 10), 20},
        {"over a month end", At(2026, 6, 30, 23, 0, 0), At(2026, 7, 1, 1, 0, 0), 7200},
        {"over a year end", At(2025, 12, 31, 23, 59, 59), At(2026, 1, 1, 0, 0, 1), 2},
        {"over a leap day", At(2024, 2, 28, 12, 0, 0), At(2024, 3, 1, 12, 0, 0), 2 * 86400},
        {"several days", At(2026, 6, 1, 8, 0, 0), At(2026, 6, 4, 7, 0, 0), 3 * 86400 - 3600},
        {"a clock set back", At(2026, 6, 2, 0, 0, 10), At(2026, 6, 1, 23, 59, 50), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ElapsedSeconds(c.start, c.now), c.seconds) << c.what;
}

TEST(ProgressPercent, IsHeldToOneHundred) {
    EXPECT_EQ(ClampPercent(0), 0);
    EXPECT_EQ(ClampPercent(57), 57);
    EXPECT_EQ(ClampPercent(100), 100);
    EXPECT_EQ(ClampPercent(101), 100);
    EXPECT_EQ(ClampPercent(0xFFFFFFFFu), 100);
}

// Readings in order: percentage, elapsed seconds, the estimate after it.
struct Reading {
    int percent;
    long elapsed;
    int estimate;
};

void ExpectReadings(int startPercent, const std::vector<Reading>& readings) {
    ProgressEstimate estimate(startPercent);
    for (const Reading& r : readings)
        EXPECT_EQ(estimate.Update(r.percent, r.elapsed), r.estimate)
            << "from " << startPercent << " %: " << r.percent << " % at " << r.elapsed << " s";
}

TEST(ProgressEstimate, UnknownUntilThePercentageRises) {
    ExpectReadings(20, {{20, 0, -1}, {20, 30, -1}, {20, 90, -1}});
    // Nothing left to rise by: never a division by zero.
    ExpectReadings(100, {{100, 5, -1}, {100, 50, -1}});
}

TEST(ProgressEstimate, FollowsTheRiseSinceTheStart) {
    // (100 - 20) x 10 / (30 - 20) = 80, then (100 - 20) x 40 / (40 - 20) = 160.
    ExpectReadings(20, {{30, 10, 80}, {40, 40, 160}});
    // From 0 %, as the parity verification counts: E x 100 / p.
    ExpectReadings(0, {{25, 60, 240}});
}

TEST(ProgressEstimate, IsKeptWhileThePercentageStands) {
    // 35 % at 30 s: 80 x 30 / 15.
    ExpectReadings(20, {{30, 10, 80}, {30, 25, 80}, {30, 300, 80}, {35, 30, 160}});
}

TEST(ProgressEstimate, AFallThenARiseBelowTheStartDividesByNothing) {
    // 40 % and 45 % lie below the start's 50 %: rises over the last reading,
    // but none since the start. 60 % at 20 s: 50 x 20 / 10 = 100.
    ExpectReadings(50, {{40, 5, -1}, {45, 10, -1}, {50, 15, -1}, {60, 20, 100}});
    // A fall keeps an estimate that was known; the next rise over the
    // reading shown last counts again: 90 x 25 / (18 - 10) = 281.
    ExpectReadings(10, {{20, 10, 90}, {15, 20, 90}, {18, 25, 281}});
}

TEST(ProgressEstimate, AVeryLongRunIsShownAsTheLargestTime) {
    ExpectReadings(0, {{1, 100000000L, INT_MAX}});
}

// ---- the reading loop ----------------------------------------------------------

namespace {

const ProgressDef kWindow = {15, 8, kSetMenu, 50, " Progress Information ", " Press ESC to quit "};

// Every reading of the clock is 30 seconds after the one before.
std::time_t fakeNow = 0;
std::time_t ThirtySecondsPerReading() {
    fakeNow += 30;
    return fakeNow;
}

class ProgressLoopTest : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        fakeNow = 1780358000;
        SetClockSource(ThirtySecondsPerReading);
    }
    void TearDown() override {
        SetClockSource(nullptr);
        ConsoleScreenTest::TearDown();
    }
    // Row r of the window's inside.
    std::string Inside(int r) const { return display->Text(16, 8 + r, 58); }
};

}  // namespace

TEST_F(ProgressLoopTest, EndsWhenTheOperationNoLongerAnswers) {
    CProgress progress(&kWindow);
    ASSERT_EQ(progress.SetUp(), 1);
    const std::vector<int> answers = {20, 40};
    std::size_t asked = 0;
    const WatchEnd end = WatchProgress(progress, 20, [&](int* percent) {
        if (asked == answers.size()) return false;
        *percent = answers[asked++];
        return true;
    });
    EXPECT_EQ(end, WatchEnd::Stopped);
    EXPECT_EQ(asked, answers.size());
    // The second reading, 60 seconds after the start: (100 - 20) x 60 / 20.
    EXPECT_NE(Inside(1).find("|  40 %"), std::string::npos) << Inside(1);
    EXPECT_NE(Inside(2).find("Elapsed Time: 00:01:00    Estimated Time: 00:04:00"), std::string::npos) << Inside(2);
}

TEST_F(ProgressLoopTest, EscapeLeavesAfterOtherKeysAreDropped) {
    CProgress progress(&kWindow);
    ASSERT_EQ(progress.SetUp(), 1);
    display->PushBurst({'a'});
    display->PushBurst({kKeyEscape});
    int asked = 0;
    const WatchEnd end = WatchProgress(progress, 7, [&](int* percent) {
        ++asked;
        *percent = 7;
        return true;
    });
    EXPECT_EQ(end, WatchEnd::Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(display->BurstsLeft(), 0u);
    EXPECT_NE(Inside(1).find("|   7 %"), std::string::npos) << Inside(1);
    // No rise over the start's 7 %: the estimate is blank.
    EXPECT_NE(Inside(2).find("Elapsed Time: 00:00:30    Estimated Time:         "), std::string::npos) << Inside(2);
}
