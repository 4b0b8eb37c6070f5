// Math hot paths beside hand-written reference loops with the same semantics (double arithmetic,
// float stores) on plain arrays: Matrix4 multiply and invert, Vector3.applyMatrix4 and
// Quaternion.slerpFlat. Compare each BM_<Op> with BM_<Op>Reference; the target is at most 1.3 times
// the reference.
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace lib3d::math;

namespace {

constexpr int kCount = 256;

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

void referenceMultiply(float* out, const float* a, const float* b) {
    double A[16], B[16];
    for (int i = 0; i < 16; ++i) {
        A[i] = a[i];
        B[i] = b[i];
    }
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = static_cast<float>(A[r] * B[c * 4] + A[4 + r] * B[c * 4 + 1] +
                                                A[8 + r] * B[c * 4 + 2] + A[12 + r] * B[c * 4 + 3]);
        }
    }
}

void BM_Matrix4Multiply(benchmark::State& state) {
    const auto inputs = randomMatrices();
    std::vector<Matrix4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i].multiplyMatrices(inputs[i], inputs[(i + 1) % kCount]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4Multiply);

void BM_Matrix4MultiplyReference(benchmark::State& state) {
    const auto inputs = randomElements();
    std::vector<std::array<float, 16>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            referenceMultiply(out[i].data(), inputs[i].data(), inputs[(i + 1) % kCount].data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Matrix4MultiplyReference);

// --- Matrix4.invert ---

// The classical adjugate divided by the determinant, as the library computes it.
void referenceInvert(float* e) {
    const double n11 = e[0], n21 = e[1], n31 = e[2], n41 = e[3];
    const double n12 = e[4], n22 = e[5], n32 = e[6], n42 = e[7];
    const double n13 = e[8], n23 = e[9], n33 = e[10], n43 = e[11];
    const double n14 = e[12], n24 = e[13], n34 = e[14], n44 = e[15];
    const double t11 = n23 * n34 * n42 - n24 * n33 * n42 + n24 * n32 * n43 - n22 * n34 * n43 -
                       n23 * n32 * n44 + n22 * n33 * n44;
    const double t12 = n14 * n33 * n42 - n13 * n34 * n42 - n14 * n32 * n43 + n12 * n34 * n43 +
                       n13 * n32 * n44 - n12 * n33 * n44;
    const double t13 = n13 * n24 * n42 - n14 * n23 * n42 + n14 * n22 * n43 - n12 * n24 * n43 -
                       n13 * n22 * n44 + n12 * n23 * n44;
    const double t14 = n14 * n23 * n32 - n13 * n24 * n32 - n14 * n22 * n33 + n12 * n24 * n33 +
                       n13 * n22 * n34 - n12 * n23 * n34;
    const double det = n11 * t11 + n21 * t12 + n31 * t13 + n41 * t14;
    if (det == 0) {
        for (int i = 0; i < 16; ++i) {
            e[i] = 0;
        }
        return;
    }
    const double d = 1 / det;
    const double r[16] = {t11 * d,
                          (n24 * n33 * n41 - n23 * n34 * n41 - n24 * n31 * n43 + n21 * n34 * n43 +
                           n23 * n31 * n44 - n21 * n33 * n44) *
                                  d,
                          (n22 * n34 * n41 - n24 * n32 * n41 + n24 * n31 * n42 - n21 * n34 * n42 -
                           n22 * n31 * n44 + n21 * n32 * n44) *
                                  d,
                          (n23 * n32 * n41 - n22 * n33 * n41 - n23 * n31 * n42 + n21 * n33 * n42 +
                           n22 * n31 * n43 - n21 * n32 * n43) *
                                  d,
                          t12 * d,
                          (n13 * n34 * n41 - n14 * n33 * n41 + n14 * n31 * n43 - n11 * n34 * n43 -
                           n13 * n31 * n44 + n11 * n33 * n44) *
                                  d,
                          (n14 * n32 * n41 - n12 * n34 * n41 - n14 * n31 * n42 + n11 * n34 * n42 +
                           n12 * n31 * n44 - n11 * n32 * n44) *
                                  d,
                          (n12 * n33 * n41 - n13 * n32 * n41 + n13 * n31 * n42 - n11 * n33 * n42 -
                           n12 * n31 * n43 + n11 * n32 * n43) *
                                  d,
                          t13 * d,
                          (n14 * n23 * n41 - n13 * n24 * n41 - n14 * n21 * n43 + n11 * n24 * n43 +
                           n13 * n21 * n44 - n11 * n23 * n44) *
                                  d,
                          (n12 * n24 * n41 - n14 * n22 * n41 + n14 * n21 * n42 - n11 * n24 * n42 -
                           n12 * n21 * n44 + n11 * n22 * n44) *
                                  d,
                          (n13 * n22 * n41 - n12 * n23 * n41 - n13 * n21 * n42 + n11 * n23 * n42 +
                           n12 * n21 * n43 - n11 * n22 * n43) *
                                  d,
                          t14 * d,
                          (n13 * n24 * n31 - n14 * n23 * n31 + n14 * n21 * n33 - n11 * n24 * n33 -
                           n13 * n21 * n34 + n11 * n23 * n34) *
                                  d,
                          (n14 * n22 * n31 - n12 * n24 * n31 - n14 * n21 * n32 + n11 * n24 * n32 +
                           n12 * n21 * n34 - n11 * n22 * n34) *
                                  d,
                          (n12 * n23 * n31 - n13 * n22 * n31 + n13 * n21 * n32 - n11 * n23 * n32 -
                           n12 * n21 * n33 + n11 * n22 * n33) *
                                  d};
    for (int i = 0; i < 16; ++i) {
        e[i] = static_cast<float>(r[i]);
    }
}

void BM_Matrix4Invert(benchmark::State& state) {
    const auto inputs = randomMatrices();
    std::vector<Matrix4> work(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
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

struct PlainPoint {
    double x, y, z;
};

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

std::vector<double> randomQuaternions() {
    std::mt19937 rng(3);
    std::normal_distribution<double> d;
    std::vector<double> out(kQuaternions * 4);
    for (int i = 0; i < kQuaternions; ++i) {
        double* q = &out[i * 4];
        double len = 0;
        for (int k = 0; k < 4; ++k) {
            q[k] = d(rng);
            len += q[k] * q[k];
        }
        for (int k = 0; k < 4; ++k) {
            q[k] /= std::sqrt(len);
        }
    }
    return out;
}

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
    const double dir = cos >= 0 ? 1 : -1;
    const double sqrSin = 1 - cos * cos;
    if (sqrSin > std::numeric_limits<double>::denorm_min()) {
        const double sin = std::sqrt(sqrSin);
        const double len = std::atan2(sin, cos * dir);
        s = std::sin(s * len) / sin;
        t = std::sin(t * len) / sin;
    }
    const double tDir = t * dir;
    double x = x0 * s + x1 * tDir, y = y0 * s + y1 * tDir, z = z0 * s + z1 * tDir,
           w = w0 * s + w1 * tDir;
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
            referenceSlerp(&out[i * 4], &source[i * 4], &source[(i + 1) * 4], 0.3);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kQuaternions - 1));
}
BENCHMARK(BM_QuaternionSlerpFlatReference);

} // namespace
