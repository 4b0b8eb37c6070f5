/*
 * Checks the static triangle calculations: the unit normal, the barycentric weights of a point and
 * the texture coordinates blended from those weights. Every result is written into a target
 * supplied by the caller. Triangles without area give fixed values instead of NaN, and the texture
 * blend applies the weights it gets without testing for that case.
 */
#include "lib3d/math/Triangle.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

TEST(TriangleTest, Normal) {
    Vector3 target(9, 9, 9);
    Triangle::getNormal(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), target);
    EXPECT_EQ(target, Vector3(0, 0, 1));
    Triangle::getNormal(Vector3(0, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3), target);
    // The edges of 2 and 3 have a cross product of length 6, which is scaled down to 1.
    EXPECT_EQ(target, Vector3(1, 0, 0));
    const Vector3 p(1, 2, 3);
    Triangle::getNormal(p, p, p, target);
    EXPECT_EQ(target, Vector3(0, 0, 0));
    Triangle::getNormal(Vector3(std::nan(""), 0, 0), p, Vector3(), target);
    EXPECT_EQ(target, Vector3(0, 0, 0));
}

TEST(TriangleTest, Barycoord) {
    const Vector3 a(0, 0, 0), b(3, 0, 0), c(0, 3, 0);
    struct Case {
        Vector3 point, weights;
    };
    // The weights x, y and z belong to the corners a, b and c in that order. The centroid (1, 1,
    // 0) weighs all three equally.
    const Case cases[] = {
            {a, Vector3(1, 0, 0)},
            {b, Vector3(0, 1, 0)},
            {c, Vector3(0, 0, 1)},
            {Vector3(1, 1, 0), Vector3(1.0 / 3, 1.0 / 3, 1.0 / 3)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.point.x * 10 + k.point.y);
        Vector3 target;
        Triangle::getBarycoord(k.point, a, b, c, target);
        EXPECT_NEAR(target.x, k.weights.x, 1e-15);
        EXPECT_NEAR(target.y, k.weights.y, 1e-15);
        EXPECT_NEAR(target.z, k.weights.z, 1e-15);
    }
    Vector3 target;
    Triangle::getBarycoord(Vector3(5, 5, 5), Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2),
                           target);
    // The three corners lie on one line, so no weights exist and this fixed value is returned.
    EXPECT_EQ(target, Vector3(-2, -1, -1));
}

TEST(TriangleTest, UV) {
    const Vector3 p1(0, 0, 0), p2(2, 0, 0), p3(0, 2, 0);
    const Vector2 uv1(0, 0), uv2(1, 0), uv3(0, 1);
    Vector2 target(9, 9);
    Triangle::getUV(p2, p1, p2, p3, uv1, uv2, uv3, target);
    EXPECT_EQ(target, uv2);
    Triangle::getUV(Vector3(1, 1, 0), p1, p2, p3, uv1, uv2, uv3, target);
    // The point is the middle of the edge from p2 to p3, so it gets half of uv2 and half of uv3.
    EXPECT_EQ(target, Vector2(0.5, 0.5));
    // A degenerate triangle applies its impossible weights like any others.
    Triangle::getUV(p1, p1, p1, p1, Vector2(1, 1), Vector2(1, 1), Vector2(1, 1), target);
    // The weights -2, -1 and -1 add up to -4, and each corner contributes (1, 1).
    EXPECT_EQ(target, Vector2(-4, -4));
}

} // namespace
} // namespace lib3d::math
