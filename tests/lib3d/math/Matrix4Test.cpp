// Matrix4: single-precision storage with double arithmetic (exact read-backs), products with
// aliasing, inversion, projections, lookAt, and compose/decompose with the quaternion's change
// callback.
#include "lib3d/math/Matrix4.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix4ByName.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace lib3d::math {
namespace {

const std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sixteen different primes, passed by rows. No two entries are equal, so a swapped index or a
// transposed result changes the outcome.
Matrix4 sample() {
    Matrix4 m;
    m.set(2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53);
    return m;
}

// The product written out by rows and columns, rounded to float per entry.
Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                // The product of two floats fits exactly in a double, so rounding happens in the
                // sum and the final narrowing, not in each term.
                sum += double(a.elements[k * 4 + row]) * double(b.elements[col * 4 + k]);
            }
            r.elements[col * 4 + row] = static_cast<float>(sum);
        }
    }
    return r;
}

void expectNearIdentity(const Matrix4& m, double tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.elements[i], kIdentity[i], tolerance) << "element " << i;
    }
}

// The static function receives its Counter through the untyped context pointer, as the hook calls
// for a plain function pointer.
struct Counter {
    int calls = 0;
    static void bump(void* self, lib3d::math::detail::HookCall) {
        ++static_cast<Counter*>(self)->calls;
    }
};

TEST(Matrix4Test, NewIsIdentityAndStoresSinglePrecision) {
    Matrix4 m;
    EXPECT_EQ(Matrix4::type, "Matrix4");
    EXPECT_EQ(m.elements, kIdentity);
    static_assert(sizeof(Matrix4) == 16 * sizeof(float), "elements are inline");
    for (int place = 0; place < 16; ++place) {
        SCOPED_TRACE(place);
        double n[16] = {};
        // One place at a time holds 0.1 and the rest are 0, so a value stored in the wrong element
        // is noticed. For example, place 1 (row 0, column 1) must land in element 4.
        n[place] = 0.1;
        m.set(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12],
              n[13], n[14], n[15]);
        // Row-major place r*4+c is stored at column-major c*4+r.
        const int stored = (place % 4) * 4 + place / 4;
        // 0.1 has no exact float form. Widened back to double, the stored float reads
        // 0.10000000149011612, and the JSON must show that value and not 0.1.
        EXPECT_EQ(static_cast<double>(m.elements[stored]), 0.10000000149011612);
        EXPECT_EQ(m.toJSON()[stored].asDouble(), 0.10000000149011612);
    }
    m.identity();
    EXPECT_EQ(m.elements, kIdentity);
}

TEST(Matrix4Test, ProductsMayAliasTheReceiver) {
    const Matrix4 a = sample();
    // Computed from an untouched copy. If the method wrote entries while still reading its
    // operands, later sums would use results in place of inputs and differ from this.
    const Matrix4 expected = product(a, a);
    Matrix4 m = a;
    m.multiplyMatrices(m, m);
    EXPECT_EQ(m.elements, expected.elements);
    m = a;
    m.premultiply(m);
    EXPECT_EQ(m.elements, expected.elements);

    Matrix4 t;
    t.makeTranslation(1, 2, 3);
    m = a;
    // multiply puts the argument on the right (m * t) and premultiply puts it on the left (t * m).
    // With a translation the two differ, so a mix-up would show.
    m.multiply(t);
    EXPECT_EQ(m.elements, product(a, t).elements);
    m = a;
    m.premultiply(t);
    EXPECT_EQ(m.elements, product(t, a).elements);
}

