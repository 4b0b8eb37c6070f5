/*
 * Drives the linear, discrete, cubic and quaternion interpolants with small hand-checkable key
 * lists. A test builds an interpolant from key times, a flat value list, a value size and a result
 * buffer, calls evaluate, then reads the sample from the buffer and the chosen interval from
 * _intervalIndex. The interpolant keeps that index between calls, so where one object is evaluated
 * repeatedly the order of the times is part of the test. The later tests cover odd inputs: key
 * lists that shrink, unordered times, missing or short buffers, and native memory.
 */
#include "gl/native_array/NativeArray.h"
#include "kit/Errors.h"
#include "lib3d/animation/interpolants/CubicInterpolant.h"
#include "lib3d/animation/interpolants/DiscreteInterpolant.h"
#include "lib3d/animation/interpolants/LinearInterpolant.h"
#include "lib3d/animation/interpolants/QuaternionLinearInterpolant.h"
#include "support/Rig.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace lib3d {
namespace {

using Buffer = Interpolant::ResultBuffer;

// The fill of -99 is a result no test expects, so where values are compared, a sample that was not
// written shows up as a mismatch.
Buffer buffer(size_t n, double fill = -99) {
    return std::make_shared<std::vector<double>>(n, fill);
}

// A linear interpolant that counts how often the interval changes, so the tests can tell a cached
// interval from a search.
class CountingLinear : public LinearInterpolant {
public:
    using LinearInterpolant::LinearInterpolant;
    int changes = 0;

protected:
    // The base version still has to run, so that counting does not alter the interpolation under
    // test.
    void intervalChanged(int64_t i1, double t0, double t1) override {
        ++changes;
        LinearInterpolant::intervalChanged(i1, t0, t1);
    }
};

TEST(Interpolant, LinearSearchAndCache) {
    auto out = buffer(1);
    CountingLinear in(NumberList{0, 1, 2}, NumberList{0, 10, 20}, 1, out);
    struct Step {
        double t;
        double value;
        int64_t index;
        int changes; // interval changes so far
    };
    // Index i means the interval from key i-1 to key i, so 0 is before the first key and 3, the
    // key count, is at or after the last. At 0.75 the index is 1 and the value 0 + 0.75 * 10 =
    // 7.5. Reaching 2.0 moves the index to 3 but leaves the count at 2, because holding an end key
    // does not report an interval change.
    const std::vector<Step> steps = {
            {0.5, 5, 1, 1},    {0.75, 7.5, 1, 1}, // cached
            {1.5, 15, 2, 2},   {1.0, 10, 2, 2},   // a key starts its interval
            {2.0, 20, 3, 2},   {2.5, 20, 3, 2},   // at or after the last key: the last key
            {0.25, 2.5, 1, 3}, {-1, 0, 0, 3},     // jump back, then before the start: the first
    };
    // One interpolant serves all steps, so a row's count depends on the rows before it; reordering
    // them changes the expected numbers.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(in.evaluate(s.t), out.get());
        EXPECT_EQ((*out)[0], s.value);
        EXPECT_EQ(in._intervalIndex, s.index);
        EXPECT_EQ(in.changes, s.changes);
    }
}

TEST(Interpolant, TwoStepsThenBinarySearch) {
    std::vector<double> times, values;
    for (int k = 0; k < 10; ++k) {
        times.push_back(k);
        values.push_back(k * 100);
    }
    auto out = buffer(1);
    LinearInterpolant in(times, values, 1, out);
    // Plants the starting interval by hand, so that 7.5 lies seven intervals ahead, too far for
    // the short forward steps.
    in._intervalIndex = 1;
    in.evaluate(7.5);
    // 7.5 lies between keys 7 and 8, which gives index 8 and 700 + 0.5 * 100 = 750. The next call
    // starts from this index and has to go back to 3, where the value is 200 + 50 = 250.
    EXPECT_EQ(in._intervalIndex, 8);
    EXPECT_EQ((*out)[0], 750);
    in.evaluate(2.5); // backwards, two steps then a search
    EXPECT_EQ(in._intervalIndex, 3);
    EXPECT_EQ((*out)[0], 250);
}

TEST(Interpolant, OneKeyHoldsItsValue) {
    auto out = buffer(1, 42);
    LinearInterpolant in(NumberList{0.5}, NumberList{3}, 1, out);
    // A single key has no interval to blend: at or after 0.5 the index is 1, before it 0, and both
    // give the value 3. The buffer is reset to 42 for each time, so a 3 left from the previous
    // round cannot pass.
    for (auto [t, index] : std::vector<std::pair<double, int64_t>>{{1, 1}, {0.5, 1}, {0.2, 0}}) {
        SCOPED_TRACE(t);
        (*out)[0] = 42;
        EXPECT_EQ(in.evaluate(t), out.get());
        EXPECT_EQ(in._intervalIndex, index);
        EXPECT_EQ((*out)[0], 3);
    }
}

