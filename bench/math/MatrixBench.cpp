// Math hot paths beside hand-written reference loops with the same semantics (double arithmetic,
// float stores) on plain arrays: Matrix4 multiply and invert, Vector3.applyMatrix4 and
// Quaternion.slerpFlat. Compare each BM_<Op> with BM_<Op>Reference; the target is at most 1.3 times
// the reference.
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "support/MatrixReference.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace lib3d::math;

namespace {

// Runs each math operation over a fixed batch of random inputs, first through the library and then
// through a plain loop, so the two rows of a pair can be compared. The generators use constant
// seeds, which gives both sides of a pair the same values. For the matrix operations,
// sameMatrices() must first find the results identical, or the reference row is skipped with an
// error. Inputs stay constant across passes and results go to separate storage, so every pass does
// the same work.
constexpr int kCount = 256;

// The seed is set on every call, so each call returns the same list. That is what lets the library
// row, the reference row and sameMatrices() work on equal matrices without sharing storage.
std::vector<std::array<float, 16>> randomElements() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-2, 2);
    std::vector<std::array<float, 16>> out(kCount);
    for (auto& e : out) {
        for (float& v : e) {
            v = static_cast<float>(d(rng));
        }
    }
    return out;
}

std::vector<Matrix4> randomMatrices() {
    std::vector<Matrix4> out(kCount);
    const auto elements = randomElements();
    for (int i = 0; i < kCount; ++i) {
        out[i].elements = elements[i];
    }
    return out;
}

// --- Matrix4.multiplyMatrices ---

void BM_Matrix4Multiply(benchmark::State& state) {
    const auto inputs = randomMatrices();
    std::vector<Matrix4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The modulo pairs the last matrix, 255, with matrix 0, so the batch gives kCount
            // products without reading past the end.
            out[i].multiplyMatrices(inputs[i], inputs[(i + 1) % kCount]);
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the results as read, so the stores can't be dropped or merged
        // across passes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4Multiply);

// Declared early because sameMatrices() calls it ahead of its definition.
void referenceInvert(float* e);

// The reference's products and inverses bit for bit (a singular matrix among the inverses).
bool sameMatrices(bool invert) {
    auto inputs = randomMatrices();
    // The second group of four is twice the first, so the determinant is zero and the zero-fill
    // branch gets compared too. The entries are small integers, so the cancellation is exact: 1*20
    // - 2*20 - 3*20 + 4*20 = 0.
    inputs[7].elements = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5};
    for (int i = 0; i < kCount; ++i) {
        Matrix4 library = inputs[i];
        std::array<float, 16> reference = inputs[i].elements;
        if (invert) {
            library.invert();
            referenceInvert(reference.data());
        } else {
            const Matrix4& next = inputs[(i + 1) % kCount];
            library.multiplyMatrices(inputs[i], next);
            zarvane::bench::multiplyReference(inputs[i].elements.data(), next.elements.data(),
                                              reference.data());
        }
        // Comparing bytes is stricter than comparing values: 0 and -0 count as different here,
        // though == would accept them.
        if (std::memcmp(library.elements.data(), reference.data(), sizeof(reference)) != 0) {
            return false;
        }
    }
    return true;
}

