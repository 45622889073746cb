// Positions and rectangles of the text screen, in cells.
#pragma once

// Integer square root: the largest r with r * r <= n (0 for n below 1).
int ISqrt(int n);

class point {
public:
    point() = default;
    point(int px, int py) : x(px), y(py) {}

    int GetX() const { return x; }
    int GetY() const { return y; }
    void Set(int px, int py) { x = px; y = py; }

    point operator+(const point& o) const { return point(x + o.x, y + o.y); }
    point operator-(const point& o) const { return point(x - o.x, y - o.y); }
    point& operator+=(const point& o) { x += o.x; y += o.y; return *this; }
    point& operator-=(const point& o) { x -= o.x; y -= o.y; return *this; }
    bool operator==(const point& o) const = default;

    int DistX(const point& o) const { return x > o.x ? x - o.x : o.x - x; }
    int DistY(const point& o) const { return y > o.y ? y - o.y : o.y - y; }
    int Distance(const point& o) const;

protected:
    int x = 0;
    int y = 0;
};

class rect : public point {
public:
    rect() = default;
    rect(int px, int py, int w, int h) : point(px, py), width(w), height(h) {}
    rect(const point& p, int w, int h) : point(p), width(w), height(h) {}
    // Both corners inclusive, in any order.
    rect(const point& a, const point& b);
    rect(const rect&) = default;
    rect& operator=(const rect&) = default;
    virtual ~rect() = default;

    // A shadowed window reports its size with the shadow.
    virtual int GetWidth() const { return width; }
    virtual int GetHeight() const { return height; }

    void SetSize(int w, int h) { width = w; height = h; }
    void SetSizePoint(const point& p) { width = p.GetX(); height = p.GetY(); }
    void Grow(int dw, int dh) { width += dw; height += dh; }

    bool Contains(const point& p) const;
    bool ContainsRect(const rect& r) const;
    bool Overlaps(const rect& r) const;
    // May come out empty or negative for rectangles that do not meet.
    static rect Intersect(const rect& a, const rect& b);

protected:
    int width = 0;
    int height = 0;
};
