// The engine's two per-frame hot paths beside hand loops in the same program.
//
// (a) Surface height over a generated terrain of 64 x 64 tiles (one mesh of two triangles each):
//     Space::localIntersectSurface against a hand loop over the same tiles in flat float arrays
//     (bounding-circle rejection, then the triangles), and against a brute-force loop over every
//     triangle. Target: BM_SurfaceQuery within 1.5 x BM_SurfaceQueryHand.
// (b) Space::update with 100 position and 100 turn changes running, against a hand loop doing the
//     same arithmetic from flat records onto the same objects. Target: within 2 x.
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/objects/Group.h"
#include "lib3d/scenes/Scene.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Tiles = 64;
constexpr double CameraHeight = 50;

double tileHeight(int i, int j) {
    return 2 + std::sin(i * 0.37) * std::cos(j * 0.23);
}

// Wall-clock microseconds that the benchmark moves by hand.
// The engine's clock; the update benchmarks move it 1 ms a step without running timers.
const std::shared_ptr<kit::FakeClock> wall = std::make_shared<kit::FakeClock>(1'700'000'000'000);

struct SurfaceFixture {
    std::shared_ptr<lib3d::Scene> scene = std::make_shared<lib3d::Scene>();
    std::shared_ptr<lib3d::PerspectiveCamera> camera = std::make_shared<lib3d::PerspectiveCamera>();
    // Per tile: centre x, z and squared radius of its bounding circle, then its six corners.
    std::vector<float> circles;
    std::vector<float> corners;
    std::vector<double> queries;

    SurfaceFixture() {
        std::string text;
        int v = 1;
        for (int i = 0; i < Tiles; ++i) {
            for (int j = 0; j < Tiles; ++j) {
                const double h = tileHeight(i, j);
                const double x0 = i, x1 = i + 1, z0 = -j, z1 = -j - 1;
                text += "o surface_" + std::to_string(i) + "_" + std::to_string(j) + "\n";
                for (auto [x, z] : {std::pair{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}) {
                    text += "v " + std::to_string(x) + " " + std::to_string(h) + " " +
                            std::to_string(z) + "\n";
                }
                text += "f " + std::to_string(v) + " " + std::to_string(v + 1) + " " +
                        std::to_string(v + 2) + "\nf " + std::to_string(v) + " " +
                        std::to_string(v + 2) + " " + std::to_string(v + 3) + "\n";
                v += 4;
                const float cx = static_cast<float>(x0 + 0.5), cz = static_cast<float>(z0 - 0.5);
                circles.insert(circles.end(), {cx, cz, 0.5f});
                const float fh = static_cast<float>(h);
                const float a[3] = {float(x0), fh, float(z0)}, b[3] = {float(x1), fh, float(z0)},
                            c[3] = {float(x1), fh, float(z1)}, d[3] = {float(x0), fh, float(z1)};
                for (const float* p : {a, b, c, a, c, d}) {
                    corners.insert(corners.end(), p, p + 3);
                }
            }
        }
        lib3d::loaders::OBJLoader loader;
        auto terrain = loader.parse(text).get();
        terrain->updateMatrixWorld(true);
        scene->add(terrain);
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> where(0.01, Tiles - 0.01);
        for (int k = 0; k < 1024; ++k) {
            queries.push_back(where(random));
            queries.push_back(-where(random));
        }
        engine::World::current().start(std::make_shared<kit::EventLoop>(wall));
        camera->position().set(0, CameraHeight, 0);
        engine::Camera::init(camera, 800, 600);
        engine::Space::init(terrain, scene);
    }
};

SurfaceFixture& surfaces() {
    static SurfaceFixture f;
    return f;
}

void BM_SurfaceQuery(benchmark::State& state) {
    SurfaceFixture& f = surfaces();
    size_t k = 0;
    for (auto _ : state) {
        const double h = engine::Space::localIntersectSurface(f.queries[k], f.queries[k + 1]);
        benchmark::DoNotOptimize(h);
        k = (k + 2) % f.queries.size();
    }
}
BENCHMARK(BM_SurfaceQuery);

// A downward ray against one triangle facing up (others culled): the hit's height, or NaN.
inline double downHit(double x, double oy, double z, const float* p) {
    // Edge vectors and the triangle's normal; a ray along -y sees the front when normal.y > 0.
    const double e1x = p[3] - p[0], e1y = p[4] - p[1], e1z = p[5] - p[2];
    const double e2x = p[6] - p[0], e2y = p[7] - p[1], e2z = p[8] - p[2];
    const double ny = e1z * e2x - e1x * e2z;
    if (ny <= 0) {
        return NAN;
    }
    // Barycentric test in the ground plane.
    const double px = x - p[0], pz = z - p[2];
    const double u = (px * e2z - pz * e2x) / (e1x * e2z - e1z * e2x);
    const double w = (e1x * pz - e1z * px) / (e1x * e2z - e1z * e2x);
    if (u < 0 || w < 0 || u + w > 1) {
        return NAN;
    }
    const double y = p[1] + u * e1y + w * e2y;
    return y <= oy ? y : NAN;
}

template <bool Reject>
double handHeight(const SurfaceFixture& f, double x, double z) {
    const size_t tiles = f.circles.size() / 3;
    for (int i = 0; i < 3; ++i) {
        const double oy = CameraHeight + 10 * i + 0.3;
        double best = NAN, bestDistance = INFINITY;
        for (size_t t = 0; t < tiles; ++t) {
            if (Reject) {
                const double dx = x - f.circles[3 * t], dz = z - f.circles[3 * t + 1];
                if (dx * dx + dz * dz > f.circles[3 * t + 2]) {
                    continue;
                }
            }
            for (int tri = 0; tri < 2; ++tri) {
                const double y = downHit(x, oy, z, &f.corners[18 * t + 9 * tri]);
                if (!std::isnan(y) && oy - y < bestDistance) {
                    bestDistance = oy - y;
                    best = y;
                }
            }
        }
        if (!std::isnan(best)) {
            return best;
        }
    }
    return 0;
}

void BM_SurfaceQueryHand(benchmark::State& state) {
    SurfaceFixture& f = surfaces();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handHeight<true>(f, f.queries[k], f.queries[k + 1]));
        k = (k + 2) % f.queries.size();
    }
}
BENCHMARK(BM_SurfaceQueryHand);

