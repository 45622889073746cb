// Framed windows over the text screen.
//
// A window owns a buffer of cells. A window without a parent sends its cells
// to the screen; a child window keeps no screen position of its own: its
// cells are copied into its parent's cells, and the parent passes its whole
// rectangle on, up to the window without a parent. Every copy is clipped to
// its destination, so a child that does not fit its parent (or a window that
// does not fit a shrunk terminal) loses only the cells that fall outside.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/geometry.h>
#include <pavona/screen.h>

// The appearance record every window and every widget style begins with.
struct windowStyle {
    int frameStyle;  // 0 no frame; 1 to 15 an entry of FrameStyles; others no frame
    std::uint8_t frameAttr;
    std::uint8_t fillAttr;
    std::uint8_t textAttr;
    std::uint8_t fillChar;
};
static_assert(sizeof(windowStyle) == 8);

// The eight characters of one frame, in code page 437.
struct frameSet {
    std::uint8_t left, topLeft, top, topRight, bottomLeft, bottom, bottomRight, right;
};

inline constexpr int kFrameStyleCount = 15;
// Frame style n is entry n - 1.
extern const frameSet FrameStyles[kFrameStyleCount];
// The frame set of a style: null for 0 and for every style outside 1 to 15,
// so that no stray style value indexes the table.
const frameSet* FindFrameSet(int frameStyle);

class window : public rect {
public:
    // r is relative to the parent's top-left cell, or to the screen without a
    // parent. The style is copied. No buffers until the first Show.
    window(const rect& r, const windowStyle* style, window* parent = nullptr,
           const windowStyle* schemeTable = nullptr);
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // The virtual operations, in the order the derived windows know them.
    virtual void DrawFrame();
    ~window() override;
    virtual int Show();
    virtual void Hide();
    virtual int SetSaveUnder(int on);
    virtual int Resize(int w, int h);
    virtual int SetColorScheme(int n);
    virtual void PaintIt() {}

    int IsShown() const { return shown; }
    int GetSaveUnder() const { return saveUnder; }
    int GetAutoRefresh() const { return autoRefresh; }
    void SetAutoRefresh(int on);
    void Refresh();

    // r in the parent's coordinates; cells outside the parent are skipped
    // (a read leaves them blank in attribute 7).
    void ReadParent(const rect& r, textCell* buffer);
    void WriteParent(const rect& r, const textCell* buffer);

    // Text is code page 437, clipped to the window.
    void Print(int px, int py, const char* text) { PrintAttr(px, py, text, style.textAttr); }
    void PrintAttr(int px, int py, const char* text, std::uint8_t attribute);
    void PrintAt(const point& p, const char* text) { Print(p.GetX(), p.GetY(), text); }
    void PrintAtAttr(const point& p, const char* text, std::uint8_t attribute) {
        PrintAttr(p.GetX(), p.GetY(), text, attribute);
    }
    void Fill(int px, int py, int count, std::uint8_t character, std::uint8_t attribute);
    void FillAt(const point& p, int count, std::uint8_t character, std::uint8_t attribute) {
        Fill(p.GetX(), p.GetY(), count, character, attribute);
    }
    void PrintCentred(int py, const char* text) { PrintCentredAttr(py, text, style.textAttr); }
    void PrintCentredAttr(int py, const char* text, std::uint8_t attribute);

    // r in the window's own coordinates.
    void Clear(const rect& r);
    void ClearWithFrame();
    void ScrollUp(const rect& r, int n);
    void ScrollDown(const rect& r, int n);

    int GetFrame() const { return style.frameStyle; }
    std::uint8_t GetFrameAttr() const { return style.frameAttr; }
    void SetFrame(int frameStyle);
    void SetFrameAttr(std::uint8_t attribute);

    point GetScreenPos() const;
    int ResizeTo(const point& p) { return Resize(p.GetX(), p.GetY()); }
    int ResizeBy(int dw, int dh) { return Resize(width + dw, height + dh); }
    void MoveTo(int px, int py);
    void MoveToPoint(const point& p) { MoveTo(p.GetX(), p.GetY()); }
    int GetColorScheme() const { return schemeIndex; }

    // Copies min(dh, sh) rows of min(dw, sw) cells between buffers of
    // different widths.
    static void CopyCells(textCell* dest, int dw, int dh, const textCell* src, int sw, int sh);

    const windowStyle& GetStyle() const { return style; }
    window* GetParent() const { return parent; }
    // The window's own rectangle, without a shadow.
    rect GetRect() const { return rect(x, y, width, height); }
    // The cells, row after row; null before the first Show.
    textCell* GetCells() { return cells.get(); }
    // One cell (blank in attribute 7 outside the window or before Show).
    textCell GetCell(int cx, int cy) const;

protected:
    // Cells of width x height, cleared and framed; false when out of memory.
    bool AllocateCells();
    // What lies under r (parent's or screen coordinates), and writing it back.
    void ReadBelow(const rect& r, textCell* buffer);
    void WriteBelow(const rect& r, const textCell* buffer);
    // r clipped to the window.
    rect ClipToWindow(const rect& r) const;

    windowStyle style;
    std::unique_ptr<textCell[]> cells;
    std::unique_ptr<textCell[]> saveBuffer;  // GetWidth() x GetHeight() cells
    int shown = 0;
    int saveUnder = 1;
    int autoRefresh = 1;
    window* parent;
    const windowStyle* schemeTable;
    int schemeIndex = 0;
};

// A window with a drop shadow one column to the right and one row below: the
// cells there keep their characters and turn dark grey on black.
class shadWindow : public window {
public:
    shadWindow(const rect& r, const windowStyle* style, window* parent = nullptr,
               const windowStyle* schemeTable = nullptr);
    ~shadWindow() override;

    // The size with the shadow.
    int GetWidth() const override { return width + 1; }
    int GetHeight() const override { return height + 1; }
    int Show() override;
    int Resize(int w, int h) override;
    int SetColorScheme(int n) override;
    // Cells, save buffer and shadow buffer; saves what lies under the window
    // and its shadow when not shown. 0 when out of memory.
    virtual int Allocate();
    // Stores the flag; nothing is redrawn.
    virtual void SetShadow(int on) { shadow = on; }

    int GetShadow() const { return shadow; }
    void DrawShadow();

protected:
    std::unique_ptr<textCell[]> shadowCells;  // the row below, then the column right
    int shadow = 1;
};
