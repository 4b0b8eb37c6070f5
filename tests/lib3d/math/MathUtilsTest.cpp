/*
 * Pins the numeric edge cases of Math and MathUtils: NaN, signed zero, infinities, the integer
 * limits and exact constants. Results are compared exactly, with isnan and signbit where equality
 * cannot tell the difference. The rules support each other: log2 yields -infinity or NaN for bad
 * input, rounding refuses such values, and ceilPowerOfTwo throws for the same inputs.
 */
#include "lib3d/math/MathUtils.h"

#include "kit/Errors.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace lib3d::math {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(MathUtilsTest, ConstantsAndAngleConversions) {
    EXPECT_EQ(MathUtils::DEG2RAD, 0.017453292519943295);
    EXPECT_EQ(MathUtils::RAD2DEG, 57.29577951308232);
    EXPECT_EQ(Math::LN2, 0.6931471805599453);
    EXPECT_EQ(Math::Infinity, 1.7976931348623157e308);
    EXPECT_EQ(MathUtils::degToRad(180), 3.141592653589793);
    EXPECT_EQ(MathUtils::radToDeg(3.141592653589793), 180);
    // The "infinite" bound is the largest finite double and behaves like one.
    EXPECT_EQ(Math::Infinity, std::numeric_limits<double>::max());
    // Neighbouring doubles at this size are about 2e292 apart, so subtracting 1 rounds back to the
    // same value.
    EXPECT_EQ(Math::Infinity - 1, Math::Infinity);
}

TEST(MathUtilsTest, MinAndMaxFollowTheNaNAndSignedZeroRules) {
    // -0.0 == 0.0 is true, so only the sign bit shows which zero came back. Both argument orders
    // are tried because a plain a < b ? a : b would return whichever zero, or NaN, its position
    // happened to favour.
    EXPECT_TRUE(std::signbit(Math::min(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(Math::min(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(Math::max(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(Math::max(0.0, -0.0)));
    EXPECT_TRUE(std::isnan(Math::max(kNaN, 1)));
    EXPECT_TRUE(std::isnan(Math::max(1, kNaN)));
    EXPECT_TRUE(std::isnan(Math::min(kNaN, 1)));
    EXPECT_TRUE(std::isnan(Math::min(1, kNaN)));
    EXPECT_EQ(Math::min(2.0, -3.0), -3.0);
    EXPECT_EQ(Math::max(2.0, -3.0), 2.0);
    EXPECT_EQ(Math::min(3, 2), 2);
    EXPECT_EQ(Math::max(int64_t{3}, int64_t{-2}), 3);
    EXPECT_EQ(Math::min3(4, 2, 3.5), 2.0);
    EXPECT_EQ(Math::min3(4, 5, 3.5), 3.5);
}

TEST(MathUtilsTest, ClampKeepsNaN) {
    EXPECT_EQ(MathUtils::clamp(1.5, 0, 1), 1);
    EXPECT_EQ(MathUtils::clamp(-2.0, -1, 1), -1);
    EXPECT_EQ(MathUtils::clamp(0.25, 0, 1), 0.25);
    // NaN fails every ordered comparison; it must come through rather than turn into one of the
    // bounds.
    EXPECT_TRUE(std::isnan(MathUtils::clamp(kNaN, 0, 1)));
}

TEST(MathUtilsTest, CeilPowerOfTwo) {
    struct Case {
        double value, expected;
    };
    // The result is 2 to the rounded-up base-2 logarithm: for 3 that is 1.58, then 2, then 4.
    // Exact powers stay as they are, and 0.3 gives -1.74, then -1, then 0.5.
    const Case cases[] = {{3, 4}, {8, 8}, {1025, 2048}, {1, 1}, {0.3, 0.5}, {1024, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MathUtils::ceilPowerOfTwo(c.value), c.expected);
    }
    // For 0 the logarithm is -infinity, and for -1 and NaN it is NaN, so there is no exponent to
    // round up.
    for (double bad : {0.0, -1.0, kNaN}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(MathUtils::ceilPowerOfTwo(bad), kit::UnsupportedError);
    }
}

TEST(MathUtilsTest, RoundingToIntegersThrowsOnNaNAndInfinity) {
    // Rounds down, not toward zero, which would give -1.
    EXPECT_EQ(Math::floor(-1.5), -2);
    EXPECT_EQ(Math::ceil(1.25), 2);
    for (double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Math::floor(bad), kit::UnsupportedError);
        EXPECT_THROW(Math::ceil(bad), kit::UnsupportedError);
    }
}

TEST(MathUtilsTest, LogarithmsAbsAndRandom) {
    EXPECT_EQ(Math::log2(1024), 10);
    EXPECT_EQ(Math::log2(0), -kInf);
    EXPECT_TRUE(std::isnan(Math::log2(-1)));
    EXPECT_EQ(Math::abs(int64_t{-3}), 3);
    EXPECT_EQ(Math::abs(0), 0);
    EXPECT_EQ(Math::abs(-2.5), 2.5);
    // The lowest int64_t has no positive counterpart, and negating it would overflow, so the
    // result is held at the maximum.
    EXPECT_EQ(Math::abs(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::max());
    for (int i = 0; i < 1000; ++i) {
        double r = Math::random();
        // Fatal assertions stop at the first bad draw instead of reporting up to a thousand. The
        // range includes 0 and excludes 1.
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

} // namespace
} // namespace lib3d::math
