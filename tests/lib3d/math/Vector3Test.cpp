// Vector3: the chaining rules, the NaN and signed-zero rules of min/max, list growth, matrix and
// quaternion operations, and the checked operations by name.
#include "lib3d/math/Vector3.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3ByName.h"
#include "lib3d/math/Vector4.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace lib3d::math;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Same value, with -0 and +0 told apart and NaN equal to NaN.
void expectSame(double expected, double actual) {
    // NaN is unequal even to itself, so it has to be handled before the comparison.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
        return;
    }
    EXPECT_EQ(expected, actual);
    // -0 and +0 compare equal, so the sign bit is what separates them.
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << "sign of " << actual;
}

// Returns the message of whatever standard exception f throws. The fixed text for no error makes a
// missing exception show up as a plain text difference.
std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(Vector3Test, SetWithoutZKeepsZAndCopyOfVector2KeepsZ) {
    Vector3 v(0, 0, 5);
    // The form with two arguments leaves z alone, so the 5 stays.
    v.set(1, 2);
    EXPECT_EQ(v, Vector3(1, 2, 5));
    v.set(1, 2, 3);
    EXPECT_EQ(v, Vector3(1, 2, 3));

    Vector3 w(1, 2, 9);
    w.copy(Vector2(3, 4));
    EXPECT_EQ(w, Vector3(3, 4, 9));
}

TEST(Vector3Test, NormalizeOfZeroGivesNaN) {
    Vector3 v;
    v.normalize();
    // Length zero is not guarded against, and the resulting division turns all three components
    // into NaN.
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
}

TEST(Vector3Test, MinMaxFollowNaNAndSignedZeroRules) {
    struct Case {
        Vector3 a, b, expected;
        bool isMax;
    };
    // Each row holds the two operands, the expected result and whether max is meant. A NaN on
    // either side gives NaN. Between zeros of different sign, max takes +0 and min takes -0,
    // although the two compare equal. In the first row, max of (NaN, 0, 0) and (1, -0, 2) is
    // therefore (NaN, 0, 2).
    const Case cases[] = {
            {{kNaN, 0, 0}, {1, -0.0, 2}, {kNaN, 0, 2}, true},
            {{0, 0, 0}, {-0.0, 1, -1}, {-0.0, 0, -1}, false},
            {{-0.0, 0, 3}, {0, -0.0, kNaN}, {-0.0, -0.0, kNaN}, false},
            {{-0.0, 0, 3}, {0, -0.0, kNaN}, {0, 0, kNaN}, true},
            {{1, kNaN, -kInf}, {kNaN, 2, 5}, {kNaN, kNaN, -kInf}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isMax ? "max" : "min");
        // Both operations change their receiver, so copies are used and the row stays intact for
        // the swapped run.
        Vector3 v = c.a;
        c.isMax ? v.max(c.b) : v.min(c.b);
        expectSame(c.expected.x, v.x);
        expectSame(c.expected.y, v.y);
        expectSame(c.expected.z, v.z);
        // The same rules hold with the operands swapped, apart from which NaN comes back.
        Vector3 w = c.b;
        c.isMax ? w.max(c.a) : w.min(c.a);
        expectSame(c.expected.x, w.x);
        expectSame(c.expected.y, w.y);
        expectSame(c.expected.z, w.z);
    }
}

