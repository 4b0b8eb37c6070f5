/*
 * Drives actors and mobs through animation, walking, speech and chatter, using copies of a
 * character built in memory. Actor::update moves animation time in seconds, advance lets the
 * test's clock run in milliseconds, and frames alternates advance with Space::update as a running
 * game would. Results are read from the mixer, the mob's position, its extra entries and the
 * captured console, so the wording of the printed lines is part of what is checked.
 */
#include "ActorFixture.h"
#include "engine/Mob.h"
#include "engine/System.h"
#include "kit/Console.h"
#include "lib3d/objects/SkinnedMesh.h"

namespace engine::testing {
namespace {

class ActorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        initFlatGround();
        // The source is not in the actor list, so a test finds only its own copies there.
        source = makeCharacter();
    }
    std::shared_ptr<lib3d::Object3D> source;
};

TEST_F(ActorTest, CopiesShareTheClipListAndOwnTheirBones) {
    // Without a duration the spread applies to the clip's own speed: half of 0.1 to either side.
    auto a = copyOf(source, {.randomduration = 0.1});
    EXPECT_EQ(Actor::getAnimations(a), Actor::getAnimations(source));
    EXPECT_NE(lib3d::SkinnedMesh::of(*Actor::skinnedMesh(a))->skeleton->bones[0],
              lib3d::SkinnedMesh::of(*Actor::skinnedMesh(source))->skeleton->bones[0]);
    const double scale = actionOf(a, "idle")->timeScale;
    EXPECT_GE(1 / scale, 0.95 - 1e-9);
    EXPECT_LE(1 / scale, 1.05 + 1e-9);
    auto b = copyOf(source, {.action = "wave", .duration = 5, .randomduration = 0.1});
    // The wave clip lasts 1.5 s, so dividing by the time scale gives the real loop time: 5 s, give
    // or take 0.25.
    const double loop = 1.5 / actionOf(b, "wave")->timeScale;
    EXPECT_GE(loop, 4.75 - 1e-9);
    EXPECT_LE(loop, 5.25 + 1e-9);
    // A duration without a named action does not change the default idle.
    auto c = copyOf(source, {.duration = 5});
    EXPECT_EQ(actionOf(c, "idle")->timeScale, 1);
    kit::ConsoleCapture console;
    // An unknown action is only reported; the copy is still made and listed.
    auto d = copyOf(source, {.action = "sitidle"});
    EXPECT_EQ(console.lines(), std::vector<std::string>{"anim actionsitidle not found"});
    EXPECT_EQ(Actor::actorlist(), (std::vector<std::shared_ptr<lib3d::Object3D>>{a, b, c, d}));
    // A clip added through one holder of the list is seen by all.
    auto other = makeCharacter();
    Actor::getAnimations(other)->items.emplace_back(moveClip("sitidle", 2));
    // The other list holds the same six names and "sitidle". Only the new name is added, giving 7
    // clips, and d sees it because its list is the same object.
    Actor::shareAnimations(a, other);
    EXPECT_NE(Actor::getAnimationByName(d, "sitidle"), nullptr);
    EXPECT_EQ(Actor::getAnimations(a)->items.size(), 7u);
}

TEST_F(ActorTest, NamedActionsKeepTheirSettingsAndTheLastClipOfANameWins) {
    auto a = copyOf(source);
    // With two clips named "wave", getAnimationByName returns the first, of 1.5 s, while getAction
    // takes the last, of 4 s.
    auto late = moveClip("wave", 4);
    Actor::getAnimations(a)->items.emplace_back(late);
    EXPECT_EQ(Actor::getAnimationByName(a, "wave")->duration, 1.5);
    auto action = Actor::getAction(a, "wave", {.clampWhenFinished = true}).get();
    EXPECT_EQ(action->_clip, late);
    // A call without options does not reset what an earlier call has set.
    EXPECT_TRUE(Actor::getAction(a, "wave").get()->clampWhenFinished);
    // The walk clip lasts 1 s, so half a second needs a time scale of 2, and the second call keeps
    // it.
    Actor::playAction(a, "walk", {.duration = 0.5}).get();
    Actor::playAction(a, "walk").get();
    EXPECT_EQ(actionOf(a, "walk")->timeScale, 2);
    // An unknown name gives a null action from getAction but an error from playAction.
    EXPECT_EQ(Actor::getAction(a, "nothing").get(), nullptr);
    EXPECT_THROW(Actor::playAction(a, "nothing").get(), kit::ArgumentError);
}

