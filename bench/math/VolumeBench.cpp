// Box3.expandByPoint and Ray.intersectTriangle, each beside a hand-written loop over plain doubles
// with the same semantics (NaN and signed-zero rules of the box, exact comparisons of the triangle
// test).
#include "lib3d/math/Box3.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/detail/MinMax.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

using lib3d::math::Box3;
using lib3d::math::Ray;
using lib3d::math::Vector3;

std::vector<Vector3> randomPoints(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> coordinate(-10, 10);
    std::vector<Vector3> points(count);
    for (auto& p : points) {
        p.set(coordinate(generator), coordinate(generator), coordinate(generator));
    }
    return points;
}

const std::vector<Vector3>& points() {
    static const auto list = randomPoints(4096, 1);
    return list;
}

void BM_Box3ExpandByPoint(benchmark::State& state) {
    Box3 box;
    for (auto _ : state) {
        box.makeEmpty();
        for (const Vector3& p : points()) {
            box.expandByPoint(p);
        }
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points().size()));
}
BENCHMARK(BM_Box3ExpandByPoint);

// The reference loop keeps the library's NaN and signed-zero rules; only the surrounding call differs.
using lib3d::math::detail::maxOf;
using lib3d::math::detail::minOf;

void BM_ReferenceExpandByPoint(benchmark::State& state) {
    const std::vector<Vector3>& list = points();
    double bounds[6];
    for (auto _ : state) {
        bounds[0] = bounds[1] = bounds[2] = 1.7976931348623157e308;
        bounds[3] = bounds[4] = bounds[5] = -1.7976931348623157e308;
        for (const Vector3& p : list) {
            bounds[0] = minOf(bounds[0], p.x);
            bounds[1] = minOf(bounds[1], p.y);
            bounds[2] = minOf(bounds[2], p.z);
            bounds[3] = maxOf(bounds[3], p.x);
            bounds[4] = maxOf(bounds[4], p.y);
            bounds[5] = maxOf(bounds[5], p.z);
        }
        benchmark::DoNotOptimize(bounds);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_ReferenceExpandByPoint);

// Triangles scattered around the ray, so that hits, misses, back faces and every early exit occur.
const std::vector<Vector3>& triangles() {
    static const auto list = randomPoints(3 * 4096, 2);
    return list;
}

const Ray& benchRay() {
    static const Ray ray(Vector3(0.5, -0.25, 20), Vector3(0.01, 0.02, -1).normalize());
    return ray;
}

void BM_RayIntersectTriangle(benchmark::State& state) {
    const Ray& ray = benchRay();
    const std::vector<Vector3>& t = triangles();
    Vector3 target;
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            hits += ray.intersectTriangle(t[i], t[i + 1], t[i + 2], false, target) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(target);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.size() / 3));
}
BENCHMARK(BM_RayIntersectTriangle);

struct V {
    double x, y, z;
};
inline V sub(const V& a, const V& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V cross(const V& a, const V& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool refIntersect(const V& origin, const V& direction, const V& a, const V& b, const V& c,
                  bool backfaceCulling, V& target) {
    const V edge1 = sub(b, a);
    const V edge2 = sub(c, a);
    const V normal = cross(edge1, edge2);
    double DdN = dot(direction, normal);
    double sign;
    if (DdN > 0) {
        if (backfaceCulling) {
            return false;
        }
        sign = 1;
    } else if (DdN < 0) {
        sign = -1;
        DdN = -DdN;
    } else {
        return false;
    }
    const V diff = sub(origin, a);
    const double DdQxE2 = sign * dot(direction, cross(diff, edge2));
    if (DdQxE2 < 0) {
        return false;
    }
    const double DdE1xQ = sign * dot(direction, cross(edge1, diff));
    if (DdE1xQ < 0) {
        return false;
    }
    if (DdQxE2 + DdE1xQ > DdN) {
        return false;
    }
    const double QdN = -sign * dot(diff, normal);
    if (QdN < 0) {
        return false;
    }
    const double t = QdN / DdN;
    target = {direction.x * t + origin.x, direction.y * t + origin.y, direction.z * t + origin.z};
    return true;
}

void BM_ReferenceIntersectTriangle(benchmark::State& state) {
    const Ray& ray = benchRay();
    const V origin{ray.origin.x, ray.origin.y, ray.origin.z};
    const V direction{ray.direction.x, ray.direction.y, ray.direction.z};
    const std::vector<Vector3>& t = triangles();
    V target{};
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            const V a{t[i].x, t[i].y, t[i].z};
            const V b{t[i + 1].x, t[i + 1].y, t[i + 1].z};
            const V c{t[i + 2].x, t[i + 2].y, t[i + 2].z};
            hits += refIntersect(origin, direction, a, b, c, false, target);
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(target);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.size() / 3));
}
BENCHMARK(BM_ReferenceIntersectTriangle);

} // namespace
