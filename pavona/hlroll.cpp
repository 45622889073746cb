/*
 * Puts a block of fixed headline rows above the rows of the base roll. The constructor sets
 * rowOffset to the headline count, Open asks the base for that many extra lines, and PaintIt draws
 * the headlines after the base has painted.
 */
#include <pavona/hlroll.h>

#include <algorithm>
#include <cstring>
#include <string>

headlineRoll::headlineRoll(const point& pos, const headlineRollStyle* s, window* parentWindow)
    : roll(pos, s, parentWindow),
      headlineCount(std::max(s->headlineCount, 0)),
      headlineAttr(s->headlineAttr),
      centred(s->centred) {
    rowOffset = headlineCount;
}

headlineRoll::~headlineRoll() = default;

int headlineRoll::Open(int lineCount, rollLineFn fn, const char** texts, const char* titleText,
                       const char* footerText) {
    // Raised only while the base opens and put back even on failure; otherwise each new Open would
    // add the headlines again.
    lines += headlineCount;
    const int result = roll::Open(lineCount, fn, titleText, footerText);
    lines -= headlineCount;
    // Only the pointer is kept, so the array must outlive the painting.
    headlines = texts;
    return result;
}

void headlineRoll::PaintIt() {
    if (!wnd || !lineBuffer || !dirty) return;
    refreshHold hold(wnd.get());
    roll::PaintIt();
    const int x0 = Framed() ? 1 : 0;
    // Centred text covers just its own cells, so old text is cleared first.
    if (centred == 1) wnd->Clear(rect(x0, x0, width, headlineCount));
    for (int i = 0; i < headlineCount; ++i) {
        const char* text = headlines && headlines[i] ? headlines[i] : "";
        if (centred == 1) {
            const std::string cut(text, std::min(std::strlen(text), static_cast<std::size_t>(width)));
            wnd->PrintCentredAttr(x0 + i, cut.c_str(), headlineAttr);
        } else {
            FormatLine(lineBuffer.get(), text);
            wnd->PrintAttr(x0, x0 + i, lineBuffer.get(), headlineAttr);
        }
    }
}
