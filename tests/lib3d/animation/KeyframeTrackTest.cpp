/*
 * Checks keyframe tracks and the clips made of them: which interpolant a track creates, how it
 * validates and shares its lists, and how a clip gets its duration, lookup, JSON and clone. A
 * track installs a factory when its interpolation is set, and createInterpolant runs that factory
 * on the track's own times and values. Lists passed by shared pointer or as native arrays stay
 * shared with the caller, so several tests change them from outside and look at the track again.
 * One test goes on through a mixer and an action to see the values arrive on a node.
 */
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/animation/AnimationUtils.h"
#include "lib3d/animation/interpolants/CubicInterpolant.h"
#include "lib3d/animation/interpolants/DiscreteInterpolant.h"
#include "lib3d/animation/interpolants/LinearInterpolant.h"
#include "lib3d/animation/interpolants/QuaternionLinearInterpolant.h"
#include "lib3d/math/Vector3.h"
#include "support/Rig.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <typeinfo>

namespace lib3d {
namespace {

using testing::clipOf;

// Compares the dynamic type exactly, so a class derived from Kind does not count. The null test
// has to come first, because typeid on a dereferenced null pointer throws.
template <class Kind>
bool makes(const KeyframeTrack& track) {
    auto interpolant = track.createInterpolant();
    return interpolant && typeid(*interpolant) == typeid(Kind);
}

TEST(KeyframeTrack, FactoriesFollowTheInterpolationAndTheKind) {
    VectorKeyframeTrack box("Box.position", {0, 1}, {0, 0, 0, 1, 2, 3});
    // The value size is not passed in; it follows from the lists: 6 values over 2 keys give 3.
    EXPECT_EQ(box.getValueSize(), 3u);
    EXPECT_EQ(box.ValueTypeName(), "vector");
    EXPECT_TRUE(makes<LinearInterpolant>(box));
    // setInterpolation changes the track itself and returns it. From here on box is discrete, then
    // smooth, until it is set back to linear further down.
    EXPECT_TRUE(makes<DiscreteInterpolant>(box.setInterpolation(interpolateDiscrete)));
    EXPECT_TRUE(makes<CubicInterpolant>(box.setInterpolation(interpolateSmooth)));

    // One key with three values is a single key of size 3, one number for each morph target, and
    // the type name is still "number".
    NumberKeyframeTrack weights("Face.morphTargetInfluences", {0}, {1, 0, 0}, interpolateDiscrete);
    EXPECT_EQ(weights.ValueTypeName(), "number");
    EXPECT_TRUE(makes<DiscreteInterpolant>(weights));

    QuaternionKeyframeTrack hips("Hips.quaternion", {0, 1}, {0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(hips.ValueTypeName(), "quaternion");
    // Without an interpolation argument a quaternion track gets the spherical kind and not the
    // plain linear one that the vector track got.
    EXPECT_TRUE(makes<QuaternionLinearInterpolant>(hips));
    EXPECT_TRUE(makes<DiscreteInterpolant>(hips.setInterpolation(interpolateDiscrete)));

    // The interpolant shares the track's lists and writes where it is told.
    auto result = std::make_shared<std::vector<double>>(3);
    auto interpolant = box.setInterpolation(interpolateLinear).createInterpolant(result);
    // sameStorage compares where the numbers live and not what they are, so equal copies would
    // fail here.
    EXPECT_TRUE(interpolant->parameterPositions.sameStorage(box.times));
    EXPECT_TRUE(interpolant->sampleValues.sameStorage(box.values));
    EXPECT_EQ(interpolant->resultBuffer, result);
}

TEST(KeyframeTrack, UnsupportedInterpolationPrintsAndKeepsAFactory) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<KeyframeTrack>()> make;
        // A 0 means that the constructor alone is expected to print.
        int then; // a second setInterpolation, or 0
        const char* line;
        bool discrete; // the factory afterwards is discrete (else linear)
    };
    // An unsupported code has two outcomes. A new track has no factory yet and falls back to its
    // default, while a track that already has one keeps it, as the discrete row shows. Smooth is
    // fine for vectors but not for quaternions, so the same code passes in one kind of track and
    // prints in another.
    const std::vector<Case> cases = {
            {"new vector track, 2299",
             [] {
                 return std::make_shared<VectorKeyframeTrack>("a.scale", NumberList{0},
                                                              NumberList{1, 1, 1}, 2299);
             },
             0,
             "LIB3D.KeyframeTrack: unsupported interpolation for vector keyframe track named "
             "a.scale",
             false},
            {"discrete track set to 2299",
             [] {
                 return std::make_shared<VectorKeyframeTrack>(
                         "a.scale", NumberList{0}, NumberList{1, 1, 1}, interpolateDiscrete);
             },
             2299,
             "LIB3D.KeyframeTrack: unsupported interpolation for vector keyframe track named "
             "a.scale",
             true},
            {"new quaternion track asked for smooth",
             [] {
                 return std::make_shared<QuaternionKeyframeTrack>("Hips.quaternion", NumberList{0},
                                                                  NumberList{0, 0, 0, 1},
                                                                  interpolateSmooth);
             },
             0,
             "LIB3D.KeyframeTrack: unsupported interpolation for quaternion keyframe track named "
             "Hips.quaternion",
             false},
            {"linear quaternion track set to smooth",
             [] {
                 return std::make_shared<QuaternionKeyframeTrack>("Hips.quaternion", NumberList{0},
                                                                  NumberList{0, 0, 0, 1});
             },
             interpolateSmooth,
             "LIB3D.KeyframeTrack: unsupported interpolation for quaternion keyframe track named "
             "Hips.quaternion",
             false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the track is made, since the constructor itself prints in some of the
        // cases.
        kit::ConsoleCapture console;
        auto track = c.make();
        if (c.then != 0) {
            track->setInterpolation(c.then);
        }
        // Comparing the whole list also proves that nothing else was printed, and that the line
        // came once.
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.line});
        auto interpolant = track->createInterpolant();
        ASSERT_TRUE(interpolant) << "every installed factory yields an interpolant";
        // Tests just for the discrete class, so the spherical interpolant of a quaternion track
        // counts as linear here.
        EXPECT_EQ(dynamic_cast<DiscreteInterpolant*>(interpolant.get()) != nullptr, c.discrete);
    }
}

TEST(KeyframeTrack, KeysAndValueSizes) {
    EXPECT_EQ(NumberKeyframeTrack("x.a", {0}, {1, 2, 3, 4}).getValueSize(), 4u);
    // The division rounds down: 7 values over 2 keys give 3, and the odd value at the end is
    // tolerated.
    EXPECT_EQ(NumberKeyframeTrack("x.a", {0, 1}, {1, 2, 3, 4, 5, 6, 7}).getValueSize(), 3u);
    try {
        // Having no keys is reported on its own, before a value size is worked out; there would be
        // nothing to divide by.
        NumberKeyframeTrack("Box.position", NumberList{}, {1});
        FAIL() << "a track without keys is refused";
    } catch (const kit::Error& e) {
        EXPECT_STREQ(e.what(), "LIB3D.KeyframeTrack: no keyframes in track named Box.position");
    }
}

// A track whose values do not give every key a whole value is refused when it is made, and a track
// whose shared lists shrank afterwards when a mixer binds it, before anything is bound.
TEST(KeyframeTrack, TooFewValuesAreRefused) {
    // The size in the message is the least that a key needs. For number and vector tracks the
    // division gives 0 here (2 / 3 and 0 / 2), and the message names 1. A quaternion needs 4, so 6
    // values for 2 keys are refused although they divide evenly into 3.
    const struct {
        std::function<void()> make;
        const char* error;
    } cases[] = {
            {[] {
                 NumberKeyframeTrack("Face.morphTargetInfluences", {0, 1, 2}, {1, 2});
             },
             "LIB3D.KeyframeTrack: 2 values do not fill 3 keys of 1 in number keyframe track "
             "named Face.morphTargetInfluences"},
            {[] {
                 VectorKeyframeTrack("Box.position", {0, 1}, NumberList{});
             },
             "LIB3D.KeyframeTrack: 0 values do not fill 2 keys of 1 in vector keyframe track "
             "named Box.position"},
            {[] {
                 QuaternionKeyframeTrack("Hips.quaternion", {0, 1}, {0, 0, 0, 1, 0, 0});
             },
             "LIB3D.KeyframeTrack: 6 values do not fill 2 keys of 4 in quaternion keyframe track "
             "named Hips.quaternion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            c.make();
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "made";
        } catch (const kit::ArgumentError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }

    testing::Rig rig;
    auto mixer = std::make_shared<AnimationMixer>(rig.root);
    auto values = std::make_shared<std::vector<double>>(std::vector<double>{0, 0, 0, 1, 2, 3});
    // This valid track stands first in the clip. If the mixer checked and bound track by track, it
    // would already be bound when the second one fails.
    auto good = std::make_shared<VectorKeyframeTrack>("Head.position", NumberList{0, 1},
                                                      NumberList{0, 0, 0, 1, 1, 1});
    auto shrunk = std::make_shared<VectorKeyframeTrack>("Hips.position", NumberList{0, 1}, values);
    // Shrinks the list behind the track's back: it was valid when made and now has 1 value for 2
    // keys.
    values->resize(1);
    const auto clip = clipOf("short", {good, shrunk});
    EXPECT_THROW(mixer->clipAction(clip), kit::ArgumentError);
    EXPECT_TRUE(mixer->_bindings.empty()) << "nothing bound";
    EXPECT_TRUE(mixer->_actions.empty());
    // Refills the same vector, so the same clip becomes usable again without a new track. The
    // failed attempt must have left nothing in the mixer that blocks the second one.
    values->assign({0, 0, 0, 1, 2, 3});
    auto action = mixer->clipAction(clip);
    ASSERT_TRUE(action);
    action->play();
    // Half of the one-second clip: midway between (0, 0, 0) and (1, 2, 3).
    mixer->update(0.5);
    EXPECT_EQ(rig.hips->position(), Vector3(0.5, 1, 1.5));
}

TEST(KeyframeTrack, ScaleWritesInPlaceThroughEveryHolder) {
    auto shared = std::make_shared<std::vector<double>>(std::vector<double>{0, 1, 3});
    NumberKeyframeTrack track("x.a", shared, {0, 0, 0});
    EXPECT_EQ(track.times.plain(), shared) << "a shared plain list stays the caller's list";
    // Remembers the address of the numbers, to show later that scaling wrote into them and did not
    // swap in a new allocation.
    const double* before = shared->data();
    track.scale(1);
    EXPECT_EQ(*shared, (std::vector<double>{0, 1, 3}));
    // Each time is multiplied by the factor: 1 becomes 0.5 and 3 becomes 1.5, and the caller sees
    // it through its own pointer.
    track.scale(0.5);
    EXPECT_EQ(*shared, (std::vector<double>{0, 0.5, 1.5}));
    EXPECT_EQ(shared->data(), before);

    // Key times in native memory are read and scaled where they are.
    auto native = zgl::Float32Array::from({0, 2, 4});
    NumberKeyframeTrack nativeTrack("x.a", native, {1, 2, 3});
    EXPECT_EQ(nativeTrack.times.nativeArray(), native);
    nativeTrack.scale(0.25);
    // Read through the owner's pointer: 2 * 0.25 = 0.5, written into the native memory.
    EXPECT_EQ((*native)[1], 0.5);
    (*native)[2] = 7;
    EXPECT_EQ(nativeTrack.times.at(2), 7.0) << "a change by the owner is seen by the track";
}

TEST(KeyframeTrack, ConvertArrayKeepsSharesOrCopies) {
    auto plain = std::make_shared<std::vector<double>>(std::vector<double>{1, 2});
    // Pointer equality, so a list with equal contents but its own storage would fail. The native
    // array below is checked the same way.
    EXPECT_EQ(AnimationUtils::convertArray(plain).plain(), plain);
    auto native = zgl::Float32Array::from({1, 2});
    EXPECT_EQ(AnimationUtils::convertArray(native).nativeArray(), native);
    const std::vector<float> floats{0.5f, 1.5f};
    // A vector of floats has another element type and cannot be shared as doubles, so its numbers
    // are widened into a new plain list.
    NumberList copy = AnimationUtils::convertArray(floats);
    EXPECT_EQ(copy.toVector(), (std::vector<double>{0.5, 1.5}));
    ASSERT_TRUE(copy.plain());
    // A dynamic value: the shared list itself, a view of a native array, a copy of a kit list.
    EXPECT_EQ(AnimationUtils::convertArray(kit::Value(plain)).plain(), plain);
    EXPECT_EQ(AnimationUtils::convertArray(kit::Value(native)).nativeArray(), native);
    EXPECT_EQ(AnimationUtils::convertArray(kit::Value(kit::List{1, 2.5})).toVector(),
              (std::vector<double>{1, 2.5}));
    // A string is no list of numbers and is refused with a type error, not read as empty.
    EXPECT_THROW(AnimationUtils::convertArray(kit::Value("x")), kit::TypeError);

    // The view keeps the native array alive; a disposed array reads as empty.
    NumberList view(zgl::Float32Array::from({3, 4}));
    EXPECT_EQ(view.toVector(), (std::vector<double>{3, 4}));
    // Disposing goes through the view's own pointer, as the view was made from a temporary and the
    // test holds no other. Afterwards the size has to read 0, so that nobody indexes into released
    // memory.
    view.nativeArray()->dispose();
    EXPECT_EQ(view.size(), 0u);
}

TEST(KeyframeTrack, CloneCopiesNameListsAndFactory) {
    auto times = std::make_shared<std::vector<double>>(std::vector<double>{0, 1});
    NumberKeyframeTrack track("x.a", times, {0, 10}, interpolateDiscrete);
    // A cubic factory on a track made as discrete: if clone rebuilt the factory from the
    // interpolation code, the result would be discrete and the test would notice. The factory
    // takes the track as a parameter and captures nothing, which lets the copied factory work on
    // the clone's lists.
    track.interpolantFactory = [](const KeyframeTrack& t, Interpolant::ResultBuffer r) {
        return std::make_unique<CubicInterpolant>(t.times, t.values, 1, std::move(r));
    };
    auto copy = track.clone();
    EXPECT_EQ(copy->name, "x.a");
    EXPECT_EQ(copy->ValueTypeName(), "number");
    EXPECT_FALSE(copy->times.sameStorage(track.times)) << "a clone has lists of its own";
    EXPECT_EQ(copy->values.toVector(), (std::vector<double>{0, 10}));
    auto interpolant = copy->createInterpolant();
    ASSERT_TRUE(dynamic_cast<CubicInterpolant*>(interpolant.get()));
    EXPECT_TRUE(interpolant->parameterPositions.sameStorage(copy->times))
            << "the copied factory reads the clone's own keys";
}

TEST(AnimationClip, DurationFromTheTracksOrAsGiven) {
    // Builds new tracks on each call, so the clips below do not share any. The last keys are at
    // 1.25 and 2.0.
    const auto tracks = [] {
        return AnimationClip::TrackList{
                std::make_shared<NumberKeyframeTrack>("a.x", NumberList{0, 1.25}, NumberList{0, 1}),
                std::make_shared<NumberKeyframeTrack>("b.x", NumberList{0.5, 2.0},
                                                      NumberList{0, 1})};
    };
    struct Case {
        const char* name;
        double given;
        bool withTracks;
        double expected;
    };
    // A duration of -1 asks the clip to compute it as the latest last key among its tracks, here
    // 2.0. Zero is a valid given duration and must not be taken for "not given".
    for (const Case& c : std::vector<Case>{{"computed", -1, true, 2.0},
                                           {"computed, no tracks", -1, false, 0},
                                           {"zero kept", 0, true, 0},
                                           {"three kept", 3, true, 3}}) {
        SCOPED_TRACE(c.name);
        AnimationClip clip("walk", c.given, c.withTracks ? tracks() : AnimationClip::TrackList{});
        EXPECT_EQ(clip.duration, c.expected);
        EXPECT_EQ(clip.blendMode, blendModeNormal);
    }
    // Tracks that all end before 0 give 0; a NaN last time gives NaN.
    auto early = std::make_shared<NumberKeyframeTrack>("a.x", NumberList{-2, -1}, NumberList{0, 1});
    // The search for the latest end starts from 0, so an end at -1 cannot pull the duration below
    // it.
    EXPECT_EQ(AnimationClip("x", -1, {early}).duration, 0);
    auto nan = std::make_shared<NumberKeyframeTrack>(
            "a.x", NumberList{0, std::numeric_limits<double>::quiet_NaN()}, NumberList{0, 1});
    // The NaN track comes first and one that ends at 2.0 follows, so a finite end must not replace
    // a NaN found earlier.
    EXPECT_TRUE(std::isnan(AnimationClip("x", -1, {nan, tracks()[1]}).duration));

    AnimationClip a("walk", -1, tracks());
    AnimationClip b("walk", -1, tracks());
    EXPECT_NE(a.uuid, b.uuid);
    // The usual text form of a UUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(a.uuid.size(), 36u);
}

TEST(AnimationClip, FindByNameTakesTheFirstExactMatch) {
    std::vector<AnimationClip::Ptr> clips{clipOf("idle", {}), clipOf("walk", {}),
                                          clipOf("walk", {})};
    // The two "walk" clips differ just in identity, and the comparison is by pointer, so returning
    // the later one would fail. Case counts, as "Walk" finds nothing.
    EXPECT_EQ(AnimationClip::findByName(clips, "walk"), clips[1]);
    EXPECT_EQ(AnimationClip::findByName(clips, "Walk"), nullptr);
    EXPECT_EQ(AnimationClip::findByName(clips, "run"), nullptr);

    kit::ConsoleCapture console;
    kit::List dynamic{kit::Value(clips[0]), kit::Value(clips[1]), kit::Value(clips[2])};
    // The same lookup through a dynamic list, which has to unwrap its entries to clips and prints
    // nothing when it succeeds.
    EXPECT_EQ(AnimationClip::findByName(kit::Value(dynamic), "walk"), clips[1]);
    EXPECT_TRUE(console.lines().empty());
    // A dynamic value that is not a list finds nothing and prints one line. The two spaces at the
    // end of that line are part of the expected text.
    EXPECT_EQ(AnimationClip::findByName(kit::Value(kit::Map{}), "walk"), nullptr);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"AnimationClip.findByName todo  "});
}

