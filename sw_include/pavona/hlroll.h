// A scrolling list with fixed headline rows (column heads) above its lines.
#pragma once

#include <cstdint>

#include <pavona/roll.h>

// The list's style record followed by the headline fields.
struct headlineRollStyle : rollStyle {
    int headlineCount;
    std::uint8_t headlineAttr;
    int centred;  // 1: each headline centred, else left-aligned and padded
};

class headlineRoll : public roll {
public:
    headlineRoll(const point& pos, const headlineRollStyle* style, window* parent);
    ~headlineRoll() override;
    void PaintIt() override;

    // As the list's Open, with a window headlineCount rows taller. headlines
    // is the caller's array of headlineCount texts (null entries are empty)
    // and must outlive the list.
    int Open(int count, rollLineFn callback, const char** headlines, const char* title, const char* footer);

    int GetHeadlineCount() const { return headlineCount; }

private:
    int headlineCount;
    std::uint8_t headlineAttr;
    int centred;
    const char** headlines = nullptr;
};
