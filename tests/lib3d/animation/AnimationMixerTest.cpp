/*
 * Checks how a mixer makes actions from clips, shares the bound properties between them and writes
 * the blended result to the nodes of a rig. Tests make actions with clipAction, play them and call
 * update, then compare node poses with hand-computed values. Many also read the mixer's
 * bookkeeping: the lists of actions and bindings keep their active entries in front, and each
 * entry knows its own index. Stopping the last action that uses a property must bring back the
 * value the node had before. Later tests cover events fired in the middle of an update, missing or
 * mismatched targets, and object lifetimes.
 */
#include "lib3d/animation/AnimationMixer.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/PropertyMixer.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "support/Events.h"
#include "support/Rig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace lib3d {
namespace {

using testing::clipOf;
using testing::EventLog;
using testing::join;
using testing::Rig;
using testing::turnY;

// A constant position track for a node.
std::shared_ptr<KeyframeTrack> holdPosition(const std::string& node, double x, double y = 0,
                                            double z = 0) {
    // Both keys hold the same value, so the sampled position does not depend on the clip time and
    // tests can expect exact numbers.
    return std::make_shared<VectorKeyframeTrack>(node + ".position", NumberList{0, 1},
                                                 NumberList{x, y, z, x, y, z});
}

// A constant rotation about the vertical axis.
std::shared_ptr<KeyframeTrack> holdTurn(const std::string& node, double radians) {
    return std::make_shared<QuaternionKeyframeTrack>(node + ".quaternion", NumberList{0, 1},
                                                     join({turnY(radians), turnY(radians)}));
}

// The rig must come before the mixer, whose initializer reads the rig's root.
struct Scene {
    Rig rig;
    std::shared_ptr<AnimationMixer> mixer = std::make_shared<AnimationMixer>(rig.root);
};

TEST(AnimationMixer, ClipActionMakesOneActionPerClip) {
    Scene s;
    // A null clip is answered with a null action, not with an error.
    EXPECT_EQ(s.mixer->clipAction(nullptr), nullptr);
    auto clip = clipOf("walk", {holdPosition("Hips", 1), holdTurn("Spine", 0.5)});
    auto action = s.mixer->clipAction(clip);
    // Asking again for the same clip and root finds the existing action, so the reference counts
    // below stay at 1.
    EXPECT_EQ(s.mixer->clipAction(clip), action);
    ASSERT_EQ(s.mixer->_bindings.size(), 2u) << "the tracks are bound once";
    EXPECT_EQ(s.mixer->_bindings[0]->referenceCount, 1);
    EXPECT_EQ(s.mixer->_actions.size(), 1u);
    EXPECT_EQ(*action->_cacheIndex, 0u);
    // Actions are filed under the clip's uuid and, within that record, under the root's uuid. Both
    // levels must agree with the flat list of actions.
    const auto& record = s.mixer->_actionsByClip.at(clip->uuid);
    EXPECT_EQ(record.knownActions.size(), 1u);
    EXPECT_EQ(record.actionByRoot.at(s.rig.root->uuid), action);
    // Each interpolant writes into its property mixer's buffer.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(action->_interpolants[i]->resultBuffer, action->_propertyBindings[i]->buffer);
    }
    // A new action is inactive: updates do not move it.
    s.mixer->update(0.5);
    EXPECT_EQ(action->time, 0);
    EXPECT_EQ(s.rig.hips->position(), Vector3(0, 0, 0));
    // A track name that does not parse is the binding's error.
    EXPECT_THROW(s.mixer->clipAction(clipOf("bad", {holdPosition("a[", 1)})), kit::FormatError);
}

