// A single-choice list of any length in a window of a fixed number of rows.
//
// The list holds no texts: it asks a callback for the text of line i each
// time it paints that line, so the caller may change what the callback gives
// and make it visible with Redraw or Select.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/widget.h>
#include <pavona/window.h>

// Filled by the caller and copied by the constructor.
struct rollStyle {
    windowStyle style;
    std::uint8_t highlightAttr;  // the current line
    int shadow;                  // 1: a shadowed window
    int width;                   // text columns of a line
    int lines;                   // visible list rows
};

// The text of line index (0 <= index < count); null shows as an empty line.
using rollLineFn = const char* (*)(int index);

inline constexpr std::uint8_t kRollUpMark = 24;    // more lines above
inline constexpr std::uint8_t kRollDownMark = 25;  // more lines below
inline constexpr std::uint8_t kRollEndMark = 254;  // no more lines (end marks on)

class roll : public widgetWindow {
public:
    roll(const point& pos, const rollStyle* style, window* parent);
    virtual ~roll();
    virtual void PaintIt();

    // Sets the list's length and callback and, the first time, makes the
    // window (width + 2 by lines + 2 when framed, else width by lines). The
    // title and footer are the caller's and must outlive the list. 1 when
    // the window and the line buffer exist.
    int Open(int count, rollLineFn callback, const char* title, const char* footer);

    int Show() { return ShowAt(current); }
    // The window's result; when shown, line index becomes current.
    int ShowAt(int index);
    void Hide();
    // Makes index current (clamped to the list) and scrolls it into view.
    void Select(int index);
    // The chosen index, kModalEscape, or kModalContinue.
    int HandleKey(int key);
    void Redraw();
    // The modal loop from line index: the chosen index, kModalEscape, or
    // kModalNoWindow. The window stays shown.
    int Run(int index);

    // Copies at most width characters of text and pads with the fill
    // character to exactly width; dst holds width + 1 bytes.
    void FormatLine(char* dst, const char* text) const;

    int GetCurrent() const { return current; }
    int GetTop() const { return top; }
    int GetCount() const { return count; }
    int GetHiliting() const { return hiliting; }
    void SetHiliting(int on);
    int GetEndMarks() const { return endMarks; }
    void SetEndMarks(int on);
    void SetFrame(int frameStyle);
    void SetFrameAttr(std::uint8_t attribute);

protected:
    // The character of a scroll mark: the arrow when there are more lines on
    // that side, else the frame's own character (or the end mark).
    std::uint8_t Mark(bool more, bool topRow) const;

    std::uint8_t highlightAttr;
    int shadow;
    int width;
    int lines;
    std::unique_ptr<char[]> lineBuffer;  // width + 1 bytes
    rollLineFn callback = nullptr;
    int count = 0;
    int top = 0;
    int current = -1;
    int dirty = 1;
    const char* title = nullptr;
    const char* footer = nullptr;
    int rowOffset = 0;  // list rows below the frame taken by headlines
    int hiliting = 1;
    int endMarks = 0;
};
