// The firmware update's progress display on the in-memory screen: the
// erase's busy box, the download window that the first download report
// opens, its times on a clock that the test sets (a start of 0 %, a
// download across midnight) and the window's end at 100 % or with the
// object.
#include <cstdlib>
#include <ctime>
#include <string>

#include <pavona/datetime.h>

#include "console_widget_fixture.h"
#include "firmware.h"

namespace {

// The time that FakeClock hands out. Nothing advances it by itself, so a test sets it before each
// step whose time matters.
std::time_t clockNow = 0;
std::time_t FakeClock() { return clockNow; }

// 2026-06-14 in UTC, at the time of day given.
std::time_t At(int hour, int minute, int second, int dayOffset = 0) {
    // The constant is midnight of that day, and dayOffset adds whole days: At(0, 0, 40, 1) less
    // At(23, 59, 30) is 70 seconds.
    return 1781395200 + dayOffset * 86400 + hour * 3600 + minute * 60 + second;
}

class FirmwareProgressTest : public ConsoleScreenTest {
protected:
    void SetUp() override {
        ConsoleScreenTest::SetUp();
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned. hadTz_ keeps an unset TZ apart from an empty one, so that TearDown can restore
        // either.
        savedTz_ = std::getenv("TZ") ? std::getenv("TZ") : "";
        hadTz_ = std::getenv("TZ") != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        SetClockSource(FakeClock);
    }
    void TearDown() override {
        SetClockSource(nullptr);
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this call the C library could go on using UTC in later tests, although the
        // variable is already restored.
        tzset();
        ConsoleScreenTest::TearDown();
    }
    // Looks at each of the 25 rows by itself, so a text that is broken over two rows is not found.
    bool OnScreen(const std::string& text) const {
        for (int y = 0; y < 25; ++y)
            if (Row(0, y, 80).find(text) != std::string::npos) return true;
        return false;
    }

    std::string savedTz_;
    bool hadTz_ = false;
};

}  // namespace

TEST_F(FirmwareProgressTest, TheEraseShowsItsBusyBoxUntilTheDownloadStarts) {
    clockNow = At(10, 0, 0);
    CMarduneFirmwareProgress progress;
    EXPECT_TRUE(OnScreen("Erasing existing firmware..."));
    EXPECT_TRUE(OnScreen("Do not interrupt this process!"));
    // A percentage reported during the erase changes neither the state nor the box; it takes the
    // program phase to open the window.
    progress.Update(kFirmwarePhaseErase, 40, 0);
    EXPECT_EQ(progress.GetState(), CMarduneFirmwareProgress::kErasing);
    EXPECT_EQ(progress.GetWindow(), nullptr);
    EXPECT_TRUE(OnScreen("Erasing existing firmware..."));

    progress.Update(kFirmwarePhaseProgram, 0, 0);
    EXPECT_EQ(progress.GetState(), CMarduneFirmwareProgress::kDownloading);
    ASSERT_NE(progress.GetWindow(), nullptr);
    EXPECT_FALSE(OnScreen("Erasing existing firmware..."));
    EXPECT_TRUE(OnScreen(" Downloading new flash... "));
    EXPECT_TRUE(OnScreen(" Do not interrupt this process! "));
}

// The estimate is the whole duration, not the time left: 60 seconds at 25 % give 60 * 100 / 25 =
// 240 seconds, shown as 00:04:00. Hours run past 24, as 26 hours at 80 % give 32:30:00. At 0 %
// there is nothing to divide by, so the field stays blank.
TEST_F(FirmwareProgressTest, TimesOfTheDownloadOnTheClock) {
    struct Case {
        const char* what;
        std::time_t start;
        std::time_t now;
        int percent;
        const char* shown;   // the time line of the window
    };
    const Case cases[] = {
        {"a first report of 0 % has no estimate", At(10, 0, 0), At(10, 0, 0), 0,
         "Elapsed Time: 00:00:00    Estimated Time:         "},
        {"a quarter after a minute", At(10, 0, 0), At(10, 1, 0), 25,
         "Elapsed Time: 00:01:00    Estimated Time: 00:04:00"},
        {"across midnight", At(23, 59, 30), At(0, 0, 40, 1), 50,
         "Elapsed Time: 00:01:10    Estimated Time: 00:02:20"},
        {"across two midnights", At(23, 0, 0), At(1, 0, 0, 2), 80,
         "Elapsed Time: 26:00:00    Estimated Time: 32:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clockNow = c.start;
        CMarduneFirmwareProgress progress;
        // The object is made and the first report sent at the same clock value, so the elapsed
        // time is exactly c.now - c.start.
        progress.Update(kFirmwarePhaseProgram, 0, 0);
        clockNow = c.now;
        progress.Update(kFirmwarePhaseProgram, c.percent, 0);
        EXPECT_TRUE(OnScreen(c.shown)) << Row(0, 17, 80);
        char percent[16];
        std::snprintf(percent, sizeof percent, "| %3d %%", c.percent);
        EXPECT_TRUE(OnScreen(percent));
    }
}

TEST_F(FirmwareProgressTest, OneHundredPercentOrTheEndRemovesTheWindow) {
    clockNow = At(12, 0, 0);
    {
        CMarduneFirmwareProgress progress;
        progress.Update(kFirmwarePhaseProgram, 10, 0);
        ASSERT_TRUE(OnScreen(" Downloading new flash... "));
        progress.Update(kFirmwarePhaseProgram, 100, 0);
        // The window is already gone at 100 %, while the progress object still lives. The next
        // block covers the other way, where the destructor removes a window left open at 60 %.
        EXPECT_EQ(progress.GetWindow(), nullptr);
        EXPECT_FALSE(OnScreen(" Downloading new flash... "));
    }
    {
        CMarduneFirmwareProgress progress;
        progress.Update(kFirmwarePhaseProgram, 60, 0);
        ASSERT_TRUE(OnScreen(" Downloading new flash... "));
    }
    EXPECT_FALSE(OnScreen(" Downloading new flash... "));
    // An update that fails while erasing takes its busy box along.
    {
        CMarduneFirmwareProgress progress;
        ASSERT_TRUE(OnScreen("Erasing existing firmware..."));
    }
    EXPECT_FALSE(OnScreen("Erasing existing firmware..."));
}

// Counted in little-endian order, byte 7 is the top byte of header[1] and byte 18 is the third
// byte of header[4]. From revision 3 on, byte 18 supplies the bits above byte 7: 0x01 and 0x4A
// give 0x14A, while revision 2 gives 0x4A.
TEST(FirmwareImageBuild, ByteSevenWithByteEighteenFromRevisionThree) {
    struct Case {
        std::uint32_t revision;
        int expected;
    };
    for (const Case& c : {Case{2, 0x4A}, Case{3, 0x14A}, Case{4, 0x14A}}) {
        FirmwareFileRecord r;
        r.header[1] = 0x4A000000;  // byte 7
        r.header[4] = 0x00010000;  // byte 18
        r.header[10] = c.revision;
        EXPECT_EQ(FirmwareImageBuild(r), c.expected) << c.revision;
    }
}