// Outside its keys every kind gives its end keys: the first before the first key, the last at and
// after the last key, whatever the buffer held (a fresh mixer's zeros, another action's sample).
TEST(Interpolant, EveryKindHoldsItsEndKeys) {
    const auto quarter = testing::turnY(std::numbers::pi / 2);
    const auto eighth = testing::turnY(std::numbers::pi / 4);
    struct Case {
        const char* name;
        // Takes the buffer as an argument so that each time gets a fresh interpolant, with no
        // interval remembered from an earlier time.
        std::function<std::unique_ptr<Interpolant>(Buffer)> make;
        std::vector<double> first;
        std::vector<double> last;
    };
    const NumberList times{0.5, 1, 2};
    const std::vector<Case> cases = {
            {"discrete",
             [&](Buffer b) {
                 return std::make_unique<DiscreteInterpolant>(
                         times, NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, b);
             },
             {1, 2, 3},
             {7, 8, 9}},
            {"linear",
             [&](Buffer b) {
                 return std::make_unique<LinearInterpolant>(
                         times, NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, b);
             },
             {1, 2, 3},
             {7, 8, 9}},
            {"cubic",
             [&](Buffer b) {
                 // The middle key of -1 lies far from both ends, so a curve that ran on past its
                 // end keys would not give exactly 5 or 8.
                 return std::make_unique<CubicInterpolant>(times, NumberList{5, -1, 8}, 1, b);
             },
             {5},
             {8}},
            {"quaternion",
             [&](Buffer b) {
                 // Four numbers per key. The first key is an eighth turn and not the identity, so
                 // a skipped write or a default rotation cannot pass for it.
                 return std::make_unique<QuaternionLinearInterpolant>(
                         times, testing::join({eighth, testing::turnY(0), quarter}), 4, b);
             },
             eighth, quarter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With keys at 0.5, 1 and 2, these times fall well before, just before, exactly on the
        // last key, and after it.
        for (const auto& [t, expected] : std::vector<std::pair<double, std::vector<double>>>{
                     {0, c.first}, {0.49, c.first}, {2, c.last}, {7, c.last}, {-3, c.first}}) {
            SCOPED_TRACE(t);
            auto out = buffer(c.first.size(), 0);
            const auto in = c.make(out);
            EXPECT_EQ(in->evaluate(t), out.get());
            EXPECT_EQ(*out, expected);
        }
    }
}

TEST(Interpolant, Kinds) {
    auto out = buffer(1);
    DiscreteInterpolant discrete(NumberList{0, 1, 2}, NumberList{7, 8, 9}, 1, out);
    // The value of the key that starts the interval holds until the next key is reached: 1.99
    // still gives 8.
    for (auto [t, v] :
         std::vector<std::pair<double, double>>{{0, 7}, {0.99, 7}, {1, 8}, {1.99, 8}}) {
        discrete.evaluate(t);
        EXPECT_EQ((*out)[0], v) << t;
    }

    CubicInterpolant cubic(NumberList{0, 1, 2, 3}, NumberList{0, 1, 4, 9}, 1, out);
    // The keys are the squares of 0 to 3, so 1.5 should give 2.25. With evenly spaced keys both
    // outer neighbours get the same weight.
    cubic.evaluate(1.5);
    EXPECT_DOUBLE_EQ((*out)[0], 2.25);
    EXPECT_EQ(cubic._weightPrev, 0.5);
    EXPECT_EQ(cubic._weightNext, 0.5);

    auto quat = buffer(4);
    QuaternionLinearInterpolant turn(
            NumberList{0, 1},
            testing::join({testing::turnY(0), testing::turnY(std::numbers::pi / 2)}), 4, quat);
    turn.evaluate(0.5);
    const auto half = testing::turnY(std::numbers::pi / 4);
    // Half of a quarter turn is an eighth turn. The tolerance allows for rounding in the
    // trigonometric functions.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*quat)[i], half[i], 1e-15) << i;
    }
}

