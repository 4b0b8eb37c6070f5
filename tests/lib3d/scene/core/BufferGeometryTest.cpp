/*
 * Checks how a BufferGeometry picks its index storage, derives bounds and vertex normals,
 * transforms, clones and disposes of its data, and moves its change stamp. The tests build small
 * geometries, mostly through positions(), run a computation and compare the result with values
 * worked out by hand. Table-driven tests build a fresh geometry for each row, so nothing carries
 * over from one row to the next. Normals are read back through normalAt(), and results with
 * rounding go through expectVectorNear(). Where console output matters, a ConsoleCapture is
 * created before the call that prints. The last test covers clipRange(), which cuts a start and
 * count down to what is available.
 */
#include "lib3d/core/BufferGeometry.h"

#include "kit/Console.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/math/Box3.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Each run of three numbers becomes one item, so {0, 0, 0, 2, 0, 0} is two points and an empty
// list is an attribute with no items. The values are narrowed to float on the way in.
std::shared_ptr<Float32BufferAttribute> positions(std::vector<double> v) {
    return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(v), 3);
}

// The tolerance covers the float storage: a component such as 3 / sqrt(10) has no exact float, so
// it differs from the double computed in a test by a few parts in a hundred million.
void expectVectorNear(const Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}

// Dereferences the "normal" attribute, so the geometry needs one before this is called, either set
// by the test or made by computeVertexNormals().
Vector3 normalAt(const BufferGeometry& g, int64_t i) {
    Vector3 v;
    return fromBufferAttribute(v, *g.getAttribute("normal"), i);
}

// The two geometries are declared together because one created between them would change the
// difference of the ids. A new geometry's span starts at 0 with the largest count, which stands
// for drawing to the end of the data.
TEST(BufferGeometry, IdsStepByTwo) {
    BufferGeometry a, b;
    EXPECT_EQ(b.id - a.id, 2);
    EXPECT_EQ(a.drawSpan.start, 0);
    EXPECT_EQ(a.drawSpan.count, INT64_MAX);
}

// The largest entry decides the kind, wherever it stands in the list: 65535 still fits 16 bits,
// 65536 needs 32. Fractions are cut, not rounded, so 2.7 is stored as 2. An empty list still makes
// an index, one without entries, which is different from having no index.
TEST(BufferGeometry, IndexListPicksTheNarrowestKind) {
    const struct {
        std::vector<double> list;
        const char* type;
        kit::List stored;
    } cases[] = {
            {{0, 1, 2}, "Uint16BufferAttribute", {0, 1, 2}},
            {{0, 65535, 1}, "Uint16BufferAttribute", {0, 65535, 1}},
            {{0, 65536}, "Uint32BufferAttribute", {0, 65536}},
            {{}, "Uint16BufferAttribute", {}},
            {{0.9, 2.7}, "Uint16BufferAttribute", {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + std::to_string(c.list.size()));
        BufferGeometry g;
        g.setIndex(c.list);
        // Asserted rather than expected, because the following lines dereference the index.
        ASSERT_NE(g.index, nullptr);
        EXPECT_EQ(g.index->type, c.type);
        EXPECT_EQ(g.index->itemSize, 1);
        EXPECT_EQ(g.index->array()->toJson(), c.stored);
    }
    BufferGeometry g;
    // The same setter taking a dynamic value: a list is cut to whole numbers as above (2.5 becomes
    // 2), a null value removes the index, and a string is refused with a TypeError even if it
    // holds digits.
    g.setIndex(kit::Value(kit::List{1, 2.5}));
    EXPECT_EQ(g.index->array()->toJson(), (kit::List{1, 2}));
    g.setIndex(kit::Value());
    EXPECT_EQ(g.index, nullptr);
    EXPECT_THROW(g.setIndex(kit::Value("0 1 2")), kit::TypeError);
}

// A relative target widens the bounds by its offsets; a target without data (a null entry) moves
// nothing, in either kind of morph target.
TEST(BufferGeometry, BoundsIncludeMorphTargets) {
    // The base points are (0, 0, 0) and (2, 0, 0). In the first row the second offset (1, 0, 0) is
    // added to (2, 0, 0), which puts the right edge at 3; the null rows leave it at 2.
    const struct {
        std::shared_ptr<BufferAttribute> target;
        bool relative;
        double right; // the box's max x; the sphere spans the box
    } rows[] = {
            {positions({0, 0, 0, 1, 0, 0}), true, 3},
            {nullptr, true, 2},
            {nullptr, false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.right) + (row.relative ? " relative" : " absolute"));
        BufferGeometry g;
        g.setAttribute("position", positions({0, 0, 0, 2, 0, 0}));
        // This sphere is computed before there are morph targets, so it spans just the two points:
        // centre 1, radius 1. The second call further down must replace it rather than keep it.
        g.computeBoundingSphere();
        expectVectorNear(g.boundingSphere->center, 1, 0, 0);
        EXPECT_EQ(g.boundingSphere->radius, 1);

        g.morphAttributes.set("position", {row.target});
        g.morphTargetsRelative = row.relative;
        g.computeBoundingBox();
        EXPECT_EQ(g.boundingBox->min, Vector3(0, 0, 0));
        EXPECT_EQ(g.boundingBox->max, Vector3(row.right, 0, 0));
        g.computeBoundingSphere();
        // With the right edge at 3 the centre moves to 1.5, and both ends of the box lie 1.5 away
        // from it.
        expectVectorNear(g.boundingSphere->center, row.right / 2, 0, 0);
        EXPECT_EQ(g.boundingSphere->radius, row.right / 2);
    }
}

