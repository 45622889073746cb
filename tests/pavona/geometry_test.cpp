/*
 * Checks the integer geometry of pavona/geometry.h: square root, points and rectangles. Rectangles
 * are half-open, so the column at x plus width and the row at y plus height lie outside, and most
 * of the rectangle cases probe that edge.
 */
#include <gtest/gtest.h>

#include <pavona/geometry.h>

TEST(Geometry, ISqrtTable) {
    // Roots round down, as 15 gives 3, and negative input gives 0.
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {1, 1}, {3, 1}, {4, 2}, {15, 3}, {16, 4}, {17, 4},
                                         {99, 9}, {100, 10}, {1000000, 1000}};
    for (const auto& [n, r] : cases) EXPECT_EQ(ISqrt(n), r) << n;
}

TEST(Geometry, PointArithmetic) {
    point a(3, 4), b(6, 8);
    EXPECT_EQ(a + b, point(9, 12));
    EXPECT_EQ(a - b, point(-3, -4));
    // Distances along an axis are unsigned, whichever point is asked.
    EXPECT_EQ(a.DistX(b), 3);
    EXPECT_EQ(b.DistY(a), 4);
    EXPECT_EQ(a.Distance(b), 5);
    point c = a;
    EXPECT_EQ(c += b, point(9, 12));
    EXPECT_EQ(c -= a, b);
}

TEST(Geometry, RectFromTwoCorners) {
    const rect r(point(5, 7), point(2, 3));
    EXPECT_EQ(r.GetX(), 2);
    EXPECT_EQ(r.GetY(), 3);
    // Both corners belong to the rectangle, so the width is 5 - 2 + 1 = 4.
    EXPECT_EQ(r.GetWidth(), 4);
    EXPECT_EQ(r.GetHeight(), 5);
}

TEST(Geometry, ContainsAndOverlaps) {
    const rect r(10, 10, 5, 5);
    EXPECT_TRUE(r.Contains(point(10, 10)));
    EXPECT_TRUE(r.Contains(point(14, 14)));
    EXPECT_FALSE(r.Contains(point(15, 14)));
    EXPECT_TRUE(r.ContainsRect(rect(10, 10, 5, 5)));
    EXPECT_FALSE(r.ContainsRect(rect(11, 10, 5, 5)));
    EXPECT_TRUE(r.Overlaps(rect(14, 14, 3, 3)));
    EXPECT_TRUE(r.Overlaps(rect(11, 11, 1, 1)));  // inside: found the other way round
    EXPECT_TRUE(rect(11, 11, 1, 1).Overlaps(r));
    // The first column outside is 10 + 5 = 15, so rectangles that only touch do not overlap.
    EXPECT_FALSE(r.Overlaps(rect(15, 10, 2, 2)));
    EXPECT_FALSE(r.Overlaps(rect(0, 0, 10, 10)));
}

TEST(Geometry, Intersect) {
    const rect i = rect::Intersect(rect(0, 0, 10, 10), rect(5, 3, 10, 2));
    EXPECT_EQ(i.GetX(), 5);
    EXPECT_EQ(i.GetY(), 3);
    EXPECT_EQ(i.GetWidth(), 5);
    EXPECT_EQ(i.GetHeight(), 2);
    const rect inner = rect::Intersect(rect(0, 0, 10, 10), rect(2, 2, 3, 3));
    EXPECT_EQ(inner.GetWidth(), 3);
    // Separate rectangles give a width of zero or less, which callers must test before using the
    // result.
    EXPECT_LE(rect::Intersect(rect(0, 0, 2, 2), rect(5, 5, 2, 2)).GetWidth(), 0);
}
