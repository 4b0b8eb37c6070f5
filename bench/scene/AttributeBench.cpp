// Bulk attribute and geometry operations over a million float items, each beside the loop a
// careful engineer would write over the same float array with the same rules (double arithmetic,
// float stores, NaN never replacing a bound, a NaN distance making the radius NaN). Each
// reference gives the library's results bit for bit.
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Vector3.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace lib3d;

// Times the library's bounding box, bounding sphere, matrix and normal-matrix operations, and
// pairs each with a plain loop over a float array. Both sides start from one deterministic point
// generator, so they work on equal data, and the setup stays outside the timed loops. The bounds
// references share a box helper and an accumulator for the farthest distance, while the matrix
// references rewrite their array in place. The bounds benchmarks repeat the same work at each
// iteration, but the matrix ones feed each result into the next iteration.
constexpr int64_t kItems = 1000000;

// The seed is fixed, so each call returns the same sequence; this is what makes attribute() and
// floats() hold equal values.
std::vector<double> points() {
    std::vector<double> p;
    p.reserve(kItems * 3);
    uint32_t s = 12345;
    // The unsigned product wraps modulo 2^32 by design. Dropping the low 8 bits leaves 24, which
    // scale to [0, 1) and then to [-10, 10). From the seed 12345 the state becomes 87628868, the
    // shift gives 342300, and the first value is about -9.592.
    const auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) * (1.0 / 16777216.0) * 20.0 - 10.0;
    };
    for (int64_t i = 0; i < kItems * 3; ++i) {
        p.push_back(next());
    }
    return p;
}

std::shared_ptr<Float32BufferAttribute> attribute() {
    return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(points()), 3);
}

std::vector<float> floats() {
    const std::vector<double> d = points();
    return {d.begin(), d.end()};
}

// A rotation about a skew axis with a translation: applied again and again, the items stay
// bounded.
Matrix4 transform() {
    Quaternion q;
    // The axis is normalised first because the quaternion has unit length only for a unit axis;
    // (1, 2, 3) has a length of about 3.742.
    q.setFromAxisAngle(Vector3(1, 2, 3).normalize(), 0.3);
    Matrix4 m;
    m.compose(Vector3(0.25, -0.5, 0.125), q, Vector3(1, 1, 1));
    return m;
}

void BM_ComputeBoundingBox(benchmark::State& state) {
    BufferGeometry g;
    g.setAttribute("position", attribute());
    for (auto _ : state) {
        g.computeBoundingBox();
        benchmark::DoNotOptimize(g.boundingBox->max.x);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeBoundingBox)->Unit(benchmark::kMillisecond);

struct Bounds {
    double min[3], max[3];
};

// The bounds start inverted, so the first number seen replaces both. With n = 0 they stay at
// +infinity and -infinity.
Bounds boundsOf(const float* p, int64_t n) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int64_t i = 0; i < n; ++i, p += 3) {
        for (int c = 0; c < 3; ++c) {
            const double v = p[c];
            // The operand order matters: a comparison with NaN is false, which selects the old
            // bound. Written as lo < v ? lo : v, the NaN would get in.
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
        }
    }
    return {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}

