// Clips of corpus models played through an animation mixer on the loaded scene, against values
// this test computes from the accessor data itself (STEP holds, LINEAR lerps and slerps,
// CUBICSPLINE follows the Hermite formula with its tangents); and the skinned clone of Fox.
#include "GltfFixture.h"
#include "TestFiles.h"
#include "lib3d/addons/utils/SkeletonUtils.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace gltftest;
using lib3d::AnimationClip;
using lib3d::AnimationMixer;
using lib3d::Object3D;
using loadertest::errorText;

// Set at program start, before SetUp can skip a test; load() appends a model's relative path to
// it.
const fs::path kCorpus = fs::path(zarvane::test::corpusPath("gltf"));

// One channel as the file states it: key times, values per key, interpolation, target.
struct Channel {
    // Expected in rising order and not empty: at() takes the first and last entries as the ends
    // and scans forward between them.
    std::vector<double> times;
    std::vector<double> values;
    size_t size = 0; // components of one value
    std::string interpolation;
    std::string path;
    std::shared_ptr<Object3D> node;

    // For a cubic channel, part 0 is the in tangent, 1 the value and 2 the out tangent; other
    // modes ignore part. With size 3, key(1, 2) starts at 1 * 9 + 2 * 3 = 15 and returns values 15
    // to 17.
    std::vector<double> key(size_t k, size_t part = 1) const {
        const size_t stride = interpolation == "CUBICSPLINE" ? size * 3 : size;
        const size_t offset = interpolation == "CUBICSPLINE" ? part * size : 0;
        return {values.begin() + static_cast<long>(k * stride + offset),
                values.begin() + static_cast<long>(k * stride + offset + size)};
    }

    // The value at time t, written out from the glTF rules.
    std::vector<double> at(double t) const {
        // Outside the keys: the end keys.
        if (t <= times.front()) {
            return key(0);
        }
        if (t >= times.back()) {
            return key(times.size() - 1);
        }
        // Finds the last key at or before t, but stops one short of the end so that i + 1 stays a
        // key. With keys 0, 1, 2 and t = 1.5 it stops at i = 1.
        size_t i = 0;
        while (i + 2 < times.size() && times[i + 1] <= t) {
            ++i;
        }
        const double t0 = times[i], t1 = times[i + 1];
        // The end checks and the scan leave t0 <= t < t1, so the division is not by zero even when
        // two keys share a time.
        const double p = (t - t0) / (t1 - t0);
        std::vector<double> a = key(i), b = key(i + 1), out(size);
        if (interpolation == "STEP") {
            return a;
        }
        if (interpolation == "CUBICSPLINE") {
            const double td = t1 - t0, pp = p * p, ppp = pp * p;
            // The segment leaves key i along its out tangent and reaches key i + 1 along its in
            // tangent. Tangents are slopes per second, so both are multiplied by the segment's
            // length td below.
            const auto m0 = key(i, 2), m1 = key(i + 1, 0);
            for (size_t c = 0; c < size; ++c) {
                out[c] = (2 * ppp - 3 * pp + 1) * a[c] + (ppp - 2 * pp + p) * td * m0[c] +
                         (-2 * ppp + 3 * pp) * b[c] + (ppp - pp) * td * m1[c];
            }
            if (path == "rotation") {
                // glTF: the interpolated rotation is normalised.
                const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] +
                                                out[2] * out[2] + out[3] * out[3]);
                for (double& c : out) {
                    c /= length;
                }
            }
            return out;
        }
        if (path == "rotation") {
            double dot = 0;
            for (size_t c = 0; c < 4; ++c) {
                dot += a[c] * b[c];
            }
            // A quaternion and its negation turn alike, so a negative dot product flips b and the
            // slerp takes the shorter way.
            const double sign = dot < 0 ? -1 : 1;
            dot *= sign;
            // Rounding can lift the dot product of two equal rotations just above 1, where acos
            // gives NaN. For a tiny angle both sines are near 0, so the weights below fall back to
            // the linear ones.
            const double theta = std::acos(std::min(1.0, dot));
            const double wa = theta < 1e-9 ? 1 - p : std::sin((1 - p) * theta) / std::sin(theta);
            const double wb = theta < 1e-9 ? p : std::sin(p * theta) / std::sin(theta);
            for (size_t c = 0; c < 4; ++c) {
                out[c] = wa * a[c] + wb * sign * b[c];
            }
            return out;
        }
        for (size_t c = 0; c < size; ++c) {
            out[c] = a[c] + (b[c] - a[c]) * p;
        }
        return out;
    }

    // What the mixer wrote on the node (each morph mesh in its subtree for weights).
    std::vector<std::vector<double>> actual() const {
        // The result is a list because one weights channel can drive several meshes; the other
        // paths give a single entry.
        if (path == "translation") {
            const auto& v = node->position();
            return {{v.x, v.y, v.z}};
        }
        if (path == "scale") {
            const auto& v = node->scale();
            return {{v.x, v.y, v.z}};
        }
        if (path == "rotation") {
            const auto& q = node->quaternion();
            return {{q.x(), q.y(), q.z(), q.w()}};
        }
        std::vector<std::vector<double>> out;
        node->traverse([&](Object3D& o) {
            if (o.morphTargetInfluences()) {
                out.push_back(*o.morphTargetInfluences());
            }
        });
        return out;
    }
};