void BM_Matrix4MultiplyReference(benchmark::State& state) {
    // Runs outside the timed loop, so the check costs the result nothing.
    if (!sameMatrices(false)) {
        state.SkipWithError("the reference's products differ from the library's");
        return;
    }
    const auto inputs = randomElements();
    std::vector<std::array<float, 16>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            zarvane::bench::multiplyReference(inputs[i].data(), inputs[(i + 1) % kCount].data(),
                                              out[i].data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4MultiplyReference);

// --- Matrix4.invert ---

// Inverse by the adjugate with each exact product of two entries formed once and shared by the
// cofactors that use it (a product of two floats is exact in a double, so sharing changes no
// rounding); the sums run in the library's order so the results agree bit for bit.
void referenceInvert(float* e) {
    // All sixteen entries are copied out before anything is written, which is what allows the
    // inverse to overwrite its input. Storage is by column, so n12, row 1 and column 2, is e[4].
    const double n11 = e[0], n21 = e[1], n31 = e[2], n41 = e[3];
    const double n12 = e[4], n22 = e[5], n32 = e[6], n42 = e[7];
    const double n13 = e[8], n23 = e[9], n33 = e[10], n43 = e[11];
    const double n14 = e[12], n24 = e[13], n34 = e[14], n44 = e[15];
    // The digits name the two factors, so p1122 is n11 * n22. The 36 products cover each pair of
    // rows among the first three with every pair of different columns; entries of row 4 are
    // multiplied in later.
    const double p1122 = n11 * n22;
    const double p1123 = n11 * n23;
    const double p1124 = n11 * n24;
    const double p1132 = n11 * n32;
    const double p1133 = n11 * n33;
    const double p1134 = n11 * n34;
    const double p1221 = n12 * n21;
    const double p1223 = n12 * n23;
    const double p1224 = n12 * n24;
    const double p1231 = n12 * n31;
    const double p1233 = n12 * n33;
    const double p1234 = n12 * n34;
    const double p1321 = n13 * n21;
    const double p1322 = n13 * n22;
    const double p1324 = n13 * n24;
    const double p1331 = n13 * n31;
    const double p1332 = n13 * n32;
    const double p1334 = n13 * n34;
    const double p1421 = n14 * n21;
    const double p1422 = n14 * n22;
    const double p1423 = n14 * n23;
    const double p1431 = n14 * n31;
    const double p1432 = n14 * n32;
    const double p1433 = n14 * n33;
    const double p2132 = n21 * n32;
    const double p2133 = n21 * n33;
    const double p2134 = n21 * n34;
    const double p2231 = n22 * n31;
    const double p2233 = n22 * n33;
    const double p2234 = n22 * n34;
    const double p2331 = n23 * n31;
    const double p2332 = n23 * n32;
    const double p2334 = n23 * n34;
    const double p2431 = n24 * n31;
    const double p2432 = n24 * n32;
    const double p2433 = n24 * n33;
    // These four cofactors serve twice: they give the determinant along the first column, and
    // after scaling they become e[0], e[4], e[8] and e[12]. Reordering the terms can change the
    // last bit and make sameMatrices() fail.
    const double t11 =
            p2334 * n42 - p2433 * n42 + p2432 * n43 - p2234 * n43 - p2332 * n44 + p2233 * n44;
    const double t12 =
            p1433 * n42 - p1334 * n42 - p1432 * n43 + p1234 * n43 + p1332 * n44 - p1233 * n44;
    const double t13 =
            p1324 * n42 - p1423 * n42 + p1422 * n43 - p1224 * n43 - p1322 * n44 + p1223 * n44;
    const double t14 =
            p1423 * n32 - p1324 * n32 - p1422 * n33 + p1224 * n33 + p1322 * n34 - p1223 * n34;
    const double det = n11 * t11 + n21 * t12 + n31 * t13 + n41 * t14;
    // A singular matrix becomes all zeros instead of being divided by zero. A NaN determinant is
    // not equal to 0, so it passes on and spreads into the result.
    if (det == 0) {
        std::fill(e, e + 16, 0.0f);
        return;
    }
    // The reciprocal is taken once in double, and rounding to float happens only at each store.
    // Dividing each cofactor by det instead could round differently. For a diagonal of 2, 2, 2, 1,
    // t11 is 4 and det is 8, so e[0] = 4 * 0.125 = 0.5.
    const double d = 1 / det;
    e[0] = static_cast<float>(t11 * d);
    e[1] = static_cast<float>(
            (p2433 * n41 - p2334 * n41 - p2431 * n43 + p2134 * n43 + p2331 * n44 - p2133 * n44) *
            d);
    e[2] = static_cast<float>(
            (p2234 * n41 - p2432 * n41 + p2431 * n42 - p2134 * n42 - p2231 * n44 + p2132 * n44) *
            d);
    e[3] = static_cast<float>(
            (p2332 * n41 - p2233 * n41 - p2331 * n42 + p2133 * n42 + p2231 * n43 - p2132 * n43) *
            d);
    e[4] = static_cast<float>(t12 * d);
    e[5] = static_cast<float>(
            (p1334 * n41 - p1433 * n41 + p1431 * n43 - p1134 * n43 - p1331 * n44 + p1133 * n44) *
            d);
    e[6] = static_cast<float>(
            (p1432 * n41 - p1234 * n41 - p1431 * n42 + p1134 * n42 + p1231 * n44 - p1132 * n44) *
            d);
    e[7] = static_cast<float>(
            (p1233 * n41 - p1332 * n41 + p1331 * n42 - p1133 * n42 - p1231 * n43 + p1132 * n43) *
            d);
    e[8] = static_cast<float>(t13 * d);
    e[9] = static_cast<float>(
            (p1423 * n41 - p1324 * n41 - p1421 * n43 + p1124 * n43 + p1321 * n44 - p1123 * n44) *
            d);
    e[10] = static_cast<float>(
            (p1224 * n41 - p1422 * n41 + p1421 * n42 - p1124 * n42 - p1221 * n44 + p1122 * n44) *
            d);
    e[11] = static_cast<float>(
            (p1322 * n41 - p1223 * n41 - p1321 * n42 + p1123 * n42 + p1221 * n43 - p1122 * n43) *
            d);
    // For an identity matrix with n14 = 5, t14 is -5 and det is 1, so the translation comes back
    // negated, as an inverse should.
    e[12] = static_cast<float>(t14 * d);
    e[13] = static_cast<float>(
            (p1324 * n31 - p1423 * n31 + p1421 * n33 - p1124 * n33 - p1321 * n34 + p1123 * n34) *
            d);
    e[14] = static_cast<float>(
            (p1422 * n31 - p1224 * n31 - p1421 * n32 + p1124 * n32 + p1221 * n34 - p1122 * n34) *
            d);
    e[15] = static_cast<float>(
            (p1223 * n31 - p1322 * n31 + p1321 * n32 - p1123 * n32 - p1221 * n33 + p1122 * n33) *
            d);
}

void BM_Matrix4Invert(benchmark::State& state) {
    const auto inputs = randomMatrices();
    std::vector<Matrix4> work(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // invert() works in place, so the input is copied afresh each time; otherwise every
            // second pass would invert an inverse. The copy is timed, and the reference row pays
            // for it as well.
            work[i] = inputs[i];
            work[i].invert();
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4Invert);

void BM_Matrix4InvertReference(benchmark::State& state) {
    if (!sameMatrices(true)) {
        state.SkipWithError("the reference's inverses differ from the library's");
        return;
    }
    const auto inputs = randomElements();
    std::vector<std::array<float, 16>> work(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            work[i] = inputs[i];
            referenceInvert(work[i].data());
        }
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4InvertReference);

// --- Vector3.applyMatrix4 ---

constexpr int kPoints = 1024;

// Three bare doubles, so the reference loop uses no library code for its points.
struct PlainPoint {
    double x, y, z;
};

// Draws x, y and z in the same order from the same seed for either point type, so Vector3 and
// PlainPoint lists hold equal coordinates.
template <class Point>
std::vector<Point> randomPoints() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-10, 10);
    std::vector<Point> out(kPoints);
    for (auto& p : out) {
        p.x = d(rng);
        p.y = d(rng);
        p.z = d(rng);
    }
    return out;
}

