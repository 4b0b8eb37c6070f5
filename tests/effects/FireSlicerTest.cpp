/*
 * Checks the slicing of a 2 x 4 x 2 box, centred on the origin, into polygons perpendicular to a
 * view direction, and the pop order of a priority queue. A few views are compared with slicings
 * worked out by hand, and directions that cannot be normalised must give nothing. For random and
 * awkward directions, checkSlicing works out the expected planes itself from the box corners and
 * tests counts, bounds, texture coordinates and spacing. The slicer tests rely on slices coming
 * farthest first, each stored as one triangle fan.
 */
#include "effects/FireSlicer.h"

#include "effects/PriorityQueue.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace effects {
namespace {

using V3 = std::array<double, 3>;

// Takes a vertex number, not an array offset, and does no bounds check, so the array must hold at
// least 3 * i + 3 values.
V3 vertex(const std::vector<double>& a, size_t i) {
    return {a[3 * i], a[3 * i + 1], a[3 * i + 2]};
}

void expectNear(const V3& got, const V3& want, double tol = 1e-12) {
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
    }
}

struct View {
    std::string name;
    V3 v;
    int slices;
    int vertices;
    int triangles;
    int edges;
    // In slice order. The sizes add up to vertices, and a polygon of n corners gives n - 2
    // triangles: eight quads make 32 vertices and 16 triangles.
    std::vector<int> polygonSizes;
    // Left empty, this or the list below skips its comparison.
    std::vector<V3> firstSlice;    // positions of the first slice's vertices
    std::vector<V3> firstSliceTex; // their texture coordinates, when given
};

TEST(FireSlicer, KnownViews) {
    // Gives (1, 1, 1) unit length. The farthest corner then lies 4 / sqrt(3), about 2.31, along
    // the view, so the planes run from 2.0 down to -2.0: nine slices.
    const double r3 = 1 / std::sqrt(3.0);
    const std::vector<View> views = {
            {"down the height axis",
             {0, -1, 0},
             8,
             32,
             16,
             8,
             {4, 4, 4, 4, 4, 4, 4, 4},
             {{1, -2, -1}, {-1, -2, -1}, {-1, -2, 1}, {1, -2, 1}},
             {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}}},
            {"from below",
             {0, 1, 0},
             8,
             32,
             16,
             8,
             {4, 4, 4, 4, 4, 4, 4, 4},
             {{1, 2, -1}, {1, 2, 1}, {-1, 2, 1}, {-1, 2, -1}},
             {}},
            {"along -z",
             {0, 0, -1},
             4,
             16,
             8,
             8,
             {4, 4, 4, 4},
             {{1, -2, -1}, {1, 2, -1}, {-1, 2, -1}, {-1, -2, -1}},
             {}},
            {"along (1, 1, 1)", {r3, r3, r3}, 9, 37, 19, 12, {3, 3, 5, 5, 5, 5, 5, 3, 3}, {}, {}},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        const FireSlicing s = sliceFireBox(view.v[0], view.v[1], view.v[2]);
        EXPECT_FALSE(s.broken);
        EXPECT_EQ(s.slices, view.slices);
        EXPECT_EQ(s.points.size(), 3u * static_cast<size_t>(view.vertices));
        EXPECT_EQ(s.texCoords.size(), s.points.size());
        EXPECT_EQ(s.indexes.size(), 3u * static_cast<size_t>(view.triangles));
        EXPECT_EQ(s.edges, view.edges);
        // Each polygon is a fan from its first vertex.
        std::vector<uint16_t> fans;
        size_t v = 0;
        for (int n : view.polygonSizes) {
            for (int k = 2; k < n; ++k) {
                // A pentagon starting at vertex 6 gives (6, 7, 8), (6, 8, 9), (6, 9, 10). Each fan
                // restarts at its polygon's own first vertex, so no triangle joins two slices.
                fans.insert(fans.end(), {static_cast<uint16_t>(v), static_cast<uint16_t>(v + k - 1),
                                         static_cast<uint16_t>(v + k)});
            }
            v += static_cast<size_t>(n);
        }
        EXPECT_EQ(s.indexes, fans);
        for (size_t i = 0; i < view.firstSlice.size(); ++i) {
            SCOPED_TRACE(i);
            expectNear(vertex(s.points, i), view.firstSlice[i]);
        }
        for (size_t i = 0; i < view.firstSliceTex.size(); ++i) {
            expectNear(vertex(s.texCoords, i), view.firstSliceTex[i]);
        }
    }
    // Looking down, each slice is the first moved 0.5 up with texture y 0.125 higher.
    const FireSlicing down = sliceFireBox(0, -1, 0);
    // i / 4 is the slice and i % 4 the corner. Vertex 13 is corner 1 of slice 3, so its y is -2 +
    // 1.5 = -0.5 and its texture y is 0.375.
    for (size_t i = 4; i < 32; ++i) {
        const V3 p = vertex(down.points, i);
        const V3 p0 = vertex(down.points, i % 4);
        expectNear(p, {p0[0], p0[1] + 0.5 * static_cast<double>(i / 4), p0[2]});
        EXPECT_NEAR(vertex(down.texCoords, i)[1], 0.125 * static_cast<double>(i / 4), 1e-12);
    }
}

