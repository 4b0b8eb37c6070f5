/*
 * Checks Color's storage, packing and dispatch by name, mostly with exact equality on double
 * components. Values enter through constructors, set, setHex and fromArray, and leave through the
 * r, g and b fields, getHex, toJSON and toArray. The by-name test drives the same operations
 * through invoke on a Color held in a kit::Value, one call building on the result of the last.
 * Failure cases also compare the components or the target list with their earlier values, so a
 * call that throws halfway through a write would be caught.
 */
#include "lib3d/math/Color.h"

#include "lib3d/math/ColorByName.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace lib3d::math {
namespace {

// Equality is exact on purpose: components are kept as doubles, so 0.1 must come back as the same
// 0.1, with no float rounding in between.
void expectRGB(const Color& c, double r, double g, double b) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

TEST(ColorTest, ConstructionFromNothingIntegersColoursAndReals) {
    expectRGB(Color(), 1, 1, 1);
    expectRGB(Color(0x000000), 0, 0, 0);
    // Each byte is divided by 255: 0xFF gives 1, 0x80 is 128 / 255 = 0.50196..., and 0x00 gives 0.
    expectRGB(Color(0xFF8000), 1, 0.5019607843137255, 0);
    expectRGB(Color(0.5, 0.25, 0.0), 0.5, 0.25, 0);
    expectRGB(Color::fromValues(kit::Value::of(Color(0.1, 0.2, 0.3))), 0.1, 0.2, 0.3);
    expectRGB(Color::fromValues(kit::Value(0xFF8000)), 1, 0.5019607843137255, 0);
    // An absent value gives the same white as the default constructor, not black.
    expectRGB(Color::fromValues(kit::Value()), 1, 1, 1);
    // With g given, r is read as a real even when it is an integer.
    expectRGB(Color::fromValues(kit::Value(1), kit::Value(0.5), kit::Value(0)), 1, 0.5, 0);
    EXPECT_EQ(Color::type, "Color");
}

// Each component is multiplied by 255, cut to an integer and shifted into place. So 0.5 becomes
// 127.5 and then 127 (0x7F), while 1.2 becomes 306 (0x132), which spills past the eight bits of
// red and gives 0x1320000.
TEST(ColorTest, GetHexTruncatesWithoutRoundingOrClamping) {
    struct Case {
        Color color;
        int64_t hex;
    };
    const Case cases[] = {
            {Color(0.5, 0.5, 0.5), 0x7F7F7F},
            {Color(1.0, 1.0, 1.0), 0xFFFFFF},
            {Color(1.2, 0.0, 0.0), 0x1320000},
            {Color(0.0, 0.0, 0.0), 0},
            // Negative components are not clamped either: -1 * 255 xors its sign bits into the
            // others.
            {Color(0.0, 0.0, -1.0 / 255), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.color.getHex(), c.hex);
    }
    // The same overflow in decimal: 306 * 65536 = 20054016.
    EXPECT_EQ(Color(1.2, 0.0, 0.0).getHex(), 20054016);
    EXPECT_EQ(Color::fromHex(0x111111).getHex(), 0x111111);
    EXPECT_EQ(Color().toJSON(), 16777215);
}

// Dividing by 255 and multiplying back must not land just under the integer, because truncation
// would then lose one. Red runs up, green runs down, and blue steps by 7, which is odd and so
// visits all 256 values modulo 256; each channel therefore meets every byte.
TEST(ColorTest, HexRoundTripsForEveryByte) {
    Color c;
    for (int64_t v = 0; v < 256; ++v) {
        int64_t hex = (v << 16) | ((255 - v) << 8) | ((v * 7) & 255);
        ASSERT_EQ(c.setHex(hex).getHex(), hex) << hex;
    }
}

// NaN and infinity have no integer form, so packing throws instead of returning an arbitrary
// number. Building such a Color is allowed; only getHex fails. Red and blue are both tried, so a
// check on just the first component would not pass.
TEST(ColorTest, GetHexOfNaNOrInfinityThrows) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Color(v, 0, 0).getHex(), kit::UnsupportedError);
        EXPECT_THROW(Color(0, 0, v).getHex(), kit::UnsupportedError);
    }
}

TEST(ColorTest, SetAcceptsNothingAColourOrAnInteger) {
    Color c(0.1, 0.2, 0.3);
    // An absent value leaves the colour as it was, unlike fromValues, where it gives white.
    c.set(kit::Value());
    expectRGB(c, 0.1, 0.2, 0.3);
    c.set(kit::Value(0x0000FF));
    expectRGB(c, 0, 0, 1);
    c.set(kit::Value::of(Color(0.4, 0.5, 0.6)));
    expectRGB(c, 0.4, 0.5, 0.6);
}

