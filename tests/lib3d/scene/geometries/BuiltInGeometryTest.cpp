/*
 * Checks the vertices, indices, groups and recorded parameters that box, plane and sphere
 * geometries hold once constructed. Small helpers turn attribute entries and the index into plain
 * vectors and lists, and each test builds its own geometries, so no state is shared and the order
 * of tests does not matter. Most tests compare against values worked out by hand from the segment
 * counts. The last one instead derives each triangle's facing from its positions, which ties index
 * order and vertex positions together.
 */
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// The attribute must exist, as the lookup result is dereferenced unchecked. Here i counts whole
// vertices, not single numbers.
Vector3 item3(const BufferGeometry& g, const std::string& name, int64_t i) {
    Vector3 v;
    fromBufferAttribute(v, *g.getAttribute(name), i);
    return v;
}

Vector2 item2(const BufferGeometry& g, const std::string& name, int64_t i) {
    Vector2 v;
    fromBufferAttribute(v, *g.getAttribute(name), i);
    return v;
}

// Works only on an indexed geometry, since g.index is used without a test. Values are widened to
// int64_t so that they compare directly with vertex counts.
std::vector<int64_t> indexList(const BufferGeometry& g) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < g.index->count(); ++i) {
        out.push_back(static_cast<int64_t>(*g.index->getX(i)));
    }
    return out;
}

struct ShapeCase {
    std::string name;
    // A factory rather than a finished geometry, so that construction runs inside the loop, under
    // the trace that names the case.
    std::function<std::shared_ptr<BufferGeometry>()> make;
    int64_t vertices;
    int64_t indices;
};