TEST(Vector3Test, ToArrayGrowsGrowableListsOnly) {
    const Vector3 v(1, 2, 3);
    std::vector<double> list;
    // Writing starts at index 2 of an empty list, so two zeros fill the gap and the list ends with
    // five elements.
    v.toArray(list, 2);
    EXPECT_EQ(list, (std::vector<double>{0.0, 0.0, 1.0, 2.0, 3.0}));
    EXPECT_EQ(v.toArray(), (std::vector<double>{1.0, 2.0, 3.0}));
    // A null list asks for a new one, which is padded up to the offset in the same way.
    EXPECT_EQ(v.toArray(nullptr, 1), (std::vector<double>{0, 1.0, 2.0, 3.0}));

    kit::List values;
    v.toArray(values, 1);
    ASSERT_EQ(values.size(), 4u);
    // The filler is a real zero here. The call by name without a list, tested further down, fills
    // with integer zeros instead.
    EXPECT_TRUE(values[0].isDouble());
    EXPECT_EQ(values[3].asDouble(), 3.0);

    // Any growable list grows the same way, whatever its element type.
    std::vector<float> floats{5};
    v.toArray(floats, 2);
    // The existing 5 is kept, and only the gap at index 1 is filled with 0.
    EXPECT_EQ(floats, (std::vector<float>{5, 0, 1, 2, 3}));

    // A fixed-size list is not extended: the error, and nothing written.
    std::array<double, 4> fixed{9, 9, 9, 9};
    // Three components from index 2 need five places and there are four. Starting at index 1, as
    // below, they fit exactly.
    EXPECT_THROW(v.toArray(fixed, 2), kit::RangeError);
    EXPECT_EQ(fixed, (std::array<double, 4>{9, 9, 9, 9}));
    v.toArray(fixed, 1);
    EXPECT_EQ(fixed, (std::array<double, 4>{9, 1, 2, 3}));
}

TEST(Vector3Test, OffsetsAtTheTopOfTheRangeFailInsteadOfWrapping) {
    const Vector3 v(1, 2, 3);
    // Adding three places to this offset wraps round to 1, which is just the size of the list
    // below. A check that adds first and compares afterwards would let the write through.
    const size_t huge = std::numeric_limits<size_t>::max() - 1;
    std::vector<double> list{7.0};
    EXPECT_THROW(v.toArray(list, huge), kit::RangeError);
    EXPECT_EQ(list, std::vector<double>{7.0});
    EXPECT_THROW(v.toArray(nullptr, huge), kit::RangeError);
    kit::List values;
    EXPECT_THROW(v.toArray(values, huge), kit::RangeError);
    EXPECT_TRUE(values.empty());

    // A grown list is bounded well below what memory could hold: an offset from a caller fails
    // instead of allocating terabytes, through the typed and the by-name paths alike.
    for (const int64_t offset : {int64_t{1} << 40, (int64_t{1} << 31) - 2}) {
        // The smaller offset, 2^31 - 2, would need 2^31 + 1 elements, so it probes close to the
        // limit, while 2^40 lies far beyond it.
        SCOPED_TRACE(offset);
        EXPECT_THROW(v.toArray(list, static_cast<size_t>(offset)), kit::RangeError);
        EXPECT_THROW(v.toArray(nullptr, static_cast<size_t>(offset)), kit::RangeError);
        EXPECT_THROW(v.toArray(values, static_cast<size_t>(offset)), kit::RangeError);
        Vector3 byName = v;
        kit::List newList{kit::Value(), kit::Value(offset)};
        EXPECT_THROW(invoke(byName, "toArray", newList), kit::RangeError);
        kit::List given{kit::Value(kit::List{}), kit::Value(offset)};
        EXPECT_THROW(invoke(byName, "toArray", given), kit::RangeError);
        // The list handed over is still empty, so the limit is checked before any growth begins.
        EXPECT_TRUE(given[0].asList().empty());
    }
    EXPECT_EQ(list, std::vector<double>{7.0});
    EXPECT_TRUE(values.empty());

    // This offset fits a signed 64-bit integer, but adding 3 to it does not. Both writing and
    // reading have to refuse it.
    const size_t largest = static_cast<size_t>(std::numeric_limits<int64_t>::max());
    std::array<double, 4> fixed{9, 9, 9, 9};
    EXPECT_THROW(v.toArray(fixed, largest), kit::RangeError);
    Vector3 w;
    EXPECT_THROW(w.fromArray(fixed, largest), kit::RangeError);
    EXPECT_EQ(fixed, (std::array<double, 4>{9, 9, 9, 9}));
}

