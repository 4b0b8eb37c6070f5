/*
 * Checks how an action turns the mixer's deltas into clip time, loop counts and "loop" or
 * "finished" events. Most tests build a Player, set the loop mode, play the action and push time
 * through the mixer's update. The outcome is read from the action's own fields, from the event
 * log, and from the x position of the Hips node, which the clip makes equal to the sampled clip
 * time. A loop count of -1 marks an action that has not yet crossed an end of its clip.
 */
#include "lib3d/animation/AnimationAction.h"

#include "kit/Console.h"
#include "lib3d/animation/AnimationMixer.h"
#include "support/Events.h"
#include "support/Rig.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace lib3d {
namespace {

using testing::EventLog;
using testing::Rig;

// A rig whose Hips.position.x follows the clip time of a clip of the given duration.
struct Player {
    // The order of these members matters: the mixer is built from the rig's root and the event log
    // from the mixer, and members are initialized in the order of their declaration.
    Rig rig;
    std::shared_ptr<AnimationMixer> mixer = std::make_shared<AnimationMixer>(rig.root);
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<AnimationAction> action;
    EventLog events{*mixer};

    explicit Player(double duration = 1) {
        // Two keys run x from 0 at time 0 to the duration at the end, so linear sampling gives
        // back the time itself: at 0.3 of a one-second clip, x is 0.3.
        clip = testing::clipOf(
                "clock",
                {std::make_shared<VectorKeyframeTrack>("Hips.position", NumberList{0, duration},
                                                       NumberList{0, 0, 0, duration, 0, 0})},
                duration);
        action = mixer->clipAction(clip);
    }
    double x() const { return rig.hips->position().x; }
};

TEST(AnimationAction, RepeatWrapsAndCountsLoops) {
    Player p;
    p.action->play();
    const std::vector<double> expected{0.3, 0.6, 0.9};
    for (double t : expected) {
        p.mixer->update(0.3);
        EXPECT_NEAR(p.x(), t, 1e-12);
        EXPECT_EQ(p.action->_loopCount, -1);
    }
    EXPECT_TRUE(p.events.entries.empty());
    // The time 0.9 + 0.3 = 1.2 wraps to 0.2. The first forward wrap takes the count from -1
    // straight to 1, so that it equals the number of completed passes.
    p.mixer->update(0.3);
    EXPECT_NEAR(p.action->time, 0.2, 1e-12);
    EXPECT_NEAR(p.x(), 0.2, 1e-12);
    EXPECT_EQ(p.action->_loopCount, 1);
    ASSERT_EQ(p.events.types(), std::vector<std::string>{"loop"});
    EXPECT_EQ(p.events.entries[0].action, p.action);
}

TEST(AnimationAction, BackwardsFromTheStartCountsTheFirstCrossing) {
    Player p;
    p.action->play();
    // From 0 the time falls to -0.3 and wraps to 0.7. Backwards, this first crossing only enters
    // the clip from its end, so the count goes from -1 to 0, not 1.
    p.mixer->update(-0.3);
    EXPECT_NEAR(p.action->time, 0.7, 1e-12);
    EXPECT_EQ(p.action->_loopCount, 0);
    EXPECT_EQ(p.events.types(), std::vector<std::string>{"loop"});
}

TEST(AnimationAction, PingPongMirrorsOddCycles) {
    Player p;
    p.action->loop = loopPingPong;
    // Loop state is set by hand and _updateTime called directly, to look at its return value apart
    // from the mixer. In an odd cycle the time 0.2 is sampled at 1 - 0.2 = 0.8, while the stored
    // time stays unmirrored; in an even cycle 0.3 comes back as it is.
    p.action->_loopCount = 1;
    p.action->time = 0.1;
    EXPECT_NEAR(p.action->_updateTime(0.1), 0.8, 1e-12);
    EXPECT_NEAR(p.action->time, 0.2, 1e-12);
    p.action->_loopCount = 2;
    EXPECT_NEAR(p.action->_updateTime(0.1), 0.3, 1e-12);
}

TEST(AnimationAction, OnceFinishesAndReleasesOrHolds) {
    for (bool clamp : {false, true}) {
        SCOPED_TRACE(clamp ? "clampWhenFinished" : "released");
        Player p;
        // The original x of -5 lies outside the clip's values of 0 to 1, so a restored pose cannot
        // be mistaken for a sample.
        p.rig.hips->position().set(-5, 0, 0);
        p.action->setLoop(loopOnce);
        p.action->clampWhenFinished = clamp;
        p.action->play();
        p.mixer->update(0.9);
        EXPECT_NEAR(p.x(), 0.9, 1e-12);
        // The time would reach 1.2 and is cut to exactly 1. A clamped action ends paused but
        // enabled, a released one disabled but not paused.
        p.mixer->update(0.3);
        EXPECT_EQ(p.action->time, 1);
        EXPECT_EQ(p.action->enabled, clamp);
        EXPECT_EQ(p.action->paused, clamp);
        EXPECT_EQ(p.events.types(), std::vector<std::string>{"finished"});
        // Released: no contribution already in the finishing update, so the original is back.
        // Held: sampled at the end on every update, which gives the last key.
        const double held = clamp ? 1 : -5;
        EXPECT_NEAR(p.x(), held, 1e-12);
        p.mixer->update(0.3);
        p.mixer->update(0.3);
        EXPECT_NEAR(p.x(), held, 1e-12);
        EXPECT_EQ(p.action->time, 1);
        EXPECT_EQ(p.events.entries.size(), 1u) << "nothing more until reset or stop";
    }
}

TEST(AnimationAction, OnceBackwardsFinishesAtTheStart) {
    Player p;
    p.action->setLoop(loopOnce);
    p.action->timeScale = -1;
    p.action->play();
    p.action->time = 0.1;
    // The time 0.1 - 0.3 = -0.2 passes the start, which is the finishing end for a negative time
    // scale, and is cut to 0.
    p.mixer->update(0.3);
    EXPECT_EQ(p.action->time, 0);
    EXPECT_EQ(p.events.types(), std::vector<std::string>{"finished"});
}

TEST(AnimationAction, ZeroDeltaOrPausedChangesNothing) {
    Player p;
    p.action->play();
    p.mixer->update(0.5);
    p.mixer->update(0);
    p.action->paused = true;
    p.mixer->update(0.25);
    EXPECT_EQ(p.action->time, 0.5);
    EXPECT_EQ(p.action->_loopCount, -1);
    EXPECT_EQ(p.x(), 0.5) << "a paused action still contributes";
    EXPECT_TRUE(p.events.entries.empty());
}

TEST(AnimationAction, ResetStopAndLoopSettings) {
    Player p;
    p.action->setLoop(loopOnce);
    EXPECT_EQ(p.action->loop, loopOnce);
    EXPECT_EQ(p.action->repetitions, 0);
    p.action->play();
    // Two seconds overrun the one-second clip, which finishes the action and, without clamping,
    // disables it.
    p.mixer->update(2);
    EXPECT_FALSE(p.action->enabled);
    p.action->play(); // still active and finished: play does not reset
    p.mixer->update(0.1);
    EXPECT_FALSE(p.action->enabled);
    p.action->reset();
    EXPECT_TRUE(p.action->enabled);
    EXPECT_EQ(p.action->time, 0);
    EXPECT_EQ(p.action->_loopCount, -1);
    EXPECT_FALSE(p.action->_startTime);
    EXPECT_TRUE(p.mixer->_isActiveAction(*p.action)) << "reset keeps the action active";

    // A repeating action with setLoop's repetitions of 0 finishes at its first wrap.
    Player q;
    q.action->setLoop(loopRepeat);
    q.action->play();
    // A wrap would give 0.5, but no repetition is left, so the time is cut to the end at 1 and the
    // loop count stays untouched.
    q.mixer->update(1.5);
    EXPECT_EQ(q.events.types(), std::vector<std::string>{"finished"});
    EXPECT_EQ(q.action->time, 1);
    EXPECT_EQ(q.action->_loopCount, -1);
}

TEST(AnimationAction, SetDuration) {
    Player p;
    // The time scale becomes the clip's duration over the wanted one, 1 / 2 = 0.5. As this differs
    // from the default of 1, the loop below can tell a kept scale from a reset one.
    p.action->setDuration(2);
    EXPECT_EQ(p.action->timeScale, 0.5);
    // A duration that is not positive and finite leaves the time scale, with one line each.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    kit::ConsoleCapture console;
    for (double d : {0.0, -1.0, inf, nan}) {
        p.action->setDuration(d);
        EXPECT_EQ(p.action->timeScale, 0.5) << d;
    }
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                      "LIB3D.AnimationAction: setDuration needs a positive duration, got 0.0",
                      "LIB3D.AnimationAction: setDuration needs a positive duration, got -1.0",
                      "LIB3D.AnimationAction: setDuration needs a positive duration, got Infinity",
                      "LIB3D.AnimationAction: setDuration needs a positive duration, got NaN"}));
}