TEST(Matrix4Test, InvertAndDeterminant) {
    Matrix4 m;
    m.invert();
    EXPECT_EQ(m.elements, kIdentity);

    // Rows 1 and 2 proportional: determinant exactly 0 gives sixteen zeros.
    m.set(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 2, 1);
    EXPECT_EQ(m.determinant(), 0);
    m.invert();
    EXPECT_EQ(m.elements, (std::array<float, 16>{}));

    // A NaN determinant is not "exactly 0": the NaN flows into the elements instead of zeros.
    m.identity().elements[0] = std::numeric_limits<float>::quiet_NaN();
    m.invert();
    EXPECT_TRUE(std::isnan(m.elements[0]));

    // A diagonal matrix gives results that can be checked by hand: determinant 2 * 4 * 8 = 64 and
    // reciprocals 0.5, 0.25 and 0.125, all exact in float.
    m.set(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1);
    EXPECT_EQ(m.determinant(), 64);
    m.invert();
    EXPECT_EQ(m.elements[0], 0.5f);
    EXPECT_EQ(m.elements[5], 0.25f);
    EXPECT_EQ(m.elements[10], 0.125f);

    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-3, 3);
    for (int i = 0; i < 20; ++i) {
        Matrix4 r;
        // C++ does not fix the order in which these arguments are evaluated, so which entry gets
        // which draw may vary between compilers. The check holds for any assignment.
        r.set(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng),
              d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        // Nearly singular matrices magnify the float rounding of the stored inverse beyond the
        // tolerance, so they are skipped.
        if (std::fabs(r.determinant()) < 0.5) {
            continue;
        }
        Matrix4 inverse = r;
        inverse.invert();
        expectNearIdentity(Matrix4().multiplyMatrices(r, inverse), 1e-4);
    }
}

TEST(Matrix4Test, ProjectionsGiveExactEntries) {
    Matrix4 p;
    // With near 1 and far 3, element 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1 /
    // (3 - 1) = -3. The -1 in element 11 makes w equal to -z.
    p.makePerspective(-1, 1, 1, -1, 1, 3);
    const std::array<float, 16> perspective = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    EXPECT_EQ(p.elements, perspective);

    Matrix4 o;
    // The width 4 gives 2 / 4 = 0.5, the height 2 gives 1, and the depth 10 gives -0.2. Element 14
    // is -(10 + 0) / 10 = -1.
    o.makeOrthographic(-2, 2, 1, -1, 0, 10);
    EXPECT_EQ(o.elements[0], 0.5f);
    EXPECT_EQ(o.elements[5], 1.0f);
    // -0.2 is not exact in float, so the expected value is narrowed first; a plain double -0.2
    // would not match.
    EXPECT_EQ(static_cast<double>(o.elements[10]), static_cast<double>(static_cast<float>(-0.2)));
    EXPECT_EQ(o.elements[12], 0.0f);
    EXPECT_EQ(o.elements[13], 0.0f);
    EXPECT_EQ(o.elements[14], -1.0f);
    EXPECT_EQ(o.elements[15], 1.0f);
}

