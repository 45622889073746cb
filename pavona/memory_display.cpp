/*
 * A display kept in memory: output goes into a grid of cells that can be read back, and input
 * comes from a queue filled beforehand. The push methods queue bursts of keys or resizes, and
 * ReadKey hands out one key per call, with a pause between bursts for a caller that polls. The
 * grid is stored row by row, so an index is y * columns_ + x.
 */
#include <pavona/memory_display.h>

#include <algorithm>

namespace pavona {

MemoryDisplay::MemoryDisplay(int columns, int lines)
    : columns_(std::max(columns, 0)),
      lines_(std::max(lines, 0)),
      grid_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(lines_)) {}

int MemoryDisplay::Start() {
    started_ = true;
    ++starts_;
    return 0;
}

void MemoryDisplay::Stop() { started_ = false; }

point MemoryDisplay::Size() const { return point(columns_, lines_); }

void MemoryDisplay::DefinePair(int pair, int foreground, int background) {
    pairs_.push_back({pair, foreground, background});
}

void MemoryDisplay::WriteCell(int x, int y, textCell cell, const CellLook& look) {
    // Counted before the range check, so writes outside the grid count too.
    ++cellWrites_;
    if (!Inside(x, y)) return;
    Slot& s = grid_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)];
    s.cell = cell;
    s.look = look;
}

void MemoryDisplay::MoveCursor(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
}

void MemoryDisplay::ShowCursor(bool visible) { cursorVisible_ = visible; }

void MemoryDisplay::Flush() { ++flushes_; }

int MemoryDisplay::ReadKey(bool wait) {
    // Reports a direct call of Resize once, ahead of queued keys.
    if (resizePending_) {
        resizePending_ = false;
        return kResized;
    }
    if (current_.empty()) {
        if (bursts_.empty()) return wait ? kEndOfInput : kNoKey;
        // A poll at a burst boundary finds nothing once, so keys of different bursts do not seem
        // to arrive together. With bursts {27} and {65}, the poll after 27 gets kNoKey and the
        // next one gets 65. A blocking read skips this pause.
        if (!wait && !quietReported_) {
            quietReported_ = true;
            return kNoKey;
        }
        const Burst next = bursts_.front();
        bursts_.pop_front();
        quietReported_ = false;
        if (next.columns >= 0) {
            Resize(next.columns, next.lines);
            // Resize has just set the flag; left on, it would report the same resize twice.
            resizePending_ = false;
            return kResized;
        }
        current_.assign(next.keys.begin(), next.keys.end());
        quietReported_ = false;
        // An empty burst holds no key: a poll sees another pause, a blocking read goes on to the
        // next burst.
        if (current_.empty()) return wait ? ReadKey(true) : kNoKey;
    }
    const int key = current_.front();
    current_.pop_front();
    return key;
}

void MemoryDisplay::Resize(int columns, int lines) {
    columns = std::max(columns, 0);
    lines = std::max(lines, 0);
    // Keeps the top-left part common to both sizes. The two grids have different row lengths, so
    // columns_ must keep its old value until the copy is done.
    std::vector<Slot> grid(static_cast<std::size_t>(columns) * static_cast<std::size_t>(lines));
    for (int y = 0; y < std::min(lines, lines_); ++y)
        for (int x = 0; x < std::min(columns, columns_); ++x)
            grid[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] =
                grid_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)];
    grid_.swap(grid);
    columns_ = columns;
    lines_ = lines;
    ++generation_;
    resizePending_ = true;
}

// A negative width would make ReadKey take this entry for a key burst, hence the clamp.
void MemoryDisplay::PushResize(int columns, int lines) { bursts_.push_back(Burst{{}, std::max(columns, 0), lines}); }
void MemoryDisplay::PushBurst(std::initializer_list<int> keys) { bursts_.push_back(Burst{keys}); }
void MemoryDisplay::PushBurst(const std::vector<int>& keys) { bursts_.push_back(Burst{keys}); }

void MemoryDisplay::PushTyped(const char* text) {
    // One burst per character, so an Escape is not joined with the letter after it.
    for (; text && *text; ++text) bursts_.push_back(Burst{{static_cast<unsigned char>(*text)}});
}

textCell MemoryDisplay::CellAt(int x, int y) const {
    // Cells outside read as blanks, which lets Text run past the edge.
    if (!Inside(x, y)) return {32, kDefaultAttr};
    return grid_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)].cell;
}

int MemoryDisplay::PairAt(int x, int y) const { return LookAt(x, y).pair; }

CellLook MemoryDisplay::LookAt(int x, int y) const {
    if (!Inside(x, y)) return CellLook{};
    return grid_[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(x)].look;
}

std::string MemoryDisplay::Text(int x, int y, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(CellAt(x + i, y).ch));
    return s;
}

}  // namespace pavona
