/*
 * Checks how a plane, held as a unit normal and a constant, is built, normalised, moved by a
 * matrix and driven through operations called by name. A point p lies on the plane when normal · p
 * + constant is 0, so y = 2 has the constant -2. Each test builds its own planes, mostly changes
 * them in place and compares the result with values worked out by hand. Comparisons are exact
 * except where a rotation or a square root brings in rounding.
 */
#include "lib3d/math/Plane.h"

#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/PlaneByName.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

TEST(PlaneTest, FromNormalAndPointThenCoplanarPointAndNegate) {
    Plane plane;
    EXPECT_EQ(Plane::type, "Plane");
    EXPECT_EQ(plane, Plane(Vector3(1, 0, 0), 0));
    plane.setFromNormalAndCoplanarPoint(Vector3(0, 1, 0), Vector3(5, 2, 7));
    // The constant is minus the dot product of normal and point: -(0 * 5 + 1 * 2 + 0 * 7) = -2.
    EXPECT_EQ(plane.constant, -2);
    Vector3 point;
    EXPECT_EQ(plane.coplanarPoint(point), Vector3(0, 2, 0));
    plane.negate();
    EXPECT_EQ(plane, Plane(Vector3(0, -1, 0), 2));
}

TEST(PlaneTest, NormalizeScalesNormalAndConstantAndDoesNotGuardZero) {
    Plane plane;
    plane.setComponents(0, 3, 4, 10).normalize();
    // The length of (0, 3, 4) is 5. The last digit of 0.6000000000000001 comes from multiplying 3
    // by the rounded reciprocal 0.2; dividing 3 by 5 would give 0.6 and fail this exact
    // comparison.
    EXPECT_EQ(plane, Plane(Vector3(0, 0.6000000000000001, 0.8), 2));
    plane.setComponents(0, 0, 0, 1).normalize();
    // The reciprocal of length zero is infinity, so 0 * infinity makes the normal NaN while 1 *
    // infinity makes the constant infinite.
    EXPECT_TRUE(std::isnan(plane.normal.x));
    EXPECT_TRUE(std::isinf(plane.constant));
}

TEST(PlaneTest, ApplyMatrix4KeepsPointsOnThePlane) {
    // The plane y = 2, moved up by 3 and turned a quarter about x.
    Matrix4 m;
    m.makeRotationX(M_PI / 2);
    Matrix4 move;
    move.makeTranslation(0, 3, 0);
    // Premultiplying puts the move on the left, so points are rotated first and raised afterwards.
    m.premultiply(move);

    Plane plane(Vector3(0, 1, 0), -2);
    plane.applyMatrix4(m);
    EXPECT_NEAR(plane.normal.x, 0, 1e-7);
    EXPECT_NEAR(plane.normal.y, 0, 1e-7);
    EXPECT_NEAR(plane.normal.z, 1, 1e-7);
    // (5, 2, 7) on the old plane maps to (5, 3 - 7, 2) on the new one.
    EXPECT_NEAR(plane.distanceToPoint(Vector3(5, -4, 2)), 0, 1e-6);

    // A non-uniform scale needs the inverse transpose: the normal of x + y = 0 under x * 2 is (1,
    // 2, 0)/|.|.
    Matrix4 scale;
    scale.makeScale(2, 1, 1);
    Plane tilted(Vector3(M_SQRT1_2, M_SQRT1_2, 0), 0);
    Plane withGiven = tilted;
    tilted.applyMatrix4(scale);
    EXPECT_NEAR(tilted.normal.x, 1 / std::sqrt(5.0), 1e-7);
    EXPECT_NEAR(tilted.normal.y, 2 / std::sqrt(5.0), 1e-7);
    Matrix3 normalMatrix;
    normalMatrix.getNormalMatrix(scale);
    withGiven.applyMatrix4(scale, &normalMatrix);
    // Exact equality holds only if the normal matrix worked out inside applyMatrix4 equals the one
    // passed in.
    EXPECT_EQ(withGiven, tilted);
}

TEST(PlaneTest, OperationsByNameCheckTheirArguments) {
    Plane plane(Vector3(0, 1, 0), -2);
    Matrix4 move;
    move.makeTranslation(0, 3, 0);
    // The empty second value stands for no normal matrix. Raising y = 2 by 3 gives y = 5, hence
    // the constant -5.
    kit::List applyArgs{kit::Value::of(move), kit::Value()};
    invoke(plane, "applyMatrix4", applyArgs);
    EXPECT_EQ(plane, Plane(Vector3(0, 1, 0), -5));
    kit::List none;
    invoke(plane, "negate", none);
    EXPECT_EQ(invoke(plane, "toJSON", none), kit::Value(kit::List{-0.0, -1.0, -0.0, 5.0}));
    kit::List badNormalMatrix{kit::Value::of(move), kit::Value::of(move)};
    EXPECT_THROW(invoke(plane, "applyMatrix4", badNormalMatrix), kit::TypeError);
    kit::List badCopy{kit::Value::of(Vector3())};
    EXPECT_THROW(invoke(plane, "copy", badCopy), kit::TypeError);
    // The constant is still the 5 left by negate, so neither rejected call touched the plane.
    EXPECT_EQ(plane.constant, 5);
}

} // namespace
} // namespace lib3d::math
