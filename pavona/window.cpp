/*
 * Keeps each window's picture in its own cell array and passes it on to the parent's cells or,
 * without a parent, to the screen. Drawing methods change cells and then call Refresh, which does
 * nothing while the window is hidden or autoRefresh is off; a child's output climbs from parent to
 * parent this way. Show saves what lies below and Hide writes it back, so position and size must
 * not change between the two. shadWindow adds a shadow row and column and includes them in the
 * saved area.
 */
#include <pavona/window.h>

#include <algorithm>
#include <cstring>
#include <new>

const frameSet FrameStyles[kFrameStyleCount] = {
    // left, top-left, top, top-right, bottom-left, bottom, bottom-right, right
    {32, 32, 32, 32, 32, 32, 32, 32},          // 1 blank border
    {186, 214, 196, 183, 211, 196, 189, 186},  // 2 double vertical, single horizontal
    {179, 213, 205, 184, 212, 205, 190, 179},  // 3 single vertical, double horizontal
    {179, 218, 196, 191, 192, 196, 217, 179},  // 4 single line
    {186, 201, 205, 187, 200, 205, 188, 186},  // 5 double line
    {176, 176, 176, 176, 176, 176, 176, 176},  // 6 light shade
    {177, 177, 177, 177, 177, 177, 177, 177},  // 7 medium shade
    {178, 178, 178, 178, 178, 178, 178, 178},  // 8 dark shade
    {219, 219, 219, 219, 219, 219, 219, 219},  // 9 full block
    {219, 219, 223, 219, 219, 220, 219, 219},  // 10 blocks, half-block top and bottom
    {254, 254, 254, 254, 254, 254, 254, 254},  // 11 small squares
    {124, 43, 45, 43, 43, 45, 43, 124},        // 12 ASCII bar, plus and minus
    {42, 42, 42, 42, 42, 42, 42, 42},          // 13 asterisks
    {35, 35, 35, 35, 35, 35, 35, 35},          // 14 hash signs
    {33, 33, 33, 33, 33, 33, 33, 33},          // 15 exclamation marks
};

// Style numbers start at 1, so style 4 is entry 3; 0 and numbers outside the table mean no frame
// and give null.
const frameSet* FindFrameSet(int frameStyle) {
    if (frameStyle < 1 || frameStyle > kFrameStyleCount) return nullptr;
    return &FrameStyles[frameStyle - 1];
}