TEST_F(ActorTest, OnlyTheLastChainPlaysItsSecondAction) {
    auto a = copyOf(source);
    Actor::playActionThen(a, "armsup", "armsidle").get();
    // armsup is only 0.2 s into its 1 s when the second chain replaces it. The ten steps below run
    // past the ends of both armsup and the 0.5 s armsdown, so a leftover first chain would show
    // itself as armsidle.
    Actor::update(0.2);
    Actor::playActionThen(a, "armsdown", "idle").get();
    auto mixer = Actor::getActorMixer(a);
    for (int i = 0; i < 10; ++i) {
        Actor::update(0.1);
    }
    EXPECT_TRUE(mixer->_isActiveAction(*actionOf(a, "idle")));
    EXPECT_FALSE(mixer->_isActiveAction(*actionOf(a, "armsidle")));
}

TEST_F(ActorTest, WieldingASecondObjectReplacesTheFirstAndHiddenActorsStandStill) {
    auto a = copyOf(source);
    auto sword = std::make_shared<lib3d::Group>();
    auto torch = std::make_shared<lib3d::Group>();
    Actor::wield(a, sword, "Bip01_L_Hand");
    // The same hand holds one object: the sword loses its parent when the torch arrives.
    Actor::wield(a, torch, "Bip01_L_Hand");
    EXPECT_EQ(sword->parent(), nullptr);
    EXPECT_EQ(a->extra().find("wielding")->get<lib3d::Object3D>(), torch);
    Actor::unwield(a, "Bip01_L_Hand");
    EXPECT_EQ(a->extra().find("wielding"), nullptr);
    auto bare = std::make_shared<lib3d::Group>();
    kit::ConsoleCapture console;
    // A node without children has no such bone, so the sword stays unattached.
    Actor::wield(bare, sword, "Bip01_L_Hand");
    EXPECT_EQ(sword->parent(), nullptr);
    auto holder = std::make_shared<lib3d::Group>();
    holder->add(a);
    a->visible = false;
    // Time must not move while the actor is hidden, and must move again once it is visible.
    const double before = actionOf(a, "idle")->time;
    Actor::update(0.5);
    EXPECT_EQ(actionOf(a, "idle")->time, before);
    a->visible = true;
    Actor::update(0.5);
    EXPECT_GT(actionOf(a, "idle")->time, before);
}

TEST_F(ActorTest, DroppedActorsWithPendingWorkAreFreed) {
    // The weak pointer tells whether anything still owns the actor once the block ends. The actor
    // list, the chained action, the delayed play and the label must all let go of it.
    std::weak_ptr<lib3d::Object3D> weak;
    {
        auto a = copyOf(source);
        Actor::playActionThen(a, "armsup", "armsidle").get();
        Actor::playAction(a, "wave", {.delay = 3});
        Mob::setText(a, "hello", 100);
        weak = a;
    }
    EXPECT_TRUE(weak.expired());
    // Passes the 3 s delay, so that work left waiting gets its chance to run with the actor
    // already gone.
    advance(4000);
    Actor::update(0.1);
}

class MobTest : public ActorTest {
protected:
    // Adds a named mob standing at the origin. The world has to be running, since walks do not
    // start otherwise.
    void SetUp() override {
        ActorTest::SetUp();
        mob = copyOf(source);
        Mob::setName(mob, "guard");
        Space::worldToLocalSurfaceObj(mob, 0, 0, 0);
        System::running() = true;
    }
    // Works in steps of 100 ms and rounds a partial step up: frames(250) runs three of them.
    void frames(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 100) {
            advance(100);
            Space::update();
        }
    }
    std::shared_ptr<lib3d::Object3D> mob;
};