class GLTFCorpusAnimationTest : public GltfFixture {
protected:
    GLTFCorpusAnimationTest() : real{realFileServices()} {}
    void SetUp() override { ZARVANE_REQUIRE_CORPUS(); }

    template <class T>
    T await(kit::Future<T> f) {
        // The limit ends the wait for a future that does not finish, so the test does not hang.
        for (int i = 0; i < 1000 && !f.isReady(); ++i) {
            settle();
        }
        EXPECT_EQ(errorText(f), "");
        return f.get();
    }

    // Clips are added to those already there, while parser and scene are replaced. A test that
    // loads a second model clears clips first.
    void load(const std::string& file) {
        const kit::Map result = await(GLTFLoader().loadAsync((kCorpus / file).string()));
        parser = result.find("parser")->as<GLTFParser>();
        scene = result.find("scene")->as<Object3D>();
        for (const auto& clip : result.find("animations")->asList()) {
            clips.push_back(clip.as<AnimationClip>());
        }
    }

    // Reads the accessor component by component into one flat list, so two VEC3 give 6 numbers. It
    // goes past the animation import, which keeps the expected values independent of the tracks
    // under test.
    std::vector<double> numbers(int64_t accessor) {
        const auto attribute =
                await(parser->getDependency("accessor", accessor)).as<lib3d::BufferAttribute>();
        std::vector<double> out;
        for (int64_t i = 0; i < attribute->count(); ++i) {
            for (int c = 0; c < attribute->itemSize; ++c) {
                out.push_back(attribute->getComponent(i, c).asDouble());
            }
        }
        return out;
    }

    std::vector<Channel> channels(size_t animation) {
        const kit::Map& def = parser->document()["animations"].asList()[animation].asMap();
        std::vector<Channel> out;
        for (const auto& c : def.find("channels")->asList()) {
            const kit::Map& channel = c.asMap();
            const kit::Map& sampler =
                    def.find("samplers")->asList()[channel.find("sampler")->asInt()].asMap();
            const kit::Map& target = channel.find("target")->asMap();
            Channel ch;
            ch.times = numbers(sampler.find("input")->asInt());
            ch.values = numbers(sampler.find("output")->asInt());
            // A sampler without an interpolation is linear by the glTF rules.
            const kit::Value* mode = sampler.find("interpolation");
            ch.interpolation = mode ? mode->asString() : "LINEAR";
            ch.path = target.find("path")->asString();
            ch.node = await(parser->getDependency("node", target.find("node")->asInt()))
                              .as<Object3D>();
            // The components of one value follow from the counts: 18 numbers for 2 keys of a cubic
            // channel give 18 / 2 / 3 = 3. For weights the result is the number of morph targets.
            ch.size = ch.values.size() / ch.times.size() /
                      (ch.interpolation == "CUBICSPLINE" ? 3 : 1);
            out.push_back(std::move(ch));
        }
        return out;
    }