TEST(BuiltInGeometry, CountsAndAttributeLayout) {
    // A grid of m by n cells has (m + 1)(n + 1) vertices and 6mn indices. The 2x3x4 box thus has 2
    // * (12 + 20 + 15) = 94 vertices and 12 * 26 = 312 indices. A sphere's first and last rows
    // have one triangle per cell instead of two, so 32x15 gives 33 * 16 = 528 vertices and 6 * 32
    // * 14 = 2688 indices. The last two cases both end up with 3 by 2 segments: 4 * 3 = 12 and 6 *
    // 3 * 1 = 18.
    const std::vector<ShapeCase> cases = {
            {"box 5", [] { return std::make_shared<BoxGeometry>(5, 5, 5); }, 24, 36},
            {"box 2x3x4 segments", [] { return std::make_shared<BoxGeometry>(1, 1, 1, 2, 3, 4); },
             2 * (3 * 4 + 5 * 4 + 3 * 5), 6 * 2 * (3 * 4 + 2 * 4 + 2 * 3)},
            {"plane 1", [] { return std::make_shared<PlaneGeometry>(1, 1); }, 4, 6},
            {"plane 5x5", [] { return std::make_shared<PlaneGeometry>(1, 1, 5, 5); }, 36, 150},
            {"sky dome", [] { return std::make_shared<SphereGeometry>(-1000, 32, 15); }, 528, 2688},
            {"sphere 16x8", [] { return std::make_shared<SphereGeometry>(20000, 16, 8); }, 153,
             672},
            {"sphere raised", [] { return std::make_shared<SphereGeometry>(1, 1, 1); }, 12, 18},
            {"sphere floored", [] { return std::make_shared<SphereGeometry>(1, 3.9, 2.9); }, 12,
             18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = c.make();
        ASSERT_TRUE(g->index);
        EXPECT_EQ(g->index->type, "Uint16BufferAttribute");
        EXPECT_EQ(g->index->count(), c.indices);
        // Must stop the test on a mismatch, because the loop below indexes layout with a running
        // counter and has no bound of its own.
        ASSERT_EQ(g->attributes.size(), 3u);
        const std::vector<std::pair<std::string, int64_t>> layout = {
                {"position", 3}, {"normal", 3}, {"uv", 2}};
        // Pairs each attribute with its expected entry by position, so the iteration order
        // position, normal, uv is checked too.
        size_t k = 0;
        for (const auto& [name, attribute] : g->attributes) {
            EXPECT_EQ(name, layout[k].first);
            EXPECT_EQ(attribute->type, "Float32BufferAttribute");
            EXPECT_EQ(attribute->itemSize, layout[k].second);
            EXPECT_FALSE(attribute->normalized);
            EXPECT_EQ(attribute->count(), c.vertices);
            ++k;
        }
        for (int64_t i : indexList(*g)) {
            ASSERT_LT(i, c.vertices);
        }
    }
}

TEST(BuiltInGeometry, BoxFacesGroupsAndCounters) {
    BoxGeometry box(5, 5, 5);
    EXPECT_EQ(box.type, "BoxGeometry");
    EXPECT_EQ(item3(box, "position", 0), Vector3(2.5, 2.5, 2.5));
    EXPECT_EQ(item3(box, "normal", 0), Vector3(1, 0, 0));
    EXPECT_EQ(item2(box, "uv", 0), Vector2(0, 1));
    ASSERT_EQ(box.groups.size(), 6u);
    for (int64_t i = 0; i < 6; ++i) {
        // Each face has one cell, hence 6 indices: face 2 starts at index 12, and its number is
        // also the group's third value.
        EXPECT_EQ(box.groups[i], (GeometryGroup{6 * i, 6, i}));
    }
    // Both counters keep their final values after construction: 6 faces of 6 indices and 6 faces
    // of 4 vertices.
    EXPECT_EQ(box.groupStart, 36);
    EXPECT_EQ(box.numberOfVertices, 24);
    // Faces in the order +X, -X, +Y, -Y, +Z, -Z, four vertices each.
    const std::vector<Vector3> faceNormals = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                              {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int64_t v = 0; v < 24; ++v) {
        SCOPED_TRACE(v);
        // Integer division maps a vertex to its face: vertex 9 belongs to face 2, which is +Y.
        EXPECT_EQ(item3(box, "normal", v), faceNormals[v / 4]);
        const Vector3 p = item3(box, "position", v);
        // The dot product is the vertex's distance from the centre along the face normal, half of
        // the side length 5.
        EXPECT_DOUBLE_EQ(p.dot(faceNormals[v / 4]), 2.5);
    }
}

TEST(BuiltInGeometry, BoxFaceOrderFirstVerticesAndIndex) {
    BoxGeometry box(5, 5, 5);
    // Each face's first vertex follows from its axes and directions: (+X, -X, +Y, -Y, +Z, -Z).
    const std::vector<Vector3> firstVertices = {{2.5, 2.5, 2.5},   {-2.5, 2.5, -2.5},
                                                {-2.5, 2.5, -2.5}, {-2.5, -2.5, 2.5},
                                                {-2.5, 2.5, 2.5},  {2.5, 2.5, -2.5}};
    for (int64_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(item3(box, "position", 4 * face), firstVertices[face]);
        EXPECT_EQ(item2(box, "uv", 4 * face), Vector2(0, 1));
        // Vertices run row by row, so the fourth is the corner diagonally opposite the first, and
        // both uv components are swapped.
        EXPECT_EQ(item2(box, "uv", 4 * face + 3), Vector2(1, 0));
    }
    // The first 12 entries cover two faces. The second six are the first six plus 4, the number of
    // vertices per face.
    const auto index = indexList(box);
    EXPECT_EQ(std::vector<int64_t>(index.begin(), index.begin() + 12),
              (std::vector<int64_t>{0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}));
}

TEST(BuiltInGeometry, SphereIndexOrderWithOneTrianglePerPoleCell) {
    // 32 segments need 33 vertices per row, because the seam vertex is repeated. For a cell, b is
    // its upper vertex at the current column, a the one after it, and c and d lie below b and a.
    // In row 1, column 0, that gives a = 34, b = 33, c = 66, d = 67. The first row has 32 * 3 = 96
    // indices, which is where the second starts.
    SphereGeometry sphere(10, 32, 15);
    const auto index = indexList(sphere);
    // Guards the fixed iterator offsets below, which would run past the end of a shorter index.
    ASSERT_EQ(index.size(), 2688u);
    // The first row touches the north pole: only (b, c, d) per cell.
    EXPECT_EQ(std::vector<int64_t>(index.begin(), index.begin() + 6),
              (std::vector<int64_t>{0, 33, 34, 1, 34, 35}));
    // The next row has both triangles, (a, b, d) then (b, c, d).
    EXPECT_EQ(std::vector<int64_t>(index.begin() + 96, index.begin() + 102),
              (std::vector<int64_t>{34, 33, 67, 33, 66, 67}));
    // The last row touches the south pole: only (a, b, d).
    EXPECT_EQ(std::vector<int64_t>(index.end() - 3, index.end()),
              (std::vector<int64_t>{494, 493, 527}));
}

TEST(BuiltInGeometry, PlaneVerticesUvsAndIndex) {
    PlaneGeometry plane(1, 1);
    EXPECT_EQ(plane.type, "PlaneGeometry");
    // Left to right, then top to bottom: y falls from 0.5 to -0.5 while the second uv component
    // falls from 1 to 0.
    const std::vector<Vector3> positions = {
            {-0.5, 0.5, 0}, {0.5, 0.5, 0}, {-0.5, -0.5, 0}, {0.5, -0.5, 0}};
    const std::vector<Vector2> uvs = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int64_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(item3(plane, "position", i), positions[i]);
        EXPECT_EQ(item3(plane, "normal", i), Vector3(0, 0, 1));
        EXPECT_EQ(item2(plane, "uv", i), uvs[i]);
    }
    EXPECT_EQ(indexList(plane), (std::vector<int64_t>{0, 2, 1, 2, 3, 1}));
    EXPECT_TRUE(plane.groups.empty());
}