TEST(AnimationMixer, SharedPropertyMixersBlendAndRestore) {
    Scene s;
    // A pose that neither clip contains, so that blending, saving and restoring can be told apart
    // in the checks below.
    s.rig.hips->position().set(7, 7, 7);
    auto a = s.mixer->clipAction(clipOf("a", {holdPosition("Hips", 2), holdTurn("Hips", 0)}));
    auto b = s.mixer->clipAction(
            clipOf("b", {holdPosition("Hips", 4, 2), holdTurn("Hips", std::numbers::pi / 2)}));
    ASSERT_EQ(s.mixer->_bindings.size(), 2u);
    PropertyMixer* position = a->_propertyBindings[0];
    // Both clips drive the position of the same node, so they share one property mixer. Its
    // referenceCount counts the actions bound to it, and its useCount those that are playing.
    EXPECT_EQ(b->_propertyBindings[0], position);
    EXPECT_EQ(position->referenceCount, 2);

    a->play();
    b->play();
    EXPECT_EQ(position->useCount, 2);
    s.mixer->update(0.25);
    // With equal weights, (2, 0, 0) and (4, 2, 0) average to (3, 1, 0). The saved (7, 7, 7) has no
    // share, since the clips' full weights leave nothing for it to fill.
    EXPECT_EQ(s.rig.hips->position(), Vector3(3, 1, 0)) << "the mean of the two clips";
    // Turns of 0 and a quarter circle meet at an eighth, which is pi / 4.
    const auto half = turnY(std::numbers::pi / 4);
    EXPECT_NEAR(s.rig.hips->quaternion().y(), half[1], 1e-15) << "the halfway rotation";
    EXPECT_NEAR(s.rig.hips->quaternion().w(), half[3], 1e-15);

    // The other action still uses both properties, so this stop must not restore the saved pose.
    a->stop();
    s.mixer->update(0.25);
    EXPECT_EQ(s.rig.hips->position(), Vector3(4, 2, 0)) << "the other clip is in control";
    // This releases the last user of each property. The saved pose returns within stop itself,
    // without waiting for another update.
    b->stop();
    EXPECT_EQ(s.rig.hips->position(), Vector3(7, 7, 7)) << "the saved pose is back";
    EXPECT_EQ(s.rig.hips->quaternion(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(s.mixer->_nActiveBindings, 0u);
}

TEST(AnimationMixer, ActivationSwapsAcrossTheBorder) {
    Scene s;
    auto a = s.mixer->clipAction(clipOf("a", {holdPosition("Hips", 1)}));
    auto b = s.mixer->clipAction(clipOf("b", {holdPosition("Spine", 1)}));
    a->play();
    b->play();
    // The active actions are a, b. Stopping a exchanges it with the last active one, giving b, a,
    // and moves the border from 2 to 1. The cache indices must be swapped along with the entries,
    // or a later swap would move the wrong ones.
    a->stop();
    EXPECT_EQ(s.mixer->_actions, (std::vector<std::shared_ptr<AnimationAction>>{b, a}));
    EXPECT_EQ(s.mixer->_nActiveActions, 1u);
    EXPECT_EQ(*b->_cacheIndex, 0u);
    EXPECT_EQ(*a->_cacheIndex, 1u);
    // Every element sits at its own cache index.
    for (size_t i = 0; i < s.mixer->_bindings.size(); ++i) {
        EXPECT_EQ(*s.mixer->_bindings[i]->_cacheIndex, i);
    }

    // Playing twice must not raise the use count twice, since a single stop could then no longer
    // bring it to 0 and restore the pose.
    b->play(); // already active: nothing changes
    EXPECT_EQ(s.mixer->_nActiveActions, 1u);
    EXPECT_EQ(b->_propertyBindings[0]->useCount, 1);
    a->time = 0.5;
    // Stopping an inactive action must not move the border again, which would push the still
    // active b out of the front part.
    a->stop(); // inactive: only reset
    EXPECT_EQ(a->time, 0);
    EXPECT_EQ(s.mixer->_nActiveActions, 1u);
}

TEST(AnimationMixer, StopAllActionRestoresEverything) {
    Scene s;
    s.rig.spine->position().set(1, 2, 3);
    auto a = s.mixer->clipAction(clipOf("a", {holdPosition("Spine", 9)}));
    auto b = s.mixer->clipAction(clipOf("b", {holdTurn("Head", 1)}));
    a->play();
    b->play();
    s.mixer->update(0.5);
    // Set so that the check below shows that stopping clears the paused flag as well as the time.
    b->paused = true;
    s.mixer->stopAllAction();
    EXPECT_EQ(s.mixer->_nActiveActions, 0u);
    EXPECT_EQ(s.mixer->_nActiveBindings, 0u);
    EXPECT_EQ(s.rig.spine->position(), Vector3(1, 2, 3));
    EXPECT_EQ(s.rig.head->quaternion(), Quaternion(0, 0, 0, 1));
    for (const auto& action : {a, b}) {
        EXPECT_EQ(action->time, 0);
        EXPECT_TRUE(action->enabled);
        EXPECT_FALSE(action->paused);
    }
}

TEST(AnimationMixer, UpdateWithoutActionsOnlyKeepsTime) {
    Scene s;
    s.mixer->clipAction(clipOf("a", {holdPosition("Hips", 1)}));
    // Writing a node's position through a property mixer raises this flag. Cleared by hand here,
    // it reveals any write made by the updates below.
    s.rig.hips->matrixWorldNeedsUpdate = false;
    s.mixer->update(1); // a whole number of seconds
    s.mixer->timeScale = 2;
    s.mixer->update(0.25);
    // The time scale applies to the deltas that come after it is set: 1 * 1 + 0.25 * 2 = 1.5.
    EXPECT_EQ(s.mixer->time, 1.5);
    EXPECT_EQ(s.mixer->_accuIndex, 0);
    EXPECT_FALSE(s.rig.hips->matrixWorldNeedsUpdate);
}

TEST(AnimationMixer, OnceClipsWithAndWithoutClamp) {
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp);
        Scene s;
        auto track = std::make_shared<VectorKeyframeTrack>("Head.position", NumberList{0, 1},
                                                           NumberList{0, 0, 0, 2, 0, 0});
        auto action = s.mixer->clipAction(clipOf("wave", {track}));
        action->setLoop(loopOnce);
        action->clampWhenFinished = clamp;
        action->play();
        s.mixer->update(0.5);
        EXPECT_EQ(s.rig.head->position().x, 1);
        // The time 0.5 + 0.75 = 1.25 is past the one-second clip, so the action finishes in this
        // update.
        s.mixer->update(0.75);
        // Held, the last key; released, the saved value is back.
        EXPECT_EQ(s.rig.head->position().x, clamp ? 2 : 0);
        // Stopping gives up a held pose too, so both variants end at the original x of 0.
        action->stop();
        EXPECT_EQ(s.rig.head->position().x, 0);
    }
}

