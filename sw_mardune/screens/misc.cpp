#include "misc.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <pavona/screen.h>
#include <pavona/widget.h>
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include "console_globals.h"
#include "error_display.h"
#include "menu_records.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"

namespace {

constexpr std::size_t kSaveBufferSize = 256;
constexpr std::size_t kFileNameSize = 64;
constexpr const char* kDefaultFileName = "raidsave.txt";

// The view and its line count, for the report's line callback.
CHRollMenu* infoView = nullptr;
int infoLines = 0;
int collecting = 0;
// Held while the report is collected and given back when memory runs out,
// so that the notice can still be stored.
void* SaveBuffer = nullptr;

void FreeSaveBuffer() {
    std::free(SaveBuffer);
    SaveBuffer = nullptr;
}

void CollectReport(CController& c, const char* title) {
    MBoxBusyOn(BusyBoxText(), 0);
    const bool read = c.Rescan();
    if (read) {
        collecting = 1;
        SaveBuffer = std::malloc(kSaveBufferSize);
        if (SaveBuffer != nullptr) c.SaveInformation(nullptr, title, InfoCallback);
        FreeSaveBuffer();
        collecting = 0;
    }
    MBoxBusyOff();
    if (!read) Error(c.GetError());
}

// The view from its first line until Escape (true); Enter starts it again.
bool RunView(CHRollMenu& view) {
    if (!view.IsValid() || !view.SetUp(nullptr, nullptr, nullptr, infoLines)) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return false;
    }
    for (;;) {
        const int key = view.Select(0, nullptr, nullptr, -2, 1);
        if (key < 0) return key == kModalEscape;
    }
}

void SaveToFile(CController& c, const char* title, int* result) {
    if (MBoxYesNo(MyGetMessage("M3010"), 0) != 1) return;
    char name[kFileNameSize + 1] = {};
    std::snprintf(name, sizeof name, "%s", kDefaultFileName);
    {
        CWinput input(&MenuPathName);
        if (!input.SetUp("File: ", nullptr, 0) || !input.Do(name) || input.GetLastKey() == kKeyEscape ||
            name[0] == '\0') {
            *result = 0;
            return;
        }
    }
    if (CReportText().Exists(name) && MBoxYesNo(MyGetMessage("M3027"), 0) != 1) return;
    MBoxBusyOn(BusyBoxText(), 0);
    const bool written = c.SaveInformation(name, title, nullptr);
    MBoxBusyOff();
    if (!written) Error(c.GetError());
}

}  // namespace

int InfoCallback(char* line) {
    if (!collecting || infoView == nullptr) return 0;
    // The last line is kept for the notice, so that a longer report still
    // ends with it.
    const bool full = infoLines >= kInfoViewLines;
    if (full || !infoView->SetMenuEntryString(infoLines, line)) {
        FreeSaveBuffer();
        infoView->SetMenuEntryString(infoLines, MyGetMessage("M1012"));
        collecting = 0;
    }
    ++infoLines;
    return 0;
}

int SaveInformation(CController* controller) {
    if (controller == nullptr) return 1;
    CController& c = *controller;
    char title[kScratchPadSize];
    GetVerboseProgTitle(title);

    if (BackgWindow != nullptr) MenuViewInformation.width = BackgWindow->GetRect().GetWidth() - 4;
    int result = 1;
    {
        CHRollMenu view(&MenuViewInformation, kInfoViewLines + 1, 0);
        infoView = &view;
        infoLines = 0;
        if (view.IsValid()) CollectReport(c, title);
        const bool escaped = RunView(view);
        infoView = nullptr;
        if (!escaped) return result;
    }
    SaveToFile(c, title, &result);
    return result;
}
