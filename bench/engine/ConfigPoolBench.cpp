// Config::showPoolsObjects for three pools (15 copies and 1,000 placements each) along a walk of
// 1,000 steps of 1.1 units, against a hand loop doing the same sorts and assignments on flat
// arrays (the same refresh rules, the same scale, turn and position written onto the same kind of
// objects). The terrain is empty, so placing on the surface costs no ray.
// Target: BM_PoolRefresh within 1.5 x BM_PoolRefreshHand.
#include "engine/Camera.h"
#include "engine/Config.h"
#include "engine/Space.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "kit/Value.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/objects/Group.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

constexpr int kPools = 3;
constexpr int kCopies = 15;
constexpr int kPlaces = 1000;
constexpr int kSteps = 1000;
constexpr double kStep = 1.1;
// Side of the square field: placements and walk both stay between 0 and 200 on x and y.
constexpr double kField = 200;
// The placements' random scale and turn, and the part's scale, as in the game's bush pool.
constexpr double kRs = 0.4;
// In degrees and the full width of the spread, so a turn falls within 15 either side of zero.
constexpr double kRt = 30;
constexpr double kPartScale = 1.5;

struct Place {
    double x, y, z;
};

struct Fixture {
    std::shared_ptr<lib3d::Scene> scene = std::make_shared<lib3d::Scene>();
    std::shared_ptr<lib3d::PerspectiveCamera> camera = std::make_shared<lib3d::PerspectiveCamera>();
    std::vector<std::vector<Place>> places;
    std::vector<std::pair<double, double>> walk;

    Fixture() {
        engine::World::current().start(std::make_shared<kit::EventLoop>());
        engine::World::current().seed(5);
        camera->position().set(0, 10, 0);
        engine::Camera::init(camera, 800, 600);
        engine::Space::init(std::make_shared<lib3d::Group>(), scene);
        // One fixed-seed generator draws the placements first and the walk's turns after them, so
        // changing kPools or kPlaces also changes the walk.
        std::mt19937_64 random(9);
        std::uniform_real_distribution<double> field(0, kField);
        for (int p = 0; p < kPools; ++p) {
            places.emplace_back();
            for (int i = 0; i < kPlaces; ++i) {
                places.back().push_back({field(random), field(random), 0});
            }
        }
        // A walk that keeps its heading roughly and turns back at the field's edges.
        std::uniform_real_distribution<double> turn(-0.3, 0.3);
        double x = kField / 2, y = kField / 2, a = 0.5;
        for (int s = 0; s < kSteps; ++s) {
            a += turn(random);
            double nx = x + kStep * std::cos(a), ny = y + kStep * std::sin(a);
            if (nx < 0 || nx > kField || ny < 0 || ny > kField) {
                // About half a turn in radians. The point itself is clamped onto the edge, so a
                // step that hits it can be shorter than kStep.
                a += 3.14159;
                nx = std::clamp(nx, 0.0, kField);
                ny = std::clamp(ny, 0.0, kField);
            }
            x = nx;
            y = ny;
            walk.emplace_back(x, y);
        }
    }
};

Fixture& fixture() {
    // Built on the first call and kept, so both benchmarks follow the same walk over the same
    // placements.
    static Fixture f;
    return f;
}

void BM_PoolRefresh(benchmark::State& state) {
    Fixture& f = fixture();
    // One map serves every placement of all three pools.
    auto placement = std::make_shared<kit::Map>(kit::Map{{"rs", kRs}, {"rt", kRt}});
    auto& pools = engine::Config::poolObjects();
    // The list outlives this function, which the benchmark library may call again with another
    // iteration count; pools left in it would add to the work measured.
    pools.clear();
    for (int p = 0; p < kPools; ++p) {
        auto templ = std::make_shared<lib3d::Object3D>();
        templ->extra().set("object", kit::Value(std::make_shared<kit::Map>(
                                             kit::Map{{"type", "model"}, {"s", kPartScale}})));
        auto pool = std::make_shared<engine::PoolObject>();
        pool->poolsize = kCopies;
        pool->name = "pool" + std::to_string(p);
        for (const Place& at : f.places[p]) {
            pool->positions.push_back({lib3d::math::Vector3(at.x, at.y, at.z), nullptr, placement});
        }
        for (int c = 0; c < kCopies; ++c) {
            auto copy = std::make_shared<lib3d::Object3D>();
            copy->extra().set("object3d", templ);
            copy->visible = false;
            pool->objects.push_back(copy);
        }
        pools.push_back(pool);
    }
    // One iteration is the whole walk, so the reported time covers 1,000 steps. Pools keep their
    // state between iterations, and the next one jumps from the walk's end to its start.
    for (auto _ : state) {
        for (const auto& [x, y] : f.walk) {
            engine::Config::showPoolsObjects(x, y);
        }
    }
    pools.clear();
}
BENCHMARK(BM_PoolRefresh)->Unit(benchmark::kMicrosecond);

