// Riding on fake time: mounting at the horse, the horse under the player and turning after the
// camera while riding, the hoof loop loud while moving and nearly silent while standing, and the
// dismount when the ride goes indoors (the horse left behind, ready to be mounted again).
#include "PageFixture.h"
#include "app/page/Rooms.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/You.h"
#include "lib3d/core/Object3D.h"

#include <cmath>
#include <numbers>

namespace app::test {
namespace {

// Where the horse stands at the start.
constexpr double kHorseX = 12.67;
constexpr double kHorseY = 5.22;

class RidingTest : public StartedPageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }

    ZarvanePage::State& s() { return p->state(); }

    // Puts the camera at world (x, y) at eye height and lets a few frames see it.
    void at(double x, double y) {
        engine::Space::worldToLocalSurfaceObj(s().camera, x, y, engine::Camera::cameraoffset());
        step(200, 40);
    }
    void mount() {
        at(kHorseX, kHorseY);
        ASSERT_TRUE(s().riding);
        ASSERT_TRUE(s().horseridingclop);
    }
    lib3d::Vector3 horse() { return engine::Space::localToWorldObj(*s().rooms._horse); }
    void walk(std::int64_t ms) {
        key(SDLK_w, SDL_SCANCODE_W, true);
        step(ms, 40);
        key(SDLK_w, SDL_SCANCODE_W, false);
    }
    // The angle between two turns, in degrees, the short way round.
    static double turnGap(double a, double b) {
        const double d = std::fmod(std::fabs(a - b), 360);
        return std::min(d, 360 - d);
    }
};

TEST_F(RidingTest, TheHorseFollowsAndTurnsWithTheCamera) {
    mount();
    // Standing on the horse changes nothing until the first move.
    const lib3d::Vector3 before = horse();
    step(500, 40);
    EXPECT_NEAR(horse().x, before.x, 1e-9);
    EXPECT_NEAR(horse().y, before.y, 1e-9);

    engine::Camera::setTurn(30);
    const double gap = turnGap(engine::Space::getObjTurn(*s().rooms._horse), 30);
    walk(400);
    EXPECT_EQ(engine::Camera::cameraoffset(), s().ridingoffset);
    EXPECT_EQ(engine::You::state().speed, s().ridingspeed);
    // The horse stands where the player stood at the end of the last moving step, on the ground.
    const lib3d::Vector3 you = engine::You::getWorldPos();
    EXPECT_NEAR(horse().x, you.x, 1e-6);
    EXPECT_NEAR(horse().y, you.y, 1e-6);
    ASSERT_GT(std::hypot(you.x - kHorseX, you.y - kHorseY), 0.05) << "the walk was blocked";
    EXPECT_NEAR(horse().z, engine::Space::worldIntersectSurface(you.x, you.y), 1e-6);
    // It turns after the camera (each moving step starts a half-second turn towards the camera's
    // heading): on its way while walking, facing the same way half a second after the last step.
    if (gap > 1) {
        EXPECT_LT(turnGap(engine::Space::getObjTurn(*s().rooms._horse), 30), gap);
    }
    step(600, 40);
    EXPECT_LT(turnGap(engine::Space::getObjTurn(*s().rooms._horse), 30), 1e-6);
}

TEST_F(RidingTest, TheHoofLoopIsLoudOnlyAfterASecondWithAMove) {
    mount();
    // Past the loop's delayed start and fade-in, standing: nearly silent.
    step(5200, 40);
    EXPECT_EQ(s().horseridingclop->source(), "sounds/horseclop.mp3");
    EXPECT_FALSE(s().moved);
    EXPECT_NEAR(s().horseridingclop->volume(), 0.01, 1e-9);
    // The heartbeat after a move: loud again.
    walk(200);
    ASSERT_TRUE(stepUntil([this] { return s().moved; }, 2000, 40));
    EXPECT_NEAR(s().horseridingclop->volume(), 0.5, 1e-9);
    // And quiet again at the first heartbeat that finds no move.
    ASSERT_TRUE(stepUntil([this] { return !s().moved; }, 2000, 40));
    EXPECT_NEAR(s().horseridingclop->volume(), 0.01, 1e-9);
}

TEST_F(RidingTest, RidingIndoorsDismountsAndLeavesTheHorseBehind) {
    mount();
    // Past the mount's own snort.
    step(4200, 40);
    walk(300);
    ASSERT_TRUE(s().riding);
    ASSERT_EQ(engine::Camera::cameraoffset(), s().ridingoffset);
    console->clear();
    // The Sanctuary counts as indoors; the next moving step there dismounts.
    const page::RoomRow& sanctuary = page::kRooms[1];
    ASSERT_STREQ(sanctuary.title, "Sanctuary");
    at(sanctuary.x, sanctuary.y);
    EXPECT_TRUE(s().riding);
    // Walks on only until the dismount, so the player stands where it left the horse.
    key(SDLK_w, SDL_SCANCODE_W, true);
    const bool dismounted = stepUntil([this] { return printed("exit horse"); }, 2000, 40);
    key(SDLK_w, SDL_SCANCODE_W, false);
    ASSERT_TRUE(dismounted);
    EXPECT_FALSE(s().riding);
    EXPECT_EQ(engine::Camera::cameraoffset(), 0.15);
    // The hoof loop stopped (its player may carry another sound of the pool by now).
    EXPECT_FALSE(s().horseridingclop->state() == platform::PlayerState::playing &&
                 s().horseridingclop->source() == "sounds/horseclop.mp3");
    // The horse stands 1.5 behind the player along the move that went in (the move direction
    // reaches back a step before the jump in, hence the few degrees).
    const lib3d::Vector3 you = engine::You::getWorldPos();
    EXPECT_NEAR(std::hypot(horse().x - you.x, horse().y - you.y), 1.5, 1e-6);
    const double away = std::atan2(horse().x - you.x, horse().y - you.y) * 180 / std::numbers::pi;
    EXPECT_LT(turnGap(away, engine::You::getMoveDir() + 180), 3);
    // The snort: "sounds/horse.mp3" at 0.5, playing now.
    bool snort = false;
    for (const auto& player : audio->players()) {
        snort = snort ||
                (player->source() == "sounds/horse.mp3" &&
                 player->state() == platform::PlayerState::playing && player->volume() == 0.5);
    }
    EXPECT_TRUE(snort);
    EXPECT_TRUE(engine::BaseObject::inTriggers(*s().rooms._horse));
    // Stepping back onto the horse mounts it again (once the hide step shows it again).
    const lib3d::Vector3 left = horse();
    at(left.x, left.y);
    EXPECT_TRUE(stepUntil([this] { return s().riding; }, 2000, 40));
}

} // namespace
} // namespace app::test
