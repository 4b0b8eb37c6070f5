// The player: keyboard state, the joystick's walking and looking over a terrain, and You's moves,
// indoor test and immobility.
#include "EngineFixture.h"
#include "engine/Joystick.h"
#include "engine/Space.h"
#include "engine/You.h"
#include "kit/Console.h"

#include <vector>

namespace engine::testing {
namespace {

TEST(Keyboard, PressedReadsAliasesCharactersAndModifiers) {
    Keyboard k;
    EXPECT_FALSE(k.pressed("up")); // never reported
    k.onKeyChange(keys::kArrowUp, "keydown");
    EXPECT_TRUE(k.pressed("up"));
    k.onKeyChange(keys::kArrowUp, "keyup");
    EXPECT_FALSE(k.pressed("up"));
    k.onKeyChange('w', "keydown");
    k.onKeyChange(keys::kShiftLeft, "keydown");
    struct Row {
        const char* names;
        bool down;
    };
    const Row rows[] = {
            {"W", true},       {"w", true},       {"Wx", true},     {"shift", true},
            {"shift+W", true}, {"W+shift", true}, {"ctrl", false},  {"W+", false},
            {"+W", false},     {"", false},       {"space", false}, {"W+space", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.names);
        EXPECT_EQ(k.pressed(row.names), row.down);
    }
    // Every key event rewrites the modifiers: a later letter clears "shift" though it is held.
    k.onKeyChange('a', "keydown");
    EXPECT_FALSE(k.pressed("shift"));
    EXPECT_TRUE(k.pressed("A+W"));
    EXPECT_EQ(k.aliases.at("down"), 0x100000301);
    EXPECT_EQ(k.aliases.at("escape"), 27);
    EXPECT_EQ(k.modifiernames, (std::vector<std::string>{"shift", "ctrl", "alt", "meta"}));
}

// A low tile (height 0) for world x 0..10 and a high one (height 2) for x 10..20, y 0..10, with a
// roof at height 3 over the high tile.
class PlayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        terrain = parseObj(roofedTerrain());
        scene->add(terrain);
        initCamera(10);
        Space::init(terrain, scene);
        placeCamera(5, 5);
        You::state().speed = 2;
    }

    void placeCamera(double x, double y) {
        Space::worldToLocalObj(camera, x, y, Camera::cameraoffset());
        Camera::setTurn(0);
        Camera::setPitch(0);
    }

    lib3d::Vector3 world() const { return Space::localToWorldObj(*camera); }

    std::shared_ptr<lib3d::Object3D> terrain;
    VirtualJoystick joystick;
};

void expectNear(const lib3d::Vector3& a, double x, double y, double z) {
    EXPECT_NEAR(a.x, x, 1e-9);
    EXPECT_NEAR(a.y, y, 1e-9);
    EXPECT_NEAR(a.z, z, 1e-9);
}

TEST_F(PlayerTest, WalkingKeysMoveAlongTheGroundAtEyeHeight) {
    struct Row {
        std::vector<int64_t> keys;
        double dx;
        double dy;
    };
    const Row rows[] = {
            {{'w'}, 0, 0.1},  {{'w', keys::kArrowUp}, 0, 0.1}, // once, not twice
            {{'s'}, 0, -0.1}, {{keys::kArrowDown}, 0, -0.1},   {{'d'}, 0.1, 0},
            {{'a'}, -0.1, 0}, {{'w', 'd'}, 0.1, 0.1},          {{'w', 's'}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.keys));
        placeCamera(5, 5);
        joystick = VirtualJoystick();
        for (const int64_t key : row.keys) {
            joystick.keyboard.onKeyChange(key, "keydown");
        }
        joystick.update(0.05);
        expectNear(world(), 5 + row.dx, 5 + row.dy, 0.15);
    }
    // Turned to face world +x, "W" walks up onto the high tile at its eye height.
    placeCamera(9.95, 5);
    Camera::setTurn(90);
    joystick = VirtualJoystick();
    joystick.keyboard.onKeyChange('w', "keydown");
    joystick.update(0.05);
    expectNear(world(), 10.05, 5, 2.15);
    EXPECT_EQ(camera->up(), lib3d::Vector3(0, 1, 0));
}

TEST_F(PlayerTest, ALongFrameIsCappedAndImmobileStopsWalkingOnly) {
    joystick.keyboard.onKeyChange('w', "keydown");
    {
        kit::ConsoleCapture console;
        joystick.update(0.2);
        EXPECT_EQ(console.lines(), (std::vector<std::string>{"capped frametime"}));
    }
    expectNear(world(), 5, 5.1, 0.15);

    You::state().immobile = true;
    for (const int64_t key : {int64_t('s'), keys::kArrowDown, int64_t('a'), int64_t('d')}) {
        joystick.keyboard.onKeyChange(key, "keydown");
    }
    joystick.update(0.05);
    expectNear(world(), 5, 5.1, 0.15);
    joystick.onTouchDown(100, 100);
    joystick.onTouch(90, 100, 0.01, 800, 600);
    EXPECT_DOUBLE_EQ(Camera::turn(), -3.75); // dragging left turns left
}

