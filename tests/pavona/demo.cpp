// A small program of the window library for the tests through a real
// terminal: frames, glyphs, colours and the key codes the decoder gives.
#include <cstdio>

#include <pavona/format.h>
#include <pavona/screen.h>
#include <pavona/window.h>

namespace {

constexpr windowStyle kBackground = {0, 0x17, 0x17, 0x17, 176};
constexpr windowStyle kSingle = {4, 0x1F, 0x1F, 0x1F, ' '};
constexpr windowStyle kDouble = {5, 0x4E, 0x47, 0x4F, ' '};

// Code-page-437 characters the terminal must show as their glyphs.
const char kGlyphs[] = {1, 3, '\x82', '\xB2', '\xDB', 24, 25, 26, 27, '\xE1', '\xE3', 0};

}  // namespace

int main() {
    ScreenInit();
    if (!ScreenFits(80, 25)) {
        int columns = 0, lines = 0;
        GetScreenSize(&columns, &lines);
        ScreenExit();
        std::fprintf(stderr, "Terminal too small: %dx%d, need 80x25\n", columns, lines);
        return 2;
    }
    CursorOff();
    window back(rect(0, 0, 80, 25), &kBackground);
    back.Show();
    back.PrintCentred(0, " Pavona demo ");

    shadWindow box(rect(5, 3, 40, 8), &kSingle, &back);
    box.Show();
    box.Print(2, 1, "Single frame");
    char line[64];
    FormatBuffer(line, "Glyphs: %s", kGlyphs);
    box.Print(2, 2, line);
    box.PrintAttr(2, 4, "Red on cyan", 0x34);
    box.PrintAttr(2, 5, "Bright white on blue", 0x1F);

    window framed(rect(50, 3, 20, 5), &kDouble, &back);
    framed.Show();
    framed.Print(2, 2, "Double frame");

    back.Print(2, 23, "Ready. Press q to quit.");
    int count = 0;
    for (;;) {
        const int key = GetKey();
        if (key == 'q') break;
        FormatBuffer(line, "Key #%d: %d.     ", ++count, key);
        back.Print(2, 21, line);
    }
    framed.Hide();
    box.Hide();
    back.Hide();
    CursorOn();
    ScreenExit();
    return 0;
}