TEST(BuiltInGeometry, ParametersKeepTheArgumentsInOrder) {
    BoxGeometry box(5, 5, 5);
    SphereGeometry sphere(20000, 16, 8);
    PlaneGeometry plane(2000, 2000);
    // Its segment counts are below the minimum or fractional, so the recorded arguments can differ
    // from the counts used for building.
    SphereGeometry small(1, 1.5, 1);

    auto keys = [](const BufferGeometry& g) {
        std::vector<std::string> out;
        for (const auto& entry : *g.parameters) {
            out.push_back(entry.first);
        }
        return out;
    };
    // Three arguments were passed, yet all six keys must be there: defaulted arguments are
    // recorded as well.
    EXPECT_EQ(keys(box), (std::vector<std::string>{"width", "height", "depth", "widthSegments",
                                                   "heightSegments", "depthSegments"}));
    EXPECT_EQ(keys(plane),
              (std::vector<std::string>{"width", "height", "widthSegments", "heightSegments"}));
    EXPECT_EQ(keys(sphere),
              (std::vector<std::string>{"radius", "widthSegments", "heightSegments", "phiStart",
                                        "phiLength", "thetaStart", "thetaLength"}));

    const kit::Map& p = *sphere.parameters;
    // The number kind is kept along with the value: integers are read with asInt, while the
    // default angles of a full and a half turn are doubles.
    EXPECT_EQ(p.find("radius")->asInt(), 20000);
    EXPECT_EQ(p.find("phiStart")->asInt(), 0);
    EXPECT_EQ(p.find("thetaStart")->asInt(), 0);
    EXPECT_EQ(p.find("phiLength")->asDouble(), 6.283185307179586);
    EXPECT_EQ(p.find("thetaLength")->asDouble(), 3.141592653589793);
    // The arguments as passed, before segment counts are floored or raised.
    EXPECT_EQ(small.parameters->find("widthSegments")->asDouble(), 1.5);
    EXPECT_EQ(small.parameters->find("heightSegments")->asInt(), 1);
}

TEST(BuiltInGeometry, SpherePolesAndShiftedUvs) {
    const double radius = 10;
    SphereGeometry sphere(radius, 32, 15);
    EXPECT_EQ(sphere.type, "SphereGeometry");
    const int64_t row = 33;
    // All 33 vertices of a pole row share one position up to rounding and differ in their uv.
    for (int64_t ix = 0; ix < row; ++ix) {
        SCOPED_TRACE(ix);
        const Vector3 north = item3(sphere, "position", ix);
        EXPECT_NEAR(north.x, 0, 1e-5);
        EXPECT_EQ(north.y, radius);
        EXPECT_NEAR(north.z, 0, 1e-5);
        // The shift is half a cell, so the values run from 0.5 / 32 to 32.5 / 32 and end slightly
        // above 1.
        EXPECT_FLOAT_EQ(item2(sphere, "uv", ix).x, (ix + 0.5) / 32.0);
        EXPECT_EQ(item2(sphere, "uv", ix).y, 1);

        // Row 15 is the last of 16, so its vertices start at 15 * 33 = 495. The shift goes the
        // other way there, and the first value is negative.
        const Vector3 south = item3(sphere, "position", 15 * row + ix);
        EXPECT_EQ(south.y, -radius);
        EXPECT_FLOAT_EQ(item2(sphere, "uv", 15 * row + ix).x, (ix - 0.5) / 32.0);
        EXPECT_EQ(item2(sphere, "uv", 15 * row + ix).y, 0);
    }
    // A middle row is not shifted.
    EXPECT_EQ(item2(sphere, "uv", 7 * row + 4).x, static_cast<float>(4 / 32.0));
}