TEST(AnimationClip, JsonAndClone) {
    AnimationClip idle("idle", 0);
    const kit::Map json = idle.toJSON();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json) {
        keys.push_back(key);
    }
    // The vector is filled in the map's own iteration order, so this fixes the order of the keys
    // as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "duration", "tracks", "uuid", "blendMode"}));
    EXPECT_EQ(json.find("name")->asString(), "idle");
    EXPECT_EQ(json.find("duration")->asDouble(), 0);
    EXPECT_TRUE(json.find("tracks")->asList().empty());
    EXPECT_EQ(json.find("uuid")->asString(), idle.uuid);
    EXPECT_EQ(json.find("blendMode")->asInt(), 2500);

    auto copy = idle.clone();
    EXPECT_EQ(copy->name, "idle");
    EXPECT_EQ(copy->duration, 0);
    // Name and duration are copied, but the uuid is new, so that a clone can be told from its
    // source.
    EXPECT_NE(copy->uuid, idle.uuid);

    // A clip with tracks clones its tracks.
    auto track = std::make_shared<VectorKeyframeTrack>("Box.position", NumberList{0, 1},
                                                       NumberList{0, 0, 0, 1, 2, 3});
    AnimationClip moving("move", -1, {track});
    auto movingCopy = moving.clone();
    ASSERT_EQ(movingCopy->tracks.size(), 1u);
    // Pointers differ while the names agree: the clone holds its own track, and scaling one clip's
    // keys cannot reach the other.
    EXPECT_NE(movingCopy->tracks[0], track);
    EXPECT_EQ(movingCopy->tracks[0]->name, "Box.position");
    // Computed from the last key at 1 when the source was made with -1.
    EXPECT_EQ(movingCopy->duration, 1);
    const kit::Value entry = moving.toJSON().find("tracks")->asList()[0];
    // The JSON type is the same text that ValueTypeName gives.
    EXPECT_EQ(entry.asMap().find("type")->asString(), "vector");
}

} // namespace
} // namespace lib3d