    // Samples clip `index` at each key time before the end and halfway between keys.
    void checkClip(size_t index) {
        const auto clip = clips.at(index);
        SCOPED_TRACE(clip->name);
        const auto all = channels(index);
        // The set merges key times that several channels share, so a time is played once.
        std::set<double> samples;
        for (const auto& ch : all) {
            for (size_t k = 0; k + 1 < ch.times.size(); ++k) {
                samples.insert(ch.times[k]);
                samples.insert((ch.times[k] + ch.times[k + 1]) / 2);
            }
        }
        for (const double t : samples) {
            // Times outside the range from 0 up to the duration are left out, so no sample depends
            // on what the action does at the clip's end.
            if (t < 0 || t >= clip->duration) {
                continue;
            }
            // update() takes a step, not a time. A new mixer for each sample starts at 0, which
            // makes the step t the clip time t.
            AnimationMixer mixer(scene);
            mixer.clipAction(clip)->play();
            mixer.update(t);
            expectChannelsAt(all, t);
        }
    }

    void expectChannelsAt(const std::vector<Channel>& all, double t) {
        for (const auto& ch : all) {
            // Outside its keys every track holds its end key, so every sample counts.
            ++checked;
            const auto expected = ch.at(t);
            for (const auto& actual : ch.actual()) {
                // Guards the indexing below. A failed ASSERT leaves this function, not the test
                // that called it.
                ASSERT_GE(actual.size(), ch.size);
                // A quaternion and its negation are one rotation.
                double sign = 1;
                // The sign is judged from the w components: an expected w of 0.7 against an actual
                // -0.7 compares with the negated quaternion.
                if (ch.path == "rotation" && expected[3] * actual[3] < 0) {
                    sign = -1;
                }
                for (size_t c = 0; c < ch.size; ++c) {
                    EXPECT_NEAR(actual[c], sign * expected[c], 1e-5)
                            << ch.path << " of " << ch.node->name << " at t=" << t << " [" << c
                            << "]";
                }
            }
        }
    }

    platform::ScopedServices real;
    // Channel values compared so far.
    int checked = 0;
    std::shared_ptr<GLTFParser> parser;
    std::shared_ptr<Object3D> scene;
    std::vector<std::shared_ptr<AnimationClip>> clips;
};

TEST_F(GLTFCorpusAnimationTest, InterpolationTestClips) {
    kit::ConsoleCapture console;
    load("InterpolationTest/glTF-Binary/InterpolationTest.glb");
    ASSERT_EQ(clips.size(), 9u);
    for (size_t i = 0; i < clips.size(); ++i) {
        checkClip(i);
    }
    // Comparing nothing would also pass, so the count asks for more than 36 compared channel
    // values over the nine clips.
    EXPECT_GT(checked, 9 * 4);
}

TEST_F(GLTFCorpusAnimationTest, BoxAnimatedAndAnimatedMorphCube) {
    load("BoxAnimated/glTF-Binary/BoxAnimated.glb");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(channels(0).size(), 2u);
    checkClip(0);

    // Without this the second model's clips would follow the first model's, and both the count and
    // index 0 would be off.
    clips.clear();
    load("AnimatedMorphCube/glTF-Binary/AnimatedMorphCube.glb");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(channels(0).front().path, "weights");
    checkClip(0);
    EXPECT_GT(checked, 20);
}

TEST_F(GLTFCorpusAnimationTest, FoxClipsInTurn) {
    load("Fox/glTF-Binary/Fox.glb");
    ASSERT_EQ(clips.size(), 3u);
    // One mixer serves the three clips, unlike checkClip, so leftovers of a stopped clip would
    // show in the next comparison.
    AnimationMixer mixer(scene);
    double previous = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips[i]->name);
        const auto action = mixer.clipAction(clips[i]);
        action->play();
        // Two steps into the clip; the stopped clip before it writes nothing more.
        mixer.update(0.25);
        mixer.update(0.2);
        expectChannelsAt(channels(i), 0.45);
        // Stopped before the next clip plays, as two running actions would both drive the same
        // nodes.
        action->stop();
        EXPECT_NE(previous, clips[i]->duration);
        previous = clips[i]->duration;
    }
}