TEST_F(PlayerTest, DragsTurnOrTiltByTheirSlope) {
    struct Row {
        const char* label;
        double x;
        double y;
        double turn;
        double pitch;
    };
    // From (100, 100), delta 0.001 s, view 800 x 600.
    const Row rows[] = {
            {"10 left, 60 down: tilts", 90, 160, 0, -3},
            {"11 left, 60 down: turns", 89, 160, -30.0 * 11 / 800, 0},
            {"straight up: tilts up", 100, 40, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Camera::setTurn(0);
        Camera::setPitch(0);
        joystick.onTouchDown(100, 100);
        joystick.onTouch(row.x, row.y, 0.001, 800, 600);
        EXPECT_NEAR(Camera::turn(), row.turn, 1e-12);
        EXPECT_NEAR(Camera::pitch(), row.pitch, 1e-12);
        EXPECT_EQ(joystick.lastx, row.x);
        EXPECT_EQ(joystick.lasty, row.y);
    }
}

TEST_F(PlayerTest, PitchStopsShortOfItsLimitsAndImmobileTurnBlocksDrags) {
    // 30000 x 0.01 x 50 / 600 = 25: exactly the limit, refused.
    joystick.onTouchDown(100, 100);
    joystick.onTouch(100, 50, 0.01, 800, 600);
    EXPECT_EQ(Camera::pitch(), 0);
    joystick.onTouch(100, 0, 0.01, 800, 600 * 1.0001);
    EXPECT_GT(Camera::pitch(), 24.9);
    EXPECT_LT(Camera::pitch(), 25);

    Camera::setPitch(0);
    You::state().immobileturn = true;
    joystick.onTouchDown(100, 100);
    joystick.onTouch(50, 100, 0.01, 800, 600);
    EXPECT_EQ(Camera::turn(), 0);
    EXPECT_EQ(joystick.lastx, 100);
    You::setImmobileTurn();
    // The next step measures from the point before the block.
    joystick.onTouch(60, 100, 0.01, 800, 600);
    EXPECT_DOUBLE_EQ(Camera::turn(), -30000 * 0.01 * 40 / 800);
    kit::ConsoleCapture console;
    joystick.onTouchUp();
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"tocuhup"}));
}

TEST_F(PlayerTest, UpdateKeepsTheLastTwoGroundPositions) {
    You::update();
    const auto first = *You::state().lastpos;
    // A change of height alone is no move.
    camera->position().y += 1;
    You::update();
    EXPECT_EQ(*You::state().lastpos, first);
    EXPECT_FALSE(You::state().prevpos.has_value());
    EXPECT_EQ(You::getMoveDir(), 0);

    placeCamera(0, 0);
    You::update();
    placeCamera(0, 1);
    You::update();
    EXPECT_EQ(You::getMoveDir(), 0);
    placeCamera(1, 1);
    You::update();
    EXPECT_DOUBLE_EQ(You::getMoveDir(), 90);
    // Still 90 while the camera has not moved since.
    EXPECT_DOUBLE_EQ(You::getMoveDir(), 90);
    expectNear(You::getWorldPos(), 1, 1, 0.15);
}

TEST_F(PlayerTest, IndoorsFollowsTheRoomsKeys) {
    EXPECT_FALSE(You::indoors());
    auto room = std::make_shared<lib3d::Object3D>();
    You::state().room = room;
    EXPECT_FALSE(You::indoors());
    room->extra().set("indoors", false);
    room->extra().set("autoindoors", true);
    EXPECT_FALSE(You::indoors()); // no roof over the low tile
    placeCamera(15, 5);
    camera->position().y = 2.15;
    EXPECT_TRUE(You::indoors()); // under the roof of the high tile
    placeCamera(5, 5);
    room->extra().set("indoorsfunc", kit::Value::of(IndoorsFunc([] { return true; })));
    EXPECT_TRUE(You::indoors());
    room->extra().set("indoors", true);
    room->extra().set("indoorsfunc", kit::Value::of(IndoorsFunc([] { return false; })));
    EXPECT_TRUE(You::indoors());
}

TEST_F(PlayerTest, ImmobilityClearsNowOrAfterItsDelay) {
    You::state().immobile = true;
    You::setImmobile(2.5);
    advance(2499);
    EXPECT_TRUE(You::state().immobile);
    advance(1);
    EXPECT_FALSE(You::state().immobile);
    You::state().immobileturn = true;
    You::setImmobileTurn(0.0019); // floor(1.9) ms
    advance(1);
    EXPECT_FALSE(You::state().immobileturn);
    You::state().immobile = true;
    You::setImmobile();
    EXPECT_FALSE(You::state().immobile);
}

} // namespace
} // namespace engine::testing
