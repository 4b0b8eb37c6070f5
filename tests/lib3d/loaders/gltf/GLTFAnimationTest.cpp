// Animation import from small documents: clip and track names, track kinds, interpolation modes,
// normalized outputs, the cubic spline, and the outputs the loader refuses.
#include "lib3d/loaders/gltf/GLTFAnimation.h"

#include "GltfDocument.h"
#include "kit/Console.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/KeyframeTrack.h"
#include "lib3d/animation/interpolants/DiscreteInterpolant.h"
#include "lib3d/animation/interpolants/LinearInterpolant.h"
#include "lib3d/core/Object3D.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::AnimationClip;
using lib3d::KeyframeTrack;
using loadertest::errorText;
namespace gl = lib3d::loaders;

// The two literals join into one line, and the space at its end belongs to it. CubicSpline
// compares whole console lines, so a changed blank fails that test.
const std::string kCubicLine =
        "GLTFParser.loadAnimation isInterpolantFactoryMethodGLTFCubicSpline TODO ?? how to handle "
        "this case ??? ";

// Tests take the accessor table from data(), append accessors of their own, wrap the result with
// document() and load it with clips(). The mesh in document() reads accessors 5 and 6, so those
// two have to keep their places.
class GLTFAnimationTest : public GltfFixture {
protected:
    // Accessors: 0 times [0, 1]; 1 two VEC3; 2 two VEC4; 3 weights of two targets for two keys;
    // 4 three keys of cubic VEC3 (in, value, out per key, two keys); 5 a morph target; 6 positions.
    GltfDocument data() {
        // An accessor's number is its place in the order of these calls. Samplers, the mesh and
        // the expected error texts use the numbers, so a new accessor goes after the last one; the
        // first that a test appends is 7.
        GltfDocument d;
        d.floats({0, 1}, "SCALAR", R"(,"min":[0],"max":[1])");
        d.floats({0, 0, 0, 2, 4, 6}, "VEC3");
        d.floats({0, 0, 0, 1, 0, 0, 1, 0}, "VEC4");
        d.floats({0, 1, 1, 0}, "SCALAR");
        // Six VEC3 for two keys. The first four are zeros: in tangent, value and out tangent of
        // key 0, then the in tangent of key 1. After them come the value (1, 1, 1) of key 1 and
        // its out tangent.
        d.floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}, "VEC3");
        d.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", R"(,"min":[0,0,1],"max":[0,0,1])");
        d.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", R"(,"min":[0,0,0],"max":[1,1,0])");
        return d;
    }

    // Nodes: 0 Head, 1 unnamed, 2 a mesh of two morph primitives named Face.
    std::string document(const GltfDocument& d, const std::string& animations) {
        // The animations argument is the text of a whole JSON array, brackets included. Two
        // primitives make node 2 load as a group, so one weights channel drives two meshes; both
        // have two targets because one output accessor serves them.
        return d.json(R"("meshes":[{"name":"Face","primitives":[
            {"attributes":{"POSITION":6},"targets":[{"POSITION":5},{"POSITION":5}]},
            {"attributes":{"POSITION":6},"targets":[{"POSITION":5},{"POSITION":5}],"mode":0}]}],
            "nodes":[{"name":"Head"},{},{"mesh":0}],"scenes":[{"nodes":[0,1,2]}],
            "animations":)" +
                      animations + "");
    }

    std::vector<std::shared_ptr<AnimationClip>> clips(const std::string& json) {
        // The parser stays in the fixture, so a test can ask it afterwards for the very nodes the
        // tracks were named after.
        parser = parserOf(json);
        const kit::Map result = valueOf(parser->parse());
        std::vector<std::shared_ptr<AnimationClip>> out;
        for (const auto& clip : result.find("animations")->asList()) {
            out.push_back(clip.as<AnimationClip>());
        }
        return out;
    }

    std::shared_ptr<GLTFParser> parser;
};

