/*
 * Builds and tears down the windows of the screen frame and keeps one step of history for the
 * prompt line. The unique_ptrs own the windows and text buffers; the global raw pointers only
 * point at them, set once each part exists. CreateScreen has to run first, background before its
 * two children, and DeleteScreen clears every pointer again. Text goes through PrintPrompt into
 * ActText, with the former text moved to SaveText.
 */
#include "frame.h"

#include <cstring>
#include <memory>
#include <new>

#include <pavona/screen.h>
#include <vemorlib/edition.h>

#include "colors.h"
#include "console_globals.h"
#include "console_options.h"
#include "prog_title.h"

window* HeaderWindow = nullptr;
window* PromptbWindow = nullptr;
char* SaveText = nullptr;
char* ActText = nullptr;

namespace {

constexpr windowStyle kBackgroundLook = {0, 0x00, 0x78, 0x78, 176};

std::unique_ptr<window> background;
std::unique_ptr<window> header;
std::unique_ptr<window> prompt;
std::unique_ptr<char[]> savedText;
std::unique_ptr<char[]> currentText;
// Bytes in each text buffer: Width plus the terminator, so 81 for 80 columns.
std::size_t promptTextSize = 0;

// Makes and shows one window of the frame; false when it cannot be.
bool MakeShown(std::unique_ptr<window>& w, const rect& r, const windowStyle& look, window* parent) {
    w.reset(new (std::nothrow) window(r, &look, parent));
    return w && w->Show() == 1;
}

// Cuts the text to promptTextSize - 1 characters; a null source gives an empty text.
void CopyPromptText(char* to, const char* from) {
    if (to == nullptr) return;
    const std::size_t n = from != nullptr ? strnlen(from, promptTextSize - 1) : 0;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The platform's switch of text mode and font; the terminal decides here.
void SetLines(int /*mode*/, int /*font*/) {}

}  // namespace

int CreateScreen() {
    CursorOff();
    GetScreenSize(&Width, &Height);
    if (Width <= 0) Width = 80;
    // A height above 100 also falls back: 120 rows give 25.
    if (Height <= 0 || Height > 100) Height = 25;

    if (!MakeShown(background, rect(0, 0, Width, Height), kBackgroundLook, nullptr)) return 0;
    BackgWindow = background.get();
    if (!MakeShown(header, rect(0, 0, Width, 4), CurrentHalf(wdHeader), BackgWindow)) return 0;
    HeaderWindow = header.get();
    if (!MakeShown(prompt, rect(0, Height - 1, Width, 1), CurrentHalf(wdPrompt), BackgWindow)) return 0;
    PromptbWindow = prompt.get();
    promptTextSize = static_cast<std::size_t>(Width) + 1;
    savedText.reset(new (std::nothrow) char[promptTextSize]());
    currentText.reset(new (std::nothrow) char[promptTextSize]());
    if (!savedText || !currentText) return 0;
    SaveText = savedText.get();
    ActText = currentText.get();
    PrintHeader();
    PrintCopyright();
    return 1;
}

void DeleteScreen() {
    // The children go before the background, which is their parent.
    prompt.reset();
    PromptbWindow = nullptr;
    savedText.reset();
    currentText.reset();
    SaveText = nullptr;
    ActText = nullptr;
    header.reset();
    HeaderWindow = nullptr;
    background.reset();
    BackgWindow = nullptr;
    CursorOn();
}

void PrintHeader() {
    if (HeaderWindow == nullptr) return;
    char blanks[78];
    std::memset(blanks, ' ', 77);
    blanks[77] = '\0';
    char text[96];
    // Blanks both rows first, since a shorter title would leave the ends of a longer one standing.
    HeaderWindow->PrintCentred(1, blanks);
    HeaderWindow->PrintCentred(2, blanks);
    HeaderWindow->PrintCentred(1, GetProgTitle(text));
    HeaderWindow->PrintCentred(2, GetVersionTitle(text));
}

void PrintPrompt(int restore, const char* text) {
    if (PromptbWindow == nullptr || ActText == nullptr) return;
    PromptbWindow->Clear(rect(0, 0, PromptbWindow->GetRect().GetWidth(), 1));
    if (restore == 0) {
        // Must come before ActText is overwritten. A restore leaves SaveText alone, so restoring
        // twice shows the same text.
        CopyPromptText(SaveText, ActText);
        CopyPromptText(ActText, text);
    } else {
        CopyPromptText(ActText, SaveText);
    }
    PromptbWindow->PrintCentred(0, ActText);
}

void PrintCopyright() {
    const char* notice = CEdition::Instance().GetField(CEdition::kFieldNotice);
    PrintPrompt(0, notice != nullptr ? notice : "");
}

void ClearCopyright() { PrintPrompt(0, ""); }

void SetLineMode(int lines) {
    switch (lines) {
        case 25: SetLines(2, 20); break;
        case 28: SetLines(2, 17); break;
        case 43: SetLines(1, 18); break;
        case 50: SetLines(2, 18); break;
        default: break;
    }
    // Stored even when the switch does not know the value; NextLineMode then leads back to 25.
    LineMode = lines;
}

int NextLineMode(int lines) {
    switch (lines) {
        case 25: return 28;
        case 28: return 43;
        case 43: return 50;
        default: return 25;
    }
}
