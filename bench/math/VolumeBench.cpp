// Box3.expandByPoint and Ray.intersectTriangle, each beside a hand-written loop over plain doubles
// with the same semantics (NaN and signed-zero rules of the box, exact comparisons of the triangle
// test), checked to give the library's results bit for bit before it runs.
#include "lib3d/math/Box3.h"
#include "lib3d/math/Ray.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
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

// The reference keeps the box's rules (a NaN on either side wins; -0 is below +0): the ordered
// cases decide at once and only an equal or unordered pair takes the slow path.
inline double tie(double bound, double v, bool lowerZero) {
    if (bound != bound) {
        return bound;
    }
    if (v != v) {
        return v;
    }
    return std::signbit(v) == lowerZero ? v : bound;
}
inline double lower(double bound, double v) {
    return v < bound ? v : v > bound ? bound : tie(bound, v, true);
}
inline double upper(double bound, double v) {
    return v > bound ? v : v < bound ? bound : tie(bound, v, false);
}

struct Bounds {
    double lo[3], hi[3];
};

Bounds referenceBounds(const std::vector<Vector3>& list) {
    double x0 = 1.7976931348623157e308, y0 = x0, z0 = x0;
    double x1 = -x0, y1 = -x0, z1 = -x0;
    for (const Vector3& p : list) {
        x0 = lower(x0, p.x), y0 = lower(y0, p.y), z0 = lower(z0, p.z);
        x1 = upper(x1, p.x), y1 = upper(y1, p.y), z1 = upper(z1, p.z);
    }
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// The box's corners bit for bit, over the benchmark's points and over zeros of both signs and
// NaNs.
bool sameBounds() {
    std::vector<std::vector<Vector3>> cases = {
            points(), {{0, -0.0, 1}, {-0.0, 0, NAN}, {0, 0, 2}}, {{NAN, 1, -0.0}, {1, NAN, 0}}};
    for (const auto& list : cases) {
        Box3 box;
        for (const Vector3& p : list) {
            box.expandByPoint(p);
        }
        const Bounds b = referenceBounds(list);
        const double library[6] = {box.min.x, box.min.y, box.min.z,
                                   box.max.x, box.max.y, box.max.z};
        if (std::memcmp(library, &b, sizeof(library)) != 0) {
            return false;
        }
    }
    return true;
}

void BM_ReferenceExpandByPoint(benchmark::State& state) {
    if (!sameBounds()) {
        state.SkipWithError("the reference's bounds differ from the box's");
        return;
    }
    const std::vector<Vector3>& list = points();
    for (auto _ : state) {
        Bounds b = referenceBounds(list);
        benchmark::DoNotOptimize(b);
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

// The same test decided by the sign of D.N once, instead of multiplying each dot product by it:
// negation is exact, so the comparisons and the hit point agree with the library's bit for bit.
bool refIntersect(const V& origin, const V& direction, const V& a, const V& b, const V& c,
                  bool backfaceCulling, V& target) {
    const V edge1 = sub(b, a);
    const V edge2 = sub(c, a);
    const V normal = cross(edge1, edge2);
    const double DdN = dot(direction, normal);
    if (!(DdN < 0) && (backfaceCulling || !(DdN > 0))) {
        return false; // back face culled, parallel or NaN
    }
    const V diff = sub(origin, a);
    const double u = dot(direction, cross(diff, edge2));
    const double v = dot(direction, cross(edge1, diff));
    const double q = dot(diff, normal);
    double t;
    if (DdN > 0) {
        if (u < 0 || v < 0 || u + v > DdN || -q < 0) {
            return false;
        }
        t = -q / DdN;
    } else {
        if (-u < 0 || -v < 0 || -(u + v) > -DdN || q < 0) {
            return false;
        }
        t = q / -DdN;
    }
    target = {direction.x * t + origin.x, direction.y * t + origin.y, direction.z * t + origin.z};
    return true;
}

// Every triangle's hit and hit point bit for bit.
bool sameHits() {
    const Ray& ray = benchRay();
    const V origin{ray.origin.x, ray.origin.y, ray.origin.z};
    const V direction{ray.direction.x, ray.direction.y, ray.direction.z};
    const std::vector<Vector3>& t = triangles();
    for (bool culling : {false, true}) {
        for (size_t i = 0; i < t.size(); i += 3) {
            Vector3 hit;
            V refHit{};
            const bool library = ray.intersectTriangle(t[i], t[i + 1], t[i + 2], culling, hit);
            const bool reference =
                    refIntersect(origin, direction, {t[i].x, t[i].y, t[i].z},
                                 {t[i + 1].x, t[i + 1].y, t[i + 1].z},
                                 {t[i + 2].x, t[i + 2].y, t[i + 2].z}, culling, refHit);
            const double h[3] = {hit.x, hit.y, hit.z};
            if (library != reference || (library && std::memcmp(h, &refHit, sizeof(h)) != 0)) {
                return false;
            }
        }
    }
    return true;
}

void BM_ReferenceIntersectTriangle(benchmark::State& state) {
    if (!sameHits()) {
        state.SkipWithError("the reference's hits differ from the ray's");
        return;
    }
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