namespace {

constexpr windowStyle kNoStyle = {0, kDefaultAttr, kDefaultAttr, kDefaultAttr, ' '};
constexpr textCell kBlank = {32, kDefaultAttr};

std::size_t CellCount(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

std::unique_ptr<textCell[]> NewCells(int w, int h) {
    const std::size_t n = CellCount(w, h);
    // An empty window still gets one cell, so null means only that the allocation failed.
    std::unique_ptr<textCell[]> p(new (std::nothrow) textCell[n == 0 ? 1 : n]);
    if (p)
        for (std::size_t i = 0; i < n; ++i) p[i] = kBlank;
    return p;
}

// Cell (3, 2) in rows of 80 is 2 * 80 + 3 = 163. w must be the width of the array being indexed,
// and the callers keep cx and cy in range.
std::size_t At(int w, int cx, int cy) {
    return static_cast<std::size_t>(cy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(cx);
}

}  // namespace

// The qualified calls read the plain rect size even if r is itself a window whose GetWidth counts
// more. The style is copied but the parent only pointed to, so the parent has to outlive its
// child.
window::window(const rect& r, const windowStyle* s, window* p, const windowStyle* table)
    : rect(r.GetX(), r.GetY(), r.rect::GetWidth(), r.rect::GetHeight()),
      style(s ? *s : kNoStyle),
      parent(p),
      schemeTable(table) {}

window::~window() {
    if (shown) Hide();
}

bool window::AllocateCells() {
    auto fresh = NewCells(width, height);
    if (!fresh) return false;
    cells = std::move(fresh);
    ClearWithFrame();
    return true;
}

// Cells do not exist until the first Show, so earlier printing has no effect.
int window::Show() {
    if (!cells && !AllocateCells()) return 0;
    if (saveUnder && !saveBuffer) {
        saveBuffer = NewCells(GetWidth(), GetHeight());
        if (!saveBuffer) return 0;
    }
    // Only a hidden window reads what is below: once shown, it would save its own picture.
    if (!shown && saveUnder) ReadBelow(rect(x, y, GetWidth(), GetHeight()), saveBuffer.get());
    shown = 1;
    Refresh();
    return 1;
}

// Puts back what Show saved, so of overlapping windows the last one shown has to be hidden first.
void window::Hide() {
    if (shown && saveUnder && saveBuffer) WriteBelow(rect(x, y, GetWidth(), GetHeight()), saveBuffer.get());
    shown = 0;
}

// Switching on only provides the buffer; Show fills it, when the window is still hidden.
int window::SetSaveUnder(int on) {
    if (!on) {
        saveBuffer.reset();
        saveUnder = 0;
        return 1;
    }
    if (!saveBuffer) {
        saveBuffer = NewCells(GetWidth(), GetHeight());
        if (!saveBuffer) return 0;
    }
    saveUnder = 1;
    return 1;
}

void window::SetAutoRefresh(int on) {
    autoRefresh = on;
    if (cells) Refresh();
}

void window::Refresh() {
    if (!shown || !autoRefresh || !cells) return;
    // A hidden parent takes the cells but passes nothing on; they appear when it is shown.
    if (parent)
        WriteParent(GetRect(), cells.get());
    else
        PutText(GetRect(), cells.get());
}

void window::ReadBelow(const rect& r, textCell* buffer) {
    if (parent)
        ReadParent(r, buffer);
    else
        GetText(r, buffer);
}

void window::WriteBelow(const rect& r, const textCell* buffer) {
    if (parent)
        WriteParent(r, buffer);
    else
        PutText(r, buffer);
}

void window::ReadParent(const rect& r, textCell* buffer) {
    if (!parent || !buffer) return;
    const int w = r.rect::GetWidth();
    const int h = r.rect::GetHeight();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            buffer[At(w, col, row)] = parent->GetCell(r.GetX() + col, r.GetY() + row);
}

void window::WriteParent(const rect& r, const textCell* buffer) {
    if (!parent || !buffer || !parent->cells) return;
    const int w = r.rect::GetWidth();
    const int h = r.rect::GetHeight();
    const int pw = parent->width;
    const int ph = parent->height;
    for (int row = 0; row < h; ++row) {
        const int py = r.GetY() + row;
        if (py < 0 || py >= ph) continue;
        for (int col = 0; col < w; ++col) {
            const int px = r.GetX() + col;
            // The buffer index keeps the full width w, so a child at x = -2 has its column 2 land
            // in the parent's column 0.
            if (px >= 0 && px < pw) parent->cells[At(pw, px, py)] = buffer[At(w, col, row)];
        }
    }
    parent->Refresh();
}

textCell window::GetCell(int cx, int cy) const {
    if (!cells || cx < 0 || cy < 0 || cx >= width || cy >= height) return kBlank;
    return cells[At(width, cx, cy)];
}

rect window::ClipToWindow(const rect& r) const { return rect::Intersect(r, rect(0, 0, width, height)); }

void window::PrintAttr(int px, int py, const char* text, std::uint8_t attribute) {
    if (!cells) return;
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (py < 0 || py >= height || px >= width || px + length < 0) return;
    int skip = 0;
    // At px = -2 in a window 4 wide, "hello" skips 2 characters and writes the remaining "llo"
    // from column 0.
    if (px < 0) {
        skip = -px;
        px = 0;
    }
    const int run = std::min(length - skip, width - px);
    for (int i = 0; i < run; ++i)
        cells[At(width, px + i, py)] = {static_cast<std::uint8_t>(text[skip + i]), attribute};
    Refresh();
}

void window::Fill(int px, int py, int count, std::uint8_t character, std::uint8_t attribute) {
    if (!cells) return;
    if (py < 0 || py >= height || px >= width || px + count < 0) return;
    const int first = std::max(px, 0);
    const int last = std::min(px + count, width);
    for (int cx = first; cx < last; ++cx) cells[At(width, cx, py)] = {character, attribute};
    Refresh();
}

void window::PrintCentredAttr(int py, const char* text, std::uint8_t attribute) {
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    // A text wider than the window gets a negative start and loses both ends: 14 characters in 10
    // columns start at -2, and 2 are cut on each side.
    PrintAttr((width - length) / 2, py, text, attribute);
}

void window::Clear(const rect& r) {
    if (!cells) return;
    const rect c = ClipToWindow(r);
    for (int cy = c.GetY(); cy < c.GetY() + c.rect::GetHeight(); ++cy)
        for (int cx = c.GetX(); cx < c.GetX() + c.rect::GetWidth(); ++cx)
            cells[At(width, cx, cy)] = {style.fillChar, style.fillAttr};
    Refresh();
}

// Leaves the Refresh to the caller; autoRefresh is off meanwhile because Clear would send the
// picture before its frame is drawn.
void window::ClearWithFrame() {
    const int keep = autoRefresh;
    autoRefresh = 0;
    Clear(rect(0, 0, width, height));
    DrawFrame();
    autoRefresh = keep;
}

void window::ScrollUp(const rect& r, int n) {
    if (!cells || n <= 0) return;
    const rect c = ClipToWindow(r);
    const int w = c.rect::GetWidth();
    const int h = c.rect::GetHeight();
    if (w <= 0 || h <= 0) return;
    // Rows are copied from the top down, so each is read before it is overwritten. With 5 rows and
    // n = 2, rows 2 to 4 move to 0 to 2 and rows 3 and 4 are cleared; an n of 5 or more clears
    // all.
    for (int cy = c.GetY(); cy + n < c.GetY() + h; ++cy)
        std::copy_n(&cells[At(width, c.GetX(), cy + n)], w, &cells[At(width, c.GetX(), cy)]);
    const int cleared = std::min(n, h);
    Clear(rect(c.GetX(), c.GetY() + h - cleared, w, cleared));
}

void window::ScrollDown(const rect& r, int n) {
    if (!cells || n <= 0) return;
    const rect c = ClipToWindow(r);
    const int w = c.rect::GetWidth();
    const int h = c.rect::GetHeight();
    if (w <= 0 || h <= 0) return;
    // Runs from the bottom up for the same reason, as the rows move the other way.
    for (int cy = c.GetY() + h - 1; cy - n >= c.GetY(); --cy)
        std::copy_n(&cells[At(width, c.GetX(), cy - n)], w, &cells[At(width, c.GetX(), cy)]);
    Clear(rect(c.GetX(), c.GetY(), w, std::min(n, h)));
}

void window::DrawFrame() {
    const frameSet* f = FindFrameSet(style.frameStyle);
    if (!f || !cells || width <= 0 || height <= 0) return;
    const std::uint8_t a = style.frameAttr;
    for (int cx = 0; cx < width; ++cx) {
        cells[At(width, cx, 0)] = {f->top, a};
        cells[At(width, cx, height - 1)] = {f->bottom, a};
    }
    for (int cy = 1; cy < height; ++cy) cells[At(width, 0, cy)] = {f->left, a};
    for (int cy = 0; cy < height - 1; ++cy) cells[At(width, width - 1, cy)] = {f->right, a};
    // The top and bottom rows already gave the corners their attribute, so only the character
    // changes.
    cells[At(width, 0, 0)].ch = f->topLeft;
    cells[At(width, width - 1, 0)].ch = f->topRight;
    cells[At(width, 0, height - 1)].ch = f->bottomLeft;
    cells[At(width, width - 1, height - 1)].ch = f->bottomRight;
}

void window::SetFrame(int frameStyle) {
    style.frameStyle = frameStyle;
    DrawFrame();
    Refresh();
}

void window::SetFrameAttr(std::uint8_t attribute) {
    style.frameAttr = attribute;
    DrawFrame();
    Refresh();
}

point window::GetScreenPos() const {
    point p(x, y);
    if (parent) p += parent->GetScreenPos();
    return p;
}

// Before the cells exist only the size is noted. After that the order matters: the new cells come
// first, so a failed allocation leaves the window as it was; Hide runs with the old size, to match
// the save buffer; and that buffer is made again at the new size before Show.
int window::Resize(int w, int h) {
    if (!cells) {
        // A save buffer made ahead of the first Show has the old size.
        saveBuffer.reset();
        width = w;
        height = h;
        return 1;
    }
    auto fresh = NewCells(w, h);
    if (!fresh) return 0;
    const int wasShown = shown;
    const int oldSaveUnder = saveUnder;
    Hide();
    SetSaveUnder(0);
    std::unique_ptr<textCell[]> old = std::move(cells);
    const int oldW = width;
    const int oldH = height;
    cells = std::move(fresh);
    width = w;
    height = h;
    ClearWithFrame();
    CopyCells(cells.get(), width, height, old.get(), oldW, oldH);
    old.reset();
    const int result = SetSaveUnder(oldSaveUnder);
    if (result && wasShown) return Show();
    return result;
}

void window::MoveTo(int px, int py) {
    if (shown) {
        // Hide writes the saved cells at the old position, so it comes before Set.
        Hide();
        Set(px, py);
        Show();
    } else {
        Set(px, py);
    }
}

int window::SetColorScheme(int n) {
    if (!schemeTable || n < 0) return 0;
    style = schemeTable[n];
    schemeIndex = n;
    if (cells)
        for (std::size_t i = 0; i < CellCount(width, height); ++i) cells[i].attr = style.fillAttr;
    DrawFrame();
    Refresh();
    return 1;
}

// Copies the common top-left part, each side indexed by its own width: 10 x 3 into 6 x 5 copies 6
// columns of 3 rows.
void window::CopyCells(textCell* dest, int dw, int dh, const textCell* src, int sw, int sh) {
    if (!dest || !src) return;
    const int rows = std::min(dh, sh);
    const int cols = std::min(dw, sw);
    if (rows <= 0 || cols <= 0) return;
    for (int row = 0; row < rows; ++row) std::copy_n(&src[At(sw, 0, row)], cols, &dest[At(dw, 0, row)]);
}

shadWindow::shadWindow(const rect& r, const windowStyle* s, window* p, const windowStyle* table)
    : window(r, s, p, table) {}

shadWindow::~shadWindow() {
    // Hidden here, while the size still counts the shadow.
    if (shown) Hide();
}

int shadWindow::Allocate() {
    if (!cells && !AllocateCells()) return 0;
    if (saveUnder && !saveBuffer) {
        saveBuffer = NewCells(GetWidth(), GetHeight());
        if (!saveBuffer) return 0;
    }
    if (!shadowCells) {
        // One array serves both parts: width cells for the row below, then height cells for the
        // column to the right.
        shadowCells = NewCells(std::max(width, 0) + std::max(height, 0), 1);
        if (!shadowCells) return 0;
    }
    if (!shown && saveUnder) ReadBelow(rect(x, y, GetWidth(), GetHeight()), saveBuffer.get());
    return 1;
}

int shadWindow::Show() {
    if (!Allocate()) return 0;
    // Allocate has already saved the area if saveUnder is on, so the saved cells hold no shadow
    // and Hide removes it.
    DrawShadow();
    shown = 1;
    Refresh();
    return 1;
}

void shadWindow::DrawShadow() {
    if (!shadow || !shadowCells || width <= 0 || height <= 0) return;
    textCell* below = shadowCells.get();
    textCell* right = shadowCells.get() + width;
    // A 20 x 5 window at (3, 2) gets row 7, columns 4 to 23, and column 23, rows 3 to 7; both
    // include the corner (23, 7).
    const rect belowRect(x + 1, y + height, width, 1);
    const rect rightRect(x + width, y + 1, 1, height);
    ReadBelow(belowRect, below);
    ReadBelow(rightRect, right);
    // Only attributes change, so the text below shows through and drawing the shadow twice gives
    // the same result.
    for (int i = 0; i < width + height; ++i) shadowCells[static_cast<std::size_t>(i)].attr = kShadowAttr;
    WriteBelow(belowRect, below);
    WriteBelow(rightRect, right);
}

int shadWindow::Resize(int w, int h) {
    // The array's length depends on width + height, so Allocate has to make it anew.
    shadowCells.reset();
    return window::Resize(w, h);
}

int shadWindow::SetColorScheme(int n) {
    const int result = window::SetColorScheme(n);
    if (shown) DrawShadow();
    return result;
}
