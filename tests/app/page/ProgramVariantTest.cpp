// The programs the world links on its way to the first frames, all behind the loading screen: the
// first frame's lights' and the other times of day's, for the light counts that the frames draw
// with where the player starts (so none is compiled, slowly without a GPU, for a set of lights
// that no frame shows); and neither the first frames, nor a walk at night, past lights that show
// and hide and materials that come into view, nor nightfall or daybreak links another.
#include "PageFixture.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Space.h"
#include "engine/Time.h"
#include "kit/NumberText.h"
#include "lib3d/lights/Light.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace app::test {
namespace {

const lib3d::LightCounts& drawnCounts(ZarvanePage& p) {
    return p.state().renderer->renderStates->get(*p.state().scene).lights.state.hash;
}

// The start links the programs of the day, of nightfall's first frames (before the hide step shows
// the lights within reach) and of the night where the player starts, and only those, before the
// first frame: neither the first frames nor the hour turning to the other time of day links one,
// and every program is built for light counts that a frame draws.
TEST_F(PageTest, TheStartLinksOnlyProgramsForTheLightsOfItsTimesOfDay) {
    const int64_t first = lib3d::WebGLProgram::nextId();
    // The first frame step draws as the world becomes ready; the next ones follow the hide
    // distance and the night-only lights from the start place.
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    const int64_t started = lib3d::WebGLProgram::nextId();
    std::set<std::pair<int64_t, int64_t>> drawn;
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            step(50, 50);
            drawn.emplace(drawnCounts(*p).pointLength, drawnCounts(*p).spotLength);
        }
    };
    frames(4);
    EXPECT_EQ(lib3d::WebGLProgram::nextId(), started) << "a first frame linked a program";
    engine::Time::setTime(engine::Time::getSunBrightness(engine::Time::hour()) < 1 ? 12 : 22);
    frames(12);
    EXPECT_EQ(lib3d::WebGLProgram::nextId(), started) << "the other time of day linked a program";
    EXPECT_GE(drawn.size(), 2u) << "the other time of day draws other lights";
    const auto& programs = p->state().renderer->programCache->programs;
    // Every program linked since Begin is still in use (none was dropped for another variant).
    EXPECT_EQ(static_cast<int64_t>(programs.size()), lib3d::WebGLProgram::nextId() - first);
    EXPECT_FALSE(programs.empty());
    for (const auto& program : programs) {
        SCOPED_TRACE(program->name);
        const lib3d::WebGLParameters& built = program->parameters;
        EXPECT_EQ(drawn.count({built.numPointLights, built.numSpotLights}), 1u)
                << built.numPointLights << " point, " << built.numSpotLights << " spot";
    }
}

// The point lights a frame draws: shown, with every node above them shown.
int64_t shownPointLights(lib3d::Object3D& scene) {
    int64_t n = 0;
    scene.traverse([&n](lib3d::Object3D& node) {
        if (node.kind() != lib3d::NodeKind::PointLight) {
            return;
        }
        for (const lib3d::Object3D* up = &node; up != nullptr; up = up->parent()) {
            if (!up->visible) {
                return;
            }
        }
        ++n;
    });
    return n;
}

// From the Western Wall plaza south, facing south: the walk passes through the hide squares of
// four brands, whose lights show and hide one after another by night.
class WalkTest : public PageTest {
protected:
    PageOptions setUpOptions() const override { return options(0.5); }

    static PageOptions options(double hour) {
        PageOptions o = smallView();
        o.preferences = "{\"time\": " + kit::numberText(hour) +
                        ", \"posx\": -8.3, \"posy\": -7.08, \"turn\": 180}";
        return o;
    }

    struct Walk {
        // The programs linked after the first frames.
        std::vector<std::shared_ptr<lib3d::WebGLProgram>> linked;
        // The light counts the first frames were drawn with.
        lib3d::LightCounts first;
        // The counts of point lights shown on the way.
        std::set<int64_t> shown;
    };

    // Starts the world at the plaza, lets it draw its first frames, then walks a frame step per
    // 0.2 of the way (the hide step runs on every tenth).
    Walk walk() {
        Walk w;
        ZarvanePage* p = startUp();
        if (p == nullptr) {
            ADD_FAILURE() << "no world";
            return w;
        }
        step(500, 50);
        lib3d::WebGLRenderer& renderer = *p->state().renderer;
        lib3d::Object3D& scene = *p->state().scene;
        w.first = renderer.renderStates->get(*p->state().scene).lights.state.hash;
        const int64_t first = lib3d::WebGLProgram::nextId();
        for (double y = -7.08; y >= -23.5; y -= 0.2) {
            engine::Space::worldToLocalSurfaceObj(p->state().camera, -8.3, y,
                                                  engine::Camera::cameraoffset());
            step(50, 50);
            w.shown.insert(shownPointLights(scene));
        }
        for (const auto& program : renderer.programCache->programs) {
            if (program->id >= first) {
                w.linked.push_back(program);
            }
        }
        EXPECT_EQ(static_cast<int64_t>(w.linked.size()), lib3d::WebGLProgram::nextId() - first)
                << "no program linked on the walk was dropped";
        return w;
    }
};

std::string names(const std::vector<std::shared_ptr<lib3d::WebGLProgram>>& programs) {
    std::string text;
    for (const auto& program : programs) {
        text += "\n  " + program->name + " (" + std::to_string(program->parameters.numPointLights) +
                " point, " + std::to_string(program->parameters.numSpotLights) + " spot)";
    }
    return text;
}

// By night, lights come and go on the walk and materials come into view (a fading double-sided
// one among them, which draws transparent once it has faded in); by day only the materials. Each
// new count of lights linked a program for every lit material in view, each new material its own
// (without a GPU, a frame step of seconds); and nightfall or daybreak relinked every lit material
// in view. None of them links a program now.
TEST_F(WalkTest, NeitherAWalkNorTheOtherTimeOfDayLinksAProgram) {
    for (const double hour : {0.5, 12.0}) {
        SCOPED_TRACE(hour);
        if (hour != 0.5) {
            PageTest::TearDown();
            start(options(hour));
        }
        const Walk walked = walk();
        if (hour == 0.5) {
            EXPECT_GE(walked.shown.size(), 3u) << "the walk passes through counts of point lights";
        } else {
            EXPECT_EQ(walked.shown.size(), 1u) << "by day no light comes or goes";
        }
        EXPECT_TRUE(walked.linked.empty()) << names(walked.linked);
        // Back at the start, the hour turns to the other time of day.
        engine::Space::worldToLocalSurfaceObj(page()->state().camera, -8.3, -7.08,
                                              engine::Camera::cameraoffset());
        step(500, 50);
        const int64_t before = lib3d::WebGLProgram::nextId();
        engine::Time::setTime(hour == 0.5 ? 12 : 22);
        step(500, 50);
        EXPECT_NE(drawnCounts(*page()), walked.first) << "the other time of day shows other lights";
        std::vector<std::shared_ptr<lib3d::WebGLProgram>> linked;
        for (const auto& program : page()->state().renderer->programCache->programs) {
            if (program->id >= before) {
                linked.push_back(program);
            }
        }
        EXPECT_EQ(lib3d::WebGLProgram::nextId(), before)
                << "the other time of day linked" << names(linked);
    }
}

} // namespace
} // namespace app::test
