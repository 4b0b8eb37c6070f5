// One page, one world, released together: a second "Begin" starts from the same engine state as
// the first, and leaving both pages gives back every GL object and renderer resource they made.
#include "PageFixture.h"
#include "app/page/Cast.h"
#include "engine/Updateable.h"
#include "engine/World.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <algorithm>
#include <functional>
#include <map>

namespace app::test {
namespace {

// The GL names alive in the current context, by kind (names 1 to 20000 probed).
std::map<std::string, int> liveGlNames() {
    const std::pair<const char*, GLboolean (*)(GLuint)> kinds[] = {
            {"texture", glIsTexture},
            {"buffer", glIsBuffer},
            {"framebuffer", glIsFramebuffer},
            {"renderbuffer", glIsRenderbuffer},
            {"vertex array", glIsVertexArray},
            {"program", glIsProgram},
            {"shader", glIsShader},
            {"sampler", glIsSampler}};
    std::map<std::string, int> counts;
    for (const auto& [name, is] : kinds) {
        int n = 0;
        for (GLuint id = 1; id <= 20000; ++id) {
            n += is(id) == GL_TRUE ? 1 : 0;
        }
        counts[name] = n;
    }
    return counts;
}

// The sizes of the engine's registries.
std::map<std::string, size_t> registries() {
    const engine::EngineState& s = engine::World::current().state;
    return {{"updateables", engine::Updateables::updateables().size()},
            {"actors", s.actor.actorlist.size()},
            {"triggers", s.baseObject.triggers.size()},
            {"touch triggers", s.baseObject.touchtriggers.size()},
            {"highlights", s.baseObject.highlightobjects.size()},
            {"hidden by distance", s.space.hideobjects.size()},
            {"surfaces", s.space.surfaces.size()},
            {"night lights", s.light.nightonlys.size()},
            {"flickers", s.light.lightflickers.size()},
            {"maps", s.maps.maplist.size()},
            {"music", s.musics.musiclist.size()},
            {"speech", s.mob.speechlist.size()},
            {"pools", s.config.poolObjects.size()},
            {"engine timers", static_cast<size_t>(engine::World::current().activeTimerCount())}};
}

// What is counted does not depend on the view's size.
class LifetimeTest : public PageTest {
protected:
    PageOptions setUpOptions() const override { return smallView(); }
};

TEST_F(LifetimeTest, ASecondBeginStartsCleanAndLeavingBothPagesReleasesEverything) {
    // The splash page's own picture is loaded before counting.
    step(200);
    app->window().makeCurrent();
    const std::map<std::string, int> before = liveGlNames();

    std::map<std::string, size_t> first;
    std::vector<std::shared_ptr<lib3d::WebGLRenderer>> renderers;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ZarvanePage* p = startUp();
        ASSERT_NE(p, nullptr);
        step(500);
        if (run == 0) {
            first = registries();
        } else {
            EXPECT_EQ(registries(), first) << "the second page's world holds the first's objects";
            // The fire's shared textures come back whole: the first page's exit did not leave the
            // second with freed pixels.
            EXPECT_EQ(console->count(
                              "LIB3D.WebGLRenderer: Texture marked for update but image is null"),
                      0);
        }
        renderers.push_back(p->state().renderer);
        p->exit();
        ASSERT_TRUE(stepUntil([this] { return page() == nullptr; }, 5000));
        step(100);
        ASSERT_NE(find(ui::InventoryItem::Kind::button, "Begin"), nullptr);
    }
    for (const auto& renderer : renderers) {
        EXPECT_EQ(renderer->info->memory.geometries, 0);
        EXPECT_EQ(renderer->info->memory.textures, 0);
    }
    app->window().makeCurrent();
    EXPECT_EQ(liveGlNames(), before);
}

// Closing the window while the world is built: the close destroys the page at once, and every
// load still in flight ends into a page that is gone. Each point is just after one awaited step
// of the start-up, while the next one is on its way; run under AddressSanitizer, a step that
// wrote what it loaded into the destroyed page before checking that it lives fails the program.
struct ClosePoint {
    const char* name;
    std::function<bool(const ZarvanePage::State&)> reached;
};

class CloseDuringStartTest : public PageTest, public ::testing::WithParamInterface<ClosePoint> {
protected:
    PageOptions setUpOptions() const override { return smallView(); }

    // Runs the loop one pump at a time (a pump's tasks are the completions of the loads in flight;
    // what they start waits for the next pump), with a millisecond of fake time (moved without
    // running anything: the pump runs what fell due) and a UI frame when nothing is due, until
    // `reached` holds: the start stands between two of its steps.
    bool pumpUntil(const std::function<bool()>& reached, std::int64_t maxMs) {
        for (std::int64_t passed = 0; !reached();) {
            if (app->loop().pump() > 0) {
                continue;
            }
            if (passed++ >= maxMs) {
                return false;
            }
            clock->spend(1);
            if (app->ui().frameRequested()) {
                app->drawFrameNow();
            }
        }
        return true;
    }
};

TEST_P(CloseDuringStartTest, ClosingTheWindowLeavesTheRestOfTheStartUnwritten) {
    ZarvanePage* p = begin();
    ASSERT_NE(p, nullptr);
    const ZarvanePage::State& state = p->state();
    ASSERT_TRUE(pumpUntil([&] { return GetParam().reached(state); }, 20000));
    ASSERT_FALSE(state.ready);
    SDL_Event close{};
    close.type = SDL_QUIT;
    app->pushEvent(close);
    ASSERT_TRUE(stepUntil([this] { return app->finished(); }, 5000));
    EXPECT_EQ(page(), nullptr);
    // Whatever was still loading finishes now, into nothing.
    step(20000, 50);
    EXPECT_TRUE(linesStartingWith("Unhandled exception").empty());
}

// Each point names what the start has just made; the step after it is in flight.
const ClosePoint kClosePoints[] = {
        {"Terrain", [](const auto& s) { return s.scene != nullptr; }},
        {"Rooms", [](const auto& s) { return s.rooms.cast.scene != nullptr; }},
        {"Citizen", [](const auto& s) { return s.rooms.cast.citizen != nullptr; }},
        {"Priest", [](const auto& s) { return s.rooms._priest != nullptr; }},
        {"Guard", [](const auto& s) { return s.rooms.cast.guard != nullptr; }},
        {"SouthPatrol",
         [](const auto& s) { return s.rooms.castfigures[page::kSouthPatrol] != nullptr; }},
        {"Yeshua", [](const auto& s) { return s.rooms.castfigures[page::kYeshua] != nullptr; }},
        {"Horse", [](const auto& s) { return s.rooms._horse != nullptr; }},
        {"SecondShofar", [](const auto& s) { return s.rooms._shofar2 != nullptr; }},
};

INSTANTIATE_TEST_SUITE_P(AfterEachStep, CloseDuringStartTest, ::testing::ValuesIn(kClosePoints),
                         [](const ::testing::TestParamInfo<ClosePoint>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace app::test
