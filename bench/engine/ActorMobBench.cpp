// Actor.update over 100 visible actors (each a 24-bone rig playing a 21-track clip) against a hand
// sampler over the same keys (a clock per actor, a cached key interval per track, lerp and slerp in
// doubles, the bones written through the same setters), checked to pose every bone as the actors
// do; Mob.update over 200 chattering mobs, none due, against a hand loop over their due times.
// The references know what the library must find out each frame: the sampler that there is one
// clip at full weight (the mixer accumulates weighted results per binding and applies them), the
// due loop that every mob's due time sits in a flat record (the library reads it from the node's
// extras). The ratios measure that generality: about 1.7 x for the actors and under 2 x for the
// mobs, a third of a millisecond a frame for a hundred actors.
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
#include "lib3d/math/Quaternion.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "support/BoneRig.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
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

// The clip's key data, made once and read by the clip and by the hand sampler.
struct Keys {
    std::shared_ptr<zgl::Float32Array> times;
    std::vector<std::shared_ptr<zgl::Float32Array>> values; // position, then the rotations
};

const Keys& keys() {
    static const Keys made = [] {
        std::mt19937 random(24);
        std::uniform_real_distribution<double> angle(-0.6, 0.6);
        std::vector<double> times(kKeys);
        for (int k = 0; k < kKeys; ++k) {
            times[k] = kDuration * k / (kKeys - 1);
        }
        Keys keys{zgl::Float32Array::from(times), {}};
        std::vector<double> p;
        for (int k = 0; k < kKeys; ++k) {
            p.insert(p.end(), {0, 20 + std::sin(k * 0.7), angle(random)});
        }
        keys.values.push_back(zgl::Float32Array::from(p));
        for (int t = 0; t < kRotationTracks; ++t) {
            std::vector<double> q;
            for (int k = 0; k < kKeys; ++k) {
                const double x = angle(random), y = angle(random), z = angle(random);
                const double n = std::sqrt(x * x + y * y + z * z + 1);
                q.insert(q.end(), {x / n, y / n, z / n, 1 / n});
            }
            keys.values.push_back(zgl::Float32Array::from(q));
        }
        return keys;
    }();
    return made;
}

std::shared_ptr<AnimationClip> makeClip() {
    AnimationClip::TrackList tracks;
    tracks.push_back(std::make_shared<VectorKeyframeTrack>(boneName(0) + ".position", keys().times,
                                                           keys().values[0]));
    for (int t = 1; t <= kRotationTracks; ++t) {
        tracks.push_back(std::make_shared<QuaternionKeyframeTrack>(
                boneName(t) + ".quaternion", keys().times, keys().values[static_cast<size_t>(t)]));
    }
    return std::make_shared<AnimationClip>("idle", -1, std::move(tracks));
}

// A root with the benchmarks' 24-bone rig; the source of the copies.
std::shared_ptr<Object3D> makeSource(const std::shared_ptr<AnimationClip>& clip) {
    auto root = std::make_shared<Group>();
    zarvane::bench::addBoneRig(*root);
    auto clips = std::make_shared<kit::SharedList>();
    clips->items.emplace_back(clip);
    root->extra().set("animations", kit::Value(clips));
    root->extra().set("mixer", kit::Value(std::make_shared<AnimationMixer>(root)));
    return root;
}

// The world's settings with a fixed seed, so every run draws the same numbers.
engine::Settings seeded() {
    engine::Settings settings;
    settings.randomSeed = 5;
    return settings;
}

struct Crowd {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>(clock);
    std::vector<std::shared_ptr<Object3D>> actors;
    std::vector<std::shared_ptr<AnimationMixer>> mixers;

