// The curses backend of the display seam: the only code that calls curses.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>

#include <pavona/cp437.h>

#include "key_normalise.h"
#include "screen_internal.h"

static_assert(KEY_DOWN == kKeyDown && KEY_UP == kKeyUp && KEY_LEFT == kKeyLeft && KEY_RIGHT == kKeyRight);
static_assert(KEY_HOME == kKeyHome && KEY_BACKSPACE == kKeyBackspace && KEY_F0 == kKeyF0);
static_assert(KEY_DL == kKeyDeleteChar && KEY_IL == kKeyInsert && KEY_NPAGE == kKeyPageDown);
static_assert(KEY_PPAGE == kKeyPageUp && KEY_END == kKeyEnd && KEY_MAX == 511);
static_assert(KEY_DC == 330 && KEY_IC == 331 && KEY_ENTER == 343 && KEY_SDC == 383);
static_assert(KEY_MOUSE == 409 && KEY_RESIZE == 410);

namespace pavona {
namespace {

class CursesDisplay final : public Display {
public:
    int Start() override {
        // Only the character type: number formatting elsewhere stays in the
        // C locale.
        std::setlocale(LC_CTYPE, "");
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        initscr();
        keypad(stdscr, TRUE);
        nodelay(stdscr, FALSE);
        noecho();
        cbreak();
        nonl();  // Enter arrives as 13
        meta(stdscr, TRUE);
        const int result = start_color();
        colours_ = has_colors() == TRUE;
        return result;
    }

    void Stop() override {
        wrefresh(stdscr);
        endwin();
    }

    point Size() const override { return point(getmaxx(stdscr), getmaxy(stdscr)); }
    unsigned long SizeGeneration() const override { return resizes_; }
    bool HasColours() const override { return colours_; }

    void DefinePair(int pair, int foreground, int background) override {
        init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
    }

    void WriteCell(int x, int y, textCell cell, const CellLook& look) override {
        const int pair = look.pair;
        attr_t attrs = static_cast<attr_t>(COLOR_PAIR(pair));
        if (look.bold) attrs |= A_BOLD;
        if (look.dim) attrs |= A_DIM;
        if (look.reverse) attrs |= A_REVERSE;
        if (look.blink) attrs |= A_BLINK;
        const Glyph g = MapCp437(cell.ch, GetShadeMode(), utf8_);
        switch (g.kind) {
            case Glyph::Kind::Acs:
                mvwaddch(stdscr, y, x, NCURSES_ACS(g.code) | attrs);
                break;
            case Glyph::Kind::Ascii:
                mvwaddch(stdscr, y, x, static_cast<chtype>(g.code) | attrs);
                break;
            case Glyph::Kind::Unicode: {
                const wchar_t text[2] = {static_cast<wchar_t>(g.code), 0};
                cchar_t wide;
                setcchar(&wide, text, attrs, static_cast<short>(pair), nullptr);
                mvwadd_wch(stdscr, y, x, &wide);
                break;
            }
        }
    }

    void MoveCursor(int x, int y) override { wmove(stdscr, y, x); }
    void ShowCursor(bool visible) override { curs_set(visible ? 1 : 0); }
    void Flush() override { wrefresh(stdscr); }

    int ReadKey(bool wait) override {
        nodelay(stdscr, wait ? FALSE : TRUE);
        int key;
        // After an interrupt curses may give up on a read or two more
        // without reading, with errno no longer at EINTR.
        const unsigned long interruptsAtStart = InterruptCount();
        int retriesAfterInterrupt = 0;
        for (;;) {
            errno = 0;
            const int code = wgetch(stdscr);
            if (code == ERR) {
                // A signal (the interrupt key, a resize) breaks a blocking
                // read off: read again. Anything else while blocking means
                // the terminal is gone.
                if (wait && errno == EINTR) continue;
                if (wait && InterruptCount() != interruptsAtStart && retriesAfterInterrupt++ < 8) continue;
                key = wait ? kEndOfInput : kNoKey;
                break;
            }
            if (code == KEY_RESIZE) {
                // curses has resized the standard screen by now, but what
                // the terminal lost is not known (two quick resizes can look
                // like none): the next refresh repaints everything.
                ++resizes_;
                clearok(curscr, TRUE);
                key = kResized;
                break;
            }
            key = NormaliseTerminalKey(code, code > KEY_MAX ? keyname(code) : nullptr);
            if (key != kDropKey) break;
        }
        nodelay(stdscr, FALSE);
        return key;
    }

private:
    bool utf8_ = false;
    bool colours_ = true;
    unsigned long resizes_ = 0;
};

}  // namespace

std::unique_ptr<Display> MakeCursesDisplay() { return std::make_unique<CursesDisplay>(); }

}  // namespace pavona
