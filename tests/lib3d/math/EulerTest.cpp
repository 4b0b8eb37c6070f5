// Euler: round trips through quaternions in all six orders, the degenerate band, the array forms
// and the rule that conversions into an Euler never run its callback.
#include "lib3d/math/Euler.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/math/EulerByName.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace lib3d::math {
namespace {

// Counts callback runs. The hook is a plain function pointer with a context pointer, so bump is
// static and gets its Counter back from self; the Counter has to outlive the Euler's use of it.
struct Counter {
    int calls = 0;
    static void bump(void* self, lib3d::math::detail::HookCall) {
        ++static_cast<Counter*>(self)->calls;
    }
};

TEST(EulerTest, AllOrdersRoundTripThroughAQuaternion) {
    // The fixed seed makes each run draw the same angles, so a failure can be repeated.
    std::mt19937 rng(3);
    // The middle angle stays away from +-pi/2, where the arcsine entry reaches the singular band.
    std::uniform_real_distribution<double> wide(-3.1, 3.1), middle(-1.5, 1.5);
    for (std::string_view order : Euler::orders) {
        SCOPED_TRACE(order);
        for (int i = 0; i < 100; ++i) {
            // The wide range stays inside +-pi, so a recovered angle is the same number and not
            // one a full turn away.
            double angles[3] = {wide(rng), wide(rng), wide(rng)};
            // The angle from the arcsine is the order's second axis.
            angles[order[1] - 'X'] = middle(rng);
            // The order's letters index the array: for "YXZ" the second letter is X, so angles[0]
            // gets the narrow range.
            const Euler e(angles[0], angles[1], angles[2], order);
            Quaternion q;
            q.setFromEuler(e);
            Euler back(0, 0, 0, order);
            back.setFromQuaternion(q);
            // The conversion is given no order, so it must use and keep the one back was built
            // with.
            EXPECT_EQ(back.order(), order);
            EXPECT_NEAR(back.x(), e.x(), 2e-6);
            EXPECT_NEAR(back.y(), e.y(), 2e-6);
            EXPECT_NEAR(back.z(), e.z(), 2e-6);
        }
    }
}

TEST(EulerTest, DegenerateCaseAndUnknownOrder) {
    Matrix4 m;
    m.set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1); // quarter turn about y: M13 = 1
    Euler e(1, 2, 3);
    // With M13 = 1 the middle angle is exactly a quarter turn. The old angles 1, 2 and 3 must all
    // be replaced, the third by 0.
    e.setFromRotationMatrix(m);
    EXPECT_EQ(e.x(), 0);
    EXPECT_EQ(e.y(), M_PI / 2);
    EXPECT_EQ(e.z(), 0);

    // The capture has to exist before the call, as it collects the console lines written from then
    // on.
    kit::ConsoleCapture capture;
    Euler u(1, 2, 3);
    u.setFromRotationMatrix(m, "ABC");
    // An unknown order is logged rather than thrown: the three angles stay as they were, but the
    // order text "ABC" is still stored.
    EXPECT_EQ(u, Euler(1, 2, 3, "ABC"));
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{
                      "LIB3D.Euler: .setFromRotationMatrix() encountered an unknown order: ABC"});
}

// In the singular band (middle angle at a quarter turn) every order sets its third angle to 0 and
// still describes the same rotation.
TEST(EulerTest, DegenerateCaseInEveryOrderKeepsTheRotation) {
    for (std::string_view order : Euler::orders) {
        for (double middle : {M_PI / 2, -M_PI / 2}) {
            SCOPED_TRACE(std::string(order) + (middle > 0 ? " +" : " -"));
            // In this band the first and third turns act about the same line, so only their
            // combination can be recovered. The angles 0.4 and -0.6 therefore do not come back one
            // by one, and the test compares rotation matrices instead.
            double angles[3] = {0.4, 0.9, -0.6};
            angles[order[1] - 'X'] = middle;
            Quaternion q;
            q.setFromEuler(Euler(angles[0], angles[1], angles[2], order));
            Matrix4 m;
            m.makeRotationFromQuaternion(q);

            Euler back(0, 0, 0, order);
            back.setFromRotationMatrix(m);
            const double result[3] = {back.x(), back.y(), back.z()};
            EXPECT_EQ(result[order[2] - 'X'], 0);
            // The tolerance is wide because the arcsine is steep near 1: an entry off by 6e-8,
            // about one float rounding, moves the angle by about sqrt(2 * 6e-8) = 3.5e-4.
            EXPECT_NEAR(result[order[1] - 'X'], middle, 1e-3);

            Quaternion again;
            again.setFromEuler(back);
            Matrix4 m2;
            m2.makeRotationFromQuaternion(again);
            // Comparing matrices also avoids the sign question, since q and -q give the same
            // matrix.
            for (int i = 0; i < 16; ++i) {
                EXPECT_NEAR(m2.elements[i], m.elements[i], 1e-6) << "element " << i;
            }
        }
    }
}