void BM_ComputeBoundingBoxReference(benchmark::State& state) {
    const std::vector<float> p = floats();
    for (auto _ : state) {
        const Bounds b = boundsOf(p.data(), kItems);
        benchmark::DoNotOptimize(b.max[0]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeBoundingBoxReference)->Unit(benchmark::kMillisecond);

void BM_ComputeBoundingSphere(benchmark::State& state) {
    BufferGeometry g;
    g.setAttribute("position", attribute());
    for (auto _ : state) {
        g.computeBoundingSphere();
        benchmark::DoNotOptimize(g.boundingSphere->radius);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeBoundingSphere)->Unit(benchmark::kMillisecond);

// The largest squared distance from a centre over float items (each moved by the item of `by`
// when given), NaN once any distance is NaN.
struct Farthest {
    double maxSq = 0;
    bool nan = false;
    // Moved is a compile-time choice, so the plain pass carries no test per item and may be given
    // a null `by`.
    template <bool Moved>
    void widen(const float* q, const float* by, double cx, double cy, double cz) {
        for (int64_t i = 0; i < kItems; ++i, q += 3) {
            double x = q[0], y = q[1], z = q[2];
            if constexpr (Moved) {
                x += by[0];
                y += by[1];
                z += by[2];
                by += 3;
            }
            const double dx = cx - x, dy = cy - y, dz = cz - z;
            const double d = dx * dx + dy * dy + dz * dz;
            // A NaN distance fails this comparison and leaves the maximum as it was, which is why
            // the next line has to record it separately.
            maxSq = d > maxSq ? d : maxSq;
            // d differs from itself only when it is NaN. The flag is never cleared, so one such
            // item decides the result.
            nan |= d != d;
        }
    }
    // Working with squares until here costs one square root for the whole pass instead of one per
    // item.
    double radius() const { return nan ? NAN : std::sqrt(maxSq); }
};

void BM_ComputeBoundingSphereReference(benchmark::State& state) {
    const std::vector<float> p = floats();
    for (auto _ : state) {
        const Bounds b = boundsOf(p.data(), kItems);
        const double cx = (b.min[0] + b.max[0]) * 0.5, cy = (b.min[1] + b.max[1]) * 0.5,
                     cz = (b.min[2] + b.max[2]) * 0.5;
        // A new accumulator for each iteration, since widen only ever raises the maximum.
        Farthest f;
        f.widen<false>(p.data(), nullptr, cx, cy, cz);
        const double radius = f.radius();
        benchmark::DoNotOptimize(radius);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ComputeBoundingSphereReference)->Unit(benchmark::kMillisecond);

// A relative morph target over the positions: the sphere covers the positions and the positions
// moved by the target.
void BM_ComputeBoundingSphereMorph(benchmark::State& state) {
    BufferGeometry g;
    g.setAttribute("position", attribute());
    // The target holds the same numbers as the positions, so a moved point is twice its position.
    g.morphAttributes.set("position", {attribute()});
    g.morphTargetsRelative = true;
    for (auto _ : state) {
        g.computeBoundingSphere();
        benchmark::DoNotOptimize(g.boundingSphere->radius);
    }
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
BENCHMARK(BM_ComputeBoundingSphereMorph)->Unit(benchmark::kMillisecond);

void BM_ComputeBoundingSphereMorphReference(benchmark::State& state) {
    const std::vector<float> p = floats();
    const std::vector<float> t = floats();
    for (auto _ : state) {
        Bounds b = boundsOf(p.data(), kItems);
        const Bounds m = boundsOf(t.data(), kItems);
        // The box grows by its corners moved by the target's box.
        for (int c = 0; c < 3; ++c) {
            // Both moved corners are folded into both bounds, and the old bounds stay in the
            // comparison. A range of [0, 1] with a target range of [2, 3] gives low 2 and high 4,
            // so the box becomes [0, 4].
            const double low = b.min[c] + m.min[c], high = b.max[c] + m.max[c];
            b.min[c] = std::min({b.min[c], low, high});
            b.max[c] = std::max({b.max[c], low, high});
        }
        const double cx = (b.min[0] + b.max[0]) * 0.5, cy = (b.min[1] + b.max[1]) * 0.5,
                     cz = (b.min[2] + b.max[2]) * 0.5;
        Farthest f;
        f.widen<false>(p.data(), nullptr, cx, cy, cz);
        // Continues with the same accumulator, so the radius covers both sets. The target is
        // walked as q and the positions are added to it, with the sum taken in double.
        f.widen<true>(t.data(), p.data(), cx, cy, cz);
        const double radius = f.radius();
        benchmark::DoNotOptimize(radius);
    }
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}
BENCHMARK(BM_ComputeBoundingSphereMorphReference)->Unit(benchmark::kMillisecond);

void BM_AttributeApplyMatrix4(benchmark::State& state) {
    auto a = attribute();
    const Matrix4 m = transform();
    for (auto _ : state) {
        a->applyMatrix4(m);
        benchmark::DoNotOptimize(a->typedArray().data()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AttributeApplyMatrix4)->Unit(benchmark::kMillisecond);

void BM_AttributeApplyMatrix4Reference(benchmark::State& state) {
    std::vector<float> p = floats();
    const Matrix4 m = transform();
    // The elements are widened once, before timing. The float stores in the loop cannot alias a
    // double array, so the compiler need not reload them for each item.
    double e[16];
    for (int k = 0; k < 16; ++k) {
        e[k] = m.elements[k];
    }
    for (auto _ : state) {
        float* q = p.data();
        for (int64_t i = 0; i < kItems; ++i, q += 3) {
            // All three coordinates are read before any store, because the item is overwritten in
            // place and the later rows still need the old x and y.
            const double x = q[0], y = q[1], z = q[2];
            // The transform is a rotation, a translation and unit scale, so its bottom row is 0,
            // 0, 0, 1 and w comes out as 1. The division is still carried out, as for a general
            // matrix.
            const double w = 1 / (e[3] * x + e[7] * y + e[11] * z + e[15]);
            q[0] = static_cast<float>((e[0] * x + e[4] * y + e[8] * z + e[12]) * w);
            q[1] = static_cast<float>((e[1] * x + e[5] * y + e[9] * z + e[13]) * w);
            q[2] = static_cast<float>((e[2] * x + e[6] * y + e[10] * z + e[14]) * w);
        }
        benchmark::DoNotOptimize(p[0]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AttributeApplyMatrix4Reference)->Unit(benchmark::kMillisecond);

void BM_AttributeApplyNormalMatrix(benchmark::State& state) {
    auto a = attribute();
    Matrix3 m;
    // The normal matrix of a pure rotation is that rotation, and the translation plays no part in
    // it.
    m.getNormalMatrix(transform());
    for (auto _ : state) {
        a->applyNormalMatrix(m);
        benchmark::DoNotOptimize(a->typedArray().data()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AttributeApplyNormalMatrix)->Unit(benchmark::kMillisecond);

void BM_AttributeApplyNormalMatrixReference(benchmark::State& state) {
    std::vector<float> p = floats();
    Matrix3 m;
    m.getNormalMatrix(transform());
    double e[9];
    for (int k = 0; k < 9; ++k) {
        e[k] = m.elements[k];
    }
    for (auto _ : state) {
        float* q = p.data();
        for (int64_t i = 0; i < kItems; ++i, q += 3) {
            const double x = q[0], y = q[1], z = q[2];
            // The elements are in column order, so a row of the matrix is read with a stride of
            // three.
            const double nx = e[0] * x + e[3] * y + e[6] * z;
            const double ny = e[1] * x + e[4] * y + e[7] * z;
            const double nz = e[2] * x + e[5] * y + e[8] * z;
            // The reciprocal length brings the result back to unit length: (3, 0, 4) has length 5,
            // so f is 0.2 and the item becomes (0.6, 0, 0.8).
            const double f = 1 / std::sqrt(nx * nx + ny * ny + nz * nz);
            q[0] = static_cast<float>(nx * f);
            q[1] = static_cast<float>(ny * f);
            q[2] = static_cast<float>(nz * f);
        }
        benchmark::DoNotOptimize(p[0]);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AttributeApplyNormalMatrixReference)->Unit(benchmark::kMillisecond);

} // namespace