// Two kinds of emptiness give different spheres. Without a position attribute the radius is -1 and
// the box equals a default Box3; with a position attribute of no items the sphere is a point at
// the origin with radius 0.
TEST(BufferGeometry, SphereWithoutPositionsOrItems) {
    BufferGeometry none;
    none.computeBoundingSphere();
    EXPECT_EQ(none.boundingSphere->radius, -1);
    none.computeBoundingBox();
    EXPECT_EQ(*none.boundingBox, Box3());

    BufferGeometry empty;
    empty.setAttribute("position", positions({}));
    empty.computeBoundingSphere();
    EXPECT_EQ(empty.boundingSphere->center, Vector3(0, 0, 0));
    EXPECT_EQ(empty.boundingSphere->radius, 0);
}

TEST(BufferGeometry, NaNRadiusIsReportedOnce) {
    BufferGeometry g;
    // The NaN is the x of the second point. The other two points are finite, so one bad component
    // is enough to make the radius NaN.
    g.setAttribute("position", positions({0, 0, 0, NAN, 1, 0, 2, 2, 2}));
    kit::ConsoleCapture capture;
    g.computeBoundingSphere();
    EXPECT_TRUE(std::isnan(g.boundingSphere->radius));
    ASSERT_EQ(capture.lines().size(), 1u);
    // Searching backwards from position 0 can match just at the start of the line, so a result of
    // 0 means the line begins with this text. What follows the prefix is left unchecked.
    EXPECT_EQ(capture.lines()[0].rfind(
                      "LIB3D.BufferGeometry.computeBoundingSphere(): Computed radius is NaN. "
                      "The \"position\" attribute is likely to have NaN values. ",
                      0),
              0u);
}

