// The screen half of the screen and keyboard layer: terminal start and end,
// the screen's cells, colour pairs and the cursor.
#include <pavona/screen.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pavona/format.h>

#include "cell_buffer.h"
#include "screen_internal.h"

namespace pavona {
namespace {

Display* requested = nullptr;        // set by SetDisplay
std::unique_ptr<Display> ownDisplay;  // the curses backend while it runs
Display* active = nullptr;

CellBuffer screenCells;
point cursor(-1, -1);
int cursorVisible = 1;
int shadeMode = 0;
const char* termName = nullptr;

// Entry n: the attribute (without bright and blink) pair n was defined for.
// Pair 0 is the terminal's default pair and is never defined.
std::array<std::uint8_t, 64> pairTable = {kDefaultAttr};
int pairCount = 1;

// PC colour number to curses colour number.
constexpr std::array<int, 8> kCursesColour = {0, 4, 2, 6, 1, 5, 3, 7};

unsigned long sizeGeneration = 0;
bool colours = true;  // the terminal shows colours

point heldSize(0, 0);          // ScreenKeepSize; 0 x 0: follow the terminal
bool tooSmall = false;         // the terminal is smaller than the held size
bool terminalUnknown = false;  // after a resize: every terminal cell is written

bool Holding() { return heldSize.GetX() > 0 && heldSize.GetY() > 0; }

// The screen's cells follow the held size, else the terminal's. A new size
// generation means the terminal lost what it showed.
void SyncSize() {
    const point size = active->Size();
    if (Holding()) {
        screenCells.Resize(heldSize.GetX(), heldSize.GetY());
        tooSmall = size.GetX() < heldSize.GetX() || size.GetY() < heldSize.GetY();
    } else {
        screenCells.Resize(size.GetX(), size.GetY());
        tooSmall = false;
    }
    if (active->SizeGeneration() != sizeGeneration) {
        sizeGeneration = active->SizeGeneration();
        screenCells.Invalidate();
        terminalUnknown = true;
    }
}

void WriteBlank(int x, int y) { active->WriteCell(x, y, textCell{32, kDefaultAttr}, CellLook{}); }

// The terminal beyond the held screen (to its right and below it) is blank.
void BlankBeyondScreen() {
    if (!Holding()) return;
    const point size = active->Size();
    for (int y = 0; y < size.GetY(); ++y)
        for (int x = y < heldSize.GetY() ? heldSize.GetX() : 0; x < size.GetX(); ++x) WriteBlank(x, y);
}

// A terminal too small for the held screen shows one message and nothing else.
void ShowTooSmall() {
    const point size = active->Size();
    char text[96];
    std::snprintf(text, sizeof text, "terminal too small: needs %dx%d, has %dx%d", heldSize.GetX(), heldSize.GetY(),
                  size.GetX(), size.GetY());
    for (int y = 0; y < size.GetY(); ++y)
        for (int x = 0; x < size.GetX(); ++x) WriteBlank(x, y);
    const std::string lines = WrapAtBlanks(text, size.GetX());
    int x = 0, y = 0;
    for (char c : lines) {
        if (c == '\n') {
            x = 0;
            ++y;
        } else {
            active->WriteCell(x++, y, textCell{static_cast<std::uint8_t>(c), kDefaultAttr}, CellLook{});
        }
    }
    active->MoveCursor(0, 0);
    active->Flush();
}

void FlushScreen() {
    if (tooSmall) {
        // The screen's cells wait (with their damage) until it fits again.
        if (terminalUnknown) ShowTooSmall();
        terminalUnknown = false;
        return;
    }
    if (terminalUnknown) BlankBeyondScreen();
    terminalUnknown = false;
    screenCells.Flush([](int x, int y, textCell cell) { active->WriteCell(x, y, cell, LookOfAttr(cell.attr, colours)); });
    active->MoveCursor(cursor.GetX(), cursor.GetY());
    active->Flush();
}

// The luminance of the sixteen PC colours (bright ones from 8), by which a
// terminal without colours tells light backgrounds from dark ones.
constexpr std::array<int, 16> kLuminance = {0, 19, 100, 119, 51, 70, 101, 170, 85, 104, 180, 199, 126, 145, 235, 255};

// Walks the rows of r that lie on the screen, giving each on-screen cell and
// its index in the caller's row-after-row buffer.
template <class Visit>
void WalkOnScreen(const rect& r, Visit&& visit) {
    const int w = r.GetWidth();
    const int h = r.GetHeight();
    if (w <= 0 || h <= 0) return;
    for (int row = 0; row < h; ++row) {
        const int y = r.GetY() + row;
        for (int col = 0; col < w; ++col) {
            const int x = r.GetX() + col;
            visit(x, y, static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col),
                  screenCells.Contains(x, y));
        }
    }
}

}  // namespace

Display* ActiveDisplay() { return active; }

void RepaintIfResized() {
    if (!active || active->SizeGeneration() == sizeGeneration) return;
    SyncSize();
    FlushScreen();
}

void SetDisplay(Display* display) { requested = display; }

CellLook LookOfAttr(std::uint8_t attribute, bool withColours) {
    const bool bright = (attribute & 0x08) != 0;
    const bool blink = (attribute & 0x80) != 0;
    if (withColours) return CellLook{AttrToPair(attribute), bright, false, false, blink};
    const int foreground = attribute & 0x07;
    const int background = (attribute >> 4) & 0x07;
    CellLook look;
    look.reverse = kLuminance[static_cast<std::size_t>(background)] >
                   kLuminance[static_cast<std::size_t>(foreground + (bright ? 8 : 0))];
    look.dim = bright && foreground == 0 && !look.reverse;
    look.bold = bright && foreground != 0 && !look.reverse;
    look.blink = blink;
    return look;
}

