/*
 * Shows the programming of firmware to the operator: a busy box during the erase, then a window
 * with percent, elapsed and estimated time. The constructor opens the box; the first programming
 * report below 100 percent replaces it with the window and starts the clock, and a report of 100
 * closes the window.
 */
#include "firmware.h"

#include "menu_records.h"
#include "my_menu.h"

namespace {

constexpr const char* kErasingText = "Erasing existing firmware...\nDo not interrupt this process!";
constexpr const char* kDownloadTitle = " Downloading new flash... ";
constexpr const char* kDownloadFooter = " Do not interrupt this process! ";
constexpr long kSecondsPerDay = 86400;

}  // namespace

long FirmwareElapsedSeconds(const dateTime& start, const dateTime& now) {
    const long days = now.GetDate().DayNumber() - start.GetDate().DayNumber();
    // The day difference carries midnight: from 23:59:50 to 00:00:10 on the next day is 10 - 86390
    // + 86400 = 20 seconds.
    return now.GetTime().Seconds() - start.GetTime().Seconds() + days * kSecondsPerDay;
}

int FirmwareEstimateSeconds(long elapsed, int percent) {
    if (percent <= 0) return -1;
    // 30 seconds at 25 percent give 120 for the whole download. The multiplication comes first to
    // keep the precision of the integer division.
    return static_cast<int>(elapsed * 100 / percent);
}

CMarduneFirmwareProgress::CMarduneFirmwareProgress() { MBoxBusyOn(kErasingText, 0); }

CMarduneFirmwareProgress::~CMarduneFirmwareProgress() {
    // An update that failed while erasing leaves no busy box behind.
    if (state_ == kErasing) MBoxBusyOff();
}

void CMarduneFirmwareProgress::Update(int phase, int percent, int /*reserved*/) {
    if (phase != kFirmwarePhaseProgram) return;
    if (percent >= 100) {
        window_.reset();
        return;
    }
    if (state_ == kErasing) {
        start_ = dateTime::Now();
        state_ = kDownloading;
        MBoxBusyOff();
        window_ = std::make_unique<CProgress>(&ProgressWin1);
        // Without a usable window the download goes on unshown: later reports return at the null
        // test.
        if (!window_->IsValid() || !window_->SetUp(kDownloadTitle, kDownloadFooter)) window_.reset();
    }
    if (!window_) return;
    const long elapsed = FirmwareElapsedSeconds(start_, dateTime::Now());
    window_->SetValues(percent, static_cast<int>(elapsed), FirmwareEstimateSeconds(elapsed, percent));
    window_->Show();
}