// One channel animation: sampler (input, output, interpolation) on (node, path).
std::string animation(int node, const std::string& path, int output,
                      const std::string& interpolation = "", const std::string& name = "") {
    // Accessor 0 is the input throughout, so the key times are 0 and 1. An empty name or
    // interpolation leaves the property out of the JSON instead of writing an empty text, which
    // lets the loader's defaults show.
    return R"({)" + (name.empty() ? "" : R"("name":")" + name + R"(",)") +
           R"("samplers":[{"input":0,"output":)" + std::to_string(output) +
           (interpolation.empty() ? "" : R"(,"interpolation":")" + interpolation + "\"") +
           R"(}],"channels":[{"sampler":0,"target":{"node":)" + std::to_string(node) +
           R"(,"path":")" + path + R"("}}]})";
}

// An accessor without data is zeros made once, shared by every track that reads it, as an accessor
// with data is one array: clips that name it cost one array, not one each.
TEST_F(GLTFAnimationTest, ZerosOfAnAccessorWithoutDataAreMadeOnce) {
    GltfDocument d = data();
    const int times = d.accessor(R"({"componentType":5126,"count":2,"type":"SCALAR"})");
    const int moves = d.accessor(R"({"componentType":5126,"count":2,"type":"VEC3"})");
    const auto move = [&](int input, int output) {
        return R"({"samplers":[{"input":)" + std::to_string(input) + R"(,"output":)" +
               std::to_string(output) +
               R"(}],"channels":[{"sampler":0,"target":{"node":0,"path":"translation"}}]})";
    };
    // Clips 0 and 1 read the accessors without data, clips 2 and 3 the filled accessors 0 and 1.
    // The second pair shows the sharing of ordinary data, which the first pair has to match.
    const auto all = clips(document(d, "[" + move(times, moves) + "," + move(times, moves) + "," +
                                               move(0, 1) + "," + move(0, 1) + "]"));
    ASSERT_EQ(all.size(), 4u);
    std::vector<std::shared_ptr<KeyframeTrack>> tracks;
    for (const auto& clip : all) {
        ASSERT_EQ(clip->tracks.size(), 1u);
        tracks.push_back(clip->tracks[0]);
    }
    EXPECT_EQ(tracks[0]->times.toVector(), (std::vector<double>{0, 0}));
    EXPECT_EQ(tracks[0]->values.toVector(), std::vector<double>(6, 0.0));
    EXPECT_EQ(tracks[0]->times.nativeArray(), tracks[1]->times.nativeArray());
    EXPECT_EQ(tracks[0]->values.nativeArray(), tracks[1]->values.nativeArray());
    EXPECT_EQ(tracks[2]->times.nativeArray(), tracks[3]->times.nativeArray());
    EXPECT_EQ(tracks[2]->values.nativeArray(), tracks[3]->values.nativeArray());
}

