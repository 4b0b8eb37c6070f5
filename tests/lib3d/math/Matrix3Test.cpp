// Matrix3: inversion, normal matrices, UV transforms and the JSON and by-name forms.
#include "lib3d/math/Matrix3.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3ByName.h"
#include "lib3d/math/Matrix4.h"

#include <gtest/gtest.h>

namespace lib3d::math {
namespace {

// The identity reads the same by rows and by columns, so a comparison with it cannot reveal a
// mix-up of the two; the tests that check layout use other values.
const std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(Matrix3Test, NewIsIdentityAndSetIsRowMajor) {
    Matrix3 m;
    EXPECT_EQ(Matrix3::type, "Matrix3");
    EXPECT_EQ(m.elements, kIdentity);
    // Arguments come row by row but are stored column by column, so the first column 1, 4, 7 leads
    // the array. The last argument is a double and is rounded to float, hence 0.1f below.
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 0.1);
    EXPECT_EQ(m.elements, (std::array<float, 9>{1, 4, 7, 2, 5, 8, 3, 6, 0.1f}));
    m.transpose();
    EXPECT_EQ(m.elements, (std::array<float, 9>{1, 2, 3, 4, 5, 6, 7, 8, 0.1f}));
}

TEST(Matrix3Test, Invert) {
    Matrix3 m;
    // The second row is twice the first, so the determinant is exactly 0 and invert writes nine
    // zeros instead of throwing.
    m.set(1, 2, 3, 2, 4, 6, 0, 1, 5);
    m.invert();
    EXPECT_EQ(m.elements, (std::array<float, 9>{}));

    m.set(2, 0, 0, 0, 4, 0, 1, 0, 1);
    // invert overwrites its receiver, so a copy is inverted and m stays available for the product.
    Matrix3 inverse = m;
    inverse.invert();
    // m * inverse = identity, checked through the column-major product.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                // Entry (row, column) is stored at column * 3 + row. The cast keeps the products
                // in double, so the sum adds no float rounding of its own.
                sum += double(m.elements[k * 3 + r]) * inverse.elements[c * 3 + k];
            }
            EXPECT_NEAR(sum, r == c ? 1 : 0, 1e-7);
        }
    }
}

TEST(Matrix3Test, NormalMatrix) {
    Matrix4 t;
    // A normal matrix is the inverse transpose of the upper-left 3x3 block, so translation has no
    // effect on it.
    t.makeTranslation(3, 4, 5);
    Matrix3 n;
    n.getNormalMatrix(t);
    EXPECT_EQ(n.elements, kIdentity);
    t.makeScale(2, 2, 2);
    n.getNormalMatrix(t);
    EXPECT_EQ(n.elements, (std::array<float, 9>{0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}));
    // A zero scale on one axis makes the block singular, and the result is the nine zeros that
    // inversion gives.
    t.makeScale(0, 1, 1);
    n.getNormalMatrix(t);
    EXPECT_EQ(n.elements, (std::array<float, 9>{}));
}

TEST(Matrix3Test, UvTransformAndScale) {
    Matrix3 m;
    // Offset 0, repeat 1 and rotation 0 about the centre (0.5, 0.5) must cancel out to the
    // identity exactly.
    m.setUvTransform(0, 0, 1, 1, 0, 0.5, 0.5);
    EXPECT_EQ(m.elements, kIdentity);
    m.setUvTransform(0.25, 0, 2, 3, 0, 0.5, 0.5);
    // u' = 2u - 0.5 + 0.25, v' = 3v - 1.
    EXPECT_EQ(m.elements, (std::array<float, 9>{2, 0, 0, 0, 3, 0, -0.25, -1, 1}));
    // Scaling applies after the existing transform, so the offsets are scaled too: -0.25 * 2 =
    // -0.5 and -1 * 0.5 = -0.5.
    m.scale(2, 0.5);
    EXPECT_EQ(m.elements, (std::array<float, 9>{4, 0, 0, 0, 1.5, 0, -0.5, -0.5, 1}));
}

TEST(Matrix3Test, CopyOfMatrix4TakesTheFirstNineValues) {
    Matrix4 m4;
    m4.makeTranslation(7, 8, 9);
    // Element 3 is the bottom entry of the first column, outside the 3x3 block. Setting it to 5
    // shows which elements each method reads.
    m4.elements[3] = 5;
    Matrix3 m;
    // copy takes the sixteen stored values in sequence and stops after nine, so the 5 arrives and
    // the columns shift. setFromMatrix4 picks the upper-left block and skips it.
    m.copy(m4);
    EXPECT_EQ(m.elements, (std::array<float, 9>{1, 0, 0, 5, 0, 1, 0, 0, 0}));
    m.setFromMatrix4(m4);
    EXPECT_EQ(m.elements, kIdentity);
}

TEST(Matrix3Test, JsonAndByName) {
    Matrix3 m;
    const kit::Map json = toJson(m);
    const kit::List& elements = json.find("elements")->asList();
    ASSERT_EQ(elements.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(elements[i].asDouble(), kIdentity[i]);
    }

    kit::List nine;
    for (int i = 0; i < 9; ++i) {
        nine.push_back(kit::Value(static_cast<double>(i)));
    }
    invoke(m, "set", nine);
    // Element 3 is row 0 of column 1, which is the second argument, 1.
    EXPECT_EQ(m.elements[3], 1);
    // By name, set wants reals: one integer among the nine is enough for a TypeError.
    nine[0] = kit::Value(1);
    EXPECT_THROW(invoke(m, "set", nine), kit::TypeError);

    kit::List copyArgs{kit::Value::of(Matrix4())};
    invoke(m, "copy", copyArgs);
    EXPECT_EQ(m.elements, (std::array<float, 9>{1, 0, 0, 0, 0, 1, 0, 0, 0}));
    kit::List fromArgs{kit::List{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}};
    // fromArray takes values in storage order with no transposing, unlike set, so entry 8 lands in
    // element 8.
    invoke(m, "fromArray", fromArgs);
    EXPECT_EQ(m.elements[8], 8);
    kit::List shortArgs{kit::List{0.0}};
    EXPECT_THROW(invoke(m, "fromArray", shortArgs), kit::RangeError);
    kit::List none;
    EXPECT_THROW(invoke(m, "toArray", none), kit::TypeError);
}

} // namespace
} // namespace lib3d::math
