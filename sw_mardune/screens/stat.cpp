/*
 * Runs the statistics menu: a loop offers the statistics windows and two settings, carries out the
 * choice and comes back until the operator leaves. A window choice builds the matching
 * CStatWindow, hands it the controller, the sample rate and the logging switch, runs it and
 * destroys it before the menu returns. The settings live in nSampleRate and bLogging, which are
 * read once as a window starts, so a change takes effect with the next window opened. pStatWin
 * points to the running window for code outside this unit.
 */
#include "stat.h"

#include <memory>
#include <new>

#include <pavona/format.h>
#include <vemorlib/controller.h>

#include "colors.h"
#include "console_globals.h"
#include "console_options.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"
#include "statwin.h"

int nSampleRate = 20;
int bLogging = 0;
CStatWindow* pStatWin = nullptr;

InputDef MenuSampleRate = {1, 11, kSetMenu, "Sample rate: ", 20};

namespace {

// ViewStatistics disables entries and dispatches by these values, so they have to agree with the
// tags in MenuStatistics.
enum : int {
    kTagHostDrives = 0,
    kTagLogicalDrives = 1,
    kTagPhysicalDrives = 2,
    kTagCache = 3,
    kTagSampleRate = 4,
    kTagLogging = 5,
    kTagDriver = 6,
};

constexpr int kMaxRateSeconds = 10;
constexpr int kMaxRateTenths = 100;
constexpr int kTenthsPerSecond = 10;
constexpr int kStatisticsEntries = 7;

bool HasDisk(CController& c) {
    for (const CPhysDrive& d : c.GetPhysDrives())
        if (d.GetDeviceType() == 0) return true;
    return false;
}

// The window of a tag, below the header rows and above the prompt line.
std::unique_ptr<CStatWindow> MakeWindow(int tag, int* kind) {
    const int w = BackgWindow != nullptr ? BackgWindow->GetRect().GetWidth() : Width;
    const int h = BackgWindow != nullptr ? BackgWindow->GetRect().GetHeight() : Height;
    // A screen of 25 rows gives a window on rows 4 to 23, which leaves the last row free.
    const rect r(0, 4, w, h - 5);
    const windowStyle* drives = &CurrentHalf(wdDrvStatWin);
    const windowStyle* cache = &CurrentHalf(wdCacheStatWin);
    switch (tag) {
        case kTagHostDrives:
            *kind = kStatHost;
            return std::unique_ptr<CStatWindow>(new (std::nothrow) CDrvStatWin(r, drives, BackgWindow));
        case kTagLogicalDrives:
            *kind = kStatLogical;
            return std::unique_ptr<CStatWindow>(new (std::nothrow) CDrvStatWin(r, drives, BackgWindow));
        case kTagPhysicalDrives:
            *kind = kStatPhysical;
            return std::unique_ptr<CStatWindow>(new (std::nothrow) CDrvStatWin(r, drives, BackgWindow));
        case kTagCache:
            *kind = kStatCache;
            if (bAdminMode) return std::unique_ptr<CStatWindow>(new (std::nothrow) CAdvCacheStatWin(r, cache, BackgWindow));
            return std::unique_ptr<CStatWindow>(new (std::nothrow) CCacheStatWin(r, cache, BackgWindow));
        case kTagDriver:
            *kind = kStatDriver;
            return std::unique_ptr<CStatWindow>(new (std::nothrow) CDriverStatWin(r, cache, BackgWindow));
        // An unknown tag gives null just as a failed allocation does, and leaves kind as it was.
        default:
            return nullptr;
    }
}

void RunWindow(CController* c, int tag) {
    int kind = 0;
    std::unique_ptr<CStatWindow> w = MakeWindow(tag, &kind);
    if (!w) return;
    // Set before SetUp and cleared only after the window is destroyed, so pStatWin is non-null
    // during set-up and Process.
    pStatWin = w.get();
    // A window that could not build everything still shows what it has.
    w->SetUp(c, kind, nSampleRate);
    w->SetLogging(bLogging);
    w->Process();
    w.reset();
    pStatWin = nullptr;
}

}  // namespace

int ParseSampleRate(const char* text, int maximum) {
    // The range is tested on the long before the cast, so a huge number is refused instead of
    // wrapping into range. Zero can mean "refused" because no valid rate is below 1.
    const long value = MyAtol(text);
    return value >= 1 && value <= maximum ? static_cast<int>(value) : 0;
}

int ViewStatistics(CController* c) {
    if (c == nullptr) return 0;
    // Outside administrator mode the driver entry ends the list for good.
    if (!bAdminMode) MenuStatistics.entries[kStatisticsEntries - 1] = {nullptr, -1};
    CTagMenu menu(&MenuStatistics, 1);
    if (!menu.IsValid() || !menu.SetUp()) return 0;
    // Entries with nothing to show are disabled once, before the loop; the counts are not looked
    // at again while the menu runs.
    if (c->GetHostDrives().Count() == 0) menu.DisableEntry(kTagHostDrives);
    if (c->GetLogDrives().Count() == 0) menu.DisableEntry(kTagLogicalDrives);
    if (!HasDisk(*c)) menu.DisableEntry(kTagPhysicalDrives);
    int lastTag = 0;
    for (;;) {
        // Passing the last tag back lets the menu reopen on the entry chosen before.
        const int tag = menu.Select(lastTag);
        if (tag < 0) break;
        lastTag = tag;
        c->RefreshStatistics(1);
        if (tag == kTagSampleRate)
            SetSampleRate();
        else if (tag == kTagLogging)
            SetLoggingOnOff();
        else
            RunWindow(c, tag);
    }
    return 1;
}

void SetSampleRate() {
    const int maximum = bAdminMode ? kMaxRateTenths : kMaxRateSeconds;
    // Converts the typed unit to tenths: 3 typed in seconds is stored as 30, while in
    // administrator mode 30 is typed and stored unchanged.
    const int scale = bAdminMode ? 1 : kTenthsPerSecond;
    CWinput input(&MenuSampleRate);
    if (!input.SetUp(bAdminMode ? "New Sample Rate (in 1/10s): " : "New Sample Rate (in sec.): ", nullptr, 0)) return;
    char buffer[21];
    FormatBuffer(buffer, "%d", nSampleRate / scale);
    for (;;) {
        if (!input.Do(buffer) || input.GetLastKey() == kKeyEscape) return;
        const int rate = ParseSampleRate(buffer, maximum);
        if (rate != 0) {
            nSampleRate = rate * scale;
            return;
        }
        // A refused text leaves nSampleRate alone and asks again; only a valid rate or Escape ends
        // the loop.
        MBoxAnyKey(FormatMessageText("M5057", 1, maximum), 1, 1);
    }
}

void SetLoggingOnOff() { SelectEntry(&MenuOnOff, &bLogging); }