// A clip whose tracks start late: before their first key the nodes take that key (a fresh mixer's
// buffer holds zeros, which would collapse the node to the origin and a rotation of length 0), and
// after the last key they keep the last one, for every interpolation.
TEST(AnimationMixer, TracksHoldTheirEndKeysOutsideTheirKeys) {
    for (int interpolation : {interpolateDiscrete, interpolateLinear, interpolateSmooth}) {
        SCOPED_TRACE(interpolation);
        Scene s;
        auto position = std::make_shared<VectorKeyframeTrack>(
                "Head.position", NumberList{1.25, 1.5, 2}, NumberList{1, 2, 3, 4, 5, 6, 7, 8, 9},
                interpolation);
        // Quaternion tracks have no smooth kind: they stay linear.
        auto turn = std::make_shared<QuaternionKeyframeTrack>(
                "Spine.quaternion", NumberList{1.25, 2}, join({turnY(0.5), turnY(1)}),
                interpolation == interpolateSmooth ? interpolateLinear : interpolation);
        // The clip lasts 3 seconds while its keys span 1.25 to 2, which leaves room to sample on
        // both sides of them without wrapping.
        auto action = s.mixer->clipAction(clipOf("late", {position, turn}, 3));
        action->play();
        s.mixer->update(0.5);
        EXPECT_EQ(s.rig.head->position(), Vector3(1, 2, 3));
        EXPECT_NEAR(s.rig.spine->quaternion().y(), turnY(0.5)[1], 1e-15);
        EXPECT_NEAR(s.rig.spine->quaternion().w(), turnY(0.5)[3], 1e-15);
        s.mixer->update(2); // 2.5, past both tracks' last keys
        EXPECT_EQ(s.rig.head->position(), Vector3(7, 8, 9));
        EXPECT_NEAR(s.rig.spine->quaternion().y(), turnY(1)[1], 1e-15);
        EXPECT_NEAR(s.rig.spine->quaternion().w(), turnY(1)[3], 1e-15);
    }
}