TEST(BufferGeometry, OneTriangleGetsItsFaceNormal) {
    BufferGeometry g;
    // The corners run counter-clockwise seen from +z, so the normal points to +z. The edges have
    // length 1 along the axes, which keeps the arithmetic exact and allows comparison without a
    // tolerance.
    g.setAttribute("position", positions({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    g.computeVertexNormals();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(normalAt(g, i), Vector3(0, 0, 1));
    }
    // The geometry had no normals before, so the call creates the attribute, and writing all three
    // normals counts as a single update.
    EXPECT_EQ(g.getAttribute("normal")->version, 1);
}

TEST(BufferGeometry, SharedVerticesAddFaceNormalsWeightedByArea) {
    // Two triangles over the shared edge p0-p1: one of area 1/2 in the plane z = 0 and one of area
    // 3/2 in the plane x = 0.
    BufferGeometry g;
    // The points are p0 (0, 0, 0), p1 (0, 1, 0), p2 (0, 0, 3) and p3 (1, 0, 0). Face 3-1-0 lies in
    // z = 0 and face 0-1-2 in x = 0.
    g.setAttribute("position", positions({0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0}));
    g.setIndex(std::vector<double>{3, 1, 0, 0, 1, 2});
    g.computeVertexNormals();
    // Unnormalised face normals (twice the area): (0, 0, 1) and (3, 0, 0).
    const double len = std::sqrt(10.0);
    // p0 and p1 belong to both faces, so their sum is (3, 0, 1) with length sqrt(10). p2 and p3
    // each belong to one face and take its normal alone. Normalising the faces before adding would
    // give equal x and z here instead.
    expectVectorNear(normalAt(g, 0), 3 / len, 0, 1 / len);
    expectVectorNear(normalAt(g, 1), 3 / len, 0, 1 / len);
    expectVectorNear(normalAt(g, 2), 1, 0, 0);
    expectVectorNear(normalAt(g, 3), 0, 0, 1);

    // Two coplanar triangles sharing an edge: the shared vertices get the plane's unit normal.
    BufferGeometry quad;
    // Each half of this 2 by 2 square contributes (0, 0, 4). Corners 0 and 2 gather (0, 0, 8) and
    // the other two (0, 0, 4), yet normalising brings all four to length 1.
    quad.setAttribute("position", positions({0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}));
    quad.setIndex(std::vector<double>{0, 1, 2, 0, 2, 3});
    quad.computeVertexNormals();
    for (int i = 0; i < 4; ++i) {
        expectVectorNear(normalAt(quad, i), 0, 0, 1);
    }
}

// The same two faces of different areas over one shared edge, through every storage of positions,
// normals and index: all give the area-weighted result.
TEST(BufferGeometry, VertexNormalsAgreeForEveryAttributeStorage) {
    const std::vector<double> p{0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0};
    const std::vector<double> faces{3, 1, 0, 0, 1, 2};
    // The same faces as integers, for building the integer index arrays directly.
    const std::vector<int64_t> whole{3, 1, 0, 0, 1, 2};
    // Lays out x, y, z followed by stride - 3 filler values of 7.0, so a stride of 5 gives x y z 7
    // 7 for each vertex. The stride must be at least 3 and the list a multiple of three long. The
    // view returned covers just the three components at offset 0.
    auto interleaved = [](const std::vector<double>& xyz, int64_t stride) {
        std::vector<double> data;
        for (size_t i = 0; i < xyz.size(); i += 3) {
            data.insert(data.end(), xyz.begin() + i, xyz.begin() + i + 3);
            data.insert(data.end(), stride - 3, 7.0);
        }
        auto buffer = std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(data), stride);
        return std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0);
    };
    const struct {
        const char* name;
        std::function<void(BufferGeometry&)> build;
    } cases[] = {
            {"float positions, 16-bit index",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", positions(p));
                 g.setIndex(faces);
             }},
            {"float positions, 32-bit index",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", positions(p));
                 // The index is handed over as a finished attribute here, since a plain list of
                 // such small entries would be stored as 16-bit. The 8-bit and float cases below
                 // do the same for their kinds.
                 g.setIndex(
                         std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from(whole), 1));
             }},
            {"float positions, 8-bit index",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", positions(p));
                 g.setIndex(
                         std::make_shared<Uint8BufferAttribute>(zgl::Uint8Array::from(whole), 1));
             }},
            {"float positions, float index",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", positions(p));
                 g.setIndex(std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(faces),
                                                                     1));
             }},
            {"interleaved positions",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", interleaved(p, 5));
                 g.setIndex(faces);
             }},
            {"interleaved normals",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", positions(p));
                 // Four old normals of (9, 9, 9) stand in the way of the result. If they were
                 // added to instead of cleared, vertex 2 would start from 9 in each component and
                 // could not come out as (1, 0, 0).
                 g.setAttribute("normal", interleaved(std::vector<double>(12, 9.0), 4));
                 g.setIndex(faces);
             }},
    };
    const double len = std::sqrt(10.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BufferGeometry g;
        c.build(g);
        // Captured so that the check below can show that no face was reported as skipped,
        // whichever storage the index and positions use.
        kit::ConsoleCapture capture;
        g.computeVertexNormals();
        EXPECT_TRUE(capture.lines().empty());
        expectVectorNear(normalAt(g, 0), 3 / len, 0, 1 / len);
        expectVectorNear(normalAt(g, 1), 3 / len, 0, 1 / len);
        expectVectorNear(normalAt(g, 2), 1, 0, 0);
        expectVectorNear(normalAt(g, 3), 0, 0, 1);
    }
    // The interleaved normals keep the other components of their stride.
    BufferGeometry g;
    g.setAttribute("position", positions(p));
    // Kept in a variable so that the shared buffer behind the view can be inspected after the
    // normals have been written.
    auto normals = interleaved(std::vector<double>(12, 9.0), 4);
    g.setAttribute("normal", normals);
    g.setIndex(faces);
    g.computeVertexNormals();
    // With a stride of 4, elements 0 to 2 hold the first normal and element 3 is its filler, which
    // must still be 7.0. The single update is counted on the shared buffer, the object that owns
    // the memory.
    EXPECT_EQ(normals->data()->array->get(3), 7.0);
    EXPECT_EQ(normals->data()->version, 1);

    // Without an index each face's vertices take that face's own normal.
    for (bool inStride : {false, true}) {
        SCOPED_TRACE(inStride ? "interleaved, no index" : "float, no index");
        // Two separate triangles of three vertices each. The first gives (0, 0, 3) and the second
        // (3, 0, 0) before normalising. The origin occurs as vertex 2 and as vertex 3, and the two
        // keep different normals because equal positions are not merged.
        const std::vector<double> soup{3, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3};
        BufferGeometry s;
        if (inStride) {
            s.setAttribute("position", interleaved(soup, 6));
        } else {
            s.setAttribute("position", positions(soup));
        }
        s.computeVertexNormals();
        // Vertices 0 to 2 belong to the first triangle and 3 to 5 to the second.
        for (int i = 0; i < 3; ++i) {
            expectVectorNear(normalAt(s, i), 0, 0, 1);
            expectVectorNear(normalAt(s, i + 3), 1, 0, 0);
        }
    }
}