TEST(FireSlicer, DegenerateViewIsEmpty) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    for (const V3& v :
         std::vector<V3>{{0, 0, 0}, {nan, 0, 0}, {nan, nan, nan}, {inf, 1, 0}, {0, -inf, 0}}) {
        SCOPED_TRACE(testing::Message() << v[0] << ", " << v[1] << ", " << v[2]);
        FireSlicing s;
        EXPECT_NO_THROW(s = sliceFireBox(v[0], v[1], v[2]));
        EXPECT_TRUE(s.points.empty());
        EXPECT_TRUE(s.texCoords.empty());
        EXPECT_TRUE(s.indexes.empty());
        EXPECT_EQ(s.slices, 0);
        // An empty result for such a view is a normal outcome, not reported as broken.
        EXPECT_FALSE(s.broken);
    }
}

// Checks everything a slicing must hold for one view direction; stops at the first fault.
void checkSlicing(const V3& raw) {
    // Dividing by the largest component first keeps the squares below from underflowing to a zero
    // length when all components are tiny. The direction must be finite and not zero.
    const double m = std::max({std::fabs(raw[0]), std::fabs(raw[1]), std::fabs(raw[2])});
    V3 v{raw[0] / m, raw[1] / m, raw[2] / m};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v) {
        c /= len;
    }
    const FireSlicing s = sliceFireBox(raw[0], raw[1], raw[2]);
    ASSERT_FALSE(s.broken);
    ASSERT_LE(s.points.size(), 3u * 38);
    ASSERT_LE(s.indexes.size(), 60u);
    ASSERT_EQ(s.texCoords.size(), s.points.size());
    // Slice count: the multiples of 0.5 in (dmin, dmax].
    double dmin = HUGE_VAL;
    double dmax = -HUGE_VAL;
    for (const auto& c : fire::kPosCorners) {
        const double d = c[0] * v[0] + c[1] * v[1] + c[2] * v[2];
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    int expected = 0;
    // The far end counts and the near end does not: for -2 to 2 the planes are 2, 1.5, ... -1.5,
    // which makes 8. Multiples of 0.5 are exact in binary, so repeated subtraction does not drift.
    for (double sd = std::floor(dmax / 0.5) * 0.5; sd > dmin; sd -= 0.5) {
        ++expected;
    }
    ASSERT_EQ(s.slices, expected);
    const V3 half{1, 2, 1};
    const V3 size{2, 4, 2};
    for (size_t i = 0; i < s.points.size() / 3; ++i) {
        const V3 p = vertex(s.points, i);
        const V3 t = vertex(s.texCoords, i);
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_LE(std::fabs(p[k]), half[k] + 1e-6) << "vertex " << i;
            // The box maps onto 0 to 1 on each axis: y = -2 gives 0 and y = 2 gives 1.
            ASSERT_NEAR(t[k], (p[k] + half[k]) / size[k], 1e-6) << "vertex " << i;
        }
    }
    // Every triangle's vertices lie in one plane perpendicular to v; walk the polygons by fans.
    for (size_t t = 0; t < s.indexes.size(); t += 3) {
        const V3 a = vertex(s.points, s.indexes[t]);
        for (size_t k = 1; k < 3; ++k) {
            const V3 b = vertex(s.points, s.indexes[t + k]);
            const double da = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
            const double db = b[0] * v[0] + b[1] * v[1] + b[2] * v[2];
            ASSERT_NEAR(da, db, 1e-6) << "triangle " << t / 3;
        }
    }
    // Consecutive slices sit 0.5 apart, the first at the farthest multiple of 0.5.
    size_t vtx = 0;
    double sd = std::floor(dmax / 0.5) * 0.5;
    for (size_t t = 0; t < s.indexes.size(); t += 3) {
        // All triangles of a fan share their first index, so a change of that index marks the next
        // slice. With sizes 3, 3, 5 the fans start at 0, 3 and 6, at planes 2.0, 1.5 and 1.0.
        if (s.indexes[t] != vtx) {
            vtx = s.indexes[t];
            sd -= 0.5;
        }
        const V3 a = vertex(s.points, s.indexes[t]);
        ASSERT_NEAR(a[0] * v[0] + a[1] * v[1] + a[2] * v[2], sd, 1e-6);
    }
}

