/*
 * Integer geometry on character cells. A rectangle is a top-left point plus a width and a height
 * and covers the half-open ranges x to x + width and y to y + height, so its right and bottom ends
 * lie one past the last cell.
 */
#include <pavona/geometry.h>

#include <algorithm>

// Gives the root rounded down, and 0 for zero or negative n. For n = 10 it takes off 1, 3 and 5,
// stops with 1 left and returns 3.
int ISqrt(int n) {
    // Subtracting the odd numbers 1, 3, 5, ... counts the squares below n.
    int root = 0;
    for (int odd = 1; n >= odd; odd += 2) {
        n -= odd;
        ++root;
    }
    return root;
}

int point::Distance(const point& o) const {
    const int dx = DistX(o);
    const int dy = DistY(o);
    return ISqrt(dx * dx + dy * dy);
}

// The corners may come in any order and both belong to the rectangle, hence the + 1: (5,2) and
// (3,2) give x 3, width 3, height 1.
rect::rect(const point& a, const point& b)
    : point(std::min(a.GetX(), b.GetX()), std::min(a.GetY(), b.GetY())),
      width(std::max(a.GetX(), b.GetX()) - std::min(a.GetX(), b.GetX()) + 1),
      height(std::max(a.GetY(), b.GetY()) - std::min(a.GetY(), b.GetY()) + 1) {}

bool rect::Contains(const point& p) const {
    return x <= p.GetX() && p.GetX() < x + width && y <= p.GetY() && p.GetY() < y + height;
}

bool rect::ContainsRect(const rect& r) const {
    const bool columns = x <= r.x && r.x < x + width && x < r.x + r.width && r.x + r.width <= x + width;
    const bool rows = y <= r.y && r.y < y + height && y < r.y + r.height && r.y + r.height <= y + height;
    return columns && rows;
}

namespace {
// Whether one of b's vertical edges lies in a's columns and one of its
// horizontal edges in a's rows.
bool EdgesMeet(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    const bool columns = (ax <= bx && bx < ax + aw) || (ax < bx + bw && bx + bw <= ax + aw);
    const bool rows = (ay <= by && by < ay + ah) || (ay < by + bh && by + bh <= ay + ah);
    return columns && rows;
}
}  // namespace

bool rect::Overlaps(const rect& r) const {
    return EdgesMeet(x, y, width, height, r.x, r.y, r.width, r.height) ||
           EdgesMeet(r.x, r.y, r.width, r.height, x, y, width, height);
}

rect rect::Intersect(const rect& a, const rect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    // Ends are exclusive, so no + 1 here: columns from 2 with width 5 and from 5 with width 5
    // share min(7, 10) - 5 = 2.
    const int w = std::min(a.x + a.width, b.x + b.width) - left;
    const int h = std::min(a.y + a.height, b.y + b.height) - top;
    return rect(left, top, w, h);
}
