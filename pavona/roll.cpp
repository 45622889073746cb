/*
 * Shows a scrolling list whose lines come from a callback, and turns keys into a chosen index.
 * Open sets the list and creates the window if needed, ShowAt selects and paints, and Run adds the
 * key loop. The shared state is current, the selected line, and top, the first line in view;
 * Select keeps the two consistent and sets dirty when either changes. PaintIt draws only when
 * dirty is set, so code that alters the picture has to set it.
 */
#include <pavona/roll.h>

#include <algorithm>
#include <cstring>
#include <new>

roll::roll(const point& pos, const rollStyle* s, window* parentWindow)
    : widgetWindow(pos, parentWindow, s->style),
      highlightAttr(s->highlightAttr),
      shadow(s->shadow),
      width(std::max(s->width, 0)),
      lines(std::max(s->lines, 0)) {}

roll::~roll() = default;

int roll::Open(int lineCount, rollLineFn fn, const char* titleText, const char* footerText) {
    count = std::max(lineCount, 0);
    callback = fn;
    if (!wnd) {
        const int extra = Framed() ? 2 : 0;
        MakeWindow(width + extra, lines + extra, shadow);
    }
    if (!lineBuffer) lineBuffer.reset(new (std::nothrow) char[static_cast<std::size_t>(width) + 1]);
    title = titleText;
    footer = footerText;
    // No selection yet, so the next Select always counts as a change.
    current = -1;
    dirty = 1;
    return wnd && lineBuffer ? 1 : 0;
}

int roll::ShowAt(int index) {
    if (!wnd || !lineBuffer) return 0;
    const int result = wnd->Show();
    if (result == 1) {
        Select(index);
        PaintIt();
    }
    return result;
}

void roll::Hide() {
    if (wnd) wnd->Hide();
    // The next ShowAt may select the same line, and would not paint without this.
    dirty = 1;
}

void roll::Select(int index) {
    const int before = current;
    const int topBefore = top;
    current = std::max(std::min(index, count - 1), 0);
    if (current >= top + lines) top = current - lines + 1;
    if (current < top) top = current;
    // A scroll without a change of line (after the list was opened again
    // shorter) must be painted too.
    if (current != before || top != topBefore) dirty = 1;
}

int roll::HandleKey(int key) {
    switch (key) {
        case kKeyEnter:
            // Nothing to choose in an empty list, nor before the first
            // selection.
            return current >= 0 && current < count ? current : kModalContinue;
        case kKeyEscape:
            return kModalEscape;
        case kKeyDown:
            Select(current + 1);
            break;
        case kKeyUp:
            Select(current - 1);
            break;
        case kKeyHome:
            Select(top);
            break;
        case kKeyEnd:
            Select(top + lines - 1);
            break;
        case kKeyPageDown: {
            const int before = top;
            // The page moves before the selection, so the selected line keeps its row where the
            // list is long enough: with 20 lines and 5 rows, top 0 and current 2 become top 5 and
            // current 7. Select sees only the moved top, so the scroll must set dirty itself.
            top = std::max(std::min(top + lines, count - lines), 0);
            if (top != before) dirty = 1;
            Select(current + lines);
            break;
        }
        case kKeyPageUp: {
            const int before = top;
            top = std::max(top - lines, 0);
            if (top != before) dirty = 1;
            Select(current - lines);
            break;
        }
        case kKeyListFirst:
        case kKeyListFirst2:
            Select(0);
            break;
        case kKeyListLast:
        case kKeyListLast2:
            Select(count - 1);
            break;
        default:
            break;
    }
    return kModalContinue;
}

// Pads to the full width, so the highlight covers the whole row; dst needs width + 1 bytes. Null
// text gives a row of fill characters.
void roll::FormatLine(char* dst, const char* text) const {
    int n = 0;
    if (text)
        for (; n < width && text[n]; ++n) dst[n] = text[n];
    for (; n < width; ++n) dst[n] = static_cast<char>(style.fillChar);
    dst[width] = '\0';
}

// Without an arrow or end mark the frame's own character is returned, which wipes an arrow left
// from before.
std::uint8_t roll::Mark(bool more, bool topRow) const {
    if (more) return topRow ? kRollUpMark : kRollDownMark;
    if (endMarks) return kRollEndMark;
    const frameSet* f = FindFrameSet(style.frameStyle);
    if (!f) return style.fillChar;
    return topRow ? f->top : f->bottom;
}

void roll::PaintIt() {
    if (!wnd || !lineBuffer || !dirty) return;
    refreshHold hold(wnd.get());
    if (count == 0) {
        // Lines of an earlier, longer list must not stay behind.
        wnd->ClearWithFrame();
        dirty = 0;
        return;
    }
    const int x0 = Framed() ? 1 : 0;
    wnd->Clear(rect(x0, x0 + rowOffset, width, lines));
    const int last = std::min(top + lines, count);
    for (int i = top; i < last; ++i) {
        FormatLine(lineBuffer.get(), callback ? callback(i) : nullptr);
        const std::uint8_t attr = hiliting == 1 && i == current ? highlightAttr : style.textAttr;
        wnd->PrintAttr(x0, x0 + rowOffset + i - top, lineBuffer.get(), attr);
    }
    if (Framed()) {
        const int bottomRow = wnd->GetRect().GetHeight() - 1;
        wnd->PrintCentredAttr(0, title, style.frameAttr);
        wnd->PrintCentredAttr(bottomRow, footer, style.frameAttr);
        // Drawn after the title and footer, so that a long text cannot cover the marks in column
        // 1.
        wnd->Fill(1, 0, 1, Mark(top > 0, true), style.frameAttr);
        wnd->Fill(1, bottomRow, 1, Mark(top + lines < count, false), style.frameAttr);
    }
    dirty = 0;
}

void roll::Redraw() {
    dirty = 1;
    PaintIt();
}

int roll::Run(int index) {
    if (ShowAt(index) != 1) return kModalNoWindow;
    return RunKeyLoop(*this);
}

void roll::SetHiliting(int on) {
    hiliting = on;
    dirty = 1;
}

void roll::SetEndMarks(int on) {
    endMarks = on;
    dirty = 1;
}

void roll::SetFrame(int frameStyle) {
    StoreFrame(frameStyle);
    // Storing the frame draws it over the title, footer and marks, so the list is painted again.
    Redraw();
}

void roll::SetFrameAttr(std::uint8_t attribute) {
    StoreFrameAttr(attribute);
    Redraw();
}