TEST(AnimationMixer, FinishedListenerChainsAnotherAction) {
    Scene s;
    // NaN in the chained clip's property makes its property mixer write on every apply, which
    // shows when the first apply happens.
    s.rig.spine->position().set(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    auto first = s.mixer->clipAction(clipOf("first", {holdPosition("Hips", 1)}));
    auto next = s.mixer->clipAction(clipOf("next", {holdPosition("Spine", 5)}));
    // The listener must run when first ends, and a clip that plays once ends in a "finished"
    // event, not a "loop" event.
    first->setLoop(loopOnce);
    first->play();
    int finished = 0;
    s.mixer->addEventListener("finished", [&](Event& e) {
        ++finished;
        EXPECT_EQ(e.target, s.mixer.get());
        EXPECT_EQ(e.action.get<AnimationAction>(), first);
        next->play();
    });
    s.mixer->update(0.5);
    // The update before may have raised the flag, so it is cleared to make the check after the
    // next update speak for that update alone.
    s.rig.spine->matrixWorldNeedsUpdate = false;
    s.mixer->update(0.75); // first finishes; the listener plays next
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(s.mixer->_isActiveAction(*next));
    EXPECT_EQ(next->time, 0) << "the chained action moves from the next update";
    // An index below the border means that the binding is active. It became so during the update,
    // after the actions were stepped but in time for the values to be applied.
    EXPECT_LT(*next->_propertyBindings[0]->_cacheIndex, s.mixer->_nActiveBindings);
    EXPECT_TRUE(s.rig.spine->matrixWorldNeedsUpdate)
            << "its property mixer applied in the same update";
    s.mixer->update(0.25);
    EXPECT_EQ(next->time, 0.25);
    EXPECT_EQ(s.rig.spine->position().x, 5);
}

TEST(AnimationMixer, SanitizedNamesAreFound) {
    Scene s;
    auto arm = std::make_shared<Bone>();
    // A track name uses dots and brackets as its own syntax, so node names must be free of them.
    // The blank becomes an underscore and the dot is dropped, and the track then names the node by
    // this changed form.
    arm->name = PropertyBinding::sanitizeNodeName("Left Arm.001");
    s.rig.spine->add(arm);
    auto action = s.mixer->clipAction(clipOf("reach", {holdPosition(arm->name, 3)}));
    EXPECT_EQ(arm->name, "Left_Arm001");
    action->play();
    s.mixer->update(0.5);
    EXPECT_EQ(arm->position(), Vector3(3, 0, 0));
}

TEST(AnimationMixer, MissingPropertyPrintsOnceAndPlaysOn) {
    Scene s;
    auto box = std::make_shared<Object3D>();
    box->name = "Box";
    s.rig.root->add(box);
    // A plain Object3D has no opacity, so this track finds its node but not the property.
    auto opacity = std::make_shared<NumberKeyframeTrack>("Box.opacity", NumberList{0, 1},
                                                         NumberList{0, 1});
    kit::ConsoleCapture console;
    auto action = s.mixer->clipAction(clipOf("fade", {opacity, holdPosition("Box", 2)}));
    action->play();
    for (int i = 0; i < 5; ++i) {
        s.mixer->update(0.1);
    }
    // Playing again must not print a second line: the failed lookup is not reported anew for each
    // activation.
    action->stop();
    action->play();
    s.mixer->update(0.1);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"LIB3D.PropertyBinding: Trying to update property for "
                                       "track: Box opacity  but it wasn't found. Instance of "
                                       "'Object3D'"});
    EXPECT_EQ(box->position(), Vector3(2, 0, 0)) << "the other track plays on";
}

