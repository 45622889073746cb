// A one-row bar of block characters at half-cell resolution, in its own small
// window with an optional title and footer.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/widget.h>
#include <pavona/window.h>

// Filled by the caller and copied by the constructor.
struct progressStyle {
    windowStyle style;
    int shadow;  // 1: a shadowed window
    int width;   // bar cells
};

inline constexpr std::uint8_t kBarFull = 219;  // full block
inline constexpr std::uint8_t kBarHalf = 221;  // left half block

class progressBar : public widgetWindow {
public:
    progressBar(const point& pos, const progressStyle* style, window* parent);
    ~progressBar();

    // Sets the range (either end may be the larger) and, the first time,
    // makes the window: width + 2 by 3 when framed, else width by 1. The
    // title and footer are the caller's and must outlive the bar. 1 when the
    // window and the bar text exist.
    int Open(int min, int max, const char* title, const char* footer);
    // Clamped to the range.
    void SetValue(int value);
    int GetValue() const { return value; }
    int Show();
    void Hide();
    void PaintIt();
    // The bar as drawn: full blocks, then a half block for an odd half cell.
    const char* GetBarText() const { return barText.get(); }

    void SetFrame(int frameStyle);
    void SetFrameAttr(std::uint8_t attribute);

private:
    // Half cells reached by the value, 0 to 2 x width.
    int HalfCells() const;

    int shadow;
    int width;
    std::unique_ptr<char[]> barText;  // width + 1 bytes
    int min = 0;
    int max = 0;
    int value = 0;
    const char* title = nullptr;
    const char* footer = nullptr;
};
