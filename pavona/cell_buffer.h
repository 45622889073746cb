// The cells of the whole screen, with per-row damage, so that a flush hands
// the display only the cells that changed since the last one.
//
// The buffer keeps the largest size the terminal has had: cells that fall
// outside a terminal that shrank are kept (and not sent), so that they show
// again when it grows back, whatever the windows wrote in between.
#pragma once

#include <algorithm>
#include <vector>

#include <pavona/screen.h>

namespace pavona {

class CellBuffer {
public:
    // The terminal's size. Growing beyond the kept size keeps the old cells;
    // new cells are blank in attribute 7, which is also what a terminal shows.
    void Resize(int columns, int lines);
    int Columns() const { return columns_; }
    int Lines() const { return lines_; }
    // Whether a cell is kept (it may lie outside the terminal's current size).
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < keptColumns_ && y < keptLines_; }

    textCell Get(int x, int y) const { return cells_[Index(x, y)]; }
    void Set(int x, int y, textCell cell);
    // The display's content is unknown (a new or resized terminal): every
    // cell on it is sent at the next flush.
    void Invalidate();

    // Calls write(x, y, cell) for every cell on the terminal that differs
    // from what the display was last given, row by row, and forgets the
    // damage.
    template <class Write>
    void Flush(Write&& write) {
        for (int y = 0; y < keptLines_; ++y) {
            Damage& d = damage_[static_cast<std::size_t>(y)];
            const int last = y < lines_ ? std::min(d.last, columns_ - 1) : -1;
            for (int x = d.first; x <= last; ++x) {
                const std::size_t i = Index(x, y);
                if (d.all || cells_[i] != shown_[i]) {
                    write(x, y, cells_[i]);
                    shown_[i] = cells_[i];
                }
            }
            d = Damage{};
        }
    }

private:
    struct Damage {
        int first = 1;  // first > last: the row is clean
        int last = 0;
        bool all = false;
    };
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(keptColumns_) + static_cast<std::size_t>(x);
    }

    int columns_ = 0;  // the terminal's size
    int lines_ = 0;
    int keptColumns_ = 0;  // the largest size it has had
    int keptLines_ = 0;
    std::vector<textCell> cells_;   // what the screen is to show
    std::vector<textCell> shown_;   // what the display was last given
    std::vector<Damage> damage_;
};

}  // namespace pavona
