/*
 * Keeps two parallel cell arrays laid out with keptColumns_ as the row stride, and notes per row
 * the span of columns written since the last flush. Set widens that span, Invalidate opens it to
 * the whole row, and Flush reads and clears it.
 */
#include "cell_buffer.h"

#include <algorithm>

namespace pavona {

void CellBuffer::Resize(int columns, int lines) {
    columns_ = std::max(columns, 0);
    lines_ = std::max(lines, 0);
    // A size within the kept one returns here with stride and arrays untouched; only the limits
    // Flush clips to have changed.
    if (columns_ <= keptColumns_ && lines_ <= keptLines_) return;
    const int keepColumns = std::max(columns_, keptColumns_);
    const int keepLines = std::max(lines_, keptLines_);
    const textCell blank{32, kDefaultAttr};
    const std::size_t count = static_cast<std::size_t>(keepColumns) * static_cast<std::size_t>(keepLines);
    std::vector<textCell> cells(count, blank), shown(count, blank);
    // Index still works with the old stride, so the kept sizes may change only after this copy.
    for (int y = 0; y < keptLines_; ++y)
        for (int x = 0; x < keptColumns_; ++x) {
            const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(keepColumns) +
                                   static_cast<std::size_t>(x);
            cells[to] = cells_[Index(x, y)];
            shown[to] = shown_[Index(x, y)];
        }
    cells_.swap(cells);
    shown_.swap(shown);
    keptColumns_ = keepColumns;
    keptLines_ = keepLines;
    damage_.resize(static_cast<std::size_t>(keptLines_));
}

void CellBuffer::Set(int x, int y, textCell cell) {
    const std::size_t i = Index(x, y);
    if (cells_[i] == cell) return;
    cells_[i] = cell;
    Damage& d = damage_[static_cast<std::size_t>(y)];
    if (d.first > d.last) {
        d.first = d.last = x;
    } else {
        d.first = std::min(d.first, x);
        d.last = std::max(d.last, x);
    }
}

void CellBuffer::Invalidate() {
    for (Damage& d : damage_) d = Damage{0, keptColumns_ - 1, true};
}

}  // namespace pavona