TEST(BufferGeometry, AbsoluteMorphTargetsWidenTheBounds) {
    BufferGeometry g;
    g.setAttribute("position", positions({0, 0, 0, 2, 0, 0}));
    // The mode is left at its default, so the target's points are taken as they stand, not as
    // offsets: (-1, 0, 0) lowers the left edge and (1, 5, 0) raises the top.
    g.morphAttributes.set("position", {positions({-1, 0, 0, 1, 5, 0})});
    g.computeBoundingBox();
    EXPECT_EQ(g.boundingBox->min, Vector3(-1, 0, 0));
    EXPECT_EQ(g.boundingBox->max, Vector3(2, 5, 0));
    g.computeBoundingSphere();
    // The centre is the middle of the box from (-1, 0, 0) to (2, 5, 0). The farthest points from
    // it are (2, 0, 0) and (-1, 0, 0), at 1.5 squared plus 2.5 squared, which is 8.5.
    expectVectorNear(g.boundingSphere->center, 0.5, 2.5, 0);
    EXPECT_NEAR(g.boundingSphere->radius, std::sqrt(8.5), 1e-12);
}

// The three corners coincide, so the face normal is (0, 0, 0) and has no direction to normalise.
// The NaN also shows that the old normals were cleared: a sum still holding (5, 5, 5) would
// normalise to finite numbers.
TEST(BufferGeometry, DegenerateTriangleGivesNaNAndOldNormalsAreCleared) {
    BufferGeometry g;
    g.setAttribute("position", positions({1, 1, 1, 1, 1, 1, 1, 1, 1}));
    g.setAttribute("normal", positions({5, 5, 5, 5, 5, 5, 5, 5, 5}));
    g.computeVertexNormals();
    EXPECT_TRUE(std::isnan(normalAt(g, 0).x));
    EXPECT_TRUE(std::isnan(normalAt(g, 2).z));
}