TEST_F(GLTFCorpusAnimationTest, SkinnedCloneOfFoxMovesOnItsOwn) {
    load("Fox/glTF-Binary/Fox.glb");
    const auto copy = lib3d::SkeletonUtils::clone(scene);
    scene->updateMatrixWorld(true);
    copy->updateMatrixWorld(true);

    std::vector<lib3d::Matrix4> before;
    // Recorded in traversal order; the comparison after the bone moves walks the scene again and
    // counts in the same order.
    scene->traverse([&](Object3D& o) { before.push_back(o.matrixWorld); });

    // The copy's skeleton lists the copy's bones in the source order.
    std::vector<Object3D*> sourceMeshes, copyMeshes;
    scene->traverse([&](Object3D& o) {
        if (o.isSkinnedMesh()) {
            sourceMeshes.push_back(&o);
        }
    });
    std::set<const Object3D*> copyNodes;
    copy->traverse([&](Object3D& o) {
        copyNodes.insert(&o);
        if (o.isSkinnedMesh()) {
            copyMeshes.push_back(&o);
        }
    });
    ASSERT_EQ(sourceMeshes.size(), 1u);
    ASSERT_EQ(copyMeshes.size(), 1u);
    const auto& sourceBones = lib3d::SkinnedMesh::of(*sourceMeshes[0])->skeleton->bones;
    const auto& copyBones = lib3d::SkinnedMesh::of(*copyMeshes[0])->skeleton->bones;
    ASSERT_EQ(copyBones.size(), sourceBones.size());
    for (size_t b = 0; b < copyBones.size(); ++b) {
        EXPECT_EQ(copyBones[b]->name, sourceBones[b]->name);
        // Finding the bone among the copy's nodes shows that the skeleton follows the copied tree
        // and not some third set of bones.
        EXPECT_TRUE(copyNodes.count(copyBones[b].get()));
        EXPECT_NE(copyBones[b], sourceBones[b]);
    }
    EXPECT_EQ(lib3d::SkinnedMesh::of(*copyMeshes[0])->skeleton->boneInverses,
              lib3d::SkinnedMesh::of(*sourceMeshes[0])->skeleton->boneInverses);

    // Moving a bone of the copy leaves the source's world matrices as they were.
    copyBones[3]->rotateX(1.0);
    copyBones[3]->position().x += 5;
    copy->updateMatrixWorld(true);
    // The source is computed afresh too: with stale matrices the comparison would pass even if the
    // copy shared its bones' position or rotation.
    scene->updateMatrixWorld(true);
    size_t i = 0;
    scene->traverse([&](Object3D& o) { EXPECT_EQ(o.matrixWorld, before[i++]); });

    // Two mixers animate source and copy independently.
    AnimationMixer sourceMixer(scene), copyMixer(copy);
    sourceMixer.clipAction(clips[0])->play();
    copyMixer.clipAction(clips[2])->play();
    sourceMixer.update(0.3);
    copyMixer.update(0.3);
    // Compared after both mixers have run, so a write by the copy's mixer into the source would
    // show here.
    expectChannelsAt(channels(0), 0.3);
    // channels() returns nodes of the source scene. Each is replaced by the first node of the same
    // name in the copy, so actual() reads what the copy's mixer wrote.
    auto runOnCopy = channels(2);
    for (auto& ch : runOnCopy) {
        const std::string name = ch.node->name;
        ch.node = nullptr;
        copy->traverse([&](Object3D& o) {
            if (!ch.node && o.name == name) {
                ch.node = std::static_pointer_cast<Object3D>(o.shared_from_this());
            }
        });
        ASSERT_TRUE(ch.node);
    }
    expectChannelsAt(runOnCopy, 0.3);
}

} // namespace