TEST(EulerTest, CallbackRunsAfterSettersButNotAfterConversions) {
    Euler e;
    Counter counter;
    e.onChange(&Counter::bump, &counter);
    // Each chained setter notifies once, setOrder included, which makes four calls.
    e.setX(1).setY(2).setZ(3).setOrder("YXZ");
    EXPECT_EQ(counter.calls, 4);
    counter.calls = 0;
    Quaternion q;
    q.setFromAxisAngle(Vector3(0, 1, 0), 0.5);
    e.setFromQuaternion(q);
    Matrix4 m;
    e.setFromRotationMatrix(m);
    EXPECT_EQ(counter.calls, 0);
    // Neither conversion was given an order, so the one set earlier remains.
    EXPECT_EQ(e.order(), "YXZ");
    // Three angles are stored but the callback runs once, not once per component.
    e.fromArray(std::vector<double>{0.1, 0.2, 0.3});
    EXPECT_EQ(counter.calls, 1);
    // Assignment counts as a change: it copies the values, keeps the target's own callback and
    // runs it.
    e = Euler(1, 2, 3);
    EXPECT_EQ(counter.calls, 2);
    // Copies and clones do not inherit the callback, so changing them leaves the count at 2.
    Euler copy(e);
    copy.setX(5);
    e.clone().setX(5);
    EXPECT_EQ(counter.calls, 2);
}

TEST(EulerTest, ArrayForms) {
    Euler e(0, 0, 0, "ZYX");
    // Three entries leave the order alone. A fourth is a position in Euler::orders, where 0 is
    // "XYZ", 4 is "YXZ" and 5 is "ZYX".
    e.fromArray(kit::List{0.1, 0.2, 0.3});
    EXPECT_EQ(e, Euler(0.1, 0.2, 0.3, "ZYX"));
    e.fromArray(kit::List{0.1, 0.2, 0.3, 4.0});
    EXPECT_EQ(e.order(), "YXZ");
    // The order's position is truncated, not rounded.
    e.fromArray(kit::List{0.1, 0.2, 0.3, 5.9});
    EXPECT_EQ(e.order(), "ZYX");
    // Truncation goes toward zero, so -0.5 becomes position 0, while -1.0 stays -1 and is rejected
    // below.
    e.fromArray(kit::List{0.1, 0.2, 0.3, -0.5});
    EXPECT_EQ(e.order(), "XYZ");
    // Puts the order back to position 4, so that the check after the failing calls can tell
    // whether one of them changed it.
    e.fromArray(kit::List{0.1, 0.2, 0.3, 4.0});
    EXPECT_THROW(e.fromArray(kit::List{0.1, 0.2, 0.3, 6.0}), kit::RangeError);
    EXPECT_THROW(e.fromArray(kit::List{0.1, 0.2, 0.3, -1.0}), kit::RangeError);
    EXPECT_THROW(e.fromArray(kit::List{0.1, 0.2, 0.3, std::nan("")}), kit::UnsupportedError);
    EXPECT_THROW(e.fromArray(kit::List{0.1, 0.2}), kit::RangeError);
    EXPECT_EQ(e, Euler(0.1, 0.2, 0.3, "YXZ"));

    const kit::List json = Euler(1, 2, 3, "ZYX").toJSON();
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[0].asDouble(), 1);
    EXPECT_EQ(json[3].asInt(), 5);
    // An order that is not in the table is written as -1, so the list keeps its four entries.
    EXPECT_EQ(Euler(1, 2, 3, "QQQ").toJSON()[3].asInt(), -1);

    const kit::List fresh = e.toArray();
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_EQ(fresh[3].asInt(), 4);
    kit::List list(6, kit::Value(0));
    // Four values from offset 2 fill places 2 to 5 exactly; the five-entry list below is one place
    // short and must throw.
    e.toArray(list, 2);
    EXPECT_EQ(list[2].asDouble(), 0.1);
    EXPECT_EQ(list[5].asInt(), 4);
    kit::List shortList(5, kit::Value(0));
    EXPECT_THROW(e.toArray(shortList, 2), kit::RangeError);

    // Here the order's position is the integer 0 rather than a real, and both forms are accepted.
    kit::List byName{kit::List{1.0, 2.0, 3.0, 0}};
    invoke(e, "fromArray", byName);
    EXPECT_EQ(e, Euler(1, 2, 3, "XYZ"));
    kit::List none;
    EXPECT_EQ(invoke(e, "order", none).asString(), "XYZ");
    // Without arguments "order" reads the value. An integer argument is refused, even though the
    // array form stores the order as a number.
    kit::List badOrder{1};
    EXPECT_THROW(invoke(e, "order", badOrder), kit::TypeError);
}

} // namespace
} // namespace lib3d::math
