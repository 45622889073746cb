// A small program of the window library for the tests through a real
// terminal: frames, glyphs, colours, the key codes the decoder gives, and
// each widget: m a menu, l a list with headlines, i an input box, b a
// message box, p a progress bar.
#include <cstdio>

#include <pavona/format.h>
#include <pavona/hlroll.h>
#include <pavona/inputbox.h>
#include <pavona/msgbox.h>
#include <pavona/progress.h>
#include <pavona/screen.h>
#include <pavona/tagmenu.h>
#include <pavona/window.h>

namespace {

constexpr windowStyle kBackground = {0, 0x17, 0x17, 0x17, 176};
constexpr windowStyle kSingle = {4, 0x1F, 0x1F, 0x1F, ' '};
constexpr windowStyle kDouble = {5, 0x4E, 0x47, 0x4F, ' '};

// Code-page-437 characters the terminal must show as their glyphs.
const char kGlyphs[] = {1, 3, '\x82', '\xB2', '\xDB', 24, 25, 26, 27, '\xE1', '\xE3', 0};

// Points at the background window local to main, which owns it. It must be set before one of the
// Run functions or ShowResult is called, and is good only while main runs.
window* back = nullptr;

void ShowResult(const char* text) {
    // The row is cleared first because a shorter result would otherwise leave the tail of a longer
    // one. Using the background's own fill makes the cleared row match its surroundings.
    back->Fill(0, 20, 80, kBackground.fillChar, kBackground.fillAttr);
    back->Print(2, 20, text);
}

void RunMenu() {
    const menuStyle st = {{4, 0x3F, 0x30, 0x30, ' '}, 0x70, 0x0E, 1, 0x38};
    const char* texts[] = {"&Open", "&Save", "\xC4Tools", "&Print", "&Hidden", "Save &as", "E&xit", nullptr};
    // One tag for each text before the closing null, in the same order. Disable and HideItem below
    // are given tags: 5 belongs to "&Hidden".
    const int tags[] = {1, 2, 3, 4, 5, 6, 7};
    tagMenu m(point(10, 12), &st, back);
    // On failure the function returns without a report, so row 20 keeps the previous result.
    if (!m.SetItems(texts, tags, "File", nullptr)) return;
    m.Disable(4);
    m.HideItem(5);
    const int result = m.Run(1);
    m.Hide();
    char line[64];
    FormatBuffer(line, "Menu result: %d.", result);
    ShowResult(line);
}

// The list fetches its texts through a function that gets only an index, so they live at namespace
// scope. "Entry 099" takes 10 of the 16 bytes with its terminator.
char entries[100][16];
const char* Entry(int i) { return entries[i]; }

void RunList() {
    for (int i = 0; i < 100; ++i) FormatBuffer(entries[i], "Entry %03d", i);
    headlineRollStyle st;
    st.style = {4, 0x3F, 0x30, 0x30, ' '};
    st.highlightAttr = 0x70;
    st.shadow = 1;
    st.width = 20;
    st.lines = 10;
    st.headlineCount = 1;
    st.headlineAttr = 0x3E;
    st.centred = 0;
    const char* heads[] = {"No.  Name"};
    headlineRoll r(point(48, 9), &st, back);
    if (!r.Open(100, Entry, heads, "List", nullptr)) return;
    const int result = r.Run(0);
    const int top = r.GetTop();
    r.Hide();
    char line[64];
    FormatBuffer(line, "List result: %d top %d.", result, top);
    ShowResult(line);
}

void RunInput() {
    const inputStyle st = {{4, 0x3F, 0x30, 0x70, ' '}, 0x3E, 1};
    inputBox ib(point(10, 15), &st, back);
    if (!ib.Open(20, "Name: ")) return;
    // Twenty characters, the length given to Open, plus the terminator. Run edits this array in
    // place, so it holds both the starting text and the result.
    char text[21] = "alpha beta gamma";
    ib.Run(text, 0, "Input");
    ib.Hide();
    char line[80];
    FormatBuffer(line, "Input result: [%s] key %d mode %d.", text, ib.GetLastKey(), InsertMode);
    ShowResult(line);
}

void RunBox() {
    const msgBoxStyle st = {{4, 0x4F, 0x4F, 0x4F, ' '}, 1, 1};
    // The zero ends the key list.
    const int keys[] = {'Y', 'N', 0};
    const int result = MsgBox("Delete everything ?\n(Y/N)", &st, keys, back);
    char line[64];
    FormatBuffer(line, "Box result: %d.", result);
    ShowResult(line);
}

void RunProgress() {
    const progressStyle st = {{4, 0x3F, 0x30, 0x3E, 250}, 1, 20};
    progressBar bar(point(25, 17), &st, back);
    if (!bar.Open(0, 100, "Copy", "press a key")) return;
    // The value is set before Show, so the bar first appears at 53 of 100. GetKey then holds it on
    // the screen, and the key itself is dropped.
    bar.SetValue(53);
    bar.Show();
    GetKey();
    bar.Hide();
    ShowResult("Progress shown.");
}

}  // namespace

int main() {
    ScreenInit();
    if (!ScreenFits(80, 25)) {
        int columns = 0, lines = 0;
        // The size is read while the screen is still active, and the message is printed only after
        // ScreenExit, so that it goes to the ordinary terminal.
        GetScreenSize(&columns, &lines);
        ScreenExit();
        std::fprintf(stderr, "Terminal too small: %dx%d, need 80x25\n", columns, lines);
        return 2;
    }
    CursorOff();
    window background(rect(0, 0, 80, 25), &kBackground);
    back = &background;
    background.Show();
    background.PrintCentred(0, " Pavona demo ");

    shadWindow box(rect(5, 3, 40, 8), &kSingle, &background);
    box.Show();
    box.Print(2, 1, "Single frame");
    char line[64];
    // The glyph array ends in 0, which stops %s after 11 characters.
    FormatBuffer(line, "Glyphs: %s", kGlyphs);
    box.Print(2, 2, line);
    box.PrintAttr(2, 4, "Red on cyan", 0x34);
    box.PrintAttr(2, 5, "Bright white on blue", 0x1F);

    window framed(rect(50, 3, 20, 5), &kDouble, &background);
    framed.Show();
    framed.Print(2, 2, "Double frame");

    background.Print(2, 22, "m menu, l list, i input, b box, p progress.");
    background.Print(2, 23, "Ready. Press q to quit.");
    int count = 0;
    for (;;) {
        const int key = GetKey();
        // Tested ahead of the switch, since a break inside the switch would leave only the switch
        // and not the loop.
        if (key == 'q') break;
        switch (key) {
            // Each widget case continues with the next key, so only keys without a case reach the
            // report below and are counted.
            case 'm': RunMenu(); continue;
            case 'l': RunList(); continue;
            case 'i': RunInput(); continue;
            case 'b': RunBox(); continue;
            case 'p': RunProgress(); continue;
            default: break;
        }
        // Print does not clear the rest of the row, so the trailing blanks cover what a longer
        // report left: "Key #10: 5." is two characters shorter than "Key #9: 1234.".
        FormatBuffer(line, "Key #%d: %d.     ", ++count, key);
        background.Print(2, 21, line);
    }
    // Windows are hidden in the reverse of the order they were shown, the background last.
    framed.Hide();
    box.Hide();
    background.Hide();
    CursorOn();
    ScreenExit();
    return 0;
}