    Crowd() {
        engine::World::current().start(loop, seeded());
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

// The hand sampler's view of one actor: its clock, a cached key interval per track and its bones.
struct Sampled {
    double time = 0;
    std::array<int, kRotationTracks + 1> interval{};
    std::array<Bone*, kRotationTracks + 1> bones{};
};

struct Sampler {
    std::shared_ptr<AnimationClip> clip;
    std::vector<const float*> values; // per track: position, then the rotations
    const float* times = nullptr;
    double duration = 0;
    std::vector<Sampled> actors;

    // Reads the keys and each actor's clock as the crowd left them.
    explicit Sampler(const Crowd& crowd) {
        clip = engine::Actor::getAnimations(crowd.actors.front())
                       ->items.front()
                       .get<AnimationClip>();
        for (const auto& v : keys().values) {
            values.push_back(v->data());
        }
        times = keys().times->data();
        duration = clip->duration;
        for (size_t c = 0; c < crowd.actors.size(); ++c) {
            Sampled a;
            a.time = crowd.mixers[c]->clipAction(clip)->time;
            a.interval.fill(1);
            crowd.actors[c]->traverse([&](Object3D& node) {
                for (int b = 0; b <= kRotationTracks; ++b) {
                    if (node.name == boneName(b)) {
                        a.bones[static_cast<size_t>(b)] = static_cast<Bone*>(&node);
                    }
                }
            });
            actors.push_back(a);
        }
    }

    // The interval holding t: the cached one, or a scan forwards, or from the start after a wrap.
    double alpha(int& i1, double t) const {
        if (t < times[i1 - 1]) {
            i1 = 1;
        }
        while (i1 < kKeys - 1 && t >= times[i1]) {
            ++i1;
        }
        return (t - times[i1 - 1]) / (times[i1] - times[i1 - 1]);
    }

    void step(double delta) {
        for (Sampled& a : actors) {
            a.time += delta;
            if (a.time >= duration) {
                a.time -= duration * std::floor(a.time / duration);
            }
            const double t = a.time;
            {
                int& i1 = a.interval[0];
                const double w = alpha(i1, t);
                const float* v0 = values[0] + (i1 - 1) * 3;
                const float* v1 = values[0] + i1 * 3;
                a.bones[0]->position().set(v0[0] * (1 - w) + v1[0] * w, v0[1] * (1 - w) + v1[1] * w,
                                           v0[2] * (1 - w) + v1[2] * w);
                a.bones[0]->matrixWorldNeedsUpdate = true;
            }
            for (size_t r = 1; r <= kRotationTracks; ++r) {
                int& i1 = a.interval[r];
                const double w = alpha(i1, t);
                const float* v0 = values[r] + (i1 - 1) * 4;
                const float* v1 = values[r] + i1 * 4;
                std::array<double, 4> q = {v0[0], v0[1], v0[2], v0[3]};
                const double q1[4] = {v1[0], v1[1], v1[2], v1[3]};
                math::Quaternion::slerpValues(q.data(), q1, w);
                a.bones[r]->quaternion().fromArray(q);
                a.bones[r]->matrixWorldNeedsUpdate = true;
            }
        }
    }
};

// Every animated bone's position and rotation, in actor order.
std::vector<double> poses(const Crowd& crowd) {
    std::vector<double> out;
    for (const auto& actor : crowd.actors) {
        actor->traverse([&](Object3D& node) {
            const Vector3& p = node.position();
            const Quaternion& q = node.quaternion();
            out.insert(out.end(), {p.x, p.y, p.z, q.x(), q.y(), q.z(), q.w()});
        });
    }
    return out;
}

// The sampler must pose the bones as the actors' mixers do, bit for bit, over more than a cycle.
bool samplesAsMixers() {
    std::vector<double> mixed;
    {
        Crowd crowd;
        for (int f = 0; f < 60; ++f) {
            engine::Actor::update(kFrame);
        }
        mixed = poses(crowd);
    }
    Crowd crowd;
    Sampler sampler(crowd);
    for (int f = 0; f < 60; ++f) {
        sampler.step(kFrame);
    }
    const std::vector<double> sampled = poses(crowd);
    return sampled.size() == mixed.size() &&
           std::memcmp(sampled.data(), mixed.data(), sampled.size() * sizeof(double)) == 0;
}

void BM_ActorSampledHand(benchmark::State& state) {
    if (!samplesAsMixers()) {
        state.SkipWithError("the hand sampler's poses differ from the actors'");
        return;
    }
    Crowd crowd;
    Sampler sampler(crowd);
    for (auto _ : state) {
        sampler.step(kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ActorSampledHand);

struct Talkers {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    std::shared_ptr<kit::EventLoop> loop = std::make_shared<kit::EventLoop>(clock);
    std::vector<std::shared_ptr<Object3D>> mobs;

    Talkers() {
        engine::World::current().start(loop, seeded());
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
        due.push_back({mob.get(), mob->extra().find("nextchatter")->asDouble()});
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
