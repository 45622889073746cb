// The screen and keyboard layer: a PC text screen over a terminal.
//
// Everything above this layer works on rectangles of 2-byte cells (a
// code-page-437 character and a PC text attribute) and on integer key codes.
// Only this layer reaches the terminal, and it does so through the display
// seam of <pavona/display.h>, so that the curses backend and the in-memory
// test backend are interchangeable.
#pragma once

#include <cstdint>

#include <pavona/geometry.h>

// One screen cell. Attribute bits 0-2 foreground, bit 3 bright, bits 4-6
// background, bit 7 blink; colours are the PC ones (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey).
struct textCell {
    std::uint8_t ch;
    std::uint8_t attr;
    bool operator==(const textCell&) const = default;
};
static_assert(sizeof(textCell) == 2);

inline constexpr std::uint8_t kShadowAttr = 0x08;   // dark grey on black
inline constexpr std::uint8_t kDefaultAttr = 0x07;  // light grey on black

// Key codes the layer produces (characters are their byte value).
enum : int {
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyDown = 258,
    kKeyUp = 259,
    kKeyLeft = 260,
    kKeyRight = 261,
    kKeyHome = 262,
    kKeyBackspace = 263,
    kKeyF0 = 264,  // function key n is kKeyF0 + n
    kKeyDeleteChar = 328,  // Delete arrives as this (the editor's delete)
    kKeyInsert = 329,      // Insert arrives as this (the editor's mode toggle)
    kKeyPageDown = 338,
    kKeyPageUp = 339,
    kKeyEnd = 360,
    kKeyPrefixed = 256,    // added to a key after ESC or after a 0 or 224 byte
    // The widgets' fixed meanings; on Linux the control-modified keys below
    // produce them (see the curses backend).
    kKeyListFirst = 515,   // Ctrl+Home
    kKeyListLast = 516,    // Ctrl+End
    kKeyListFirst2 = 517,  // Ctrl+PageUp
    kKeyListLast2 = 518,   // Ctrl+PageDown
    kKeyWordRight = 519,   // Ctrl+Right
    kKeyWordLeft = 520,    // Ctrl+Left
    kKeyClearField = 521,  // Shift+Delete
    kKeyDeleteWord = 522,  // Ctrl+Delete
};

// Terminal start; returns the result of start_color (0 success, -1 failure).
int ScreenInit();
// Flushes and ends the terminal.
void ScreenExit();
// 1 while the terminal is started.
int ScreenIsStarted();
// 1 when the started terminal has at least columns x lines cells, else 0
// (also 0 while the terminal is not started). The caller decides what to tell
// the operator when it is too small.
int ScreenFits(int columns, int lines);
// Holds the screen at columns x lines whatever the terminal's size (0 x 0:
// the screen follows the terminal). A larger terminal shows the screen at its
// top left and blank beyond; every resize shows the whole screen again. A
// smaller one shows only the line "terminal too small: needs CxL, has WxH"
// (broken at blanks when the terminal is narrower), and key reads drop every
// key until the terminal is large enough again; the screen then shows as it
// was, with what was written meanwhile.
void ScreenKeepSize(int columns, int lines);
// 1 while the terminal is smaller than the size the screen is held at.
int ScreenIsTooSmall();

// 1 when TERM was "linux" or "cons25" at terminal start: the light and medium
// shade characters then show as the board character, else as blanks.
int GetShadeMode();
// The value of TERM found at terminal start, or null.
const char* GetTermName();

// 1 when a key was read into the key ring, 0 when none was waiting.
int PollKey();
// The next key; blocks when none is waiting. A key read right after ESC (when
// it arrived at once) or after a 0 or 224 byte comes as its code + 256; a lone
// ESC is 27 and a lone 0 or 224 byte is returned as it is.
int GetKey();
// Discards every key that is waiting; 0.
int FlushKeys();
// Called when the keyboard reaches end of input (the terminal went away) in a
// blocking read. The default ends the terminal and exits with status 1; a
// handler that returns makes GetKey give Escape, so that every loop unwinds.
void SetEndOfInputHandler(void (*handler)());
// 1 when the last blocking read met the end of input, so that a loop which
// waits for particular keys can tell that none will come.
int KeyboardHasEnded();

// Columns and lines of the screen (the held size, else the terminal's); -1
// each while the terminal is not started.
void GetScreenSize(int* columns, int* lines);
point GetScreenExtent();

// Writes the cells (row after row, r.GetWidth() per row) to the screen
// rectangle; cells outside the screen are skipped. Then the cursor goes to the
// top-left cell and the screen is updated. (Cells that fall outside a terminal
// that has shrunk are kept, and show again when it grows back.)
void PutText(const rect& r, const textCell* cells);
// Reads the screen rectangle, each cell as the code-page-437 character and
// attribute it was written with; cells beyond the largest size the terminal
// has had read as blank in attribute 7.
void GetText(const rect& r, textCell* cells);

// The colour pair of an attribute, defined on first use; at most 64 pairs.
int AttrToPair(std::uint8_t attribute);
// The attribute a pair was defined for (that of pair 0 for an unknown pair).
std::uint8_t PairToAttr(int pair);

// The cursor; (-1, -1) while the terminal is not started.
point GetCursorPoint();
void MoveCursor(const point& p);
void CursorOff();
void CursorOn();
int IsCursorOn();
// This terminal layer has no cursor shapes.
int GetCursorSize();
int GetCursorShape();
void SetCursorShape(int shape);

// The SIGINT handler while the screen runs: it does nothing.
void OnInterrupt(int signalNumber);