// The hand loop: placements as flat records holding the index of their copy, copies as a flag
// list beside their objects.
struct FlatPlace {
    double x, y, z;
    // Index into the pool's copies and placed, or -1 for none. A placed flag is 1 exactly while
    // one place holds that index.
    int32_t held;
};

struct FlatPool {
    std::vector<FlatPlace> places;
    std::vector<Obj> copies;
    std::vector<char> placed;
    // Far outside the field, so the first refresh does a full sort.
    double sortx = -999, sorty = -999;
};

void BM_PoolRefreshHand(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<FlatPool> pools(kPools);
    for (int p = 0; p < kPools; ++p) {
        for (const Place& at : f.places[p]) {
            pools[p].places.push_back({at.x, at.y, at.z, -1});
        }
        for (int c = 0; c < kCopies; ++c) {
            pools[p].copies.push_back(std::make_shared<lib3d::Object3D>());
            pools[p].placed.push_back(0);
        }
    }
    std::mt19937_64 random(5);
    // The shift keeps the top 53 bits, which a double holds exactly; scaling by 2^-53 gives a
    // value from 0 up to but not including 1.
    auto uniform = [&random] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
    double lastx = -99999, lasty = -99999;
    for (auto _ : state) {
        for (const auto& [x, y] : f.walk) {
            // A refresh needs more than 1 unit on one axis since the last refresh. A diagonal step
            // of 1.1 moves about 0.78 on each, so it is skipped, and a second one brings 1.56 and
            // refreshes.
            if (!(std::abs(x - lastx) > 1 || std::abs(y - lasty) > 1)) {
                continue;
            }
            for (FlatPool& pool : pools) {
                auto nearer = [x, y](const FlatPlace& a, const FlatPlace& b) {
                    return std::abs(a.x - x) + std::abs(a.y - y) <
                           std::abs(b.x - x) + std::abs(b.y - y);
                };
                const size_t n = pool.places.size();
                // A full sort runs after more than 5 units on an axis since the last one. The size
                // test also guarantees the other branch at least 45 places, so its range of 30
                // stays inside the list.
                if (std::abs(x - pool.sortx) > 5 || std::abs(y - pool.sorty) > 5 ||
                    n < 3 * static_cast<size_t>(kCopies)) {
                    std::sort(pool.places.begin(), pool.places.end(), nearer);
                    pool.sortx = x;
                    pool.sorty = y;
                } else {
                    // Only the front 30 are reordered; a place further back that has become nearer
                    // waits for the next full sort.
                    std::sort(pool.places.begin(), pool.places.begin() + 2 * kCopies, nearer);
                }
                // Releasing comes before assigning, or the front places would find no free copy.
                // It scans to the end because a full sort can move a holder anywhere.
                for (size_t i = kCopies; i < n; ++i) {
                    if (pool.places[i].held >= 0) {
                        pool.placed[pool.places[i].held] = 0;
                        pool.places[i].held = -1;
                    }
                }
                size_t next = 0;
                for (size_t j = 0; j < static_cast<size_t>(kCopies); ++j) {
                    FlatPlace& at = pool.places[j];
                    // A place still in front keeps its copy with its scale and turn, and draws no
                    // random numbers.
                    if (at.held >= 0) {
                        continue;
                    }
                    // Flags are only set during this pass, so next never has to go back.
                    while (next < pool.copies.size() && pool.placed[next]) {
                        ++next;
                    }
                    if (next == pool.copies.size()) {
                        continue;
                    }
                    pool.placed[next] = 1;
                    at.held = static_cast<int32_t>(next);
                    lib3d::Object3D& copy = *pool.copies[next++];
                    // Between 0.8 and 1.2: a draw of 0.25 gives 0.9, and a scale of 1.35 with
                    // kPartScale.
                    const double m = 1 + uniform() * kRs - kRs / 2;
                    copy.scale().set(kPartScale * m, kPartScale * m, kPartScale * m);
                    const double turn = uniform() * kRt - kRt / 2;
                    copy.setRotationFromEuler(lib3d::Euler(
                            0, (360 - turn) * lib3d::math::MathUtils::DEG2RAD, 0, "YXZ"));
                    // The field's y runs along negative z and its height becomes y: a place at
                    // (10, 20, 0) lands at (10, 0, -20).
                    copy.position().set(at.x, at.z, -at.y);
                    copy.visible = true;
                }
            }
            // Updated only after a refresh, so skipped steps add up towards the threshold.
            lastx = x;
            lasty = y;
        }
    }
}
BENCHMARK(BM_PoolRefreshHand)->Unit(benchmark::kMicrosecond);

} // namespace
