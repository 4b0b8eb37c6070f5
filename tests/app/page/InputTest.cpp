// The page's input listeners on fake time: a drag turns by the distance dragged whatever its
// number of steps and leaves the frame clock alone; a release over a touch-triggered object fires
// it only after a press longer than the threshold that stayed where it was pressed.
#include "PageFixture.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Joystick.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"

#include <cmath>

namespace app::test {
namespace {

class InputTest : public StartedPageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
    // The middle of the view.
    float midX() const { return static_cast<float>(options.width) / 2; }
    float midY() const { return static_cast<float>(options.height) / 2; }

    void SetUp() override {
        StartedPageTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) {
            nextFrameStep();
        }
    }

    // Steps until the frame step after now has run.
    void nextFrameStep() { frameSteps(1); }

    // A box 3 wide, 4 ahead of the camera, that fires on touch.
    void placeTouchable() {
        lib3d::Camera& camera = *p->state().camera;
        camera.updateMatrixWorld(true);
        const auto& m = camera.matrixWorld.elements;
        const lib3d::Vector3 forward(-m[8], -m[9], -m[10]);
        auto box = std::make_shared<lib3d::Mesh>(
                std::make_shared<lib3d::BoxGeometry>(3, 3, 3),
                kit::Value(std::make_shared<lib3d::MeshBasicMaterial>()));
        box->position().set(camera.position().x + forward.x * 4,
                            camera.position().y + forward.y * 4,
                            camera.position().z + forward.z * 4);
        p->state().scene->add(box);
        engine::BaseObject::setTouchTrigger(box);
    }
};

// The smallest difference between two headings in degrees.
double turned(double from, double to) {
    return std::remainder(to - from, 360.0);
}

TEST_F(InputTest, ADragTurnsByItsLengthInAnyNumberOfStepsAndLeavesTheFrameClockAlone) {
    for (int steps : {2, 10}) {
        SCOPED_TRACE(steps);
        nextFrameStep();
        // Halfway between two frame steps.
        step(16, 16);
        const double before = engine::Camera::turn();
        // A drag across the whole view turns by 500 degrees.
        drag({midX(), midY()}, {midX() - 100, midY()}, steps);
        EXPECT_NEAR(turned(before, engine::Camera::turn()), -500.0 * 100 / options.width, 1e-6);
        nextFrameStep();
        EXPECT_NEAR(recorder->deltas.back(), 0.040, 1e-9);
    }
}

// A saved place: no first-run tips over the toolbar.
class ToolbarInputTest : public InputTest {
protected:
    PageOptions setUpOptions() const override {
        PageOptions o = smallView();
        o.preferences = R"({"posx": 8.59, "posy": 1.31, "turn": -90})";
        return o;
    }
};

// A tap outside the name prompt or the info dialog closes it; moved before its release, it still
// turns nothing: the gesture is the dialog's, which took its press.
TEST_F(ToolbarInputTest, ATapOutsideADialogThatMovesBeforeItsReleaseTurnsNothing) {
    for (const char* tool : {"Connect to a game", "Help"}) {
        SCOPED_TRACE(tool);
        clickTool(tool);
        frame();
        ASSERT_TRUE(app->ui().dialogOpen());
        const double before = engine::Camera::turn();
        press(10, midY());
        move(12, midY());
        release(12, midY());
        step(200, 50);
        EXPECT_FALSE(app->ui().dialogOpen());
        EXPECT_NEAR(turned(before, engine::Camera::turn()), 0, 1e-9);
    }
}