TEST(ColorTest, SetRejectsOtherKindsWithTheExactTextAndNoChange) {
    struct Case {
        kit::Value value;
        const char* message;
    };
    // The texts start and end with a space and name the kind of the value, and the comparison
    // covers them to the letter. A real number is rejected even though an integer is taken as a
    // hex colour.
    const Case cases[] = {
            {kit::Value(0.5), " Color set use not support type double value: 0.5 "},
            {kit::Value("red"), " Color set use not support type String value: red "},
            {kit::Value(kit::List{1, 2}), " Color set use not support type List value: [1, 2] "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh colour for each case, so that the check after the catch shows this rejection
        // changed nothing.
        Color color(0.1, 0.2, 0.3);
        try {
            color.set(c.value);
            // Reached only if set accepts the value. An exception of another type is not caught
            // here and fails the test as well.
            FAIL() << "no error";
        } catch (const kit::TypeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        expectRGB(color, 0.1, 0.2, 0.3);
    }
}

TEST(ColorTest, ArraysReadAndWriteAtAnOffset) {
    EXPECT_EQ(Color(0.1, 0.2, 0.3).toArray(), (std::vector<double>{0.1, 0.2, 0.3}));

    std::vector<double> six(6, 9.0);
    // Offset 3 fills places 3 to 5 and must leave the three nines before them alone.
    Color(0.1, 0.2, 0.3).toArray(six, 3);
    EXPECT_EQ(six, (std::vector<double>{9, 9, 9, 0.1, 0.2, 0.3}));

    // Single-precision storage, as a native float array would have it.
    std::array<float, 4> floats{};
    // The three values are exact in binary, so narrowing them to float loses nothing and the
    // arrays can be compared exactly.
    Color(0.5, 0.25, 1.0).toArray(floats, 1);
    EXPECT_EQ(floats, (std::array<float, 4>{0, 0.5f, 0.25f, 1.0f}));

    Color c;
    c.fromArray(std::vector<double>{7, 0.1, 0.2, 0.3}, 1);
    expectRGB(c, 0.1, 0.2, 0.3);
}

TEST(ColorTest, ArraysOutOfBoundsThrowAndTouchNothing) {
    std::vector<double> list{1, 2, 3, 4};
    // Writing three values from offset 2 needs five places and the list has four. Places 2 and 3
    // would fit, so the comparison below shows that the bounds are checked before the first write.
    EXPECT_THROW(Color(0, 0, 0).toArray(list, 2), kit::RangeError);
    EXPECT_EQ(list, (std::vector<double>{1, 2, 3, 4}));
    Color c(0.1, 0.2, 0.3);
    EXPECT_THROW(c.fromArray(list, 3), kit::RangeError);
    EXPECT_THROW(c.fromArray(kit::List{1.0, 2.0}), kit::RangeError);
    expectRGB(c, 0.1, 0.2, 0.3);
}

TEST(ColorTest, OperationsByNameCheckTheirArguments) {
    kit::Value v = kit::Value::of(Color(0.5, 0.5, 0.5));
    // The argument list is taken by non-const reference, so every call needs a named list and
    // cannot be given a temporary.
    auto call = [](const kit::Value& receiver, std::string_view name, kit::List& args) {
        return invoke(*receiver.get<Color>(), name, args);
    };
    kit::List none;
    kit::List addArgs{kit::Value::of(Color(0.25, 0.0, 0.5))};
    EXPECT_TRUE(call(v, "add", addArgs).isAbsent());
    // The integer 2 is accepted where a real is expected. After add the colour is (0.75, 0.5,
    // 1.0), and doubling gives (1.5, 1.0, 2.0).
    kit::List scale{2};
    call(v, "multiplyScalar", scale);
    expectRGB(*v.get<Color>(), 1.5, 1.0, 2.0);
    EXPECT_EQ(call(v, "r", none).asDouble(), 1.5);

    kit::Value copy = call(v, "clone", none);
    // The clone must be a separate object with equal components, not a second handle to the
    // receiver.
    EXPECT_NE(copy.identity(), v.identity());
    expectRGB(*copy.get<Color>(), 1.5, 1.0, 2.0);

    kit::List toArgs{kit::List{0.0, 0.0, 0.0, 0.0}, 1};
    kit::Value written = call(v, "toArray", toArgs);
    EXPECT_EQ(written, kit::Value(kit::List{0.0, 1.5, 1.0, 2.0}));
    // With no list given but an offset of 1, the call throws instead of padding a new list.
    kit::List fresh{kit::Value(), 1};
    EXPECT_THROW(call(v, "toArray", fresh), kit::RangeError);

    kit::List fromArgs{kit::List{0.0, 0.25, 0.5, 0.75}, 1};
    call(v, "fromArray", fromArgs);
    expectRGB(*v.get<Color>(), 0.25, 0.5, 0.75);
    // Truncation again: 63.75 becomes 63, 127.5 becomes 127 and 191.25 becomes 191.
    EXPECT_EQ(call(v, "toJSON", none).asInt(), (63 << 16) ^ (127 << 8) ^ 191);

    kit::List wrongKind{kit::Value("x")};
    EXPECT_THROW(call(v, "copy", wrongKind), kit::TypeError);
    EXPECT_THROW(call(v, "multiplyScalar", wrongKind), kit::TypeError);
    // An absent argument to add is an ArgumentError, whereas an argument of the wrong kind is a
    // TypeError. The lerp call gives a TypeError even with an empty list.
    EXPECT_THROW(call(v, "add", none), kit::ArgumentError);
    EXPECT_THROW(call(v, "lerp", none), kit::TypeError);
    // None of the failed calls above may have altered the receiver.
    expectRGB(*v.get<Color>(), 0.25, 0.5, 0.75);
}

} // namespace
} // namespace lib3d::math
