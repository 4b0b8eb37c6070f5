// Quaternion: the change callback's exact firing, conversions from Euler angles and rotation
// matrices, and the flat-list operations the animation system blends with.
#include "lib3d/math/Quaternion.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/QuaternionByName.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace lib3d::math {
namespace {

// Counts callback runs. The hook is a plain function with an untyped pointer, so the address given
// to onChange must be that of a Counter, and the Counter must stay alive while the quaternion can
// still change.
struct Counter {
    int calls = 0;
    static void bump(void* self, lib3d::math::detail::HookCall) {
        ++static_cast<Counter*>(self)->calls;
    }
};

// With the default tolerance of 0 the components have to match exactly.
void expectQuaternion(const Quaternion& q, double x, double y, double z, double w, double tol = 0) {
    EXPECT_NEAR(q.x(), x, tol);
    EXPECT_NEAR(q.y(), y, tol);
    EXPECT_NEAR(q.z(), z, tol);
    EXPECT_NEAR(q.w(), w, tol);
}

TEST(QuaternionTest, CallbackRunsOncePerChangeAndNeverOnReads) {
    Quaternion q;
    Counter counter;
    q.onChange(&Counter::bump, &counter);
    // The cases run in order on this one quaternion, each starting from what the previous one
    // left. That matters for the two setFromEuler cases: the first stores the value silently, the
    // second stores the same value again with update set and still expects one call. The callback
    // therefore follows the call, not a comparison of old and new components.
    const struct {
        const char* what;
        std::function<void()> change;
        int calls;
    } cases[] = {
            {"setX", [&] { q.setX(1); }, 1},
            {"setW", [&] { q.setW(2); }, 1},
            {"copy", [&] { q.copy(Quaternion(0, 0, 0, 1)); }, 1},
            {"assignment", [&] { q = Quaternion(0, 1, 0, 0); }, 1},
            {"fromArray",
             [&] {
                 // Four components are written, yet the callback may run once only, after the
                 // whole value is in place.
                 q.fromArray(std::vector<double>{0, 0, 0, 1});
             },
             1},
            {"setFromAxisAngle", [&] { q.setFromAxisAngle(Vector3(0, 1, 0), 1); }, 1},
            {"setFromRotationMatrix", [&] { q.setFromRotationMatrix(Matrix4()); }, 1},
            {"multiply", [&] { q.multiply(Quaternion(0, 0, 1, 0)); }, 1},
            {"premultiply", [&] { q.premultiply(Quaternion(0, 0, 1, 0)); }, 1},
            {"conjugate", [&] { q.conjugate(); }, 1},
            {"setFromEuler", [&] { q.setFromEuler(Euler(1, 2, 3)); }, 0},
            {"setFromEuler update", [&] { q.setFromEuler(Euler(1, 2, 3), true); }, 1},
            {"reads", [&] { (void)(q.x() + q.length() + q.toJSON().size()); }, 0},
            {"clone", [&] { (void)q.clone(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting here keeps each expected count independent of the cases before it.
        counter.calls = 0;
        c.change();
        EXPECT_EQ(counter.calls, c.calls);
    }
}

TEST(QuaternionTest, CopiesNeverCarryTheCallback) {
    Counter counter;
    Quaternion q(1, 2, 3, 4);
    q.onChange(&Counter::bump, &counter);
    Quaternion constructed(q);
    // Were the callback copied along, this change and the one to the clone would both raise the
    // counter.
    constructed.setX(0);
    Quaternion cloned = q.clone();
    cloned.setX(0);
    EXPECT_EQ(counter.calls, 0);
    Quaternion target;
    target = q; // the target's own (empty) callback
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(target, q);
}

TEST(QuaternionTest, SetFromEuler) {
    for (std::string_view order : Euler::orders) {
        SCOPED_TRACE(order);
        // Starting from four non-zero components shows that x, y and z are all cleared and w is
        // set to 1.
        Quaternion q(1, 2, 3, 4);
        q.setFromEuler(Euler(0, 0, 0, order));
        EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    }
    Quaternion q;
    q.setFromEuler(Euler(M_PI / 2, 0, 0));
    // A quaternion holds half the angle, so a quarter turn about x gives sin and cos of 45 degrees
    // in x and w.
    expectQuaternion(q, std::sin(M_PI / 4), 0, 0, std::cos(M_PI / 4), 1e-16);

    // The capture has to exist before the call that logs, or the message would not be among its
    // lines.
    kit::ConsoleCapture capture;
    Counter counter;
    // This assignment comes before onChange so that it does not add to the count.
    q = Quaternion(1, 2, 3, 4);
    q.onChange(&Counter::bump, &counter);
    q.setFromEuler(Euler(1, 1, 1, "XXX"), true);
    EXPECT_EQ(q, Quaternion(1, 2, 3, 4));
    // The unknown order leaves the components alone, but because update was requested the callback
    // still runs.
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{
                      "LIB3D.Quaternion: .setFromEuler() encountered an unknown order: XXX"});
}

// Each order's formula is the product of the three single-axis rotations, the first letter of the
// order on the left: an independent check of every sign in the six rows.
TEST(QuaternionTest, SetFromEulerIsTheProductOfAxisRotationsInOrder) {
    // The three angles differ in size and sign and none is zero, so a swapped axis or a wrong sign
    // in a formula changes the result.
    const double angles[3] = {0.7, -1.1, 2.3};
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    for (std::string_view order : Euler::orders) {
        SCOPED_TRACE(order);
        Quaternion expected;
        for (char axis : order) {
            // The letters X, Y and Z are consecutive, so this gives 0, 1 and 2, the index into
            // both arrays.
            const int i = axis - 'X';
            // Multiplying on the right keeps the first letter leftmost: "YXZ" builds Y, then Y *
            // X, then Y * X * Z.
            expected.multiply(Quaternion().setFromAxisAngle(axes[i], angles[i]));
        }
        Quaternion q;
        q.setFromEuler(Euler(angles[0], angles[1], angles[2], order));
        expectQuaternion(q, expected.x(), expected.y(), expected.z(), expected.w(), 1e-15);
    }
}

// The scene node keeps its rotation and quaternion in step with these two callbacks: a change on
// either side updates the other once and stops there.
TEST(QuaternionTest, LinkedRotationAndQuaternionUpdateEachOtherOnce) {
    // Both callbacks receive the address of this object, so it must not move while they are
    // attached. The two counters show which side was notified and how often.
    struct Node {
        Euler rotation;
        Quaternion quaternion;
        int rotationChanges = 0;
        int quaternionChanges = 0;
    } node;
    node.rotation.onChange(
            [](void* self, lib3d::math::detail::HookCall) {
                auto* n = static_cast<Node*>(self);
                ++n->rotationChanges;
                // Passing false stores the quaternion without running its callback. With true,
                // that callback would write the rotation again while its own change is still being
                // handled.
                n->quaternion.setFromEuler(n->rotation, false);
            },
            &node);
    node.quaternion.onChange(
            [](void* self, lib3d::math::detail::HookCall) {
                auto* n = static_cast<Node*>(self);
                ++n->quaternionChanges;
                // This call leaves the rotation's callback unrun, which is why rotationChanges
                // stays at 1 through the quaternion changes below.
                n->rotation.setFromQuaternion(n->quaternion);
            },
            &node);

    node.rotation.setX(M_PI / 2);
    EXPECT_EQ(node.rotationChanges, 1);
    EXPECT_EQ(node.quaternionChanges, 0);
    expectQuaternion(node.quaternion, std::sin(M_PI / 4), 0, 0, std::cos(M_PI / 4), 1e-16);

    node.quaternion.setFromAxisAngle(Vector3(0, 1, 0), 0.5);
    EXPECT_EQ(node.rotationChanges, 1);
    EXPECT_EQ(node.quaternionChanges, 1);
    EXPECT_NEAR(node.rotation.x(), 0, 1e-7);
    EXPECT_NEAR(node.rotation.y(), 0.5, 1e-7);

    // Setting w alone leaves a quaternion that is not of unit length, so the counters are checked
    // here and the angles are not.
    node.quaternion.setW(1);
    EXPECT_EQ(node.rotationChanges, 1);
    EXPECT_EQ(node.quaternionChanges, 2);

    // With update, the quaternion's callback brings the rotation in step in its own order.
    node.rotation.setOrder("YXZ");
    // The baseline is taken after setOrder, so anything the change of order sets off is left out
    // of the count.
    const int before = node.quaternionChanges;
    node.quaternion.setFromEuler(Euler(0.25, 0, 0, "XYZ"), true);
    EXPECT_EQ(node.quaternionChanges, before + 1);
    EXPECT_EQ(node.rotation.order(), "YXZ");
    // A turn about x alone has the same angles in either order, so 0.25 survives the passage from
    // XYZ to YXZ.
    EXPECT_NEAR(node.rotation.x(), 0.25, 1e-7);
}

TEST(QuaternionTest, SetFromRotationMatrixCases) {
    Quaternion q;
    Matrix4 m;
    q.setFromRotationMatrix(m);
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    // Two negative factors make a true rotation, with the diagonal (-1, -1, 1). Its trace is -1,
    // so w is 0 and cannot serve as the divisor; the component belonging to the largest diagonal
    // entry has to be found first. The next two matrices do the same for x and y.
    m.makeScale(-1, -1, 1); // half turn about z: case 4
    q.setFromRotationMatrix(m);
    EXPECT_EQ(q, Quaternion(0, 0, 1, 0));
    m.makeScale(1, -1, -1); // about x: case 2
    q.setFromRotationMatrix(m);
    EXPECT_EQ(q, Quaternion(1, 0, 0, 0));
    m.makeScale(-1, 1, -1); // about y: case 3
    q.setFromRotationMatrix(m);
    EXPECT_EQ(q, Quaternion(0, 1, 0, 0));
}

TEST(QuaternionTest, MultiplyConjugateLength) {
    Quaternion q(1, 2, 3, 4);
    q.conjugate();
    EXPECT_EQ(q, Quaternion(-1, -2, -3, 4));
    // Conjugation changes signs and not the length: 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(q.length(), std::sqrt(30.0));

    // i * j = k, and the receiver may be either operand.
    Quaternion i(1, 0, 0, 0);
    i.multiply(Quaternion(0, 1, 0, 0));
    EXPECT_EQ(i, Quaternion(0, 0, 1, 0));
    Quaternion j(0, 1, 0, 0);
    // The argument goes on the left, giving i * j = k. The opposite order would give -k, so this
    // check tells premultiply from multiply.
    j.premultiply(Quaternion(1, 0, 0, 0));
    EXPECT_EQ(j, Quaternion(0, 0, 1, 0));

    // One buffer holds i at offset 0 and j at offset 4. The product overwrites i, so the operands
    // must be read before the first component is stored, and j must come through untouched.
    std::vector<double> buffer = {1, 0, 0, 0, 0, 1, 0, 0};
    Quaternion::multiplyQuaternionsFlat(buffer, 0, buffer, 0, buffer, 4);
    EXPECT_EQ(buffer, (std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0}));
    // Four places from offset 5 would end at 9, past the eight elements.
    EXPECT_THROW(Quaternion::multiplyQuaternionsFlat(buffer, 5, buffer, 0, buffer, 4),
                 kit::RangeError);
}

TEST(QuaternionTest, SlerpFlat) {
    const std::vector<double> a = {0, 0, 0, 1};
    const std::vector<double> b = {0, 0, 1, 0};
    const std::vector<double> notUnit = {0, 0, 2, 0};
    std::vector<double> dst(4, 9);

    // The second operand has length 2. At t = 0 and t = 1 the chosen end is copied exactly, and
    // two equal ends are copied for any t, so nothing is normalised on these paths.
    Quaternion::slerpFlat(dst, 0, a, 0, notUnit, 0, 0);
    EXPECT_EQ(dst, a);
    Quaternion::slerpFlat(dst, 0, a, 0, notUnit, 0, 1);
    EXPECT_EQ(dst, notUnit);
    Quaternion::slerpFlat(dst, 0, notUnit, 0, notUnit, 0, 0.3);
    EXPECT_EQ(dst, notUnit);

    Quaternion::slerpFlat(dst, 0, a, 0, b, 0, 0.5);
    // Halfway between no turn and a half turn about z is a quarter turn, whose half angle is 45
    // degrees.
    EXPECT_NEAR(dst[2], std::sin(M_PI / 4), 1e-15);
    EXPECT_NEAR(dst[3], std::cos(M_PI / 4), 1e-15);
    EXPECT_EQ(dst[0], 0);

    // q and -q: the shorter way, which is q itself.
    const std::vector<double> q = {0.5, 0.5, 0.5, 0.5};
    const std::vector<double> minusQ = {-0.5, -0.5, -0.5, -0.5};
    // The dot product of the two is -1. Without turning the sign of one of them, the blend would
    // not stay at q.
    Quaternion::slerpFlat(dst, 0, q, 0, minusQ, 0, 0.25);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(dst[i], 0.5, 1e-15);
    }

    // In place, inside one buffer.
    std::vector<double> buffer = {0, 0, 0, 1, 0, 0, 1, 0};
    // The destination is also the first operand, so its old values must be read before the result
    // is stored.
    Quaternion::slerpFlat(buffer, 0, buffer, 0, buffer, 4, 0.5);
    EXPECT_NEAR(buffer[2], std::sin(M_PI / 4), 1e-15);
    EXPECT_NEAR(buffer[3], std::cos(M_PI / 4), 1e-15);

    // Single-precision buffers work too; too short is an error with nothing written.
    std::array<float, 4> floats{};
    Quaternion::slerpFlat(floats, 0, a, 0, b, 0, 0.5);
    // The expected value is rounded to float as well, so the comparison can be exact.
    EXPECT_EQ(floats[3], static_cast<float>(std::cos(M_PI / 4)));
    std::array<float, 3> tooShort{7, 7, 7};
    EXPECT_THROW(Quaternion::slerpFlat(tooShort, 0, a, 0, b, 0, 0.5), kit::RangeError);
    EXPECT_EQ(tooShort[0], 7);
}

TEST(QuaternionTest, ByName) {
    Quaternion q;
    Counter counter;
    q.onChange(&Counter::bump, &counter);
    // A whole number is accepted as a component here, unlike the components of Vector3 by name.
    kit::List w{2};
    invoke(q, "w", w);
    EXPECT_EQ(q.w(), 2);
    EXPECT_EQ(counter.calls, 1);
    // The offset 1 skips the leading 0, so the components read are 0.5, 0, 0 and 1.
    kit::List fromArgs{kit::List{0, 0.5, 0, 0, 1}, 1};
    invoke(q, "fromArray", fromArgs);
    EXPECT_EQ(q, Quaternion(0.5, 0, 0, 1));
    // The outer list is the argument list, and its single entry is the four-place list to be
    // filled.
    kit::List out{kit::List(4, kit::Value(0))};
    const kit::Value written = invoke(q, "toArray", out);
    EXPECT_EQ(written.asList()[0].asDouble(), 0.5);
    kit::List none;
    EXPECT_DOUBLE_EQ(invoke(q, "length", none).asDouble(), std::sqrt(1.25));
    kit::List bad{"x"};
    EXPECT_THROW(invoke(q, "x", bad), kit::TypeError);
    EXPECT_THROW(invoke(q, "slerp", none), kit::TypeError);
}

} // namespace
} // namespace lib3d::math