TEST(AnimationAction, ZeroLengthClips) {
    for (int mode : {loopRepeat, loopPingPong}) {
        SCOPED_TRACE(mode);
        // With a duration of 0 there is no length to divide by when wrapping, so the time must
        // stay at 0 and no loop be reported, whichever way the deltas point.
        Player p(0);
        p.action->loop = mode;
        p.action->play();
        for (int i = 0; i < 1000; ++i) {
            p.mixer->update(i % 2 ? 0.016 : -0.5);
        }
        EXPECT_EQ(p.action->time, 0);
        EXPECT_EQ(p.x(), 0);
        EXPECT_TRUE(p.events.entries.empty());
    }
    Player once(0);
    once.action->setLoop(loopOnce);
    once.action->play();
    // A zero-length clip that plays once is at its end from the start, so the first forward update
    // finishes it.
    once.mixer->update(0.016);
    EXPECT_EQ(once.events.types(), std::vector<std::string>{"finished"});
}

TEST(AnimationAction, ExtremeDeltasKeepCountsDefined) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Loop counts from deltas such as 1e19 exceed a 64-bit integer, and converting such a value,
    // an infinity or NaN to an integer is undefined in C++. The second update checks that the
    // action can still be advanced afterwards.
    for (double delta : {1e300, -1e300, 1e19, -1e19, inf, -inf, nan}) {
        SCOPED_TRACE(delta);
        Player p;
        p.action->play();
        p.mixer->update(delta);
        p.mixer->update(0.5);
        EXPECT_GE(p.action->_loopCount, -1);
    }
    Player finite;
    finite.action->repetitions = 3;
    finite.action->play();
    // Far more wraps than the three allowed fall into one update, which must still give a single
    // "finished" event and stop at the end of the clip.
    finite.mixer->update(1e300);
    EXPECT_EQ(finite.events.types(), std::vector<std::string>{"finished"});
    EXPECT_EQ(finite.action->time, 1);
}

} // namespace
} // namespace lib3d