// The points have z between -10 and 10, and the translation by -20 moves them to between -30 and
// -10. That keeps them away from zero depth, where the perspective divide would blow up.
Matrix4 transform() {
    Matrix4 m;
    m.makePerspective(-1, 1, 1, -1, 1, 100);
    Matrix4 view;
    view.makeTranslation(0.5, -0.25, -20);
    return m.multiply(view);
}

void BM_Vector3ApplyMatrix4(benchmark::State& state) {
    const Matrix4 m = transform();
    const auto source = randomPoints<Vector3>();
    std::vector<Vector3> points(kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            // Starts from the untouched source each time, since applying the matrix repeatedly to
            // the same point would let the values drift from pass to pass.
            points[i] = source[i];
            points[i].applyMatrix4(m);
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Vector3ApplyMatrix4);

void BM_Vector3ApplyMatrix4Reference(benchmark::State& state) {
    const std::array<float, 16> m = transform().elements;
    const auto source = randomPoints<PlainPoint>();
    std::vector<PlainPoint> points(kPoints);
    for (auto _ : state) {
        const float* e = m.data();
        for (int i = 0; i < kPoints; ++i) {
            PlainPoint& p = points[i];
            const double x = source[i].x, y = source[i].y, z = source[i].z;
            // The bottom row gives the homogeneous divisor, inverted once and then multiplied into
            // all three coordinates. If the row sums to 10, w is 0.1.
            const double w =
                    1 / (double(e[3]) * x + double(e[7]) * y + double(e[11]) * z + double(e[15]));
            p.x = (double(e[0]) * x + double(e[4]) * y + double(e[8]) * z + double(e[12])) * w;
            p.y = (double(e[1]) * x + double(e[5]) * y + double(e[9]) * z + double(e[13])) * w;
            p.z = (double(e[2]) * x + double(e[6]) * y + double(e[10]) * z + double(e[14])) * w;
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Vector3ApplyMatrix4Reference);

// --- Quaternion.slerpFlat ---

constexpr int kQuaternions = 512;

// Returns a flat array with quaternion i at offset 4 * i, in the order x, y, z, w. Each is scaled
// to unit length, which the slerp needs because it takes the dot product of two quaternions as a
// cosine.
std::vector<double> randomQuaternions() {
    std::mt19937 rng(3);
    std::normal_distribution<double> d;
    std::vector<double> out(kQuaternions * 4);
    for (int i = 0; i < kQuaternions; ++i) {
        double* q = &out[i * 4];
        double len = 0;
        for (int k = 0; k < 4; ++k) {
            q[k] = d(rng);
            // Holds the sum of squares; the root is taken in the division below.
            len += q[k] * q[k];
        }
        for (int k = 0; k < 4; ++k) {
            q[k] /= std::sqrt(len);
        }
    }
    return out;
}

// Blends unit quaternions a and b by t into dst. Both inputs are copied to locals first, so dst
// may be the same storage as either.
void referenceSlerp(double* dst, const double* a, const double* b, double t) {
    const double x0 = a[0], y0 = a[1], z0 = a[2], w0 = a[3];
    const double x1 = b[0], y1 = b[1], z1 = b[2], w1 = b[3];
    if (t == 0) {
        dst[0] = x0, dst[1] = y0, dst[2] = z0, dst[3] = w0;
        return;
    }
    if (t == 1) {
        dst[0] = x1, dst[1] = y1, dst[2] = z1, dst[3] = w1;
        return;
    }
    if (w0 == w1 && x0 == x1 && y0 == y1 && z0 == z1) {
        dst[0] = x0, dst[1] = y0, dst[2] = z0, dst[3] = w0;
        return;
    }
    double s = 1 - t;
    const double cos = x0 * x1 + y0 * y1 + z0 * z1 + w0 * w1;
    // A quaternion and its negative are the same rotation, so a negative cosine flips the sign of
    // b's weight and the blend takes the shorter arc.
    const double dir = cos >= 0 ? 1 : -1;
    const double sqrSin = 1 - cos * cos;
    // For nearly parallel inputs the sine vanishes, or rounding pushes this value to zero or
    // below. The division is then skipped and the linear weights 1 - t and t stay in use.
    if (sqrSin > std::numeric_limits<double>::denorm_min()) {
        const double sin = std::sqrt(sqrSin);
        const double len = std::atan2(sin, cos * dir);
        // With a = (0, 0, 0, 1), b = (0, 0, 1, 0) and t = 0.3, the angle is 90 degrees, so s = sin
        // 63 = 0.891 and t = sin 27 = 0.454. The result (0, 0, 0.454, 0.891) already has unit
        // length.
        s = std::sin(s * len) / sin;
        t = std::sin(t * len) / sin;
    }
    const double tDir = t * dir;
    double x = x0 * s + x1 * tDir, y = y0 * s + y1 * tDir, z = z0 * s + z1 * tDir,
           w = w0 * s + w1 * tDir;
    // True when the weights were left linear, since t has been overwritten otherwise. A linear
    // blend falls short of unit length, so it is normalised here; in the 90 degree case 1 - 0.454
    // is not 0.891 and the step is skipped.
    if (s == 1 - t) {
        const double f = 1 / std::sqrt(x * x + y * y + z * z + w * w);
        x *= f, y *= f, z *= f, w *= f;
    }
    dst[0] = x, dst[1] = y, dst[2] = z, dst[3] = w;
}

void BM_QuaternionSlerpFlat(benchmark::State& state) {
    const auto source = randomQuaternions();
    std::vector<double> out(kQuaternions * 4);
    for (auto _ : state) {
        // Each quaternion is blended with its successor, so 512 of them give 511 slerps and the
        // last slot of out is never written. The item count uses the same 511.
        for (size_t i = 0; i + 1 < kQuaternions; ++i) {
            Quaternion::slerpFlat(out, i * 4, source, i * 4, source, (i + 1) * 4, 0.3);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kQuaternions - 1));
}
BENCHMARK(BM_QuaternionSlerpFlat);

void BM_QuaternionSlerpFlatReference(benchmark::State& state) {
    const auto source = randomQuaternions();
    std::vector<double> out(kQuaternions * 4);
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < kQuaternions; ++i) {
            // The factor 0.3 matches the library row and avoids the shortcuts for 0 and 1, so the
            // trigonometric path is what gets timed.
            referenceSlerp(&out[i * 4], &source[i * 4], &source[(i + 1) * 4], 0.3);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kQuaternions - 1));
}
BENCHMARK(BM_QuaternionSlerpFlatReference);

} // namespace