void PrepareTerminalEnvironment(const char* terminfoRoot) {
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "scoansi") == 0) {
        const std::string entry = std::string(terminfoRoot) + "/s/scoansi-ncurs";
        if (std::FILE* f = std::fopen(entry.c_str(), "r")) {
            std::fclose(f);
            setenv("TERM", "scoansi-ncurs", 1);
            setenv("TERMINFO", terminfoRoot, 1);
        }
    }
    // A lone Escape must reach the program at once, not after curses has
    // waited to see whether a key sequence follows.
    if (!std::getenv("ESCDELAY")) setenv("ESCDELAY", "0", 1);
}

}  // namespace pavona

using namespace pavona;

int ScreenInit() {
    if (active) return 0;
    PrepareTerminalEnvironment("/usr/lib/terminfo");
    shadeMode = 0;
    termName = std::getenv("TERM");
    if (termName && (std::strcmp(termName, "linux") == 0 || std::strcmp(termName, "cons25") == 0)) shadeMode = 1;

    // The interrupt key must not end the program while the screen runs. No
    // SA_RESTART: an interrupted key read is retried by the key reader.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);

    if (requested) {
        active = requested;
    } else {
        ownDisplay = MakeCursesDisplay();
        active = ownDisplay.get();
    }
    const int result = active->Start();
    colours = active->HasColours();
    heldSize = point(0, 0);
    tooSmall = false;
    terminalUnknown = false;
    pairTable.fill(0);
    pairTable[0] = kDefaultAttr;
    pairCount = 1;
    ResetKeyRing();
    cursor = point(0, 0);
    screenCells = CellBuffer{};
    sizeGeneration = active->SizeGeneration();
    SyncSize();
    return result;
}

void ScreenExit() {
    if (!active) return;
    FlushScreen();
    active->Stop();
    active = nullptr;
    ownDisplay.reset();
    ResetKeyRing();
    cursor = point(-1, -1);
}

int ScreenIsStarted() { return active ? 1 : 0; }

int ScreenFits(int columns, int lines) {
    if (!active) return 0;
    const point size = active->Size();
    return size.GetX() >= columns && size.GetY() >= lines ? 1 : 0;
}

void ScreenKeepSize(int columns, int lines) {
    heldSize = point(std::max(columns, 0), std::max(lines, 0));
    if (!active) return;
    SyncSize();
    screenCells.Invalidate();
    terminalUnknown = true;
    FlushScreen();
}

int ScreenIsTooSmall() {
    if (!active || !Holding()) return 0;
    const point size = active->Size();
    return size.GetX() < heldSize.GetX() || size.GetY() < heldSize.GetY() ? 1 : 0;
}

int GetShadeMode() { return shadeMode; }
const char* GetTermName() { return termName; }

void GetScreenSize(int* columns, int* lines) {
    int c = -1, l = -1;
    if (active) {
        SyncSize();
        c = screenCells.Columns();
        l = screenCells.Lines();
    }
    if (columns) *columns = c;
    if (lines) *lines = l;
}

point GetScreenExtent() {
    int c = 0, l = 0;
    GetScreenSize(&c, &l);
    return point(c, l);
}

void PutText(const rect& r, const textCell* cells) {
    if (!active || !cells) return;
    SyncSize();
    WalkOnScreen(r, [cells](int x, int y, std::size_t i, bool onScreen) {
        if (onScreen) screenCells.Set(x, y, cells[i]);
    });
    cursor = point(0, 0);
    FlushScreen();
}

void GetText(const rect& r, textCell* cells) {
    if (!cells) return;
    if (active) SyncSize();
    WalkOnScreen(r, [cells](int x, int y, std::size_t i, bool onScreen) {
        cells[i] = active && onScreen ? screenCells.Get(x, y) : textCell{32, kDefaultAttr};
    });
}

int AttrToPair(std::uint8_t attribute) {
    const std::uint8_t key = attribute & 0x77;
    for (int i = 0; i < pairCount; ++i)
        if (pairTable[static_cast<std::size_t>(i)] == key) return i;
    if (pairCount == static_cast<int>(pairTable.size()) || !active) return 0;
    const int pair = pairCount++;
    pairTable[static_cast<std::size_t>(pair)] = key;
    active->DefinePair(pair, kCursesColour[key & 7], kCursesColour[(key >> 4) & 7]);
    return pair;
}

std::uint8_t PairToAttr(int pair) {
    if (pair < 0 || pair >= pairCount) pair = 0;
    return pairTable[static_cast<std::size_t>(pair)];
}

point GetCursorPoint() { return active ? cursor : point(-1, -1); }

void MoveCursor(const point& p) {
    if (!active) return;
    cursor = p;
    if (tooSmall) return;  // the message stays as it is
    active->MoveCursor(p.GetX(), p.GetY());
    active->Flush();
}

void CursorOff() {
    cursorVisible = 0;
    if (active) active->ShowCursor(false);
}

void CursorOn() {
    cursorVisible = 1;
    if (active) active->ShowCursor(true);
}

int IsCursorOn() { return cursorVisible; }
int GetCursorSize() { return 0; }
int GetCursorShape() { return 0; }
void SetCursorShape(int) {}
namespace {
volatile std::sig_atomic_t interrupts = 0;
}

unsigned long pavona::InterruptCount() { return static_cast<unsigned long>(interrupts); }

void OnInterrupt(int) { interrupts = interrupts + 1; }