TEST_F(GLTFAnimationTest, ClipsAndTracks) {
    // Opened before the load, so the check for an empty console at the end also covers parsing:
    // neither the unknown mode nor the unnamed node may log anything.
    kit::ConsoleCapture console;
    const auto all = clips(document(data(), "[" + animation(0, "rotation", 2, "", "Turn") + "," +
                                                    animation(0, "translation", 1, "STEP", "Move") +
                                                    "," + animation(1, "scale", 1, "SMOOTH") + "," +
                                                    animation(2, "weights", 3) + "]"));
    ASSERT_EQ(all.size(), 4u);
    const auto trackOf = [&](size_t clip) { return all[clip]->tracks.at(0); };

    EXPECT_EQ(all[0]->name, "Turn");
    EXPECT_EQ(trackOf(0)->name, "Head.quaternion");
    EXPECT_EQ(trackOf(0)->ValueTypeName(), "quaternion");
    EXPECT_EQ(trackOf(1)->name, "Head.position");
    EXPECT_EQ(trackOf(1)->ValueTypeName(), "vector");
    EXPECT_TRUE(dynamic_cast<lib3d::DiscreteInterpolant*>(trackOf(1)->createInterpolant().get()));

    // No name: animation_<index>; an unnamed node: its uuid; an unknown interpolation: linear.
    EXPECT_EQ(all[2]->name, "animation_2");
    // The uuid is known only after loading, so the expected name is built from the node of the
    // same parser that made the clip.
    const auto unnamed = dependency(*parser, "node", 1).as<lib3d::Object3D>();
    EXPECT_EQ(trackOf(2)->name, unnamed->uuid + ".scale");
    EXPECT_TRUE(dynamic_cast<lib3d::LinearInterpolant*>(trackOf(2)->createInterpolant().get()));
    EXPECT_EQ(all[2]->duration, 1);

    // Weights on a group of two morph meshes: a track per mesh over the same keys.
    ASSERT_EQ(all[3]->tracks.size(), 2u);
    EXPECT_EQ(all[3]->tracks[0]->name, "Face.morphTargetInfluences");
    EXPECT_EQ(all[3]->tracks[1]->name, "Face_1.morphTargetInfluences");
    EXPECT_EQ(all[3]->tracks[1]->ValueTypeName(), "number");
    // One channel makes both tracks, so they share its key times. Two channels on the same
    // accessors behave otherwise, see ChannelRequestsAreAllMadeBeforeAnyIsAwaited.
    EXPECT_TRUE(all[3]->tracks[0]->times.sameStorage(all[3]->tracks[1]->times));
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(GLTFAnimationTest, NormalizedOutputsAreScaled) {
    GltfDocument d = data();
    d.ubytes({0, 255, 128, 0}, "SCALAR", R"(,"normalized":true)"); // 7
    const auto all = clips(document(d, "[" + animation(2, "weights", 7) + "]"));
    const auto& values = all[0]->tracks[0]->values;
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.at(0), 0);
    EXPECT_EQ(values.at(1), 1);
    // A normalized unsigned byte becomes byte / 255, here about 0.50196. EXPECT_EQ is exact and
    // the scaled number is a float, so the expected quotient is rounded to float as well.
    EXPECT_EQ(values.at(2), static_cast<float>(128.0 / 255));
}

