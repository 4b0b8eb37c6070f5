// Vector2: arithmetic, floor through the checked conversion, strict real lists and the operations
// by name.
#include "lib3d/math/Vector2.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2ByName.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace lib3d::math;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Vector2Test, ArithmeticAndFloor) {
    EXPECT_EQ(Vector2(1, 2).addScalar(0.5), Vector2(1.5, 2.5));
    // Rounding goes towards negative infinity, so -1.5 becomes -2; cutting off the fraction would
    // give -1.
    EXPECT_EQ(Vector2(1.5, -1.5).floor(), Vector2(1, -2));
    Vector2 v(2.5, kNaN);
    EXPECT_THROW(v.floor(), kit::UnsupportedError);
    // The components are converted one after the other, so x is already rounded when the NaN in y
    // throws.
    EXPECT_EQ(v.x, 2);
    Vector2 n(1, 0);
    n.negate();
    // Negating 0 gives -0, which compares equal to 0, so the sign bit is examined.
    EXPECT_TRUE(std::signbit(n.y));
    EXPECT_EQ(Vector2(3, 4).length(), 5);
    // The width is another name for x.
    EXPECT_EQ(Vector2(3, 4).width(), 3);
}

TEST(Vector2Test, ListsAndByName) {
    Vector2 v;
    // The list mixes a real with an integer, and the integer is refused rather than converted.
    EXPECT_THROW(v.fromArray(kit::List{1.0, 2}), kit::TypeError);
    v.fromArray(kit::List{1.0, 2.0, 3.0}, 1);
    EXPECT_EQ(v, Vector2(2, 3));
    EXPECT_EQ(v.toArray(), (std::vector<double>{2, 3}));
    kit::List shortList{0.0};
    // Two places are needed and the list has one; the check precedes the first write, so the 0.0
    // stays.
    EXPECT_THROW(v.toArray(shortList), kit::RangeError);
    EXPECT_EQ(shortList[0].asDouble(), 0.0);
    EXPECT_EQ(toJson(v).find("y")->asDouble(), 3.0);

    kit::List none;
    EXPECT_EQ(invoke(v, "height", none).asDouble(), 3.0);
    // The scalar may be a whole number, while set below refuses whole-number components.
    kit::List scalar{2};
    invoke(v, "multiplyScalar", scalar);
    EXPECT_EQ(v, Vector2(4, 6));
    kit::List bad{1, 2};
    EXPECT_THROW(invoke(v, "set", bad), kit::TypeError);
}

TEST(Vector2Test, ToArrayWithoutAListMakesExactlyTwoPlaces) {
    Vector2 v(1.5, 2.5);
    // A null entry asks for a new list.
    kit::List fresh{nullptr};
    EXPECT_EQ(invoke(v, "toArray", fresh), kit::Value(kit::List{1.5, 2.5}));
    // An offset past the new list's two places is an index error, not a silently shorter list.
    kit::List offset{nullptr, 1};
    EXPECT_THROW(invoke(v, "toArray", offset), kit::RangeError);
    // The place before the offset keeps its value, and the two components fill the rest.
    kit::List given{kit::List{0.0, 0.0, 0.0}, 1};
    EXPECT_EQ(invoke(v, "toArray", given), kit::Value(kit::List{0.0, 1.5, 2.5}));
}
