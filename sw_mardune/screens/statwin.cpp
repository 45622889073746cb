/*
 * Runs the live statistics windows for drives, caches and driver figures, from setup to the Escape
 * key. SetUp must come before Process, because it stores the controller and sample rate and
 * creates the bars. Process calls PreProcess, which shows the window and opens the optional log,
 * and then SampleLoop, which alternates short key waits with TakeSample and ends in PostProcess.
 * TakeSample asks the controller for new figures, lets the bars or the driver record take them up,
 * and writes a log row if logging is on. The base class holds the bar array, sample count, log
 * file and time of the last logged row.
 */
#include "statwin.h"

#include <sys/select.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include <pavona/format.h>
#include <pavona/screen.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <vemorlib/controller.h>
#include <vemorlib/vemor.h>

#include "colors.h"
#include "console_globals.h"
#include "console_options.h"
#include "frame.h"
#include "menu_records.h"
#include "my_menu.h"
#include "statlog.h"

namespace {

// One wait step is a tenth of a second, and sampleRate_ counts these steps: a rate of 20 samples
// about every two seconds.
constexpr long kStepMicros = 100000;
// Codes in the screen's character set, the same two that the drive window's foot line writes as
// \x18 and \x19.
constexpr std::uint8_t kArrowUp = 24, kArrowDown = 25;

// Holds a window's refresh at 0 for a change made of many steps; the window
// shows the result once at the end.
class RefreshHold {
public:
    // Saves the setting instead of assuming 1, so holds can nest: an inner hold finds 0 and puts 0
    // back, and only the outermost one turns refresh on again. A null window is allowed and makes
    // the hold do nothing.
    explicit RefreshHold(window* w) : w_(w), saved_(w != nullptr ? w->GetAutoRefresh() : 0) {
        if (w_ != nullptr) w_->SetAutoRefresh(0);
    }
    ~RefreshHold() {
        if (w_ != nullptr) w_->SetAutoRefresh(saved_);
    }
    // A copy would restore the setting a second time, possibly in the middle of another hold.
    RefreshHold(const RefreshHold&) = delete;
    RefreshHold& operator=(const RefreshHold&) = delete;

private:
    window* w_;
    int saved_;
};

void SleepStep() {
    // Built anew for each call, since select may change the timeout it is given. With no
    // descriptors to watch, select is only a sleep, which a signal can cut short.
    timeval timeout{0, kStepMicros};
    select(0, nullptr, nullptr, nullptr, &timeout);
}

// The foot line, written over the prompt line from a column on.
void PrintFootLine(int column, const char* text) {
    if (PromptbWindow == nullptr) return;
    // The whole line is cleared first, so a shorter text leaves no tail of the longer one before
    // it.
    PromptbWindow->Clear(rect(0, 0, PromptbWindow->GetRect().GetWidth(), 1));
    PromptbWindow->Print(column, 0, text);
}

std::uint8_t TitleColour() { return ColorSetAttr(kSetMenu, kRoleText); }

const char* OnOff(int on) { return on ? "on" : "off"; }

// Milliseconds on a clock that setting the system time does not move. Only differences between two
// calls mean anything. The seconds are widened before the multiplication, so they can't overflow a
// 32-bit time_t.
long long MonotonicMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// ---- CStatWindow -------------------------------------------------------------------

CStatWindow::CStatWindow(const rect& r, const windowStyle* look, window* owner) : window(r, look, owner) {}

CStatWindow::~CStatWindow() {
    // Catches a log still open when the window goes away without PostProcess. PostProcess nulls
    // the pointer after closing, so the file is never closed twice.
    if (logFile_ != nullptr) std::fclose(logFile_);
}

// Takes ownership of bar in every case. When the array is full the bar is deleted here, so a
// caller must not touch it after a false return.
bool CStatWindow::AddBar(CStatBar* bar) {
    if (bar == nullptr) return false;
    if (barCount_ >= kMaxStatBars) {
        delete bar;
        return false;
    }
    bars_[barCount_++].reset(bar);
    return true;
}

const char* CStatWindow::ControllerName() const {
    return controller_ != nullptr ? controller_->GetSummary().typeName : "";
}

const char* CStatWindow::SystemName() const { return pMachine != nullptr ? pMachine->GetName() : ""; }

void CStatWindow::PrintShortFootLine() {
    char text[160];
    FormatBuffer(text, " Ctr: %s on %s,  Samples: %d,  Log: %s", ControllerName(), SystemName(), samples_,
                 logging_ ? "ON" : "OFF");
    PrintFootLine(0, text);
}

// Waits sampleRate_ steps, then takes a sample, until Escape. The rate must be at least 1, because
// keys are read only inside the wait steps. Escape is noticed within about one step, however long
// the sample interval is, and PostProcess runs here, so callers have nothing left to clean up.
template <class OnKey, class Sample>
void CStatWindow::SampleLoop(OnKey onKey, Sample sample) {
    for (;;) {
        for (int s = 0; s < sampleRate_; ++s)
            if (WaitStep(onKey)) {
                PostProcess();
                return;
            }
        sample();
    }
}

template <class OnKey>
bool CStatWindow::WaitStep(OnKey onKey) {
    SleepStep();
    bool escape = false;
    // Drains all keys that came in during the sleep, so held-down keys don't pile up from step to
    // step. Escape doesn't stop the draining: keys queued behind it still reach onKey before the
    // loop ends.
    while (PollKey()) {
        const int key = GetKey();
        if (key == kKeyEscape)
            escape = true;
        else
            onKey(key);
    }
    return escape;
}

// Asks for the log's file name, with logName_ put into the buffer beforehand. A failed setup, a
// refused input, Escape or an empty name all switch logging_ off and give null. The buffer is
// static, so the result outlives the call but is overwritten by the next one.
const char* CStatWindow::GetFileName() {
    static char name[kLogNameCapacity];
    le::getText(name, sizeof name, logName_, 0, sizeof logName_);
    {
        // The inner block ends the input's lifetime before the background window's refresh is
        // turned on below.
        CWinput input(&MenuPathName);
        if (!input.SetUp("Logfile: ", nullptr, 0) || !input.Do(name) || input.GetLastKey() == kKeyEscape ||
            name[0] == '\0')
            logging_ = 0;
    }
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
    return logging_ == 1 ? name : nullptr;
}

void CStatWindow::LogPrintHeader() {
    if (logFile_ == nullptr) return;
    const std::time_t now = std::time(nullptr);
    std::fprintf(logFile_, "%s\n\n", title_);
    std::fprintf(logFile_, "Controller: %s on %s\n", ControllerName(), SystemName());
    // No line feed in the format, because asctime ends its text with one.
    std::fprintf(logFile_, "Time:       %s", std::asctime(std::localtime(&now)));
}

void CStatWindow::PreProcess() {
    samples_ = 0;
    // Show has to come before PaintIt, since the PaintIt methods return at once while the window
    // is not shown.
    Show();
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
    PaintIt();
    PrintPrompt(0, "");
    UpdateFootLine();
    if (logging_ == 1) {
        const char* name = GetFileName();
        if (name != nullptr) logFile_ = OpenStatLog(name);
        if (logFile_ != nullptr) {
            LogPrintHeader();
            if (controller_ != nullptr) controller_->RefreshStatistics(1);
        } else {
            // Reached when the name was cancelled as well as when the file couldn't be opened. The
            // window then runs on without a log.
            logging_ = 0;
        }
    }
    // The first logged interval counts from here. Without this the first row would measure from
    // whatever an earlier run left behind.
    if (barCount_ > 0) lastTime_ = bars_[0]->GetTime();
}

void CStatWindow::PostProcess() {
    Hide();
    // The trailer needs the file still open. Nulling the pointer afterwards lets a later
    // PreProcess start afresh and keeps the destructor from closing it again.
    if (logging_ && logFile_ != nullptr) {
        LogPrintTrailer();
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    PrintPrompt(1, nullptr);
}

// Milliseconds since the previous call, by the first bar's time. It moves lastTime_ on, so call it
// just once per log row. The unsigned subtraction stays right when the counter wraps: from
// 4294967290 to 10 gives 16. Without bars the result is 0.
std::uint32_t CStatWindow::LoggedInterval() {
    const std::uint32_t now = barCount_ > 0 ? bars_[0]->GetTime() : lastTime_;
    const std::uint32_t interval = now - lastTime_;
    lastTime_ = now;
    return interval;
}

// ---- CDrvStatWin ---------------------------------------------------------------------

CDrvStatWin::~CDrvStatWin() {
    axisTop_.reset();
    axisBottom_.reset();
    // The sum bar lists the drive bars by plain pointer, so it goes here, before the base class
    // frees them.
    sumBar_.reset();
}

// Makes one drive's bar and enters it in the sum. Drives beyond kMaxStatBars, or whose bar can't
// be allocated, are left out of both the window and the total.
template <class Bar, class Drive>
void CDrvStatWin::CreateBar(Drive& drive) {
    if (barCount_ >= kMaxStatBars) return;
    // Bars that don't fit are parked on the last visible row until scrolling moves them. With 4
    // visible rows, the bar with index 6 gets place 3.
    const int place = std::min(barCount_, std::max(visibleRows_ - 1, 0));
    Bar* bar = new (std::nothrow) Bar(rect(0, RowOf(place), width, kBarRows), &style, CurrentHalf(sbStatDrives), this);
    if (bar == nullptr) return;
    bar->SetDataSource(&drive);
    // The sum learns of a bar only once AddBar has kept it, as a rejected bar is already deleted.
    if (AddBar(bar) && sumBar_) sumBar_->Add(bar);
}

void CDrvStatWin::CreatePhysBars() {
    for (CPhysDrive& d : controller_->GetPhysDrives())
        if (d.GetDeviceType() == 0) CreateBar<CPhysBar>(d);
}

void CDrvStatWin::CreateLogBars() {
    for (CLogDrive& d : controller_->GetLogDrives()) CreateBar<CLogBar>(d);
}

void CDrvStatWin::CreateHostBars() {
    for (CHostDrive& d : controller_->GetHostDrives()) CreateBar<CHostBar>(d);
}

int CDrvStatWin::SetUp(CController* controller, int kind, int sampleRate) {
    controller_ = controller;
    kind_ = kind;
    sampleRate_ = sampleRate;
    axisTop_.reset(new (std::nothrow) CStatAxis(rect(0, 1, width, 2), &style, this));
    axisBottom_.reset(new (std::nothrow) CStatAxis(rect(0, height - 5, width, 2), &style, this));
    if (!axisTop_ || !axisBottom_) return 0;
    // Eight rows are taken: the title, two for each axis and three for the sum bar. With bars
    // three rows high, a window of 23 rows shows (23 - 8) / 3 = 5 drives.
    visibleRows_ = (height - 8) / kBarRows;
    firstVisible_ = 0;
    if (controller_ == nullptr) return 0;
    controller_->RefreshStatistics(1);
    // Must exist before the drive bars are created, because CreateBar adds them only to a sum bar
    // that is already there.
    sumBar_.reset(new (std::nothrow) CSumDrvBar(rect(0, height - 3, width, kBarRows), &style,
                                                 CurrentHalf(sbStatDrives), this));
    switch (kind) {
        case kStatPhysical:
            title_ = "Physical Drive Statistics";
            CreatePhysBars();
            std::strcpy(logName_, "physstat.log");
            break;
        case kStatLogical:
            title_ = "Logical Drive Statistics";
            CreateLogBars();
            std::strcpy(logName_, "logstat.log");
            break;
        // Any kind other than physical or logical ends up as host drives.
        default:
            title_ = "Host Drive Statistics";
            CreateHostBars();
            std::strcpy(logName_, "hoststat.log");
            break;
    }
    return 1;
}

int CDrvStatWin::Show() {
    const int result = window::Show();
    if (axisTop_) axisTop_->Show();
    if (axisBottom_) axisBottom_->Show();
    // Only the bars of the current page are shown; the scroll methods show the others when their
    // turn comes.
    for (int i = firstVisible_; i < std::min(barCount_, firstVisible_ + visibleRows_); ++i) bars_[i]->Show();
    if (sumBar_) sumBar_->Show();
    return result;
}

void CDrvStatWin::PaintIt() {
    if (!IsShown()) return;
    RefreshHold hold(this);
    Clear(rect(0, 0, width, height));
    PrintCentredAttr(0, title_, TitleColour());
    if (axisTop_) axisTop_->PaintIt();
    if (axisBottom_) axisBottom_->PaintIt();
    for (int i = 0; i < barCount_; ++i) bars_[i]->PaintIt();
    if (sumBar_) sumBar_->PaintIt();
    UpdateScrollArrows();
}

// Sets the two markers for bars above and below the page. A blank is written where there is
// nothing to scroll to, which wipes an old arrow. Both cells lie on rows the axes cover, so
// PaintIt calls this after painting them.
void CDrvStatWin::UpdateScrollArrows() {
    const std::uint8_t up = firstVisible_ >= 1 ? kArrowUp : ' ';
    const std::uint8_t down = firstVisible_ + visibleRows_ < barCount_ ? kArrowDown : ' ';
    Fill(1, 2, 1, up, style.textAttr);
    Fill(1, height - 4, 1, down, style.textAttr);
}

// Gives both axes, the drive bars and the sum the same step; if one were missed, its bar lengths
// would no longer match the printed scale. The cast holds because this window's bars all come from
// CreateBar with classes derived from CDrvBar.
void CDrvStatWin::ApplyScaleStep(int step) {
    if (axisTop_) axisTop_->SetStep(step);
    if (axisBottom_) axisBottom_->SetStep(step);
    for (int i = 0; i < barCount_; ++i) static_cast<CDrvBar*>(bars_[i].get())->SetStep(step);
    if (sumBar_) sumBar_->SetStep(step);
    PaintIt();
}

// Moves the bars up one place, which is what the Down key asks for. The caller must have checked
// that a bar lies below the page. With 6 bars, 4 rows and firstVisible_ 0, bar 0 is hidden, bars 1
// to 3 go to places 0 to 2, bar 4 appears at place 3 and firstVisible_ becomes 1.
void CDrvStatWin::ScrollUp() {
    RefreshHold hold(BackgWindow);
    bars_[firstVisible_]->Hide();
    const int last = std::min(barCount_, firstVisible_ + visibleRows_);
    // From the top down, so each bar moves into the place just vacated and never onto one still in
    // use.
    for (int i = firstVisible_ + 1; i < last; ++i) {
        bars_[i]->MoveTo(0, RowOf(i - firstVisible_ - 1));
        bars_[i]->PaintIt();
    }
    if (last < barCount_) {
        bars_[last]->MoveTo(0, RowOf(visibleRows_ - 1));
        bars_[last]->Show();
        bars_[last]->PaintIt();
    }
    ++firstVisible_;
}

// The reverse of ScrollUp, for the Up key; firstVisible_ must be at least 1. With 6 bars, 4 rows
// and firstVisible_ 1, bar 4 is hidden, bars 3, 2 and 1 move to places 3, 2 and 1, and bar 0
// appears on top.
void CDrvStatWin::ScrollDown() {
    RefreshHold hold(BackgWindow);
    const int last = std::min(barCount_, firstVisible_ + visibleRows_);
    if (firstVisible_ + visibleRows_ - 1 < barCount_) bars_[firstVisible_ + visibleRows_ - 1]->Hide();
    // From the bottom up, again so that each bar enters a place already vacated.
    for (int i = std::min(last, firstVisible_ + visibleRows_ - 1) - 1; i >= firstVisible_; --i) {
        bars_[i]->MoveTo(0, RowOf(i - firstVisible_ + 1));
        bars_[i]->PaintIt();
    }
    --firstVisible_;
    bars_[firstVisible_]->MoveTo(0, RowOf(0));
    bars_[firstVisible_]->Show();
    bars_[firstVisible_]->PaintIt();
}

// Lays out the page that starts at firstVisible_. The caller hides the old page and sets
// firstVisible_ first, otherwise bars of the old page would stay on screen.
void CDrvStatWin::PlaceVisible() {
    for (int i = firstVisible_; i < std::min(barCount_, firstVisible_ + visibleRows_); ++i) {
        bars_[i]->MoveTo(0, RowOf(i - firstVisible_));
        bars_[i]->Show();
        bars_[i]->PaintIt();
    }
}

void CDrvStatWin::ScrollPageUp() {
    RefreshHold hold(BackgWindow);
    // The step is cut so that the last page stays full. With 10 bars and 4 rows, firstVisible_
    // goes from 0 to 4 and then only to 6, showing bars 6 to 9. HandleKey calls this only with
    // bars below, so n is positive.
    const int n = std::min(visibleRows_, barCount_ - (firstVisible_ + visibleRows_));
    for (int i = firstVisible_; i < std::min(barCount_, firstVisible_ + visibleRows_); ++i) bars_[i]->Hide();
    firstVisible_ += n;
    PlaceVisible();
}

void CDrvStatWin::ScrollPageDown() {
    RefreshHold hold(BackgWindow);
    // Cut so that the page stops at the first bar: with 4 rows, firstVisible_ 2 goes to 0, not to
    // -2.
    const int n = std::min(visibleRows_, firstVisible_);
    for (int i = firstVisible_; i < std::min(barCount_, firstVisible_ + visibleRows_); ++i) bars_[i]->Hide();
    firstVisible_ -= n;
    PlaceVisible();
}

int CDrvStatWin::HandleKey(int key) {
    const int step = axisTop_ ? axisTop_->GetStep() : ScaleStep;
    const bool moreBelow = firstVisible_ + visibleRows_ < barCount_;
    switch (key) {
        case kKeyLeft:
            // The scale keys return directly, since ApplyScaleStep repaints the window, arrows
            // included. The scroll keys break instead and update the arrows below.
            if (step >= 1) ApplyScaleStep(step - 1);
            return 0;
        case kKeyRight:
            if (step <= 9) ApplyScaleStep(step + 1);
            return 0;
        case kKeyDown:
            if (moreBelow) ScrollUp();
            break;
        case kKeyUp:
            if (firstVisible_ >= 1) ScrollDown();
            break;
        case kKeyPageDown:
            if (moreBelow) ScrollPageUp();
            break;
        case kKeyPageUp:
            if (firstVisible_ > 0) ScrollPageDown();
            break;
        case kKeyEscape:
            return 1;
        default:
            return 0;
    }
    UpdateScrollArrows();
    return 0;
}

void CDrvStatWin::TakeSample() {
    // The controller's samples must be renewed before the bars read them.
    if (controller_ != nullptr) controller_->RefreshStatistics(0);
    {
        RefreshHold hold(BackgWindow);
        for (int i = 0; i < barCount_; ++i) bars_[i]->UpdateValues();
        // After the drive bars, because the sum is the total of their new rates.
        if (sumBar_) sumBar_->UpdateValues();
    }
    ++samples_;
    if (logging_) LogUpdate();
    UpdateFootLine();
    // The hold only puts back the setting it found; this turns refresh on whatever that was.
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
}

void CDrvStatWin::Process() {
    PreProcess();
    // HandleKey's result is not needed here, as WaitStep catches Escape itself and never passes it
    // on.
    SampleLoop([this](int key) { HandleKey(key); }, [this] { TakeSample(); });
}

void CDrvStatWin::UpdateFootLine() {
    char text[160];
    FormatBuffer(text, "Ctr: %s on %s; Samples: %d, Log: %s, \x18\x19\x1B\x1A: Scroll/Scale", ControllerName(),
                 SystemName(), samples_, logging_ ? "On" : "Off");
    PrintFootLine(1, text);
}

void CDrvStatWin::LogPrintHeader() {
    if (logFile_ == nullptr) return;
    CStatWindow::LogPrintHeader();
    for (int i = 0; i < barCount_; ++i) std::fprintf(logFile_, "D%d:\t%s\n", i + 1, bars_[i]->GetDescription());
    std::fprintf(logFile_, "Transfer rates in KB/s.\nRead = Read Transfer Rate; Wrt = Write Transfer Rate.\n");
    std::fprintf(logFile_, "Time = Time interval\n");
    // Each heading is ten characters wide, like the %10lu fields of LogUpdate, so the columns line
    // up. The drives are numbered from 1, and the D lines above tie each number to its
    // description.
    std::fprintf(logFile_, "\n Time [ms]");
    for (int i = 0; i < barCount_; ++i) {
        char read[24], write[24];
        std::snprintf(read, sizeof read, "D%d Read", i + 1);
        std::snprintf(write, sizeof write, "D%d Wrt", i + 1);
        std::fprintf(logFile_, "%10s%10s", read, write);
    }
    std::fprintf(logFile_, "%10s%10s\n", "Sum Read", "Sum Wrt");
    std::fflush(logFile_);
}

void CDrvStatWin::LogUpdate() {
    if (logFile_ == nullptr) return;
    if (barCount_ > 0) std::fprintf(logFile_, "%10lu", static_cast<unsigned long>(LoggedInterval()));
    for (int i = 0; i < barCount_; ++i) {
        const auto* bar = static_cast<const CDrvBar*>(bars_[i].get());
        std::fprintf(logFile_, "%10lu%10lu", static_cast<unsigned long>(bar->GetReadValue()),
                     static_cast<unsigned long>(bar->GetWriteValue()));
    }
    const long long sumRead = sumBar_ ? sumBar_->GetReadValue() : 0, sumWrite = sumBar_ ? sumBar_->GetWriteValue() : 0;
    std::fprintf(logFile_, "%10lu%10lu\n", static_cast<unsigned long>(sumRead), static_cast<unsigned long>(sumWrite));
    // Flushed row by row, so the file can be followed while the window runs and keeps its rows if
    // the program ends abruptly.
    std::fflush(logFile_);
}

// ---- CCacheStatWin --------------------------------------------------------------------

template <class Bar>
void CCacheStatWin::CreateBar(const rect& r, const std::uint8_t (&colours)[2][kStatBarColours], int cacheType) {
    Bar* bar = new (std::nothrow) Bar(r, &style, CurrentHalf(colours), this);
    if (bar == nullptr) return;
    // The type is set before the source, so the bar knows which cache it stands for when it gets
    // the controller.
    bar->SetCacheType(cacheType);
    bar->SetDataSource(controller_);
    AddBar(bar);
}

int CCacheStatWin::SetUp(CController* controller, int kind, int sampleRate) {
    controller_ = controller;
    kind_ = kind;
    sampleRate_ = sampleRate;
    title_ = "Cache statistics";
    std::strcpy(logName_, "cachstat.log");
    const int w = width - 7;
    // The order of creation is a rule, not the order on screen: GetBar(0) must be the read bar,
    // and the log's columns follow as read, write, dirty. On screen the dirty bar comes first, on
    // row 4.
    CreateBar<CReadCacheBar>(rect(5, 6, w, 2), sbStatCacheRead, 0);
    CreateBar<CWriteCacheBar>(rect(5, 9, w, 2), sbStatCacheWrite, 0);
    CreateBar<CDirtyCacheBar>(rect(5, 4, w, 1), sbStatCacheDirty, 0);
    // CreateBar reports no failure itself; a missing bar shows only in this count.
    return barCount_ == 3 ? 1 : 0;
}

int CAdvCacheStatWin::SetUp(CController* controller, int kind, int sampleRate) {
    controller_ = controller;
    kind_ = kind;
    sampleRate_ = sampleRate;
    title_ = "Cache statistics";
    std::strcpy(logName_, "cachstat.log");
    const int w = width - 11;
    // Three bars for each cache type, 0 for data and 1 for parity, so the read bar of a type has
    // index 3 * type. UpdateReplacements relies on this.
    for (int cacheType = 0; cacheType < 2; ++cacheType) {
        const int top = cacheType == 0 ? 5 : 14;
        CreateBar<CReadCacheBar>(rect(10, top + 1, w, 1), sbStatCacheRead, cacheType);
        CreateBar<CWriteCacheBar>(rect(10, top + 2, w, 1), sbStatCacheWrite, cacheType);
        CreateBar<CDirtyCacheBar>(rect(10, top, w, 1), sbStatCacheDirty, cacheType);
    }
    return barCount_ == 6 ? 1 : 0;
}

int CCacheStatWin::Show() {
    const int result = window::Show();
    for (int i = 0; i < barCount_; ++i) bars_[i]->Show();
    return result;
}

void CCacheStatWin::PaintIt() {
    if (!IsShown()) return;
    RefreshHold hold(this);
    Clear(rect(0, 0, width, height));
    PrintCentredAttr(0, title_, TitleColour());
    const auto* read = static_cast<const CCacheBar*>(GetBar(0));
    const std::uint32_t cacheBytes =
        controller_ != nullptr ? le::get32(controller_->GetInfoArea(), ControllerInfoArea::kControllerInfo +
                                                                         rqdx::controllerinfo::kCacheSize)
                               : 0;
    char line[128];
    FormatBuffer(line, "Cache: %3s     Delayed Write: %3s     Cache Size: %8lu KB", OnOff(read ? read->GetCacheOn() : 0),
                 OnOff(read ? read->GetDelWriteOn() : 0), cacheBytes / 1024);
    Print(5, 2, line);
    UpdateReplacements();
    for (int i = 0; i < barCount_; ++i) bars_[i]->PaintIt();
}

void CCacheStatWin::UpdateReplacements() {
    const auto* read = static_cast<const CCacheBar*>(GetBar(0));
    if (read == nullptr) return;
    char line[128];
    // Fixed field widths let each sample print over the last one without clearing the row.
    FormatBuffer(line, "Replacements: %8lu   Flush Writes: %8lu  Cache Writes: %8lu", read->GetReplacements(),
                 read->GetFlushWrites(), read->GetCacheWrites());
    Print(5, 12, line);
}

void CAdvCacheStatWin::PaintIt() {
    if (!IsShown()) return;
    RefreshHold hold(this);
    Clear(rect(0, 0, width, height));
    PrintCentredAttr(0, title_, TitleColour());
    PrintAttr(0, 2, "Data", TitleColour());
    PrintAttr(0, 3, "Cache", TitleColour());
    PrintAttr(0, 11, "Parity", TitleColour());
    PrintAttr(0, 12, "Cache", TitleColour());
    UpdateReplacements();
    for (int i = 0; i < barCount_; ++i) bars_[i]->PaintIt();
}

void CAdvCacheStatWin::UpdateReplacements() {
    for (int cacheType = 0; cacheType < 2; ++cacheType) {
        const auto* read = static_cast<const CCacheBar*>(GetBar(3 * cacheType));
        if (read == nullptr) return;
        // The text rows enclose the bars made in SetUp: for parity, text on rows 11, 13 and 17
        // with the bars on 14 to 16; for data, text on rows 2, 4 and 8 with the bars on 5 to 7.
        const int top = cacheType == 0 ? 2 : 11;
        char line[128];
        FormatBuffer(line, "Cache: %3s     Delayed Write: %3s", OnOff(read->GetCacheOn()), OnOff(read->GetDelWriteOn()));
        Print(10, top, line);
        FormatBuffer(line, "Cache Buffers: Used: %4lu    Max: %4lu    Buffer Size: %6lu Bytes", read->GetUsedBuffers(),
                     read->GetMaxBuffers(), read->GetBufferSize());
        Print(10, top + 2, line);
        FormatBuffer(line, "Replacements: %7lu   Flush Writes: %6lu  Cache Writes: %7lu", read->GetReplacements(),
                     read->GetFlushWrites(), read->GetCacheWrites());
        Print(10, top + 6, line);
    }
}

void CCacheStatWin::TakeSample() {
    if (controller_ != nullptr) controller_->RefreshStatistics(0);
    {
        RefreshHold hold(BackgWindow);
        for (int i = 0; i < barCount_; ++i) bars_[i]->UpdateValues();
        // The row is written after the bars are updated, as it takes its values and its time from
        // them.
        if (logging_) LogUpdate();
        UpdateReplacements();
    }
    ++samples_;
    UpdateFootLine();
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
}

void CCacheStatWin::Process() {
    PreProcess();
    if (controller_ != nullptr) {
        // PreProcess may have waited at the file name prompt. Starting the statistics again here
        // keeps that wait out of the first interval.
        controller_->RefreshStatistics(1);
        // The counters start at zero from here.
        controller_->UpdateStatisticsSample(controller_->GetStatRecord(0), 1);
        // The bars are given the controller again so that they start from the restarted samples,
        // not from those seen in SetUp.
        for (int i = 0; i < barCount_; ++i) bars_[i]->SetDataSource(controller_);
    }
    // Replaces the time PreProcess noted, which belongs to the samples before the restart.
    lastTime_ = barCount_ > 0 ? bars_[0]->GetTime() : 0;
    // Keys other than Escape are read and dropped.
    SampleLoop([](int) {}, [this] { TakeSample(); });
}

void CCacheStatWin::UpdateFootLine() { PrintShortFootLine(); }

void CCacheStatWin::LogPrintHeader() {
    if (logFile_ == nullptr) return;
    CStatWindow::LogPrintHeader();
    std::fprintf(logFile_, "Rd Hit   = Cache Read Hits;         Wrt Hit  = Cache Write Hits.\n");
    std::fprintf(logFile_, "Drty Buf = Number of Dirty Buffers; Time     = Time interval\n");
    std::fprintf(logFile_, "Repl     = Replacements;            Flush Wr = Flush Writes\n");
    std::fprintf(logFile_, "Cache Wr = Cache Writes\n");
    std::fprintf(logFile_, "\n Time [ms]    Rd Hit   Wrt Hit  Drty Buf");
    std::fprintf(logFile_, "      Repl  Flush Wr  Cache Wr\n");
    std::fflush(logFile_);
}

void CCacheStatWin::LogUpdate() {
    if (logFile_ == nullptr) return;
    std::fprintf(logFile_, "%10lu", static_cast<unsigned long>(LoggedInterval()));
    for (int i = 0; i < barCount_; ++i)
        std::fprintf(logFile_, "%10lu", static_cast<unsigned long>(static_cast<const CCacheBar*>(GetBar(i))->GetValue()));
    if (const auto* read = static_cast<const CCacheBar*>(GetBar(0)))
        std::fprintf(logFile_, "%10lu%10lu%10lu", static_cast<unsigned long>(read->GetReplacements()),
                     static_cast<unsigned long>(read->GetFlushWrites()),
                     static_cast<unsigned long>(read->GetCacheWrites()));
    std::fprintf(logFile_, "\n");
    std::fflush(logFile_);
}

// ---- CDriverStatWin ----------------------------------------------------------------------

namespace {

// A figure's screen row and its format, which must hold exactly one integer field. The position in
// the table is the index given to GetValue, and the rows leave a gap after each current and
// maximal pair.
struct DriverLine {
    int row;
    const char* text;
};
constexpr DriverLine kDriverLines[CDriverStatWin::kValues] = {
    {3, "Current io count:             %5d"},  {4, "Maximal io count:             %5d"},
    {6, "Current requests in queue:    %5d"},  {7, "Maximal requests in queue:    %5d"},
    {9, "Current cmd indexes busy:     %5d"},  {10, "Maximal cmd indexes busy:     %5d"},
    {12, "Current scatter/gather count: %5d"}, {13, "Maximal scatter/gather count: %5d"},
};
// The figures a log row carries, as its header names them.
constexpr int kLoggedValues[] = {0, 1, 2, 3, 6, 7};

}  // namespace

int CDriverStatWin::SetUp(CController* controller, int kind, int sampleRate) {
    controller_ = controller;
    kind_ = kind;
    sampleRate_ = sampleRate;
    title_ = "Driver statistics";
    std::strcpy(logName_, "drvrstat.log");
    // Zeros are what the window shows until the first sample arrives.
    std::memset(record_, 0, sizeof record_);
    return 1;
}

// Reads figure i from the raw record, where each takes two little-endian bytes from kFigures on:
// figure 3 lies 6 bytes in. An index out of range gives 0.
int CDriverStatWin::GetValue(int i) const {
    if (i < 0 || i >= kValues) return 0;
    return le::get16(record_, kFigures + 2 * static_cast<std::size_t>(i));
}

void CDriverStatWin::PaintIt() {
    if (!IsShown()) return;
    RefreshHold hold(this);
    Clear(rect(0, 0, width, height));
    PrintCentredAttr(0, title_, TitleColour());
    for (int i = 0; i < kValues; ++i) {
        char line[64];
        FormatBuffer(line, kDriverLines[i].text, GetValue(i));
        PrintAttr(2, kDriverLines[i].row, line, TitleColour());
    }
}

void CDriverStatWin::TakeSample() {
    // The transport may refuse the figures: the last ones (zeros) stay.
    if (controller_ != nullptr) controller_->GetDriverStatistics(record_);
    PaintIt();
    ++samples_;
    if (logging_) LogUpdate();
    UpdateFootLine();
}

void CDriverStatWin::Process() {
    PreProcess();
    // Taken after PreProcess, so time spent at the file name prompt isn't logged. This window has
    // no bars to supply a time, hence its own clock instead of LoggedInterval.
    lastLogged_ = MonotonicMillis();
    SampleLoop([](int) {}, [this] { TakeSample(); });
}

void CDriverStatWin::UpdateFootLine() { PrintShortFootLine(); }

void CDriverStatWin::LogPrintHeader() {
    if (logFile_ == nullptr) return;
    CStatWindow::LogPrintHeader();
    std::fprintf(logFile_, "IO cur   = Current IO Count;        IO max   = Max. IO count\n");
    std::fprintf(logFile_, "Req cur  = Current requests in Q;   Req max  = Max. Requests in Q\n");
    std::fprintf(logFile_, "Cmd cur  = Current cmd idxs busy;   Cmd max  = Max. cmd idxs busy\n");
    std::fprintf(logFile_, "SCG cur  = Current sc./g. count;    SCG max  = Max. sc./g. count\n");
    std::fprintf(logFile_, "\n Time [ms]    IO cur    IO max   Req Cur");
    std::fprintf(logFile_, "   Req max   SCG cur   SCG max\n");
    std::fflush(logFile_);
}

void CDriverStatWin::LogUpdate() {
    if (logFile_ == nullptr) return;
    const long long now = MonotonicMillis();
    std::fprintf(logFile_, "%10lu", static_cast<unsigned long>(now - lastLogged_));
    // Moves on only when a row is written, so each row covers the time since the one before.
    lastLogged_ = now;
    for (int v : kLoggedValues) std::fprintf(logFile_, "%10d", GetValue(v));
    std::fprintf(logFile_, "\n");
    std::fflush(logFile_);
}
