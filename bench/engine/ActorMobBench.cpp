// Actor.update over 100 visible actors (each a 24-bone rig playing a 21-track clip) against a hand
// loop calling the same mixers' update; Mob.update over 200 chattering mobs, none due, against a
// hand loop over their due times.
// Targets: BM_ActorUpdate within 1.05 x BM_ActorMixersHand; BM_MobUpdate within 2 x BM_MobDueHand.
#include "engine/Actor.h"
#include "engine/Mob.h"
#include "engine/System.h"
#include "engine/World.h"
#include "gl/native_array/NativeArray.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/animation/tracks/QuaternionKeyframeTrack.h"
#include "lib3d/animation/tracks/VectorKeyframeTrack.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "support/BoneRig.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using zarvane::bench::boneName;

using namespace lib3d;

constexpr int kActors = 100;
constexpr int kRotationTracks = 20;
constexpr int kKeys = 18;
constexpr double kDuration = 0.7083333134651184;
constexpr double kFrame = 1.0 / 60;
constexpr int kMobs = 200;

std::shared_ptr<AnimationClip> makeClip() {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> angle(-0.6, 0.6);
    std::vector<double> times(kKeys);
    for (int k = 0; k < kKeys; ++k) {
        times[k] = kDuration * k / (kKeys - 1);
    }
    auto keyTimes = zgl::Float32Array::from(times);
    AnimationClip::TrackList tracks;
    std::vector<double> p;
    for (int k = 0; k < kKeys; ++k) {
        p.insert(p.end(), {0, 20 + std::sin(k * 0.7), angle(random)});
    }
    tracks.push_back(std::make_shared<VectorKeyframeTrack>(boneName(0) + ".position", keyTimes,
                                                           zgl::Float32Array::from(p)));
    for (int t = 0; t < kRotationTracks; ++t) {
        std::vector<double> q;
        for (int k = 0; k < kKeys; ++k) {
            const double x = angle(random), y = angle(random), z = angle(random);
            const double n = std::sqrt(x * x + y * y + z * z + 1);
            q.insert(q.end(), {x / n, y / n, z / n, 1 / n});
        }
        tracks.push_back(std::make_shared<QuaternionKeyframeTrack>(
                boneName(t + 1) + ".quaternion", keyTimes, zgl::Float32Array::from(q)));
    }
    return std::make_shared<AnimationClip>("idle", -1, std::move(tracks));
}

// A root with the benchmarks' 24-bone rig; the source of the copies.
std::shared_ptr<Object3D> makeSource(const std::shared_ptr<AnimationClip>& clip) {
    auto root = std::make_shared<Group>();
    zarvane::bench::addBoneRig(*root);
    auto clips = std::make_shared<kit::SharedList>();
    clips->items.emplace_back(clip);
    root->extra.set("animations", kit::Value(clips));
    root->extra.set("mixer", kit::Value(std::make_shared<AnimationMixer>(root)));
    return root;
}

struct Crowd {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>(clock);
    std::vector<std::shared_ptr<Object3D>> actors;
    std::vector<std::shared_ptr<AnimationMixer>> mixers;

    Crowd() {
        engine::World::current().start(loop, {.randomSeed = 5});
        auto source = makeSource(makeClip());
        for (int c = 0; c < kActors; ++c) {
            auto actor = engine::Actor::copyActor(source).get();
            auto mixer = engine::Actor::getActorMixer(actor);
            // Start phases spread over the clip.
            mixer->update(kDuration * c / kActors);
            actors.push_back(actor);
            mixers.push_back(mixer);
        }
    }
    ~Crowd() { engine::World::current().reset(); }
};

void BM_ActorUpdate(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        engine::Actor::update(kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ActorUpdate);

void BM_ActorMixersHand(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        for (const auto& mixer : crowd.mixers) {
            mixer->update(kFrame);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ActorMixersHand);

struct Talkers {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>(clock);
    std::vector<std::shared_ptr<Object3D>> mobs;

    Talkers() {
        engine::World::current().start(loop, {.randomSeed = 5});
        for (int i = 0; i < kMobs; ++i) {
            auto mob = std::make_shared<Group>();
            engine::Mob::setChatter(mob, {"Fresh bread!", "Figs, sweet figs!"}, 300, 100);
            mobs.push_back(mob);
        }
    }
    ~Talkers() { engine::World::current().reset(); }
};

void BM_MobUpdate(benchmark::State& state) {
    Talkers talkers;
    for (auto _ : state) {
        engine::Mob::update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMobs);
}
BENCHMARK(BM_MobUpdate);

// The same test on flat records: the mob's own visible flag and its due time.
void BM_MobDueHand(benchmark::State& state) {
    Talkers talkers;
    struct Due {
        const Object3D* mob;
        double at;
    };
    std::vector<Due> due;
    for (const auto& mob : talkers.mobs) {
        due.push_back({mob.get(), mob->extra.find("nextchatter")->asDouble()});
    }
    for (auto _ : state) {
        const double now = static_cast<double>(engine::System::currentMilliseconds());
        const Object3D* found = nullptr;
        for (size_t i = due.size(); i-- > 0;) {
            if (due[i].mob->visible && due[i].at != -1 && now >= due[i].at) {
                found = due[i].mob;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMobs);
}
BENCHMARK(BM_MobDueHand);

} // namespace