TEST_F(MobTest, AWalkEstimatesPrintsAndEndsIdle) {
    kit::ConsoleCapture console;
    // The point has neither height nor speed. moveTo writes the height 0 into the caller's own
    // path and walks at 0.2, so 0.4 units take 2 s.
    auto path = std::make_shared<Path>(Path{{0.4, 0}});
    auto estimate = Mob::moveTo(mob, path);
    EXPECT_DOUBLE_EQ(estimate.get().value(), 2);
    EXPECT_EQ((*path)[0], (std::vector<double>{0.4, 0, 0.0}));
    EXPECT_EQ(console.lines()[1], "moveto2.0 d0.4 s0.2 o0.0 0.0 p0.4 0.0 0.0 surfacenull");
    auto mixer = Actor::getActorMixer(mob);
    EXPECT_TRUE(mixer->_isActiveAction(*actionOf(mob, "walk")));
    // At 1.9 s the walk must still be silent; the next 200 ms carry it past its end at 2 s.
    frames(1900);
    EXPECT_EQ(console.lines().back(), console.lines()[1]);
    frames(200);
    EXPECT_EQ(console.lines().back(), "stop walk moveto actionidle");
    EXPECT_TRUE(mixer->_isActiveAction(*actionOf(mob, "idle")));
    EXPECT_FALSE(mixer->_isActiveAction(*actionOf(mob, "walk")));
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, 0.4, 1e-9);
    // Points are x, y, z and speed. From (-0.4, -0.4) the first leg is 1 unit at 0.5, or 2 s, and
    // the second 2 units at 0.25, or 8 s: 10 s in all.
    auto two = std::make_shared<Path>(Path{{-0.4, 0.6, 0, 0.5}, {-0.4, 2.6, 0, 0.25}});
    Space::worldToLocalSurfaceObj(mob, -0.4, -0.4, 0);
    EXPECT_DOUBLE_EQ(Mob::moveTo(mob, two).get().value(), 10);
}

TEST_F(MobTest, AReplacedWalkIsSilentAndAHiddenOneStopsAtItsSegment) {
    // This walk would end after 1 s. It is replaced at 0.5 s, and the 600 ms below pass its old
    // end without a line being printed.
    Mob::moveTo(mob, std::make_shared<Path>(Path{{1, 0, 0, 1}}));
    advance(500);
    Mob::moveTo(mob, std::make_shared<Path>(Path{{0, 3, 0, 1}}));
    kit::ConsoleCapture console;
    advance(600);
    EXPECT_TRUE(console.lines().empty());
    mob->visible = false;
    // The second walk needs about 3 s and has had 0.6 already, so its end is reached while the mob
    // is hidden.
    advance(3000);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"done movetoii moveto", "stop walk actionidle"}));
}

TEST_F(MobTest, BadPathsFailNamingTheMobAndThePoint) {
    // In turn: no point at all, a speed of zero, a negative one, one that is not a number, and a
    // point with a single coordinate. The error arrives through the future, not from the call
    // itself.
    const Path rows[] = {{}, {{1, 1, 0, 0}}, {{1, 1, 0, -1}}, {{1, 1, 0, std::nan("")}}, {{1}}};
    for (const auto& row : rows) {
        auto f = Mob::moveTo(mob, std::make_shared<Path>(row));
        ASSERT_TRUE(f.hasError());
        EXPECT_THROW(f.get(), kit::ArgumentError);
    }
    EXPECT_THROW(Mob::moveTo(mob, std::make_shared<Path>(Path{{std::nan(""), 1}})).get(),
                 kit::ArgumentError);
    EXPECT_THROW(Mob::randomwalk(mob, std::nan("")).get(), kit::ArgumentError);
    // A path of one point has only the index 0.
    auto past = Mob::moveTo(mob, std::make_shared<Path>(Path{{1, 1}}), {.index = 1});
    EXPECT_TRUE(past.hasError());
    // A loop needs a speed at its points: the first one here has none, which moveTo would accept.
    EXPECT_TRUE(
            Mob::moveToLoop(mob, std::make_shared<Path>(Path{{1, 1, 0}, {2, 2, 0, 1}})).hasError());
    // A random position lies between two points, so a single point is refused.
    EXPECT_TRUE(Mob::moveToLoop(mob, std::make_shared<Path>(Path{{1, 1, 0, 1}}),
                                {.randomposition = true})
                        .hasError());
    // None of the refused calls may leave a walk registered on the mob.
    EXPECT_EQ(mob->extra().find("movetoid"), nullptr);
    try {
        Mob::moveTo(mob, std::make_shared<Path>(Path{{1, 1, 0, 0}})).get();
    } catch (const kit::ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "Mob.moveTo: guard point 0: speed 0.0 is not above 0");
    }
}