TEST(BuiltInGeometry, NegativeRadiusMirrorsPositionsButNotNormals) {
    SphereGeometry dome(-1000, 32, 15);
    EXPECT_EQ(item3(dome, "position", 0), Vector3(0, -1000, 0));
    // The normal has the direction of the position: (0, -1000, 0) gives (0, -1, 0), which still
    // points away from the centre.
    const Vector3 n = item3(dome, "normal", 0);
    EXPECT_NEAR(n.x, 0, 1e-6);
    EXPECT_EQ(n.y, -1);
    EXPECT_NEAR(n.z, 0, 1e-6);
}

// Every triangle's winding normal, (b - a) x (c - a), against the direction it should face.
void expectWinding(const BufferGeometry& g,
                   const std::function<Vector3(const Vector3&, int64_t)>& facing) {
    const auto index = indexList(g);
    // The bound t + 2 skips an incomplete last triple instead of reading past the end.
    for (size_t t = 0; t + 2 < index.size(); t += 3) {
        const Vector3 a = item3(g, "position", index[t]);
        const Vector3 b = item3(g, "position", index[t + 1]);
        const Vector3 c = item3(g, "position", index[t + 2]);
        // sub changes its object, so the edges are built in copies and a stays usable for the
        // second edge and the centroid.
        Vector3 ab = b;
        ab.sub(a);
        Vector3 ac = c;
        ac.sub(a);
        Vector3 wind;
        wind.crossVectors(ab, ac);
        // A triangle without area has no facing, so it is reported as such before the direction
        // check.
        ASSERT_GT(wind.length(), 0) << "degenerate triangle " << t / 3;
        Vector3 centroid = a;
        centroid.add(b).add(c).multiplyScalar(1.0 / 3);
        // A positive dot product means less than 90 degrees between the two directions. For the
        // unit plane's first triangle 0, 2, 1 the edges are (0, -1, 0) and (1, 0, 0), and their
        // cross product is (0, 0, 1), the plane's normal.
        ASSERT_GT(wind.dot(facing(centroid, index[t])), 0) << "triangle " << t / 3;
    }
}

TEST(BuiltInGeometry, TrianglesAreCounterClockwiseFromTheFacingSide) {
    struct Case {
        std::string name;
        std::shared_ptr<BufferGeometry> geometry;
        bool inward;
    };
    const std::vector<Case> cases = {
            {"box", std::make_shared<BoxGeometry>(5, 4, 3, 2, 3, 1), false},
            {"plane", std::make_shared<PlaneGeometry>(1, 2, 5, 3), false},
            {"sphere", std::make_shared<SphereGeometry>(20000, 16, 8), false},
            {"sky dome", std::make_shared<SphereGeometry>(-1000, 32, 15), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BufferGeometry& g = *c.geometry;
        // A sphere is centred on the origin, so a triangle's centroid doubles as its outward
        // direction. Normals would not do for the dome, whose triangles face against them.
        if (c.geometry->type == "SphereGeometry") {
            // Outward faces point away from the centre; the sky dome's face it.
            expectWinding(g, [&](const Vector3& centroid, int64_t) {
                // negate works in place and the centroid is const, hence the copy.
                Vector3 d = centroid;
                return c.inward ? d.negate() : d;
            });
        } else {
            // Every vertex of a flat face has that face's normal, so the triangle's first vertex
            // can speak for all three.
            expectWinding(
                    g, [&](const Vector3&, int64_t vertex) { return item3(g, "normal", vertex); });
        }
    }
}

} // namespace
} // namespace lib3d