TEST(Vector3Test, FromArrayConvertsNumbersAndChecksBounds) {
    Vector3 v;
    // Reading starts at index 1, and the integers among the values are converted to reals.
    v.fromArray(kit::List{7, 1, 2.5, 3}, 1);
    EXPECT_EQ(v, Vector3(1, 2.5, 3));
    EXPECT_THROW(v.fromArray(kit::List{1.0, 2.0}), kit::RangeError);
    EXPECT_THROW(v.fromArray(kit::List{1.0, "a", 2.0}), kit::TypeError);
    EXPECT_EQ(v, Vector3(1, 2.5, 3));
    // Three elements from offset 1 would end at 4, one past the end.
    EXPECT_THROW(v.fromArray(std::vector<float>{1, 2, 3}, 1), kit::RangeError);
}

TEST(Vector3Test, SetPNamesAComponentOrFailsUnchanged) {
    Vector3 v(1, 2, 3);
    // Each call returns the vector itself, so the two changes can be chained.
    v.setP("y", 7).setP("z", 8);
    EXPECT_EQ(v, Vector3(1, 7, 8));
    // The blanks at both ends belong to the message and are compared too.
    EXPECT_EQ(what([&] { v.setP("w", 5); }), " Vector3.setP w is not support ");
    EXPECT_EQ(v, Vector3(1, 7, 8));
}

TEST(Vector3Test, CrossVectorsMayAliasAndReflect) {
    Vector3 a(1, 0, 0);
    // The receiver is also the first operand. The new z is 1 * 1 - 0 * 0 and needs the old x; if x
    // had already been overwritten with 0, z would come out as 0.
    a.crossVectors(a, Vector3(0, 1, 0));
    EXPECT_EQ(a, Vector3(0, 0, 1));
    Vector3 b(0, 1, 0);
    b.cross(b);
    EXPECT_EQ(b, Vector3(0, 0, 0));
    // Reflection takes away twice the part along the normal: the dot product is -1, so (1, -1, 0)
    // + 2 * (0, 1, 0) = (1, 1, 0).
    EXPECT_EQ(Vector3(1, -1, 0).reflect(Vector3(0, 1, 0)), Vector3(1, 1, 0));
}

TEST(Vector3Test, MatrixOperations) {
    Matrix4 m;
    m.makeTranslation(1, 2, 3);
    EXPECT_EQ(Vector3(1, 1, 1).applyMatrix4(m), Vector3(2, 3, 4));
    // A projective fourth row divides by w.
    m.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5, 0);
    // The fourth row gives w = 0.5 * 4 = 2, and each component is divided by it.
    EXPECT_EQ(Vector3(1, 2, 4).applyMatrix4(m), Vector3(0.5, 1, 2));
    // w = 0 gives infinities, no error.
    Vector3 p = Vector3(1, 2, 0).applyMatrix4(m);
    // z is not checked because it meets 0 together with a division by zero, which gives no
    // infinity.
    EXPECT_TRUE(std::isinf(p.x) && std::isinf(p.y));

    Matrix4 s;
    s.makeScale(2, 3, 4);
    EXPECT_EQ(Vector3().setFromMatrixScale(s), Vector3(2, 3, 4));
    s.makeTranslation(5, 6, 7);
    EXPECT_EQ(Vector3().setFromMatrixPosition(s), Vector3(5, 6, 7));
    // Columns count from 0, so column 3 is the last one and holds the translation.
    EXPECT_EQ(Vector3().setFromMatrixColumn(s, 3), Vector3(5, 6, 7));
    EXPECT_THROW(Vector3().setFromMatrixColumn(s, 4), kit::RangeError);
    // Indices whose offset would overflow an int fail the bounds check like any other.
    for (int index : {-1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(index);
        Vector3 v(1, 2, 3);
        EXPECT_THROW(v.setFromMatrixColumn(s, index), kit::RangeError);
        EXPECT_EQ(v, Vector3(1, 2, 3));
    }
    // The matrix holds nothing but a translation, which does not act on directions; the length 3
    // is normalised to 1.
    EXPECT_EQ(Vector3(0, 0, 3).transformDirection(s), Vector3(0, 0, 1));

    Matrix3 n;
    n.set(0, -1, 0, 1, 0, 0, 0, 0, 2);
    // The rows give -2, 1 and 2 * 3 = 6.
    EXPECT_EQ(Vector3(1, 2, 3).applyMatrix3(n), Vector3(-2, 1, 6));
    // The matrix stretches the vector to (0, 0, 6), and unlike applyMatrix3 this operation then
    // brings it to length 1.
    EXPECT_EQ(Vector3(0, 0, 3).applyNormalMatrix(n), Vector3(0, 0, 1));
}