TEST_F(GLTFAnimationTest, CubicSpline) {
    kit::ConsoleCapture console;
    GltfDocument d = data();
    // Tangents (1, 1, 1) everywhere, values 0 and 1.
    d.floats({1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "VEC3"); // 7
    // A rotation: 12 values per key.
    d.floats({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
             "VEC4"); // 8
    // Accessor 8 turns from (0, 0, 0, 1), no rotation, to (0, 0, 1, 0), half a turn about z, with
    // zero tangents. Accessor 4 of clip 0 has zero tangents too.
    const auto all = clips(document(d, "[" + animation(0, "translation", 4, "CUBICSPLINE") + "," +
                                               animation(0, "translation", 7, "CUBICSPLINE") + "," +
                                               animation(0, "rotation", 8, "CUBICSPLINE") + "]"));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{kCubicLine, kCubicLine, kCubicLine}));
    for (size_t clip : {0u, 1u}) {
        SCOPED_TRACE(clip);
        // The result buffer has room for one value of three numbers, although a key stores nine
        // with its tangents.
        auto interpolant =
                all[clip]->tracks[0]->createInterpolant(std::make_shared<std::vector<double>>(3));
        ASSERT_TRUE(dynamic_cast<gl::GLTFCubicSplineInterpolant*>(interpolant.get()));
        EXPECT_EQ(interpolant->valueSize, 3u);
        // s1 + s3 = 0 at the middle: the tangents cancel.
        EXPECT_EQ(*interpolant->evaluate(0.5), (std::vector<double>{0.5, 0.5, 0.5}));
        // Outside the keys the end key's value holds, which is the middle third of what the key
        // stores. For clip 1, taking a tangent by mistake would give 1 at time -1 instead of 0.
        EXPECT_EQ(*interpolant->evaluate(-1), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(*interpolant->evaluate(1), (std::vector<double>{1, 1, 1}));
        EXPECT_EQ(*interpolant->evaluate(5), (std::vector<double>{1, 1, 1}));
    }
    // With tangents the curve leaves the straight line: Hermite at p = 0.25.
    auto tangents = all[1]->tracks[0]->createInterpolant(std::make_shared<std::vector<double>>(3));
    const double p = 0.25, s2 = -2 * p * p * p + 3 * p * p, s3 = p * p * p - p * p;
    // The keys are one second apart, so the tangents need no scaling, and the first value is 0 and
    // drops out. The terms are 0.140625 + 0.15625 - 0.046875 = 0.25; with zero tangents the result
    // would be 0.15625.
    const double expected = (s3 - p * p + p) * 1 + s2 * 1 + s3 * 1;
    EXPECT_DOUBLE_EQ((*tangents->evaluate(0.25))[0], expected);

    auto rotation = all[2]->tracks[0]->createInterpolant(std::make_shared<std::vector<double>>(4));
    EXPECT_EQ(rotation->valueSize, 4u);
    EXPECT_EQ(*rotation->evaluate(0), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(*rotation->evaluate(1), (std::vector<double>{0, 0, 1, 0}));
    // Between the keys the blend of two unit quaternions is shorter than 1 (0.707 at the middle
    // here): each sample is normalised, so the rotation never scales the node.
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        SCOPED_TRACE(t);
        const std::vector<double> q = *rotation->evaluate(t);
        EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1, 1e-12);
        EXPECT_EQ(q[0], 0);
        EXPECT_EQ(q[1], 0);
        EXPECT_GT(q[2], 0);
        EXPECT_GT(q[3], 0);
    }
    // At the middle both keys weigh 0.5, the blend is (0, 0, 0.5, 0.5) with length 0.7071, and
    // dividing by that length gives z = 0.7071.
    EXPECT_NEAR((*rotation->evaluate(0.5))[2], std::sqrt(0.5), 1e-12);
}

TEST_F(GLTFAnimationTest, RefusedChannels) {
    GltfDocument d = data();
    d.floats({0, 0, 0, 1, 1, 1}, "VEC3");         // 7: one key too few for a cubic spline
    d.floats({1, 0.5f, -1, 2}, "SCALAR");         // 8: unordered and negative key times
    d.floats({0, 1, 1, 0, 0, 1, 1, 0}, "SCALAR"); // 9: weights of two targets for four keys
    // Each row pairs an animation with its whole error text. Vector and rotation outputs need the
    // type of their path and one element per key, three with tangents; weights need a scalar for
    // each target of each key. Accessor 0 has 2 scalars where two keys of two targets need 4.
    const struct {
        std::string animation;
        std::string error;
    } cases[] = {
            {animation(0, "pointer", 1),
             "GLTFHelper PATH_PROPERTIES getValue k: pointer is not support "},
            {animation(0, "rotation", 1),
             "LIB3D.GLTFLoader: animation 0 channel 0: output accessor 1 (2 VEC3) does not fit 2 "
             "keys of \"rotation\""},
            {animation(0, "translation", 2),
             "LIB3D.GLTFLoader: animation 0 channel 0: output accessor 2 (2 VEC4) does not fit 2 "
             "keys of \"translation\""},
            {animation(0, "translation", 7, "CUBICSPLINE"),
             "LIB3D.GLTFLoader: animation 0 channel 0: output accessor 7 (2 VEC3) does not fit 2 "
             "keys of \"translation\" with tangents"},
            {animation(2, "weights", 1),
             "LIB3D.GLTFLoader: animation 0 channel 0: output accessor 1 (2 VEC3) does not fit 2 "
             "keys of \"weights\""},
            {animation(2, "weights", 0),
             "LIB3D.GLTFLoader: animation 0 channel 0: output accessor 0 (2 SCALAR) does not fit 2 "
             "keys of \"weights\""},
            {animation(5, "scale", 1),
             "LIB3D.GLTFLoader: animation 0 channel 0: node 5 does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        parser = parserOf(document(d, "[" + c.animation + "]"));
        EXPECT_EQ(errorText(valueOfOrError(parser)), c.error);
    }

    // Key times out of order load and sample inside the data.
    const std::string unordered = R"({"samplers":[{"input":8,"output":9}],
        "channels":[{"sampler":0,"target":{"node":2,"path":"weights"}}]})";
    const auto all = clips(document(d, "[" + unordered + "]"));
    auto interpolant =
            all[0]->tracks[0]->createInterpolant(std::make_shared<std::vector<double>>(2));
    // The keys are 1, 0.5, -1 and 2 in that order, and these times lie before, on, between and
    // past them. No value is expected for unordered keys; the calls only have to return.
    for (const double t : {-2.0, -1.0, 0.0, 0.7, 1.5, 2.0, 3.0}) {
        interpolant->evaluate(t);
    }
}