TEST(Matrix4Test, LookAt) {
    Matrix4 m;
    m.makeTranslation(4, 5, 6);
    const Vector3 eye(1, 2, 3);
    // Eye and target coincide, so there is no view direction to normalise, and the rotation falls
    // back to the identity. lookAt writes only the rotation part, so the earlier translation
    // stays.
    m.lookAt(eye, eye, Vector3(0, 1, 0));
    Matrix4 expected;
    expected.makeTranslation(4, 5, 6);
    EXPECT_EQ(m.elements, expected.elements) << "identity rotation, translation kept";

    // up parallel to the view direction: z is nudged on its z component and stays orthonormal.
    m.lookAt(Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
    // The columns of the matrix are its axes: elements 0 to 2 are x, 4 to 6 are y and 8 to 10 are
    // z.
    Vector3 z(m.elements[8], m.elements[9], m.elements[10]);
    EXPECT_GT(z.z, 0);
    EXPECT_LT(z.z, 0.001);
    Vector3 x(m.elements[0], m.elements[1], m.elements[2]);
    Vector3 y(m.elements[4], m.elements[5], m.elements[6]);
    EXPECT_NEAR(x.length(), 1, 1e-6);
    EXPECT_NEAR(y.length(), 1, 1e-6);
    EXPECT_NEAR(z.length(), 1, 1e-6);
    EXPECT_NEAR(x.dot(y), 0, 1e-6);
    EXPECT_NEAR(y.dot(z), 0, 1e-6);
    EXPECT_EQ(m.elements[12], 4);

    // Looking down -z from +z is the identity rotation.
    m.identity().lookAt(Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(m.elements, kIdentity);
}

TEST(Matrix4Test, ScaleExtractRotationAndMaxScale) {
    Matrix4 m;
    // scale multiplies the columns, so their lengths become 2, 3 and 4 and the largest is 4.
    m.makeRotationX(0.5).scale(Vector3(2, 3, 4));
    EXPECT_NEAR(m.getMaxScaleOnAxis(), 4, 1e-6);
    // The source is the receiver itself. Dividing each column by its own length has to give back
    // the pure rotation even though input and output share storage.
    m.extractRotation(m);
    Matrix4 r;
    r.makeRotationX(0.5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.elements[i], r.elements[i], 1e-7);
    }
    // Element 9 lies in the third column, so the length of that column is NaN; taking the maximum
    // must not drop it in favour of the other two.
    m.elements[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(m.getMaxScaleOnAxis()));
}

TEST(Matrix4Test, DecomposeReportsMirrorOnX) {
    Vector3 position, scale;
    Quaternion q;
    Matrix4 m;
    // Column lengths are never negative, so a mirror shows only in the sign of the determinant,
    // and decompose puts that sign on x.
    m.makeScale(-1, 1, 1).decompose(position, q, scale);
    EXPECT_EQ(scale, Vector3(-1, 1, 1));
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));

    // The mirror on y is also reported on x. What remains is diag(-1, -1, 1), a half turn about z,
    // which is the quaternion (0, 0, 1, 0); together they give the same matrix.
    m.makeScale(1, -1, 1).decompose(position, q, scale);
    EXPECT_EQ(scale, Vector3(-1, 1, 1));
    EXPECT_EQ(q, Quaternion(0, 0, 1, 0));
}

TEST(Matrix4Test, ComposeThenDecomposeRoundTrips) {
    std::mt19937 rng(42);
    // Scales are all positive, so the determinant is too, and decompose has no sign to move onto
    // x.
    std::uniform_real_distribution<double> pos(-100, 100), unit(-1, 1), sc(0.1, 10);
    for (int i = 0; i < 200; ++i) {
        const Vector3 position(pos(rng), pos(rng), pos(rng));
        Quaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
        // compose needs a unit quaternion to yield a pure rotation, so the random one is divided
        // by its length.
        const double len = q.length();
        q = Quaternion(q.x() / len, q.y() / len, q.z() / len, q.w() / len);
        const Vector3 scale(sc(rng), sc(rng), sc(rng));

        Matrix4 m;
        m.compose(position, q, scale);

        Vector3 p2, s2;
        Quaternion q2;
        Counter counter;
        // The callback sees the new position and the old scale.
        struct Seen {
            Counter* counter;
            Vector3* position;
            Vector3* scale;
            Vector3 positionSeen, scaleSeen;
        } seen{&counter, &p2, &s2, {}, {}};
        // A lambda without captures converts to a plain function pointer, so everything it needs
        // travels through ctx. The pointers to p2 and s2 let it read the outputs while decompose
        // is still running.
        q2.onChange(
                [](void* ctx, lib3d::math::detail::HookCall) {
                    auto* s = static_cast<Seen*>(ctx);
                    ++s->counter->calls;
                    s->positionSeen = *s->position;
                    s->scaleSeen = *s->scale;
                },
                &seen);
        m.decompose(p2, q2, s2);
        // Four components change, yet the callback runs once. Position is written before the
        // quaternion and scale after it, so the scale seen is still the default vector.
        EXPECT_EQ(counter.calls, 1);
        EXPECT_EQ(seen.positionSeen, p2);
        EXPECT_EQ(seen.scaleSeen, Vector3());

        const double fp = 1e-6; // relative single-precision error
        // Tolerances grow with the size of the values: positions reach 100 and scales reach 10, so
        // the relative error is multiplied by those bounds.
        EXPECT_NEAR(p2.x, position.x, 100 * fp);
        EXPECT_NEAR(p2.y, position.y, 100 * fp);
        EXPECT_NEAR(p2.z, position.z, 100 * fp);
        EXPECT_NEAR(s2.x, scale.x, 10 * fp);
        EXPECT_NEAR(s2.y, scale.y, 10 * fp);
        EXPECT_NEAR(s2.z, scale.z, 10 * fp);
        // q and -q are the same rotation.
        const double sign =
                q.x() * q2.x() + q.y() * q2.y() + q.z() * q2.z() + q.w() * q2.w() < 0 ? -1 : 1;
        EXPECT_NEAR(sign * q2.x(), q.x(), 1e-5);
        EXPECT_NEAR(sign * q2.y(), q.y(), 1e-5);
        EXPECT_NEAR(sign * q2.z(), q.z(), 1e-5);
        EXPECT_NEAR(sign * q2.w(), q.w(), 1e-5);
        EXPECT_NEAR(q2.length(), 1, 1e-6);
    }
}

