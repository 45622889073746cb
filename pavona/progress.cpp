/*
 * Draws a one-row progress bar in steps of half a cell, with title and footer on the frame if
 * there is one. Open must come first, since it creates the window and the text buffer; SetValue
 * only stores a value, which Show or a frame change then paints through PaintIt and HalfCells.
 */
#include <pavona/progress.h>

#include <algorithm>
#include <cstdint>
#include <new>

progressBar::progressBar(const point& pos, const progressStyle* s, window* parentWindow)
    : widgetWindow(pos, parentWindow, s->style), shadow(s->shadow), width(std::max(s->width, 0)) {}

progressBar::~progressBar() = default;

int progressBar::Open(int low, int high, const char* titleText, const char* footerText) {
    min = low;
    max = high;
    // Opening again sets a new range and new texts but keeps the window and buffer, both sized
    // from the width given at construction.
    if (!wnd) {
        if (Framed())
            MakeWindow(width + 2, 3, shadow);
        else
            MakeWindow(width, 1, shadow);
    }
    if (!barText) {
        barText.reset(new (std::nothrow) char[static_cast<std::size_t>(width) + 1]);
        if (barText) barText[0] = '\0';
    }
    title = titleText;
    footer = footerText;
    return wnd && barText ? 1 : 0;
}

void progressBar::SetValue(int v) { value = std::clamp(v, std::min(min, max), std::max(min, max)); }

int progressBar::HalfCells() const {
    // An empty range has nothing to show; the product is taken in 64 bits,
    // so that a range of large counts cannot overflow.
    if (max == min) return 0;
    const std::int64_t v = std::clamp(value, std::min(min, max), std::max(min, max));
    // Width 10, range 0 to 100, value 25: 25 * 10 * 2 / 100 = 5 half cells, so two full cells and
    // one half. With the ends of the range swapped both differences turn negative and the result
    // stays positive.
    const std::int64_t n = (v - min) * width * 2 / (static_cast<std::int64_t>(max) - min);
    return static_cast<int>(std::clamp<std::int64_t>(n, 0, 2 * static_cast<std::int64_t>(width)));
}

int progressBar::Show() {
    if (!wnd || !barText) return 0;
    const int result = wnd->Show();
    if (result == 1) PaintIt();
    return result;
}

void progressBar::Hide() {
    if (wnd) wnd->Hide();
}

void progressBar::PaintIt() {
    if (!wnd || !barText) return;
    const int n = HalfCells();
    const int full = n / 2;
    std::fill_n(barText.get(), full, static_cast<char>(kBarFull));
    int length = full;
    // An odd n is below 2 * width, so the half cell and the final zero still fit the buffer.
    if (n % 2) barText[length++] = static_cast<char>(kBarHalf);
    barText[length] = '\0';

    refreshHold hold(wnd.get());
    const int x0 = Framed() ? 1 : 0;
    wnd->Clear(rect(x0, x0, width, 1));
    wnd->PrintAttr(x0, x0, barText.get(), style.textAttr);
    if (Framed()) {
        wnd->PrintCentredAttr(0, title, style.frameAttr);
        wnd->PrintCentredAttr(2, footer, style.frameAttr);
    }
}

void progressBar::SetFrame(int frameStyle) {
    StoreFrame(frameStyle);
    PaintIt();
}

void progressBar::SetFrameAttr(std::uint8_t attribute) {
    StoreFrameAttr(attribute);
    PaintIt();
}
