// The frame loop on fake time: one clock reading per step, so that the effects, the game hour and
// walking follow the time that passed whatever the drawing costs; a step that stands still; the
// loop's end once disposed; the one-second rhythm while inactive.
#include "PageFixture.h"
#include "engine/Camera.h"
#include "engine/Time.h"
#include "engine/Updateable.h"
#include "engine/You.h"
#include "kit/NumberText.h"
#include "lib3d/scenes/Scene.h"

#include <cmath>
#include <numeric>

namespace app::test {
namespace {

class FrameLoopTest : public StartedPageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
};

TEST_F(FrameLoopTest, EachStepReadsTheClockOnceSoUpdatesAndWalkingFollowTheWholePeriod) {
    struct Row {
        std::int64_t renderMs;
        double period; // seconds from one step's start to the next
        bool tooLong;
    };
    for (const Row& row : {Row{0, 0.040, false}, Row{30, 0.070, false}, Row{250, 0.290, true}}) {
        SCOPED_TRACE(row.renderMs);
        costRender(row.renderMs);
        frameSteps(2);
        // Walk forward for four steps.
        key(SDLK_w, SDL_SCANCODE_W, true);
        const auto start = p->state().camera->position();
        const double hour = engine::Time::hour();
        const std::int64_t before = clock->nowMs();
        const size_t first = recorder->deltas.size();
        console->clear();
        frameSteps(4);
        key(SDLK_w, SDL_SCANCODE_W, false);
        const std::vector<double> deltas(recorder->deltas.begin() + first, recorder->deltas.end());
        for (double d : deltas) {
            EXPECT_NEAR(d, row.period, 1e-9);
        }
        // The deltas add up to the time that passed between the steps.
        const double sum = std::accumulate(deltas.begin(), deltas.end(), 0.0);
        EXPECT_NEAR(sum, 4 * row.period, 1e-9);
        EXPECT_LE(sum, (clock->nowMs() - before) / 1000.0 + 1e-9);
        // One game day an hour: 24 game hours per 3600 s.
        double advanced = engine::Time::hour() - hour;
        advanced += advanced < 0 ? 24 : 0;
        EXPECT_NEAR(advanced, sum * 24 / 3600, 1e-9);
        // The joystick walks speed x min(period, 0.05) per step.
        const auto end = p->state().camera->position();
        const double walked = std::hypot(end.x - start.x, end.z - start.z);
        EXPECT_NEAR(walked, 4 * engine::You::state().speed * std::min(row.period, 0.05), 1e-6);
        EXPECT_EQ(!linesStartingWith("delta too long").empty(), row.tooLong);
        if (row.tooLong) {
            EXPECT_EQ(linesStartingWith("delta too long")[0],
                      "delta too long" + kit::numberText(row.period) + " 4000.0");
        }
    }
}

TEST_F(FrameLoopTest, AStepThatStandsStillLeavesTheSpeedAlone) {
    frameSteps(2);
    engine::You::state().speed = 1.25;
    const auto before = p->state().camera->position();
    frameSteps(3);
    EXPECT_EQ(engine::You::state().speed, 1.25);
    EXPECT_EQ(p->state().camera->position().x, before.x);
    EXPECT_EQ(p->state().camera->position().z, before.z);
    // A step that moves sets the walking speed again.
    key(SDLK_w, SDL_SCANCODE_W, true);
    frameSteps(2);
    key(SDLK_w, SDL_SCANCODE_W, false);
    EXPECT_EQ(engine::You::state().speed, p->state().defaultspeed);
}

TEST_F(FrameLoopTest, WalkingIntoAWallPutsTheCameraBackWhereTheStepStarted) {
    // Each frame step's start, seen by the effects' update before the drawing.
    struct StartRecorder : engine::Updateable {
        explicit StartRecorder(lib3d::Camera& c) : camera(c) {}
        void update(double, double) override {
            starts.emplace_back(camera.position().x, camera.position().z);
        }
        lib3d::Camera& camera;
        std::vector<std::pair<double, double>> starts;
    };
    auto starts = std::make_shared<StartRecorder>(*p->state().camera);
    engine::Updateables::add(starts);
    console->clear();
    // Walking forward from the start at this heading meets a wall.
    engine::Camera::setTurn(90);
    key(SDLK_w, SDL_SCANCODE_W, true);
    ASSERT_TRUE(stepUntil([this] { return printed("wall intersect"); }, 20000, 5));
    EXPECT_FALSE(p->state().riding);
    // The step that printed it has ended: the camera stands where that step started.
    ASSERT_FALSE(starts->starts.empty());
    EXPECT_EQ(p->state().camera->position().x, starts->starts.back().first);
    EXPECT_EQ(p->state().camera->position().z, starts->starts.back().second);
    key(SDLK_w, SDL_SCANCODE_W, false);
}

TEST_F(FrameLoopTest, ADisposedPageTakesNoFurtherStep) {
    frameSteps(1);
    const size_t steps = recorder->deltas.size();
    p->dispose();
    step(500);
    EXPECT_EQ(recorder->deltas.size(), steps);
}

TEST_F(FrameLoopTest, WhileInactiveTheLoopChecksOnceASecondAndResumesItsRhythm) {
    frameSteps(1);
    focus(false);
    ASSERT_TRUE(printed("change state:inactive"));
    const size_t steps = recorder->deltas.size();
    step(3000);
    EXPECT_EQ(recorder->deltas.size(), steps);
    focus(true);
    // The next check, within a second, starts the 40 ms rhythm again.
    step(1000);
    const size_t resumed = recorder->deltas.size();
    EXPECT_GT(resumed, steps);
    step(400);
    EXPECT_GE(recorder->deltas.size() - resumed, 9u);
}

} // namespace
} // namespace app::test
