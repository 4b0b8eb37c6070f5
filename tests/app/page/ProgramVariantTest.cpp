// The programs the world links on its way to the first frames: every one is built for the light
// counts the frames draw with, so none is compiled (slowly, without a GPU) for a set of lights that
// no frame shows.
#include "PageFixture.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"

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

} // namespace
} // namespace app::test
