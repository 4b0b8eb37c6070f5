/*
 * Checks an axis-aligned box through its two corners: how it starts empty, grows by points and
 * vectors, moves under matrices, and is written as JSON or driven by operation name. Each test
 * builds its own boxes, so the tests do not depend on one another, but steps inside a test often
 * reuse the box left by the step before. Corners are compared exactly, except where a rotation
 * brings in rounding.
 */
#include "lib3d/math/Box3.h"

#include "lib3d/math/Box3ByName.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace lib3d::math {
namespace {

// An empty box has min at +kMax and max at -kMax, so the first point added replaces both corners.
const double kMax = std::numeric_limits<double>::max();

// Exact comparison treats -0.0 and 0 as equal and never matches NaN, so those cases need signbit
// and isnan instead.
void expectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Box3Test, NewBoxIsEmptyAndStaysSoUnderTransforms) {
    Box3 box;
    EXPECT_EQ(Box3::type, "Box3");
    EXPECT_TRUE(box.isEmpty());
    expectVector(box.min, kMax, kMax, kMax);
    expectVector(box.max, -kMax, -kMax, -kMax);
    // Starts away from zero so that a centre left unwritten would show.
    Vector3 center(5, 5, 5);
    expectVector(box.getCenter(center), 0, 0, 0);
    Matrix4 m;
    m.makeTranslation(1, 2, 3);
    // Transforming the corners would mix both extremes, giving min -kMax and max +kMax, a huge box
    // in place of an empty one.
    box.applyMatrix4(m);
    expectVector(box.min, kMax, kMax, kMax);
    expectVector(box.max, -kMax, -kMax, -kMax);
}

TEST(Box3Test, GrowingByPointsFollowsTheNaNAndSignedZeroRules) {
    Box3 box;
    box.setFromPoints(std::vector<Vector3>{Vector3(1, 2, 3)});
    EXPECT_FALSE(box.isEmpty());
    expectVector(box.min, 1, 2, 3);
    expectVector(box.max, 1, 2, 3);

    // Starts afresh: if the earlier point still counted, max.x would be 1. Of 0 and -0.0, min must
    // take the negative zero and max the positive.
    box.setFromPoints(std::vector<Vector3>{Vector3(0, 0, 0), Vector3(-0.0, 4, -1)});
    EXPECT_TRUE(std::signbit(box.min.x));
    EXPECT_FALSE(std::signbit(box.max.x));
    expectVector(box.max, 0, 4, 0);
    EXPECT_EQ(box.min.z, -1);

    // A NaN coordinate poisons its axis on both corners instead of being skipped.
    box.expandByPoint(Vector3(std::nan(""), 0, 0));
    EXPECT_TRUE(std::isnan(box.min.x));
    EXPECT_TRUE(std::isnan(box.max.x));
    // No comparison with NaN is true and the other axes stay ordered, so the box does not count as
    // empty.
    EXPECT_FALSE(box.isEmpty());
}

TEST(Box3Test, ApplyMatrix4BoundsTheTransformedCorners) {
    Box3 box;
    box.set(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // Turning by 45 degrees takes corner x = 1, z = 1 to x = c + s, about 1.414. The y row is 0,
    // 1, 0, so y stays exact.
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    Matrix4 rotationY;
    rotationY.set(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
    box.applyMatrix4(rotationY);
    // The matrix holds single-precision elements, so the corners are right to about 1e-7.
    EXPECT_NEAR(box.min.x, -1.4142135623730951, 1e-7);
    EXPECT_EQ(box.min.y, -1);
    EXPECT_NEAR(box.min.z, -1.4142135623730951, 1e-7);
    EXPECT_NEAR(box.max.x, 1.4142135623730951, 1e-7);
    EXPECT_EQ(box.max.y, 1);
    EXPECT_NEAR(box.max.z, 1.4142135623730951, 1e-7);

    Matrix4 move;
    move.makeTranslation(1, 2, 3);
    box.set(Vector3(0, 0, 0), Vector3(1, 1, 1)).applyMatrix4(move);
    expectVector(box.min, 1, 2, 3);
    expectVector(box.max, 2, 3, 4);

    // A mirror swaps which corner is smallest; the box stays ordered.
    Matrix4 mirror;
    mirror.makeScale(-2, 1, 1);
    // x runs from 1 to 2 before the mirror; times -2 that is -2 and -4, so min.x has to come from
    // the old maximum.
    box.applyMatrix4(mirror);
    expectVector(box.min, -4, 2, 3);
    expectVector(box.max, -2, 3, 4);
}

TEST(Box3Test, CenterExpandAndJson) {
    Box3 box;
    // Both corners move outwards: x goes from 0..1 to -1..2, which leaves the centre at 0.5.
    box.set(Vector3(0, 0, 0), Vector3(1, 1, 1)).expandByVector(Vector3(1, 2, 3));
    expectVector(box.min, -1, -2, -3);
    expectVector(box.max, 2, 3, 4);
    Vector3 center;
    expectVector(box.getCenter(center), 0.5, 0.5, 0.5);
    EXPECT_EQ(kit::Value(box.toJSON()),
              kit::Value(kit::List{kit::List{-1.0, -2.0, -3.0}, kit::List{2.0, 3.0, 4.0}}));
}

TEST(Box3Test, OperationsByNameCheckTheirArguments) {
    kit::Value held = kit::Value::of(Box3());
    // Refers to the box inside held, so held has to outlive it.
    Box3& box = *held.get<Box3>();
    kit::List setArgs{kit::Value::of(Vector3(0, 0, 0)), kit::Value::of(Vector3(1, 1, 1))};
    EXPECT_TRUE(invoke(box, "set", setArgs).isAbsent());
    expectVector(box.max, 1, 1, 1);

    Matrix4 move;
    move.makeTranslation(1, 0, 0);
    kit::List applyArgs{kit::Value::of(move)};
    invoke(box, "applyMatrix4", applyArgs);
    expectVector(box.min, 1, 0, 0);

    kit::List none;
    kit::Value copy = invoke(box, "clone", none);
    // Emptying the clone must leave the source box as it was.
    copy.get<Box3>()->makeEmpty();
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(invoke(box, "toJSON", none), kit::Value(box.toJSON()));

    kit::List wrong{kit::Value::of(Vector3(0, 0, 0)), kit::Value(1.0)};
    EXPECT_THROW(invoke(box, "set", wrong), kit::TypeError);
    kit::List wrongCopy{kit::Value::of(Vector3())};
    EXPECT_THROW(invoke(box, "copy", wrongCopy), kit::TypeError);
    // Too few arguments give ArgumentError for set but TypeError for expandByPoint.
    EXPECT_THROW(invoke(box, "set", none), kit::ArgumentError);
    EXPECT_THROW(invoke(box, "expandByPoint", none), kit::TypeError);
    // The failed calls changed nothing. The first argument of wrong was a valid vector, so a set
    // that wrote before checking both would have left min.x at 0.
    expectVector(box.min, 1, 0, 0);
    expectVector(box.max, 2, 1, 1);
}

} // namespace
} // namespace lib3d::math