void BM_SurfaceQueryBruteForce(benchmark::State& state) {
    SurfaceFixture& f = surfaces();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handHeight<false>(f, f.queries[k], f.queries[k + 1]));
        k = (k + 2) % f.queries.size();
    }
}
BENCHMARK(BM_SurfaceQueryBruteForce);

// (b) 100 objects moving and 100 turning, over changes too long to end during the run.
struct UpdateFixture {
    std::vector<std::shared_ptr<lib3d::Object3D>> movers, turners;

    UpdateFixture() {
        surfaces(); // the context, its camera and terrain
        for (int k = 0; k < 100; ++k) {
            auto m = std::make_shared<lib3d::Object3D>();
            m->position().set(k, 1, -k);
            engine::Space::worldToLocalSurfaceObjLerp(m, k + 5, k + 3, 1, 1e7);
            movers.push_back(m);
            auto t = std::make_shared<lib3d::Object3D>();
            engine::Space::objTurnLerp(t, k * 3.3, 1e7);
            turners.push_back(t);
        }
    }
};

UpdateFixture& updates() {
    static UpdateFixture f;
    return f;
}

void BM_SpaceUpdate(benchmark::State& state) {
    UpdateFixture& f = updates();
    for (auto _ : state) {
        wall->spend(1);
        engine::Space::update();
    }
    benchmark::DoNotOptimize(f.movers.front()->position().x);
}
BENCHMARK(BM_SpaceUpdate);

// The same arithmetic from flat records onto the same objects.
void BM_SpaceUpdateHand(benchmark::State& state) {
    UpdateFixture& f = updates();
    struct Move {
        lib3d::Object3D* object;
        double from, seconds, ix, iy, iz, tx, ty, tz;
    };
    struct Turn {
        lib3d::Object3D* object;
        double from, seconds, initial, target;
    };
    std::vector<Move> moves;
    std::vector<Turn> turns;
    for (const auto& e : engine::World::current().state.space.lerpobjects) {
        moves.push_back({e.object.lock().get(), double(e.fromTime), e.seconds, e.initial.x,
                         e.initial.y, e.initial.z, e.target.x, e.target.y, e.target.z});
    }
    for (const auto& e : engine::World::current().state.space.lerpturnobjects) {
        turns.push_back(
                {e.object.lock().get(), double(e.fromTime), e.seconds, e.initial, e.target});
    }
    for (auto _ : state) {
        wall->spend(1);
        const double now = double(wall->wallMs());
        for (const Move& m : moves) {
            const double f = (now - m.from) / (m.seconds * 1000);
            if (f < 1) {
                m.object->position().set(m.ix + f * (m.tx - m.ix), m.iy + f * (m.ty - m.iy),
                                         m.iz + f * (m.tz - m.iz));
            }
        }
        for (const Turn& t : turns) {
            const double f = (now - t.from) / (t.seconds * 1000);
            if (f < 1) {
                const double turn = t.initial + f * (t.target - t.initial);
                t.object->rotation().setY((-turn - 180) * std::numbers::pi / 180);
            }
        }
    }
    benchmark::DoNotOptimize(f.movers.front()->position().x);
}
BENCHMARK(BM_SpaceUpdateHand);

} // namespace
