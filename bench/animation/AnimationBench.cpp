// The animation mixer's frame over a crowd: 100 characters, each a 24-bone rig playing a 21-track
// clip (20 rotations and one translation, linear, 18 keys over 0.7 s, key data in native float
// arrays as a model file gives it: the shape of a walking fox). Beside it, a hand loop that samples
// the same keys the same way (a cached key interval per track, lerp and slerp in doubles) and
// writes the same bones through the same setters (so both pay the rotation's Euler update).
#include "gl/native_array/NativeArray.h"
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
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zarvane::bench::boneName;

using namespace lib3d;

constexpr int kCharacters = 100;
constexpr int kRotationTracks = 20;
constexpr int kKeys = 18;
constexpr double kDuration = 0.7083333134651184;
constexpr double kFrame = 1.0 / 60;

struct Keys {
    std::shared_ptr<zgl::Float32Array> times;
    std::vector<std::shared_ptr<zgl::Float32Array>> rotations; // one per rotated bone
    std::shared_ptr<zgl::Float32Array> translation;            // bone 0
};

Keys makeKeys() {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> angle(-0.6, 0.6);
    Keys keys;
    std::vector<double> times(kKeys);
    for (int k = 0; k < kKeys; ++k) {
        times[k] = kDuration * k / (kKeys - 1);
    }
    keys.times = zgl::Float32Array::from(times);
    for (int t = 0; t < kRotationTracks; ++t) {
        std::vector<double> q;
        for (int k = 0; k < kKeys; ++k) {
            const double x = angle(random), y = angle(random), z = angle(random);
            const double w = 1;
            const double n = std::sqrt(x * x + y * y + z * z + w * w);
            q.insert(q.end(), {x / n, y / n, z / n, w / n});
        }
        keys.rotations.push_back(zgl::Float32Array::from(q));
    }
    std::vector<double> p;
    for (int k = 0; k < kKeys; ++k) {
        p.insert(p.end(), {0, 20 + std::sin(k * 0.7), angle(random)});
    }
    keys.translation = zgl::Float32Array::from(p);
    return keys;
}

// A root with the benchmarks' 24-bone rig.
struct Character {
    std::shared_ptr<Group> root = std::make_shared<Group>();
    std::vector<std::shared_ptr<Bone>> bones = zarvane::bench::addBoneRig(*root);
};

std::shared_ptr<AnimationClip> makeClip(const Keys& keys) {
    AnimationClip::TrackList tracks;
    tracks.push_back(std::make_shared<VectorKeyframeTrack>(boneName(0) + ".position", keys.times,
                                                           keys.translation));
    for (int t = 0; t < kRotationTracks; ++t) {
        tracks.push_back(std::make_shared<QuaternionKeyframeTrack>(boneName(t + 1) + ".quaternion",
                                                                   keys.times, keys.rotations[t]));
    }
    return std::make_shared<AnimationClip>("Walk", -1, std::move(tracks));
}

// Start phases spread over the clip, the same for both programs.
double phase(int c) {
    return kDuration * c / kCharacters;
}

void BM_MixerUpdate(benchmark::State& state) {
    const Keys keys = makeKeys();
    const auto clip = makeClip(keys);
    std::vector<Character> crowd(kCharacters);
    std::vector<std::shared_ptr<AnimationMixer>> mixers;
    for (int c = 0; c < kCharacters; ++c) {
        auto mixer = std::make_shared<AnimationMixer>(crowd[c].root);
        mixer->clipAction(clip)->play();
        mixer->update(phase(c));
        mixers.push_back(mixer);
    }
    for (auto _ : state) {
        for (const auto& mixer : mixers) {
            mixer->update(kFrame);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_MixerUpdate);

// The reference: per character a clock, per track a cached interval; sample and write the bones.
void BM_HandLoop(benchmark::State& state) {
    const Keys keys = makeKeys();
    std::vector<Character> crowd(kCharacters);
    struct Playing {
        double time = 0;
        int interval[kRotationTracks + 1] = {};
    };
    std::vector<Playing> playing(kCharacters);
    for (int c = 0; c < kCharacters; ++c) {
        playing[c].time = phase(c);
        std::fill(std::begin(playing[c].interval), std::end(playing[c].interval), 1);
    }
    const float* times = keys.times->data();
    const double duration = times[kKeys - 1];
    // The interval holding t: the cached one, or a scan forwards, or from the start after a wrap.
    const auto intervalOf = [&](int& i1, double t) {
        if (t < times[i1 - 1]) {
            i1 = 1;
        }
        while (i1 < kKeys - 1 && t >= times[i1]) {
            ++i1;
        }
        return (t - times[i1 - 1]) / (times[i1] - times[i1 - 1]);
    };
    for (auto _ : state) {
        for (int c = 0; c < kCharacters; ++c) {
            Playing& p = playing[c];
            p.time += kFrame;
            if (p.time >= duration) {
                p.time -= duration * std::floor(p.time / duration);
            }
            const double t = p.time;
            Character& character = crowd[c];
            {
                int& i1 = p.interval[0];
                const double a = intervalOf(i1, t);
                const float* v = keys.translation->data();
                const float* v0 = v + (i1 - 1) * 3;
                const float* v1 = v + i1 * 3;
                Bone& bone = *character.bones[0];
                bone.position().set(v0[0] * (1 - a) + v1[0] * a, v0[1] * (1 - a) + v1[1] * a,
                                    v0[2] * (1 - a) + v1[2] * a);
                bone.matrixWorldNeedsUpdate = true;
            }
            for (int r = 0; r < kRotationTracks; ++r) {
                int& i1 = p.interval[r + 1];
                const double a = intervalOf(i1, t);
                const float* v = keys.rotations[r]->data();
                const float* v0 = v + (i1 - 1) * 4;
                const float* v1 = v + i1 * 4;
                std::array<double, 4> q = {v0[0], v0[1], v0[2], v0[3]};
                const double q1[4] = {v1[0], v1[1], v1[2], v1[3]};
                math::Quaternion::slerpValues(q.data(), q1, a);
                Bone& bone = *character.bones[r + 1];
                bone.quaternion().fromArray(q);
                bone.matrixWorldNeedsUpdate = true;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_HandLoop);

} // namespace