TEST_F(MobTest, RandomWalksStayWithinTheirSquareAndOnlyTheLastChainRuns) {
    Mob::randomwalk(mob, 1, {.reset = true});
    const auto first = Space::localToWorldObj(*mob);
    EXPECT_LE(std::abs(first.x), 1);
    // Starting over does not move the mob at the moment of the call.
    Mob::randomwalk(mob, 1, {.reset = true});
    EXPECT_EQ(Space::localToWorldObj(*mob).x, first.x);
    kit::ConsoleCapture console;
    frames(11000);
    EXPECT_TRUE(console.contains("stop walk action randomwalkidle"));
    // In a stopped world the call leaves the mob where it is.
    System::running() = false;
    const auto at = Space::localToWorldObj(*mob);
    Mob::randomwalk(mob, 1);
    EXPECT_EQ(Space::localToWorldObj(*mob).x, at.x);
}

TEST_F(MobTest, APatrolStartsBetweenItsPointsAndResumesAfterHiding) {
    auto path = std::make_shared<Path>(Path{{9.8, 1.8, 0, 0.2}, {9.8, 4.3, 0, 0.2}});
    Mob::moveToLoop(mob, path, {.randomposition = true});
    const auto placed = Space::localToWorldObj(*mob);
    EXPECT_NEAR(placed.x, 9.8, 1e-9);
    EXPECT_GE(placed.y, 1.8);
    EXPECT_LE(placed.y, 4.3);
    // Wherever it was placed between the two points, the mob heads for the second one, index 1.
    EXPECT_EQ(mob->extra().find("movetoloopindex")->asInt(), 1);
    mob->visible = false;
    kit::ConsoleCapture console;
    // The whole leg is 2.5 units at 0.2, or 12.5 s, so a minute is ample for it to end; being
    // hidden, the mob does not go on to the next.
    frames(60000);
    EXPECT_EQ(console.lines().back(), "done movetoiifalse");
    mob->visible = true;
    Mob::moveToLoop(mob, path);
    EXPECT_EQ(mob->extra().find("movetoloopindex")->asInt(), 1);
}

TEST_F(MobTest, SpeechLinesComeFiveSecondsApartAndTheLastMobIsServedFirst) {
    // The result is the time in seconds until the speech is over: three lines of 5 s each. A
    // randwait of 0 takes out the random part, so the sum is exact.
    EXPECT_EQ(Mob::setSpeech(mob, {"a", "b", "c"}, 300, 100, {.randwait = 0}), 15);
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        auto line = Mob::nextSpeech();
        ASSERT_TRUE(line);
        shown.push_back(line->line);
        // A line was just handed out, so the next is not due for another 5 s.
        EXPECT_FALSE(Mob::nextSpeech());
        advance(5000);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(mob->extra().find("nextspeech")->asDouble(), -1);
    // 7 s of delay and 5 s for the one line.
    EXPECT_EQ(Mob::setSpeech(mob, {"x"}, 300, 100, {.delay = 7, .randwait = 0}), 12);
    // No lines means no speech: the result and the stored time are both -1.
    EXPECT_EQ(Mob::setSpeech(mob, {}, 300, 100), -1);
    EXPECT_EQ(mob->extra().find("nextspeech")->asDouble(), -1);
}