TEST_F(InputTest, AReleaseFiresATouchTriggerOnlyAfterAHeldStillPressLongerThanTheThreshold) {
    placeTouchable();
    struct Row {
        const char* name;
        std::int64_t heldMs;
        float travel; // pixels moved to the left while held
        bool fires;
    };
    for (const Row& row : {Row{"a quick tap", 50, 0, false}, Row{"held still", 500, 0, true},
                           Row{"moved a little", 500, 8, true}, Row{"dragged", 500, 40, false}}) {
        SCOPED_TRACE(row.name);
        p->state().hud.menux = 100;
        console->clear();
        press(midX(), midY());
        step(row.heldMs, 10);
        if (row.travel > 0) {
            for (int i = 1; i <= 4; ++i) {
                move(midX() - row.travel * i / 4, midY());
            }
        }
        release(midX() - row.travel, midY());
        EXPECT_EQ(printed("touched trigger in here"), row.fires);
        // A release that fired nothing closes the popup; every release ends the joystick's touch
        // after the tap test.
        if (!row.fires) {
            EXPECT_EQ(p->state().hud.menux, -1);
        }
        EXPECT_TRUE(printed("tocuhup"));
        // The camera back where the drags turned it from.
        engine::Camera::setTurn(-90);
        step(50, 10);
    }
}

TEST_F(InputTest, AHeldKeyStopsWalkingAtTheFirstFrameAfterItsReleaseAtAFewFramesASecond) {
    // The window system repeats a held key about 30 times a second; the UI draws 4 frames a
    // second. Three seconds of holding the walking key, then its release.
    key(SDLK_w, SDL_SCANCODE_W, true);
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.state = SDL_PRESSED;
    repeat.key.repeat = 1;
    repeat.key.keysym.sym = SDLK_w;
    repeat.key.keysym.scancode = SDL_SCANCODE_W;
    const lib3d::Vector3 start = p->state().camera->position();
    for (int frame = 0; frame < 12; ++frame) {
        for (int i = 0; i < 8; ++i) {
            app->pushEvent(repeat);
        }
        step(250, 250);
    }
    const lib3d::Vector3 walking = p->state().camera->position();
    EXPECT_NE(walking.x, start.x);
    EXPECT_TRUE(p->state()._joystick->keyboard.pressed("W"));
    SDL_Event up = repeat;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    up.key.repeat = 0;
    app->pushEvent(up);
    // The release reaches the page with the next UI frame: the frame steps after it stand still.
    step(250, 250);
    EXPECT_FALSE(p->state()._joystick->keyboard.pressed("W"));
    nextFrameStep();
    const lib3d::Vector3 stopped = p->state().camera->position();
    step(1000, 250);
    EXPECT_EQ(p->state().camera->position().x, stopped.x);
    EXPECT_EQ(p->state().camera->position().z, stopped.z);
}

// During a slow load (a second a frame), eight keys tapped, two clicks and Up pressed and
// released, all before the next frame: the keys count at once, so none is left over for the
// world, and nothing given before the first-run tips showed dismisses one of them.
class LoadingInputTest : public PageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
};

TEST_F(LoadingInputTest, KeysPressedWhileTheWorldLoadsAreDoneWithBeforeItShows) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    step(500, 100);
    ASSERT_FALSE(p->state().ready);
    auto push = [this](Uint32 type, SDL_Keycode sym, SDL_Scancode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        app->pushEvent(e);
    };
    for (int i = 0; i < 8; ++i) {
        const auto code = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
        push(SDL_KEYDOWN, 'a' + i, code);
        push(SDL_KEYUP, 'a' + i, code);
    }
    for (int i = 0; i < 4; ++i) {
        SDL_Event e{};
        e.type = i % 2 == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(options.width / 2);
        e.button.y = static_cast<int>(options.height / 2);
        app->pushEvent(e);
    }
    push(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP);
    push(SDL_KEYUP, SDLK_UP, SDL_SCANCODE_UP);
    ASSERT_TRUE(stepUntil([p] { return p->state().ready; }, 60000, 1000));
    EXPECT_FALSE(p->state()._joystick->keyboard.pressed("up"));
    // The tips show from the frame after the first one with the toolbar.
    step(3000, 1000);
    EXPECT_EQ(p->state().hud.guidance.current(), 3);
    const lib3d::Vector3 standing = p->state().camera->position();
    step(3000, 1000);
    EXPECT_EQ(p->state().camera->position(), standing);
    EXPECT_EQ(p->state().hud.guidance.current(), 3);
}

} // namespace
} // namespace app::test
