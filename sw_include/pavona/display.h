// The seam under the screen layer: one small display interface.
//
// The screen layer keeps the cells of the whole screen with per-row damage and
// hands the display only the cells that changed. A display writes cells, moves
// the cursor, flushes, defines colour pairs and reads keys; the curses backend
// (the default) and the in-memory backend of <pavona/memory_display.h> both
// implement it. Keys a display returns are already normalised: what arrives
// here is what the key decoder of the screen layer sees.
#pragma once

#include <pavona/screen.h>

namespace pavona {

// ReadKey results that are not keys.
inline constexpr int kNoKey = -1;        // nothing waiting (only without wait)
inline constexpr int kEndOfInput = -2;   // the keyboard is gone (only with wait)
inline constexpr int kResized = -3;      // the terminal changed size; not a key

// How one cell is shown: its colour pair and the terminal's video attributes.
struct CellLook {
    int pair = 0;
    bool bold = false;
    bool dim = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const CellLook&) const = default;
};

class Display {
public:
    virtual ~Display() = default;

    // Starts the terminal; returns what start_color returns (0 or -1).
    virtual int Start() = 0;
    // Ends the terminal and restores it.
    virtual void Stop() = 0;
    // Columns and lines; they may change while the display runs.
    virtual point Size() const = 0;
    // Counts the changes of size. After a change the terminal's content is
    // not known any more, and the screen layer sends every cell again.
    virtual unsigned long SizeGeneration() const = 0;
    // Whether the terminal shows colours; without them the screen layer
    // shows the attributes as bold, dim and reverse video.
    virtual bool HasColours() const = 0;
    // Pair n shows foreground and background in curses colour numbers.
    virtual void DefinePair(int pair, int foreground, int background) = 0;
    // One code-page-437 cell, shown with the given look.
    virtual void WriteCell(int x, int y, textCell cell, const CellLook& look) = 0;
    virtual void MoveCursor(int x, int y) = 0;
    virtual void ShowCursor(bool visible) = 0;
    // Makes everything written so far visible.
    virtual void Flush() = 0;
    // The next key; with wait false, kNoKey when none is waiting; with wait
    // true it blocks and gives kEndOfInput when input has ended. kResized
    // reports a change of size (the screen layer repaints and reads on).
    virtual int ReadKey(bool wait) = 0;
};

// How a PC attribute is shown on a terminal with or without colours. With
// colours: its pair (AttrToPair, which defines it on first use), bold for the
// bright bit, blink for bit 7. Without: reverse video when the background is
// lighter than the foreground (the highlight bars), dim for dark grey text
// (disabled entries, shadows), bold for other bright text.
CellLook LookOfAttr(std::uint8_t attribute, bool colours);

// The display the next ScreenInit starts; null (the default) starts the
// curses backend. The caller keeps ownership of a display it sets.
void SetDisplay(Display* display);

}  // namespace pavona