TEST(Matrix4Test, ComposeReadsTheQuaternionWithoutCallback) {
    Quaternion q;
    q.setFromAxisAngle(Vector3(1, 0, 0), 0.5);
    Counter counter;
    // Registered after setFromAxisAngle, so the count covers only what makeRotationFromQuaternion
    // does, which must be reading alone.
    q.onChange(&Counter::bump, &counter);
    Matrix4 a, b;
    a.makeRotationFromQuaternion(q);
    b.makeRotationX(0.5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.elements[i], b.elements[i], 1e-7);
    }
    EXPECT_EQ(counter.calls, 0);
}

TEST(Matrix4Test, ListsAndByName) {
    Matrix4 m;
    // Two unused places plus sixteen values: the matrix fits exactly from offset 2 to the end.
    std::vector<double> list(18, 0.0);
    sample().toArray(list, 2);
    m.fromArray(list, 2);
    EXPECT_EQ(m.elements, sample().elements);
    std::vector<double> shortList(15, 7.0);
    EXPECT_THROW(m.toArray(shortList), kit::RangeError);
    // Fifteen places are one too few, and the first is still 7, so the size is checked before
    // anything is written.
    EXPECT_EQ(shortList[0], 7.0);
    EXPECT_THROW(m.fromArray(shortList), kit::RangeError);

    kit::List args;
    for (int i = 0; i < 16; ++i) {
        // Places 0, 5, 10 and 15 form the diagonal. Integers and reals are mixed here and both are
        // accepted, unlike Matrix3's set by name.
        args.push_back(i % 5 == 0 ? kit::Value(1) : kit::Value(0.0));
    }
    EXPECT_TRUE(invoke(m, "set", args).isAbsent());
    EXPECT_EQ(m.elements, kIdentity);
    kit::List none;
    EXPECT_EQ(invoke(m, "elements", none).asList().size(), 16u);
    kit::List scaleArgs{kit::Value::of(Vector3(2, 2, 2))};
    invoke(m, "scale", scaleArgs);
    EXPECT_EQ(m.elements[0], 2);
    // By name, scale takes a Vector3; a bare number is not spread over the three axes.
    kit::List bad{2};
    EXPECT_THROW(invoke(m, "scale", bad), kit::TypeError);
    kit::List cloneArgs;
    EXPECT_EQ(invoke(m, "clone", cloneArgs).as<Matrix4>()->elements, m.elements);
}

} // namespace
} // namespace lib3d::math