TEST(FireSlicer, RandomDirectionsHoldEveryProperty) {
    // The fixed seed makes a failing direction, named by its number in the trace, come up again on
    // the next run. Three independent normal values spread the directions evenly over the sphere.
    std::mt19937_64 random(20261214);
    std::normal_distribution<double> normal;
    for (int i = 0; i < 100000; ++i) {
        const V3 v{normal(random), normal(random), normal(random)};
        SCOPED_TRACE(testing::Message() << "random " << i);
        checkSlicing(v);
        // A fatal assertion only returns from checkSlicing, so the loop has to stop itself or it
        // would go on through the remaining directions.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Near the axes, ties between corners, and subnormal components.
    const double tiny = 1e-12;
    const double sub = DBL_TRUE_MIN;
    std::vector<V3> special;
    for (double a : {1.0, -1.0}) {
        for (double e : {0.0, tiny, -tiny, sub, -sub, 1e-300, DBL_MIN}) {
            special.push_back({a, e, 0});
            special.push_back({e, a, e});
            special.push_back({0, e, a});
            special.push_back({a, a, e});
            special.push_back({e, a, a});
            special.push_back({a, e, a});
            // With e at 1e-300 or below in size the sum rounds back to a, an exact tie. With 1e-12
            // it stays a near tie.
            special.push_back({a, a, a + e});
            special.push_back({a, 2 * a, e});
            // When e is 0 or subnormal the whole vector is subnormal, though it still has a
            // direction, so it must be sliced and not treated as zero.
            special.push_back({sub, sub * a, e});
        }
    }
    for (const V3& v : special) {
        SCOPED_TRACE(testing::Message() << v[0] << ", " << v[1] << ", " << v[2]);
        checkSlicing(v);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(PriorityQueue, EqualPrioritiesKeepPushOrder) {
    PriorityQueue<std::string> q;
    q.push("a", 1);
    q.push("b", 2);
    q.push("c", 1);
    q.push("d", 2);
    q.push("e", 0);
    // NaN compares false with every number, yet it must not disturb the order of the others. It is
    // expected to come out last, after priority 0.
    q.push("f", std::nan(""));
    std::vector<std::string> order;
    while (!q.empty()) {
        order.push_back(q.pop().object);
    }
    // The top is the last pushed among the greatest.
    EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c", "a", "e", "f"}));
    q.push("x", 3);
    // Pushing only marks the queue unsorted. The sort waits until top() needs it, which sets the
    // flag again.
    EXPECT_FALSE(q.isSorted);
    EXPECT_EQ(q.top().object, "x");
    EXPECT_TRUE(q.isSorted);
    q.pop();
    EXPECT_THROW(q.top(), std::out_of_range);
}

} // namespace
} // namespace effects