TEST(AnimationMixer, WeightTracksOfAnotherLengthStayInBounds) {
    // Eight weights onto one influence, and one weight onto eight.
    struct Case {
        size_t weights;
        size_t influences;
    };
    for (const Case c : {Case{8, 1}, Case{1, 8}}) {
        SCOPED_TRACE(c.weights);
        Scene s;
        s.rig.face->morphTargetInfluences() =
                std::make_shared<std::vector<double>>(c.influences, 0);
        // Values lie key by key: the first c.weights numbers belong to time 0 and the rest to time
        // 1. Halfway, each weight is (0.5 + 1) / 2 = 0.75.
        std::vector<double> values(2 * c.weights);
        for (size_t i = 0; i < c.weights; ++i) {
            values[i] = 0.5;
            values[c.weights + i] = 1;
        }
        auto track = std::make_shared<NumberKeyframeTrack>("Face.morphTargetInfluences",
                                                           NumberList{0, 1}, values);
        auto action = s.mixer->clipAction(clipOf("morph", {track}));
        action->play();
        s.mixer->update(0.5);
        std::vector<double> expected(c.influences, 0);
        // Only the places that both sides have are written. Eight weights onto one influence set
        // that one; one weight onto eight sets the first and leaves seven at 0.
        std::fill_n(expected.begin(), std::min(c.weights, c.influences), 0.75);
        EXPECT_EQ(*s.rig.face->morphTargetInfluences(), expected);
        // The stop puts back the saved influences, again without running past the shorter side.
        action->stop();
        EXPECT_EQ(*s.rig.face->morphTargetInfluences(), std::vector<double>(c.influences, 0));
    }
}

TEST(AnimationMixer, LifetimesDoNotTieTheRoot) {
    std::weak_ptr<Object3D> rootAlive;
    std::shared_ptr<AnimationAction> kept;
    {
        // Leaving this block drops the outside owners of the root and the mixer. The root then
        // still owns the mixer through its extra map, so an owning pointer back from the mixer
        // would form a cycle and neither would be freed.
        Scene s;
        rootAlive = s.rig.root;
        // A model keeps its mixer in its root's extra map; the mixer must not keep the root.
        s.rig.root->extra().set("mixer", kit::Value(s.mixer));
        kept = s.mixer->clipAction(clipOf("a", {holdPosition("Hips", 1)}));
        kept->play();
        s.mixer->update(0.1);
    }
    EXPECT_TRUE(rootAlive.expired());
    // The mixer went with its root: the action's play and stop reach nothing.
    kept->play();
    kept->stop();
    // The action outlives its mixer and must see that it is gone: its link reads as null, as does
    // its link to the property mixer below, instead of pointing to freed memory.
    EXPECT_EQ(kept->_mixer, nullptr);
    kept->_update(0, 0.1); // samples into nothing
    EXPECT_EQ(kept->_propertyBindings[0], nullptr);
}

TEST(AnimationMixer, ListenerMayMakeActionsDuringUpdate) {
    Scene s;
    auto first = s.mixer->clipAction(clipOf("first", {holdPosition("Hips", 1)}, 0.5));
    // The clip lasts half a second, so the update by 1 below finishes it and calls the listener
    // from within that update.
    first->setLoop(loopOnce);
    first->play();
    std::vector<std::shared_ptr<AnimationAction>> made;
    s.mixer->addEventListener("finished", [&](Event&) {
        for (int i = 0; i < 50; ++i) { // grows the lists while the update walks them
            // The clips share a name but are separate objects, so each call makes a new action. A
            // growing vector may move its elements, so references into the lists held across the
            // event would dangle.
            made.push_back(s.mixer->clipAction(clipOf("more", {holdPosition("Head", i)})));
        }
        // Only the last of the fifty is played, the one made with i = 49, which is why x ends at
        // 49.
        made.back()->play();
    });
    s.mixer->update(1);
    s.mixer->update(0.25);
    EXPECT_EQ(s.rig.head->position(), Vector3(49, 0, 0));
}

} // namespace
} // namespace lib3d
