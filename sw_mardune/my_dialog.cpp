// The console's progress window, input question and message boxes.
#include <algorithm>
#include <cstring>
#include <new>

#include <pavona/format.h>
#include <pavona/msgbox.h>
#include <pavona/screen.h>

#include "colors.h"
#include "console_box.h"
#include "console_globals.h"
#include "messages.h"
#include "my_menu.h"

namespace {

// Holds the background's automatic refresh on while a box opens or closes,
// so that the change reaches the screen at once.
class BackgroundRefreshOn {
public:
    // Without a background window 0 is stored, and the destructor then skips the restore.
    BackgroundRefreshOn() : saved_(BackgWindow != nullptr ? BackgWindow->GetAutoRefresh() : 0) {
        if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
    }
    ~BackgroundRefreshOn() {
        if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(saved_);
    }
    // A copy would restore the saved setting a second time, possibly while another box still needs
    // the refresh on.
    BackgroundRefreshOn(const BackgroundRefreshOn&) = delete;
    BackgroundRefreshOn& operator=(const BackgroundRefreshOn&) = delete;

private:
    int saved_;
};

// Only one box is open at a time: whatever box is open (a busy notice) goes
// before the next one opens, and with it the busy flag.
void CloseOpenBox() {
    // The guard lives in the inner block, so the refresh setting is put back only after
    // MsgBoxClose has run. The flag is cleared even when no box was open.
    if (CurrentMsgBox() != nullptr) {
        BackgroundRefreshOn on;
        MsgBoxClose();
    }
    BusyBoxOpen = 0;
}

// Only the value 1 picks the error colours; any other nonzero value counts as a plain message.
int MessageSet(int isError) { return isError == 1 ? kSetError : kSetMessage; }

// "hh:mm:ss" of a count of seconds; hours are not wrapped at a day.
void AppendDuration(char* buffer, std::size_t capacity, int seconds, const char* format) {
    // The format must take three ints. 3725 seconds give 1, 2 and 5, so "01:02:05"; 90000 seconds
    // give "25:00:00".
    AppendFormat(buffer, capacity, format, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

// ---- CProgress ------------------------------------------------------------

CProgress::CProgress(const ProgressDef* def) : def_(def) {
    // valid_ is set last, so after any early return here SetUp, Show and SetValues refuse to touch
    // a missing window or bar.
    if (def == nullptr || depth_.Level() == 0) return;
    const windowStyle look = WidgetWindowStyle(def->colorSet, 4);
    // Row 0 takes the title, row 1 the bar and percentage, row 2 the times and row 3 the footer.
    // With a width of 50 the window has 60 columns: the bar fills 1 to 50, the seven characters of
    // "| 100 %" stand in 52 to 58, and the frame is at 0 and 59.
    window_.reset(new (std::nothrow) shadWindow(rect(def->x, def->y, def->width + 10, 4), &look, BackgWindow));
    if (!window_) return;
    const progressStyle barLook = {WidgetWindowStyle(def->colorSet, 0), 0, def->width};
    bar_.reset(new (std::nothrow) progressBar(point(1, 1), &barLook, window_.get()));
    if (!bar_) return;
    valid_ = 1;
}

CProgress::~CProgress() {
    // The bar was built with the window as its parent, so it goes first.
    bar_.reset();
    window_.reset();
}

int CProgress::SetUp(const char* title, const char* footer) {
    if (!valid_) return 0;
    // The range 0 to 100 lets SetValues pass its percentage to the bar unscaled.
    if (bar_->Open(0, 100, nullptr, nullptr) != 1) return 0;
    if (window_->Show() != 1) return 0;
    const std::uint8_t frame = ColorSetAttr(def_->colorSet, kRoleFrame);
    // A null argument falls back to the record's text; when that is null too, the line is left
    // out.
    const char* shownTitle = title != nullptr ? title : def_->title;
    const char* shownFooter = footer != nullptr ? footer : def_->footer;
    if (shownTitle != nullptr) window_->PrintCentredAttr(0, shownTitle, frame);
    if (shownFooter != nullptr) window_->PrintCentredAttr(3, shownFooter, frame);
    return 1;
}

int CProgress::Show() {
    if (!valid_) return 0;
    // The window is updated from then on; each update must reach the screen.
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(1);
    const int shown = window_->Show();
    return shown == 1 && bar_->Show() == 1 ? 1 : 0;
}

// A negative count of seconds means the time is not known: its label stays and blanks take the
// place of the digits.
void CProgress::SetValues(int percent, int elapsedSeconds, int estimatedSeconds) {
    if (!valid_) return;
    char text[96];
    FormatBuffer(text, "| %3d %%", percent);
    window_->Print(def_->width + 2, 1, text);
    // Clears the row between the frame columns, so that nothing of a longer earlier text stays
    // behind.
    window_->Fill(1, 2, def_->width + 8, ' ', ColorSetAttr(def_->colorSet, kRoleFill));
    FormatBuffer(text, "Elapsed Time: ");
    if (elapsedSeconds >= 0)
        AppendDuration(text, sizeof text, elapsedSeconds, "%02d:%02d:%02d    ");
    else
        AppendFormat(text, "%16s", "");
    AppendFormat(text, "Estimated Time: ");
    if (estimatedSeconds >= 0)
        AppendDuration(text, sizeof text, estimatedSeconds, "%02d:%02d:%02d");
    else
        AppendFormat(text, "%8s", "");
    window_->Print(1, 2, text);
    bar_->SetValue(percent);
    bar_->PaintIt();
}

// ---- CWinput --------------------------------------------------------------

CWinput::CWinput(InputDef* def) : def_(def) {
    if (def == nullptr || depth_.Level() == 0) return;
    const inputStyle look = {WidgetWindowStyle(def->colorSet, 4), ColorSetAttr(def->colorSet, kRolePrompt), 1};
    box_.reset(new (std::nothrow) inputBox(point(def->x, def->y), &look, BackgWindow));
    if (!box_) return;
    valid_ = 1;
}

CWinput::~CWinput() { box_.reset(); }

// open_ is cleared first, so after a failed set-up Do returns 0 instead of running a box from an
// earlier call.
int CWinput::SetUp(const char* prompt, const char* title, int maskChar) {
    open_ = 0;
    if (!valid_) return 0;
    const char* shownPrompt = prompt != nullptr ? prompt : def_->prompt;
    const int promptLength = static_cast<int>(shownPrompt != nullptr ? std::strlen(shownPrompt) : 0);
    // A prompt of 20 characters, a field of 10 and a frame size of 1 need 32 columns. In a parent
    // of 80 columns a box at x 60 would end at 92, so it moves to 48.
    const int needed = promptLength + def_->maxLen + 2 * box_->GetFrameSize();
    int parentWidth = Width;
    if (BackgWindow != nullptr) parentWidth = BackgWindow->GetRect().GetWidth();
    int x = def_->x;
    if (x + needed > parentWidth) {
        x = parentWidth - needed;
        // A box that cannot fit at all leaves the record as it was.
        if (x < 1) return 0;
        def_->x = x;
    }
    // Catches a record whose own x is below 1 although the box is narrow enough.
    if (x < 1) return 0;
    box_->MoveTo(x, def_->y);
    if (box_->Open(def_->maxLen, shownPrompt) != 1) return 0;
    box_->SetMaskChar(static_cast<char>(maskChar));
    title_ = title;
    open_ = 1;
    return 1;
}

int CWinput::Do(char* buffer) {
    if (!valid_ || !open_) return 0;
    // The refresh stays on for the whole input and gets its former setting back when Run returns.
    BackgroundRefreshOn on;
    return box_->Run(buffer, 0, title_);
}

int CWinput::GetLastKey() const { return valid_ ? box_->GetLastKey() : 0; }

// ---- message boxes ----------------------------------------------------------

int MBoxAnyKey(const char* text, int isError, int centred) {
    CloseOpenBox();
    return ShowConsoleBox(text, MessageSet(isError), centred, nullptr);
}

// Z counts as yes just as Y does; N and Escape give 0. The 0 at the end of kKeys closes the list.
int MBoxYesNo(const char* text, int isError) {
    static const int kKeys[] = {'Y', 'y', 'Z', 'z', 'N', 'n', kKeyEscape, 0};
    CloseOpenBox();
    const int key = ShowConsoleBox(text, MessageSet(isError), 1, kKeys);
    return key == 'Y' || key == 'y' || key == 'Z' || key == 'z' ? 1 : 0;
}

void MBoxBusyOn(const char* text, int isError) {
    CloseOpenBox();
    const msgBoxStyle style = MessageBoxStyle(isError == 1 ? kSetBusyError : kSetBusy, 1);
    BackgroundRefreshOn on;
    // The box stays open after the return, until MBoxBusyOff or the next box closes it. The flag
    // is set only if the box really opened.
    if (MsgBoxOpen(text, &style, BackgWindow) == 1) BusyBoxOpen = 1;
}

void MBoxBusyOff() { CloseOpenBox(); }

const char* BusyBoxText() { return MyGetMessage("M2000"); }

int MBoxCertainKey(const char* text, const int* keys, int isError, int centred) {
    CloseOpenBox();
    return ShowConsoleBox(text, MessageSet(isError), centred, keys);
}

// Returns 1 only when *pTag has changed. A failed menu, a negative result and choosing the current
// entry again all give 0 and leave *pTag alone: with *pTag at 3, choosing tag 3 returns 0,
// choosing tag 5 stores 5 and returns 1.
int SelectEntry(const TagMenuDef* def, int* pTag) {
    if (pTag == nullptr) return 0;
    CTagMenu menu(def, 0);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    const int chosen = menu.Select(*pTag);
    if (chosen < 0 || chosen == *pTag) return 0;
    *pTag = chosen;
    return 1;
}