TEST(BufferGeometry, BadIndicesAreSkippedWithOneLine) {
    BufferGeometry g;
    g.setAttribute("position", positions({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // One good face, one reaching past the positions, and a dangling pair that is no triangle.
    g.setIndex(std::vector<double>{0, 1, 2, 0, 1, 9, 1, 2});
    kit::ConsoleCapture capture;
    g.computeVertexNormals();
    // Just the face that reaches for vertex 9 of 3 is counted. The leftover pair at the end is
    // dropped without adding to the number or printing a line of its own.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("skipped 1 triangles"), std::string::npos);
    EXPECT_EQ(normalAt(g, 2), Vector3(0, 0, 1));

    // A normal attribute shorter than the positions: faces past its end are skipped as well.
    BufferGeometry shortNormals;
    // Six positions make two triangles without an index, but there is room for three normals.
    // Vertices 3 to 5 have nowhere to write, so the second triangle is skipped while the first
    // still gets its normal.
    shortNormals.setAttribute("position",
                              positions({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
    shortNormals.setAttribute("normal", positions({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Without clearing, the line from the first geometry would be counted again below.
    capture.clear();
    shortNormals.computeVertexNormals();
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(normalAt(shortNormals, 0), Vector3(0, 0, 1));
}

TEST(BufferGeometry, ApplyMatrixMovesDataAndOnlyExistingBounds) {
    BufferGeometry g;
    g.setAttribute("position", positions({1, 0, 0}));
    g.setAttribute("normal", positions({1, 0, 0}));
    Matrix4 m;
    // Stretching along x doubles the position but must leave the normal at unit length: the normal
    // matrix scales it by 1/2 and normalising brings it back to 1.
    m.makeScale(2, 1, 1);
    g.applyMatrix4(m);
    // The geometry had no bounds, and transforming it must not create them.
    EXPECT_FALSE(g.boundingBox.has_value());
    EXPECT_FALSE(g.boundingSphere.has_value());
    Vector3 p;
    EXPECT_EQ(fromBufferAttribute(p, *g.getAttribute("position"), 0), Vector3(2, 0, 0));
    EXPECT_EQ(normalAt(g, 0), Vector3(1, 0, 0));
    EXPECT_EQ(g.getAttribute("position")->version, 1);

    // Now that a box exists, the rotation has to keep it up to date. A quarter turn about x leaves
    // the point (2, 0, 0) where it is, so the right edge stays at 2 up to rounding, while the
    // positions count a second update.
    g.computeBoundingBox();
    g.rotateX(std::acos(-1.0) / 2);
    EXPECT_NEAR(g.boundingBox->max.x, 2, 1e-6);
    EXPECT_EQ(g.getAttribute("position")->version, 2);
}

TEST(BufferGeometry, SetFromPointsTakesVector2WithZeroZ) {
    BufferGeometry g;
    // Positions have three components, so each 2D point is padded: (1, 2) is stored as 1, 2, 0.
    g.setFromPoints(std::vector<Vector2>{{1, 2}, {3, 4}});
    EXPECT_EQ(g.getAttribute("position")->array()->toJson(),
              (kit::List{1.0, 2.0, 0.0, 3.0, 4.0, 0.0}));
}

TEST(BufferGeometry, CloneCopiesDataIntoNewArraysAndSharesUserData) {
    BufferGeometry g;
    // Type and parameters are given values a plain geometry would not have, to show that the clone
    // takes neither of them and is a plain BufferGeometry.
    g.type = "BoxGeometry";
    g.parameters = kit::Map{{"width", 1}};
    g.name = "box";
    g.setAttribute("position", positions({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    g.setIndex(std::vector<double>{0, 1, 2});
    g.addGroup(0, 3, 1);
    g.computeBoundingBox();
    g.drawSpan = {1, 2};
    g.userData->set("k", 1);

    auto c = g.clone();
    EXPECT_EQ(c->type, "BufferGeometry");
    EXPECT_FALSE(c->parameters.has_value());
    EXPECT_EQ(c->name, "box");
    // The user data is compared by pointer: both geometries refer to one map, so a write through
    // either is seen by the other. For positions the array pointers must differ while the contents
    // agree.
    EXPECT_EQ(c->userData, g.userData);
    EXPECT_NE(c->getAttribute("position")->array(), g.getAttribute("position")->array());
    EXPECT_EQ(c->getAttribute("position")->array()->toJson(),
              g.getAttribute("position")->array()->toJson());
    EXPECT_EQ(c->index->array()->toJson(), (kit::List{0, 1, 2}));
    EXPECT_EQ(c->groups, g.groups);
    EXPECT_EQ(*c->boundingBox, *g.boundingBox);
    // The sphere was not computed on the source, and cloning does not compute it either.
    EXPECT_FALSE(c->boundingSphere.has_value());
    EXPECT_EQ(c->drawSpan.start, 1);
    EXPECT_EQ(c->drawSpan.count, 2);

    // copy appends groups after existing ones.
    c->copy(g);
    EXPECT_EQ(c->groups.size(), 2u);

    // A 32-bit index clones as one.
    BufferGeometry wide;
    wide.setIndex(std::vector<double>{0, 70000, 1});
    const auto wideCopy = wide.clone();
    EXPECT_EQ(wideCopy->index->type, "Uint32BufferAttribute");
    // With an item size of 1, the y of item 0 is the element right after it, which is element 1 of
    // the array.
    EXPECT_EQ(wideCopy->index->getY(0), 70000.0);
}

// Views of one interleaved buffer share one copy of it in the clone, as they shared the original.
TEST(BufferGeometry, CloneKeepsInterleavedViewsTogether) {
    BufferGeometry g;
    // Two vertices of five values each: 0 1 2 and 3 4 5 are positions, 10 11 and 12 13 are uvs.
    // The uv view starts at offset 3, so the y of its item 1 is element 1 * 5 + 3 + 1 = 9, which
    // holds 13.
    auto buffer = std::make_shared<InterleavedBuffer>(
            zgl::Float32Array::from({0, 1, 2, 10, 11, 3, 4, 5, 12, 13}), 5);
    g.setAttribute("position", std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0));
    g.setAttribute("uv", std::make_shared<InterleavedBufferAttribute>(buffer, 2, 3, true));
    const auto c = g.clone();
    const auto position = c->getAttribute("position");
    const auto uv = c->getAttribute("uv");
    ASSERT_TRUE(position->isInterleaved() && uv->isInterleaved());
    EXPECT_EQ(position->data(), uv->data());
    EXPECT_NE(position->data(), buffer);
    EXPECT_EQ(uv->getY(1), 13.0);
    EXPECT_TRUE(uv->normalized);
    // Writes elements 5 to 7 of the clone's buffer. Element 5 of the original must still be 3,
    // which shows that the memory is separate.
    position->setXYZ(1, 7, 8, 9);
    EXPECT_EQ(buffer->array->get(5), 3.0) << "the original keeps its data";
}

// Each change that may change what a draw of the geometry uploads or binds moves its change stamp
// on; changes to what it no longer holds, or never held, do not.
TEST(BufferGeometry, ChangeStampFollowsWhatTheGeometryHolds) {
    // The members are initialised in the order they are declared, so the buffer has to come before
    // the two views built on it. The constructor body then attaches position, uv and an index, and
    // leaves the other two attributes unattached.
    struct Held {
        BufferGeometry geometry;
        std::shared_ptr<BufferAttribute> position = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
        std::shared_ptr<InterleavedBuffer> buffer =
                std::make_shared<InterleavedBuffer>(zgl::Float32Array::from({0, 0, 1, 1, 2, 2}), 2);
        std::shared_ptr<BufferAttribute> uv =
                std::make_shared<InterleavedBufferAttribute>(buffer, 2, 0);
        // Another view of the buffer, which the geometry does not hold.
        std::shared_ptr<BufferAttribute> other =
                std::make_shared<InterleavedBufferAttribute>(buffer, 1, 1);
        std::shared_ptr<BufferAttribute> loose = positions({0, 0, 0});
        Held() {
            geometry.setAttribute("position", position);
            geometry.setAttribute("uv", uv);
            geometry.setIndex(std::vector<double>{0, 1, 2});
        }
    };
    // Marking a view marks the buffer behind it, so even the view the geometry does not hold moves
    // the stamp through the buffer it shares with uv. A version assigned directly and a change
    // made through the attribute map must be noticed just like the setters.
    const struct {
        const char* name;
        std::function<void(Held&)> change;
        bool moves;
    } cases[] = {
            {"positions marked", [](Held& h) { h.position->needsUpdate(); }, true},
            {"positions versioned by assignment", [](Held& h) { h.position->version = 9; }, true},
            {"positions counted anew by a copy",
             [](Held& h) {
                 // The source has one item where the attribute had three, so the count changes
                 // along with the data.
                 h.position->copy(*positions({1, 1, 1}));
             },
             true},
            {"the index marked", [](Held& h) { h.geometry.index->needsUpdate(); }, true},
            {"the interleaved buffer marked", [](Held& h) { h.buffer->needsUpdate(); }, true},
            {"a view the geometry holds marked", [](Held& h) { h.uv->needsUpdate(); }, true},
            {"a view it does not hold marked", [](Held& h) { h.other->needsUpdate(); }, true},
            {"a new attribute", [](Held& h) { h.geometry.setAttribute("normal", h.loose); }, true},
            {"an attribute replaced", [](Held& h) { h.geometry.setAttribute("position", h.loose); },
             true},
            {"an attribute set through the map",
             [](Held& h) { h.geometry.attributes.set("uv", h.loose); }, true},
            {"an attribute deleted", [](Held& h) { h.geometry.attributes.erase("uv"); }, true},
            {"the attributes cleared", [](Held& h) { h.geometry.attributes.clear(); }, true},
            {"a new index", [](Held& h) { h.geometry.setIndex(h.loose); }, true},
            {"a new index assigned", [](Held& h) { h.geometry.index = h.loose; }, true},
            {"the index taken away", [](Held& h) { h.geometry.setIndex(nullptr); }, true},
            {"an attribute it does not hold marked", [](Held& h) { h.loose->needsUpdate(); },
             false},
            {"no attribute of the name deleted",
             [](Held& h) { h.geometry.attributes.erase("normal"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, so that a change made by one row cannot move the stamp in the
        // next.
        Held held;
        const uint64_t before = held.geometry.changeStamp();
        c.change(held);
        EXPECT_EQ(held.geometry.changeStamp() != before, c.moves);
    }

    // What the geometry let go of no longer moves it on; what it holds under a second name does
    // until both names are gone.
    Held held;
    // Kept alive here because the geometry lets go of its index below, and the test still has to
    // mark it afterwards.
    const std::shared_ptr<BufferAttribute> index = held.geometry.index;
    held.geometry.setAttribute("position", held.loose);
    held.geometry.attributes.erase("uv");
    held.geometry.setIndex(nullptr);
    // The same attribute is now held as "position" and as "a". Erasing the first name must not end
    // the connection, because the second still holds it.
    held.geometry.setAttribute("a", held.loose);
    held.geometry.attributes.erase("position");
    // Read after the edits, since they move the stamp themselves. From here on, the three marks
    // below concern objects the geometry has let go of.
    const uint64_t stamp = held.geometry.changeStamp();
    held.position->needsUpdate();
    held.buffer->needsUpdate();
    index->needsUpdate();
    EXPECT_EQ(held.geometry.changeStamp(), stamp);
    held.loose->needsUpdate();
    EXPECT_NE(held.geometry.changeStamp(), stamp);
}

// Attributes outlive the geometries that held them: a write after a geometry is gone reaches
// only the live ones (the sanitizer build catches a write into a dead one).
TEST(BufferGeometry, AttributesOutliveTheirGeometries) {
    auto shared = positions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    auto kept = std::make_shared<BufferGeometry>();
    kept->setAttribute("position", shared);
    {
        // Holds the shared attribute twice, as positions and as index, so both ties must be undone
        // when it is destroyed at the end of this block.
        auto gone = std::make_shared<BufferGeometry>();
        gone->setAttribute("position", shared);
        gone->setIndex(shared);
        auto copy = gone->clone();
        // The clone holds copies, which it follows itself.
        const uint64_t stamp = copy->changeStamp();
        copy->getAttribute("position")->needsUpdate();
        EXPECT_NE(copy->changeStamp(), stamp);
    }
    const uint64_t stamp = kept->changeStamp();
    // At this point the inner geometry and its clone are destroyed; the mark has to reach the one
    // remaining holder.
    shared->needsUpdate();
    EXPECT_NE(kept->changeStamp(), stamp);
}

TEST(BufferGeometry, DisposePrintsItsLineAndFiresOnce) {
    auto g = std::make_shared<BufferGeometry>();
    std::vector<EventDispatcher*> targets;
    // Collects the target of each event, so comparing with a list of one checks both that the
    // event fired once and that it named this geometry.
    g->addEventListener("dispose", [&](Event& e) { targets.push_back(e.target); });
    kit::ConsoleCapture capture;
    g->dispose();
    // The printed text is compared exactly, including the leading and trailing spaces.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{" BufferGeometry dispose ........... "});
    EXPECT_EQ(targets, std::vector<EventDispatcher*>{g.get()});
}

TEST(ClipRange, KeepsRangesInsideWhatIsAvailable) {
    using R = std::optional<std::pair<int64_t, int64_t>>;
    // A range running past the end is cut: 8 with count 5 of 9 leaves one element. A start at the
    // end, a count below zero or nothing available gives no range. A negative start is refused,
    // not moved up to 0, so -1 with count 3 does not become {0, 2}. The first row is a new
    // geometry's default span, which becomes the whole 9.
    const struct {
        int64_t start, count, available;
        R expected;
    } cases[] = {
            {0, INT64_MAX, 9, R({0, 9})}, {3, 3, 9, R({3, 3})},     {8, 5, 9, R({8, 1})},
            {9, 1, 9, std::nullopt},      {-1, 3, 9, std::nullopt}, {0, -4, 9, std::nullopt},
            {0, 3, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.count));
        EXPECT_EQ(clipRange(c.start, c.count, c.available), c.expected);
    }
}

} // namespace
} // namespace lib3d
