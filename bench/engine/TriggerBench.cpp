// BaseObject::update over 500 distance triggers, none firing, against a hand loop testing the same
// boxes on flat records (object x and y, four reaches, the inside flag) in the same program.
// Target: BM_TriggerUpdate within 2 x BM_TriggerUpdateHand. BM_TriggerUpdateHandNodes is the same
// hand loop reading each object's position from its node, as the engine must (objects move), to
// show how much of the gap is the nodes' memory. Each walk after the first runs as it does in play
// while no watched object dies: no weak pointer is tested.
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "kit/EventLoop.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Object3D.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int Triggers = 500;

struct Box {
    double x, y, n, e, s, w;
    bool inside;
};

struct TriggerFixture {
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>();
    std::shared_ptr<lib3d::PerspectiveCamera> camera = std::make_shared<lib3d::PerspectiveCamera>();
    std::vector<std::shared_ptr<lib3d::Object3D>> objects;
    std::vector<Box> boxes;

    TriggerFixture() {
        engine::World::current().start(loop);
        engine::Camera::init(camera, 800, 600);
        // The camera stands at world (0, 0); every box lies elsewhere, so none fires.
        camera->position().set(0, 1.5, 0);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> place(20, 500), reach(1, 10);
        for (int i = 0; i < Triggers; ++i) {
            const double x = place(random) * (i % 2 ? 1 : -1), y = place(random);
            const double r = reach(random);
            auto obj = std::make_shared<lib3d::Object3D>();
            obj->position().set(x, 0, -y);
            engine::BaseObject::setDistanceTrigger(obj, {.dist = r});
            objects.push_back(obj);
            boxes.push_back({x, y, r, r, r, r, false});
        }
    }
    ~TriggerFixture() { engine::World::current().reset(); }
};

void BM_TriggerUpdate(benchmark::State& state) {
    TriggerFixture f;
    for (auto _ : state) {
        engine::BaseObject::update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TriggerUpdate);

// The hand walk over the flat boxes; at(i) gives the world x and y of object i.
template <class At>
void handWalk(benchmark::State& state, TriggerFixture& f, At at) {
    const auto& camera = *f.camera;
    int fired = 0;
    for (auto _ : state) {
        for (size_t i = f.boxes.size(); i-- > 0;) {
            Box& b = f.boxes[i];
            const auto [x, y] = at(i);
            const double cx = camera.position().x, cy = -camera.position().z;
            const bool in = x - b.w <= cx && cx < x + b.e && y - b.s <= cy && cy <= y + b.n;
            if (in != b.inside) {
                b.inside = in;
                ++fired;
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(fired);
}

void BM_TriggerUpdateHand(benchmark::State& state) {
    TriggerFixture f;
    handWalk(state, f, [&f](size_t i) { return std::pair{f.boxes[i].x, f.boxes[i].y}; });
}
BENCHMARK(BM_TriggerUpdateHand);

void BM_TriggerUpdateHandNodes(benchmark::State& state) {
    TriggerFixture f;
    std::vector<const lib3d::Object3D*> nodes;
    for (const auto& obj : f.objects) {
        nodes.push_back(obj.get());
    }
    handWalk(state, f, [&nodes](size_t i) {
        const auto& o = nodes[i]->position();
        return std::pair{o.x, -o.z};
    });
}
BENCHMARK(BM_TriggerUpdateHandNodes);

} // namespace