TEST_F(MobTest, ChatterComesFiveToTwentyFiveSecondsLaterFromTheLastMobFirst) {
    auto other = copyOf(source);
    Mob::setChatter(mob, {"one"}, 300, 100);
    Mob::setChatter(other, {"two"}, 300, 100);
    // Setting the chatter again must not list the mob twice.
    Mob::setChatter(other, {"two"}, 300, 100);
    EXPECT_EQ(Mob::chatterlist().size(), 2u);
    const double due =
            other->extra().find("nextchatter")->asDouble() - System::currentMilliseconds();
    EXPECT_GE(due, 5000);
    EXPECT_LE(due, 25000);
    // The longest wait is 25 s, so both mobs are due now, and the one listed last comes first.
    advance(25000);
    auto first = Mob::nextChatter();
    auto second = Mob::nextChatter();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->line, "two");
    EXPECT_EQ(second->line, "one");
    EXPECT_FALSE(Mob::nextChatter());
    Mob::pauseChatter(mob);
    // Longer than the longest wait: the other mob is due again, while the paused one must stay
    // silent.
    advance(30000);
    auto third = Mob::nextChatter();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->mob, other);
    EXPECT_FALSE(Mob::nextChatter());
    Mob::startChatter(mob);
    advance(25000);
    ASSERT_TRUE(Mob::nextChatter());
    Mob::setChatter(other, {}, 300, 100);
    EXPECT_EQ(other->extra().find("nextchatter")->asDouble(), -1);
}

TEST_F(MobTest, TheWalkKeepsItsTimeScaleAndTurnsAreKept) {
    // The walk clip lasts 1 s, so an action duration of 0.5 sets its time scale to 2. The second
    // walk gives no duration and keeps that value.
    Mob::moveTo(mob, std::make_shared<Path>(Path{{1, 0, 0, 1}}), {.actionduration = 0.5});
    frames(1200);
    Mob::moveTo(mob, std::make_shared<Path>(Path{{1, 1, 0, 1}}));
    EXPECT_EQ(actionOf(mob, "walk")->timeScale, 2);
    // Turns the mob and also remembers the angle; a copy that was never given one reports none.
    Mob::setInitTurn(mob, 90);
    EXPECT_EQ(Mob::getOrigTurn(mob), 90.0);
    EXPECT_NEAR(Space::getObjTurn(*mob), 90, 1e-9);
    EXPECT_EQ(Mob::getOrigTurn(copyOf(source)), std::nullopt);
    EXPECT_EQ(Mob::getName(copyOf(source)), "");
}

TEST_F(MobTest, PlacedBeforeTheCameraItWalksThenPlaysTheAction) {
    kit::ConsoleCapture console;
    // The walk takes 2 s and ends 0.4 units from the origin; the 2100 ms below pass its end, so
    // "wave" has begun.
    Mob::placeBeforeCamera(mob, "wave", 2, 0.4);
    auto mixer = Actor::getActorMixer(mob);
    EXPECT_EQ(console.lines().front(), "start action before camerawalk guard");
    EXPECT_TRUE(mixer->_isActiveAction(*actionOf(mob, "walk")));
    frames(2100);
    EXPECT_EQ(console.lines().back(), "stopaction place before camerawave");
    EXPECT_TRUE(mixer->_isActiveAction(*actionOf(mob, "wave")));
    const auto at = Space::localToWorldObj(*mob);
    EXPECT_NEAR(std::hypot(at.x, at.y), 0.4, 1e-6);
}

