/*
 * Shows one message box at a time over a parent window or the whole screen and waits for an
 * accepted key. MsgBox ties the steps together: MsgBoxOpen measures the text, creates the window
 * and prints into it, keys are read until one is accepted or the keyboard ends, and MsgBoxClose
 * destroys the window. The box lives in openBox, which opening, printing and closing share.
 */
#include <pavona/msgbox.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

std::unique_ptr<window> openBox;

}  // namespace

window* CurrentMsgBox() { return openBox.get(); }

int MsgLineLength(const char* text) {
    if (!text) return 0;
    const char* end = std::strchr(text, '\n');
    return static_cast<int>(end ? end - text : static_cast<std::ptrdiff_t>(std::strlen(text)));
}

// Width and line count both start at 1, so null or empty text still asks for one cell. A final
// newline adds an empty line: "ab\n" gives width 2 and 2 lines.
void MsgTextExtent(int* width, int* lines, const char* text) {
    int w = 1;
    int n = 1;
    for (const char* p = text ? text : ""; ; ++n) {
        w = std::max(w, MsgLineLength(p));
        const char* nl = std::strchr(p, '\n');
        if (!nl) break;
        p = nl + 1;
    }
    if (width) *width = w;
    if (lines) *lines = n;
}

rect MsgBoxRect(const char* text, const msgBoxStyle* style, window* parent) {
    int w = 0, h = 0;
    MsgTextExtent(&w, &h, text);
    int pw = 0, ph = 0;
    if (parent) {
        // The parent's own cells; a parent's shadow is not room for a box.
        pw = parent->GetRect().GetWidth();
        ph = parent->GetRect().GetHeight();
    } else {
        GetScreenSize(&pw, &ph);
    }
    // Cells that frame and shadow need beside the text. In an 80 x 25 parent, a framed text of 20
    // x 3 without shadow stays whole and lands at (30, 11); the result is the text area without
    // the frame.
    const int extra = (style && style->style.frameStyle != 0 ? 2 : 0) + (style && style->shadow == 1 ? 1 : 0);
    w = std::min(w, pw - extra);
    h = std::min(h, ph - extra);
    return rect((pw - w) / 2, (ph - h) / 2, w, h);
}

void MsgBoxPrintLines(const char* text, int first, int count, int centred) {
    window* box = openBox.get();
    if (!box || !text) return;
    // Lines stop at the text area, so that a text cut to fit its parent
    // leaves the frame whole.
    const int room = std::max(box->GetRect().GetWidth() - 2 * first, 0);
    const char* p = text;
    for (int i = 0; i < count && p; ++i) {
        const int length = std::min(MsgLineLength(p), room);
        const std::string line(p, static_cast<std::size_t>(length));
        if (centred == 1)
            box->PrintCentred(first + i, line.c_str());
        else
            box->Print(first, first + i, line.c_str());
        const char* nl = std::strchr(p, '\n');
        p = nl ? nl + 1 : nullptr;
    }
}

// A null list accepts every key. A list ends at its first 0, so key 0 itself is never found in
// one.
int IsKeyInList(const int* keys, int key) {
    if (!keys) return 1;
    for (; *keys; ++keys)
        if (*keys == key) return 1;
    return 0;
}

int MsgBoxOpen(const char* text, const msgBoxStyle* style, window* parent) {
    // Opening while a box is up only closes that box and reports 0.
    if (openBox) {
        openBox.reset();
        return 0;
    }
    if (!style) return 0;
    rect r = MsgBoxRect(text, style, parent);
    // A parent too small for even one cell of text inside the frame.
    if (r.GetWidth() < 1 || r.GetHeight() < 1) return 0;
    // Taken before the frame is added, so it counts text rows only.
    const int count = r.GetHeight();
    int first = 0;
    if (style->style.frameStyle != 0) {
        first = 1;
        r = rect(r.GetX() - 1, r.GetY() - 1, r.GetWidth() + 2, r.GetHeight() + 2);
    }
    if (style->shadow == 1)
        openBox.reset(new (std::nothrow) shadWindow(r, &style->style, parent));
    else
        openBox.reset(new (std::nothrow) window(r, &style->style, parent));
    if (!openBox) return 0;
    if (openBox->Show() != 1) {
        openBox.reset();
        return 0;
    }
    MsgBoxPrintLines(text, first, count, style->centred);
    return 1;
}

void MsgBoxClose() { openBox.reset(); }

// Returns the accepted key, or -1 when the box did not open or the keyboard ended.
int MsgBox(const char* text, const msgBoxStyle* style, const int* keys, window* parent) {
    if (MsgBoxOpen(text, style, parent) != 1) return -1;
    int key;
    for (;;) {
        key = GetKey();
        if (IsKeyInList(keys, key)) break;
        // Without a keyboard no accepted key will ever come.
        if (KeyboardHasEnded()) {
            key = -1;
            break;
        }
    }
    MsgBoxClose();
    return key;
}