// The first and last intervals have no outer neighbour, and a neighbour may share a key time: the
// mirrored end key keeps every weight finite.
TEST(Interpolant, CubicEndsStayFinite) {
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
            {"two keys", {0, 1}, {0, 10}},
            {"three keys", {0, 1, 2}, {0, 10, 5}},
            {"coincident neighbour before", {0, 0, 1, 2}, {3, 0, 10, 5}},
            {"coincident neighbour after", {0, 1, 2, 2}, {0, 10, 5, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = buffer(1);
        CubicInterpolant in(c.times, c.values, 1, out);
        const double last = c.times.back();
        // Steps of 0.125 are exact in binary, so the loop lands on the keys themselves. It stops
        // before the last key, which is held and not interpolated.
        for (double t = c.times.front(); t < last; t += 0.125) {
            ASSERT_NE(in.evaluate(t), nullptr) << t;
            EXPECT_TRUE(std::isfinite((*out)[0])) << t;
            EXPECT_TRUE(std::isfinite(in._weightPrev) && std::isfinite(in._weightNext)) << t;
        }
    }
    // The end intervals still pass through their keys.
    auto out = buffer(1);
    CubicInterpolant ends(NumberList{0, 1, 2}, NumberList{0, 10, 20}, 1, out);
    // Both times start an interval, where the curve must give the key's own value: 0 and 10.
    for (double t : {0.0, 1.0}) {
        ends.evaluate(t);
        EXPECT_EQ((*out)[0], 10 * t) << t;
    }
}

TEST(Interpolant, SharedListsThatShrinkStaySafe) {
    // The lists are passed as shared pointers, so the resize and clear below reach the interpolant
    // too.
    auto times = std::make_shared<std::vector<double>>(std::vector<double>{0, 1, 2, 3});
    auto values = std::make_shared<std::vector<double>>(std::vector<double>{0, 1, 4, 9});
    auto out = buffer(1);
    CubicInterpolant in(times, values, 1, out);
    in.evaluate(2.5);
    EXPECT_EQ(in._intervalIndex, 3);
    values->resize(2); // only keys 0 and 1 have values now
    // With two values left, just keys 0 and 1 count. The remembered index 3 no longer fits, and
    // 2.5 now lies after the last usable key, hence index 2 and the value 1.
    EXPECT_EQ(in.evaluate(2.5), out.get());
    EXPECT_EQ((*out)[0], 1) << "the last key that has values";
    EXPECT_EQ(in._intervalIndex, 2);
    in.evaluate(0.5);
    EXPECT_TRUE(std::isfinite((*out)[0]));
    times->clear();
    // Without keys there is nothing to hold, and evaluate returns null instead of the buffer.
    EXPECT_EQ(in.evaluate(0.5), nullptr);

    // Unordered times and NaN times load; the search still ends inside the keys.
    LinearInterpolant messy(NumberList{3, 1, std::numeric_limits<double>::quiet_NaN(), 0, 2},
                            NumberList{1, 2, 3, 4, 5}, 1, out);
    for (double t : {-1.0, 0.5, 1.5, 2.5, 9.0, std::numeric_limits<double>::quiet_NaN(), 0.1}) {
        messy.evaluate(t);
        // Five keys allow indices 0 to 5. The values are not checked, since unordered times give
        // no meaningful answer.
        EXPECT_GE(messy._intervalIndex, 0);
        EXPECT_LE(messy._intervalIndex, 5);
    }
}

TEST(Interpolant, ResultBufferMustHoldTheValues) {
    LinearInterpolant none(NumberList{0, 1}, NumberList{0, 0, 1, 1}, 2, nullptr);
    // The error comes from evaluate, not from construction. The second case has a buffer, but with
    // one slot for values of size 2.
    EXPECT_THROW(none.evaluate(0.5), kit::StateError);
    LinearInterpolant small(NumberList{0, 1}, NumberList{0, 0, 1, 1}, 2, buffer(1));
    EXPECT_THROW(small.evaluate(0.5), kit::StateError);
}

TEST(Interpolant, ReadsNativeKeysInPlace) {
    auto times = zgl::Float32Array::from({0, 1});
    auto values = zgl::Float32Array::from({0, 0.5, 2, 4.5});
    auto out = buffer(2);
    LinearInterpolant in(times, values, 2, out);
    in.evaluate(0.5);
    // Halfway between (0, 0.5) and (2, 4.5) is (1, 2.5). These numbers are exact as 32-bit floats,
    // so plain equality works.
    EXPECT_EQ(*out, (std::vector<double>{1, 2.5}));
    (*values)[2] = 4;
    // Evaluating at the same time stays in the remembered interval, yet must see the new value: (0
    // + 4) / 2 = 2.
    in.evaluate(0.5);
    EXPECT_EQ((*out)[0], 2) << "no copy: the native memory is read";
}

} // namespace
} // namespace lib3d
