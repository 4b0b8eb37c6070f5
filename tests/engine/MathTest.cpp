// The engine's numbers: bearings, folding, differences, moves, the clock and the random generator.
#include "engine/Math.h"

#include "EngineFixture.h"
#include "engine/System.h"
#include "kit/Errors.h"

#include <cmath>
#include <limits>
#include <set>

namespace engine::testing {
namespace {

// Checks the angle and distance helpers with tables of values, then the clock and the random
// numbers. Bearings are in degrees, with 0 towards positive y and 90 towards positive x. The angle
// and distance tests need no setup, while the clock and random tests use the EngineTest fixture
// because both read from World::current(). Special values such as NaN, infinity and huge angles
// have fixed results that callers can rely on.
TEST(EngineMath, BearingsBetweenPoints) {
    struct Row {
        double x, y, expected;
    };
    // Results are folded into 0 to 360: the point -1, 1 gives 315 and not -45.
    const Row rows[] = {{0, 1, 0},  {1, 0, 90},   {0, -1, 180}, {-1, 0, 270},
                        {1, 1, 45}, {-1, 1, 315}, {0, 0, 90},   {1, -1, 135}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        EXPECT_NEAR(Math::getAngleBetweenPoints(0, 0, r.x, r.y), r.expected, 1e-12);
    }
    // Equal points give exactly 90.
    EXPECT_EQ(Math::getAngleBetweenPoints(3.5, -2, 3.5, -2), 90);
}

TEST(EngineMath, FoldsAndDifferences) {
    EXPECT_EQ(Math::standardAngle(-90), 270);
    EXPECT_EQ(Math::standardAngle(720), 0);
    EXPECT_EQ(Math::standardAngle(370), 10);
    // Adding 360 to such a tiny negative number rounds to exactly 360, which must still come out
    // as 0.
    EXPECT_EQ(Math::standardAngle(-1e-20), 0);
    EXPECT_TRUE(std::isnan(Math::standardAngle(std::nan(""))));
    struct Row {
        double a, b, expected;
    };
    // The result is a signed turn, for example 10 - 350 = -340 becomes 20. Both ends of the range
    // are kept as they are: 180 stays 180 and -180 stays -180.
    const Row rows[] = {{10, 350, 20}, {180, 0, 180}, {-190, 0, 170}, {-180, 0, -180},
                        {540, 0, 180}, {720, 0, 0},   {350, 10, -20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " - " + std::to_string(r.b));
        EXPECT_EQ(Math::angleDifference(r.a, r.b), r.expected);
    }
    // A huge difference ends (it would step by 360 for ever) within the range.
    const double huge = Math::angleDifference(1e300, 0);
    EXPECT_GE(huge, -180);
    EXPECT_LE(huge, 180);
    // 25210 is 70 full turns plus 10.
    EXPECT_EQ(Math::angleDifference(3600 * 7 + 10, 0), 10);
    // Infinity has no remainder to fold, so it is passed through unchanged.
    EXPECT_EQ(Math::angleDifference(std::numeric_limits<double>::infinity(), 0),
              std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Math::angleDifference(std::nan(""), 0)));
}

TEST(EngineMath, MovesAndDistances) {
    const auto p = Math::vectorMoveFoward(90, 2, 0, 0);
    EXPECT_EQ(p.x, 2);
    EXPECT_NEAR(p.y, 0, 1e-15);
    // A negative distance moves backwards: from y 1 with bearing 0, 1 - 3 = -2.
    const auto back = Math::vectorMoveFoward(0, -3, 1, 1);
    EXPECT_NEAR(back.x, 1, 1e-15);
    EXPECT_EQ(back.y, -2);
    // Only x and y count: the sides 3 and 4 give 5 although the heights differ by 107.
    EXPECT_EQ(Math::vectorDistance(lib3d::Vector3(0, 0, 100), lib3d::Vector3(3, 4, -7)), 5);
}

TEST_F(EngineTest, ClockRoundsTowardsNegativeInfinity) {
    EXPECT_EQ(System::currentMilliseconds(), EpochMs);
    advance(25);
    EXPECT_EQ(System::currentMilliseconds(), EpochMs + 25);
    struct Row {
        int64_t micros, ms;
    };
    // Plain integer division would turn -1500 into -1; rounding down gives -2.
    const Row rows[] = {{-1500, -2}, {-1000, -1}, {-1, -1}, {0, 0}, {999, 0}, {1500, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.micros);
        // Wall time r.micros: an epoch 2 ms before the Unix epoch, then the rest of the way.
        auto wall = std::make_shared<kit::FakeClock>(-2);
        // The clock starts at -2000 microseconds, so for -1500 it advances by 500. The offset
        // keeps each step positive.
        wall->advanceMicros(r.micros + 2000);
        // Starting again with a new loop makes the context read this clock.
        World::current().start(std::make_shared<kit::EventLoop>(wall));
        EXPECT_EQ(System::currentMilliseconds(), r.ms);
    }
}

TEST_F(EngineTest, RandomNumbersFromTheContext) {
    // Seeded: the same sequence again after reseeding.
    World::current().seed(42);
    const double a = Math::random();
    const int64_t b = Math::randInt(1000);
    World::current().seed(42);
    EXPECT_EQ(Math::random(), a);
    EXPECT_EQ(Math::randInt(1000), b);
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const double r = Math::random();
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
        const int64_t n = Math::randInt(3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        seen.insert(n);
    }
    // Over 2000 draws each of 0, 1 and 2 must turn up, so neither end of the range is lost.
    EXPECT_EQ(seen.size(), 3u);
    // A scripted sequence drives both; the largest double below 1 stays inside the range.
    World::current().setRandomSource([] { return std::nextafter(1.0, 0.0); });
    EXPECT_LT(Math::randInt(int64_t{1} << 60), int64_t{1} << 60);
    // Even the highest possible draw must stay at n - 1: 2 for 3, and 0 for 1.
    EXPECT_EQ(Math::randInt(3), 2);
    EXPECT_EQ(Math::randInt(1), 0);
    // A range of zero or less contains no valid number, so it throws.
    EXPECT_THROW(Math::randInt(0), kit::ArgumentError);
    EXPECT_THROW(Math::randInt(-5), kit::ArgumentError);
}

} // namespace
} // namespace engine::testing