TEST_F(MobTest, ARandomWalkRestsTenTimesItsWalkAndRestartsWhereItStopped) {
    // Scripted draws: id, start delay 0.5 s, target (0.5, 0) around the centre (0, 0), then 0.9 for
    // every draw.
    std::vector<double> draws = {0.25, 0.05, 0.625, 0.5, 0.5};
    // For a size of 2 a draw r becomes the coordinate (2r - 1) * 2: 0.625 gives 0.5, 0.5 gives 0
    // and 0.9 gives 1.6.
    World::current().setRandomSource([&draws] {
        const double r = draws.empty() ? 0.9 : draws.front();
        if (!draws.empty()) {
            draws.erase(draws.begin());
        }
        return r;
    });
    Mob::randomwalk(mob, 2);
    EXPECT_EQ(mob->extra().find("movetoidrand")->asInt(), 2500);
    // Passes the start delay of 0.5 s, so the walk is now under way.
    frames(600);
    // Walk 0.5 / 0.15 s, then a rest of ten times that before the next target.
    const double w = 0.5 / 0.15;
    EXPECT_EQ(mob->extra().find("movetoid") != nullptr, true);
    frames(static_cast<int64_t>(w * 1000) + 200);
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, 0.5, 1e-6);
    const int64_t timers = World::current().activeTimerCount();
    // Nine tenths of the rest: the mob must not have moved, and resting must not pile up timers.
    frames(static_cast<int64_t>(9 * w * 1000));
    EXPECT_EQ(World::current().activeTimerCount(), timers);
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, 0.5, 1e-6);
    // The next walk (to (1.6, 1.6), about 15.1 s) starts; hidden, it stops at its end and
    // remembers where.
    frames(static_cast<int64_t>(w * 1000) + 200);
    mob->visible = false;
    frames(16000);
    ASSERT_NE(mob->extra().find("randomwalkx"), nullptr);
    const double x = mob->extra().find("randomwalkx")->asDouble();
    // Moves the mob away, so that the last check can tell a return to the remembered place from
    // merely staying there.
    Space::worldToLocalSurfaceObj(mob, -3, -3, 0);
    mob->visible = true;
    Mob::randomwalk(mob, 2);
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, x, 1e-9);
}

TEST_F(MobTest, WalksDoNotStartWhileTheWorldIsStoppedAndDisposeEndsThem) {
    System::running() = false;
    auto path = std::make_shared<Path>(Path{{3, 0, 0, 1}, {3, 3, 0, 1}});
    kit::ConsoleCapture console;
    Mob::moveToLoop(mob, path);
    // The stopped world ends the loop at once with a single line, and the mob is not placed on the
    // path.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"done moveto"});
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, 0, 1e-9);
    System::running() = true;
    Mob::moveToLoop(mob, path);
    // Placed at the first point, heading for the second; the first leg timed from where it stood.
    EXPECT_NEAR(Space::localToWorldObj(*mob).x, 3, 1e-9);
    EXPECT_EQ(mob->extra().find("movetoloopindex")->asInt(), 1);
    World::current().dispose();
    console.clear();
    // Disposing of the world must also end the patrol's pending steps; a minute would otherwise
    // show several lines.
    advance(60000);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(MobTest, UpdateEveryFrameShowsSpeechFiveSecondsApart) {
    Mob::setSpeech(mob, {"a", "b", "c"}, 300, 100, {.randwait = 0, .scale = 0.5});
    EXPECT_EQ(Mob::speechlist().size(), 1u);
    std::vector<std::pair<int64_t, std::string>> shown;
    // Asks in every step, as a game loop would, and notes when a line comes: at 0, 5 and 10 s
    // exactly.
    for (int64_t t = 0; t <= 12000; t += 100) {
        if (auto line = Mob::nextSpeech()) {
            shown.emplace_back(t, line->line);
            EXPECT_EQ(line->scale, 0.5);
            EXPECT_EQ(line->z, 100);
        }
        advance(100);
    }
    EXPECT_EQ(shown,
              (std::vector<std::pair<int64_t, std::string>>{{0, "a"}, {5000, "b"}, {10000, "c"}}));
    Mob::setChatter(mob, {"hey"}, 300, 100);
    Mob::setSpeech(mob, {"again"}, 300, 100, {.delay = 7, .randwait = 0});
    // The new speech waits 7 s. At 6.9 s the old three lines are still stored; 200 ms later the
    // single new one has replaced them.
    advance(6900);
    EXPECT_EQ(mob->extra().find("speech")->asList().size(), 3u);
    advance(200);
    EXPECT_EQ(mob->extra().find("speech")->asList().size(), 1u);
    // A speech that begins also cancels the chatter that was waiting.
    EXPECT_EQ(mob->extra().find("nextchatter")->asDouble(), -1);
    // The same mob now has two entries here, whereas chatterlist holds a mob once.
    EXPECT_EQ(Mob::speechlist().size(), 2u);
}

} // namespace
} // namespace engine::testing