TEST(Vector3Test, ApplyQuaternionRotates) {
    Quaternion q;
    q.setFromAxisAngle(Vector3(0, 0, 1), M_PI / 2);
    const Vector3 v = Vector3(1, 0, 0).applyQuaternion(q);
    EXPECT_NEAR(v.x, 0, 1e-15);
    // A quarter turn about z carries the x axis onto the y axis.
    EXPECT_NEAR(v.y, 1, 1e-15);
    EXPECT_EQ(v.z, 0);
    // Not normalised first: a quaternion of length 2 scales by 4.
    EXPECT_EQ(Vector3(1, 0, 0).applyQuaternion(Quaternion(0, 0, 0, 2)), Vector3(4, 0, 0));
}

TEST(Vector3Test, OperationsByNameCheckArguments) {
    Vector3 v(1, 2, 3);
    kit::List args{4.0, 5.0};
    // Two arguments leave z at 3, as in the typed call, and the operation returns an absent value.
    EXPECT_TRUE(invoke(v, "set", args).isAbsent());
    EXPECT_EQ(v, Vector3(4, 5, 3));
    // Components take reals only, and a failed call changes nothing.
    kit::List ints{1, 2, 3};
    EXPECT_THROW(invoke(v, "set", ints), kit::TypeError);
    kit::List intX{1};
    EXPECT_THROW(invoke(v, "x", intX), kit::TypeError);
    // Neither the refused set nor the refused single component left a trace.
    EXPECT_EQ(v, Vector3(4, 5, 3));
    kit::List none;
    // Without an argument a component name reads the value; with one it writes it.
    EXPECT_EQ(invoke(v, "y", none).asDouble(), 5.0);

    // A Vector2 is accepted as the source, and z stays at 3.
    kit::List copyArgs{kit::Value::of(Vector2(7, 8))};
    invoke(v, "copy", copyArgs);
    EXPECT_EQ(v, Vector3(7, 8, 3));
    kit::List wrong{kit::Value::of(Matrix3())};
    EXPECT_THROW(invoke(v, "add", wrong), kit::TypeError);

    // toArray without a list: the places before the offset are integer zeros.
    kit::List toArrayArgs{nullptr, 1};
    const kit::Value list = invoke(v, "toArray", toArrayArgs);
    ASSERT_EQ(list.asList().size(), 4u);
    // The kind is checked because an integer zero and a real zero are different sorts of list
    // entry.
    EXPECT_TRUE(list.asList()[0].isInt());
    EXPECT_EQ(list.asList()[1].asDouble(), 7.0);

    kit::List given{kit::List{}, 0};
    invoke(v, "toArray", given);
    // The caller's empty list itself has grown to three elements, not a copy of it.
    EXPECT_EQ(given[0].asList().size(), 3u);

    kit::List cloneArgs;
    auto clone = invoke(v, "clone", cloneArgs).as<Vector3>();
    // Writing through the returned handle must not reach v, which keeps its 7.
    clone->x = 0;
    EXPECT_EQ(v.x, 7);
    // Vector2 answers to a width by name, Vector3 does not, and an unknown name ends in a
    // TypeError.
    EXPECT_THROW(invoke(v, "width", none), kit::TypeError);
}
