// The programs the world links on its way to the first frames: every one is built for the light
// counts the frames draw with, so none is compiled (slowly, without a GPU) for a set of lights that
// no frame shows; and a walk at night links none for the lights that show and hide on the way.
#include "PageFixture.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "kit/NumberText.h"
#include "lib3d/lights/Light.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"

#include <set>
#include <string>
#include <vector>

namespace app::test {
namespace {

TEST_F(PageTest, TheFirstFramesLinkOnlyProgramsForTheLightsTheyDraw) {
    const int64_t first = lib3d::WebGLProgram::nextId();
    // The first frame step draws as the world becomes ready; the next ones follow the hide
    // distance and the night-only lights from the start place.
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    step(200, 5);
    lib3d::WebGLRenderer& renderer = *p->state().renderer;
    const lib3d::LightCounts& drawn =
            renderer.renderStates->get(*p->state().scene).lights.state.hash;
    const auto& programs = renderer.programCache->programs;
    // Every program linked since Begin is still in use (none was dropped for another variant).
    EXPECT_EQ(static_cast<int64_t>(programs.size()), lib3d::WebGLProgram::nextId() - first);
    EXPECT_FALSE(programs.empty());
    for (const auto& program : programs) {
        SCOPED_TRACE(program->name);
        EXPECT_EQ(program->parameters.numPointLights, drawn.pointLength);
        EXPECT_EQ(program->parameters.numSpotLights, drawn.spotLength);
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

// By night, lights come and go on the walk; each new count of them linked a program for every lit
// material in view (without a GPU, a frame step of seconds). The walk links only the programs of
// the materials that come into view, all for the first frames' light counts, and no more than by
// day.
TEST_F(WalkTest, AWalkAtNightLinksNoProgramForTheLightsItPasses) {
    const Walk night = walk();
    EXPECT_GE(night.shown.size(), 3u) << "the walk passes through counts of point lights";
    for (const auto& program : night.linked) {
        SCOPED_TRACE(program->name);
        EXPECT_EQ(program->parameters.numPointLights, night.first.pointLength);
        EXPECT_EQ(program->parameters.numSpotLights, night.first.spotLength);
    }
    PageTest::TearDown();
    start(options(12));
    const Walk day = walk();
    EXPECT_EQ(day.shown.size(), 1u) << "by day no light comes or goes";
    EXPECT_LE(night.linked.size(), day.linked.size())
            << "by night:" << names(night.linked) << "\nby day:" << names(day.linked);
    // Three materials come into view on the way, a fading double-sided one among them (its two
    // passes draw with one program).
    EXPECT_LE(night.linked.size(), 3u) << names(night.linked);
}

} // namespace
} // namespace app::test
