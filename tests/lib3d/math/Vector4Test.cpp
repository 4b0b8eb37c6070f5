// Vector4: number kinds that follow the operands, integer floor, component access and the
// operations by name.
#include "lib3d/math/Vector4.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4ByName.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace lib3d::math;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Turns a throw into a comparable string, so a test can check the message itself. A call that does
// not throw yields a fixed text, which then fails the comparison.
std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(Vector4Test, FloorStoresIntegersAndEqualsComparesNumerically) {
    Vector4 v(1.7, -1.2, 3, 0.5);
    v.floor();
    const kit::List json = v.toJSON();
    // Rounding goes towards minus infinity, not towards zero, so -1.2 becomes -2 and 0.5 becomes
    // 0.
    const int64_t expected[] = {1, -2, 3, 0};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(json[i].isInt());
        EXPECT_EQ(json[i].asInt(), expected[i]);
    }
    EXPECT_TRUE(Vector4(1, 2, 3, 4).equals(Vector4(1.0, 2.0, 3.0, 4.0)));
    EXPECT_FALSE(Vector4(1, 2, 3, 4).equals(Vector4(1, 2, 3, 4.5)));

    // Infinity has no integer floor, so y throws. By then x already holds an integer: a failed
    // floor leaves the vector partly changed.
    Vector4 bad(1.5, kInf, 0, 0);
    EXPECT_THROW(bad.floor(), kit::UnsupportedError);
    EXPECT_TRUE(bad.x.isInt());
}

TEST(Vector4Test, NumberKindsFollowTheOperands) {
    Vector4 v(1, 2, 3, 4);
    v.add(Vector4(1, 1, 1, 1));
    EXPECT_TRUE(v.x.isInt() && v.w.isInt());
    EXPECT_TRUE(v.dot(Vector4(1, 0, 0, 0)).isInt());
    EXPECT_TRUE(v.manhattanLength().isInt());
    EXPECT_EQ(Vector4(-1, 2, -3, 4).manhattanLength().toInt(), 10);
    v.multiplyScalar(2);
    EXPECT_TRUE(v.x.isInt());
    EXPECT_EQ(v.x.toInt(), 4);
    // The double factor decides the kind even when the result is whole: x went 1 + 1 = 2, times 2
    // = 4, times 1.5 = 6.0.
    v.multiplyScalar(1.5);
    EXPECT_FALSE(v.x.isInt());
    EXPECT_EQ(v.x.toDouble(), 6.0);

    // Division gives doubles even for integer operands that divide exactly, as 4 / 2 does here.
    Vector4 d(4, 2, 0, 1);
    d.divideScalar(2);
    EXPECT_FALSE(d.x.isInt());
    EXPECT_EQ(d.x.toDouble(), 2.0);

    // Only a double can hold negative zero. The sign bit is tested because -0.0 compares equal to
    // 0.0.
    Vector4 n(0, 1, 0.0, 1);
    n.negate();
    EXPECT_TRUE(n.x.isInt());
    EXPECT_TRUE(std::signbit(n.z.toDouble()));

    Matrix4 m;
    Vector4 p(1, 2, 3, 1);
    p.applyMatrix4(m);
    EXPECT_FALSE(p.x.isInt());
    // The default matrix leaves the values alone and changes only their kind: 1 + 4 + 9 + 1 = 15.
    EXPECT_EQ(p.length(), std::sqrt(15.0));
}

TEST(Vector4Test, IntegersBeyondInt64ThrowWhenReadAsIntegers) {
    // 2^62 times 4 is 2^64, past the int64_t limit of 2^63 - 1. The product still counts as an
    // integer, and only reading it throws.
    Vector4 v(int64_t{1} << 62, 1, 2, 3);
    v.multiplyScalar(4);
    EXPECT_TRUE(v.x.isInt());
    EXPECT_THROW(v.toJSON(), kit::UnsupportedError);
    EXPECT_THROW(v.x.toInt(), kit::UnsupportedError);
    EXPECT_EQ(v.y.toInt(), 4);
    // The largest integers that fit still read back exactly.
    const Vector4 edge(std::numeric_limits<int64_t>::min(), int64_t{1} << 53, 0, -1);
    EXPECT_EQ(edge.toJSON()[0].asInt(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(edge.toJSON()[1].asInt(), int64_t{1} << 53);
}

TEST(Vector4Test, GetComponentOutOfRange) {
    const Vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v.getComponent(2).toInt(), 3);
    EXPECT_EQ(what([&] { v.getComponent(4); }), "index is out of range: 4");
    EXPECT_EQ(what([&] { v.getComponent(-1); }), "index is out of range: -1");
    EXPECT_THROW(v.getComponent(4), kit::RangeError);
}

TEST(Vector4Test, ListsKeepKindsAndByName) {
    Vector4 v;
    // Offset 1 skips the 9, giving x = 1, y = 2.5, z = 3 and w = 4.
    v.fromArray(kit::List{9, 1, 2.5, 3, 4}, 1);
    EXPECT_TRUE(v.x.isInt());
    EXPECT_FALSE(v.y.isInt());
    kit::List out(5, kit::Value(0));
    v.toArray(out, 1);
    EXPECT_TRUE(out[1].isInt());
    EXPECT_EQ(out[2].asDouble(), 2.5);
    kit::List shortList(3, kit::Value(0));
    EXPECT_THROW(v.toArray(shortList), kit::RangeError);

    EXPECT_TRUE(toJson(v).find("w")->isInt());
    kit::List none;
    // By name, width reads z and height reads w.
    EXPECT_EQ(invoke(v, "width", none).asDouble(), 3.0);
    kit::List setArgs{0, 0, 800, 600};
    invoke(v, "set", setArgs);
    EXPECT_TRUE(invoke(v, "height", none).isInt());
    kit::List bad{0, 0, "a", 1};
    EXPECT_THROW(invoke(v, "set", bad), kit::TypeError);
    // The rejected string stood in the place of z, which keeps the 800 from the earlier set.
    EXPECT_EQ(v.z.toInt(), 800);
}