TEST_F(GLTFAnimationTest, ChannelRequestsAreAllMadeBeforeAnyIsAwaited) {
    // Two channels name the same accessors, whose buffer arrives on a later turn: both requests
    // are in flight together, so each loads its own copy.
    const float data[] = {0, 1, 0, 0, 0, 1, 2, 3};
    // The path is the base m/ given to the parser plus the uri in the document. The first 8 bytes
    // are two key times, the other 24 are two positions, as the two buffer views cut them.
    files->put("m/data.bin", std::string(reinterpret_cast<const char*>(data), sizeof data));
    parser = parserOf(R"({"asset":{"version":"2.0"},"buffers":[{"uri":"data.bin"}],
        "bufferViews":[{"buffer":0,"byteLength":8},{"buffer":0,"byteOffset":8,"byteLength":24}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"SCALAR"},
                     {"bufferView":1,"componentType":5126,"count":2,"type":"VEC3"}],
        "nodes":[{"name":"A"},{"name":"B"}],
        "animations":[{"samplers":[{"input":0,"output":1}],
            "channels":[{"sampler":0,"target":{"node":0,"path":"translation"}},
                        {"sampler":0,"target":{"node":1,"path":"translation"}}]}]})",
                      "m/");
    const kit::Map result = valueOf(parser->parse());
    const auto clip = result.find("animations")->asList()[0].as<AnimationClip>();
    ASSERT_EQ(clip->tracks.size(), 2u);
    EXPECT_FALSE(clip->tracks[0]->values.sameStorage(clip->tracks[1]->values));
    EXPECT_FALSE(clip->tracks[0]->times.sameStorage(clip->tracks[1]->times));
    EXPECT_EQ(clip->tracks[1]->values.at(5), 3);
}

TEST_F(GLTFAnimationTest, TrackFactoryAndTables) {
    EXPECT_EQ(gl::PATH_PROPERTIES().at("translation"), "position");
    EXPECT_EQ(gl::PATH_PROPERTIES().at("weights"), "morphTargetInfluences");
    // CUBICSPLINE has an entry without a mode: at() finds the key, which keeps it apart from an
    // unknown name, and the value found is empty.
    EXPECT_FALSE(gl::INTERPOLATION().at("CUBICSPLINE"));
    EXPECT_EQ(gl::INTERPOLATION().at("STEP"), 2300);
    const struct {
        const char* path;
        const char* type;
    } kinds[] = {{"morphTargetInfluences", "number"},
                 {"quaternion", "quaternion"},
                 {"position", "vector"},
                 {"scale", "vector"}};
    for (const auto& k : kinds) {
        const auto track = gl::TypedKeyframeTrack(k.path).createTrack("a.b", {0.0}, {0, 0, 0, 1},
                                                                      std::nullopt);
        EXPECT_EQ(track->ValueTypeName(), k.type);
    }
}

} // namespace
