// The game page in the game's window over the built asset bundle: "Begin" shows the loading
// screen, brings the GL plugin up, starts the world and shows the 3D view (sky over terrain);
// walking changes the saved position; the exit goes back to the splash page; and a second "Begin"
// starts clean.
#include "WindowFixture.h"
#include "app/ZarvanePage.h"
#include "app/ui/Ui.h"
#include "engine/Config.h"
#include "engine/System.h"
#include "lib3d/core/Object3D.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace app::test {
namespace {

using ui::InventoryItem;

class GamePageTest : public BundleWindowTest {
protected:
    void SetUp() override {
        BundleWindowTest::SetUp();
        if (!IsSkipped()) {
            // The first case looks for the sky: a stored morning hour, since the hour otherwise
            // starts at random, and it runs on a game hour every two and a half real minutes
            // (a loaded machine can take minutes to load the world).
            std::ofstream(dir + "/preferences.json") << R"({"time": 9})";
            startOverBundle(bundle, view());
        }
    }
    // The game's own window: what the first case measures and draws.
    virtual ViewOptions view() const { return {}; }

    bool printed(const std::string& line) const {
        const auto& lines = console->lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> posLines() const {
        std::vector<std::string> out;
        for (const std::string& line : console->lines()) {
            if (line.rfind("pos: ", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
};

TEST_F(GamePageTest, BeginLoadsTheWorldWalksAndLeavesForTheSplash) {
    ZarvanePage* page = clickBegin();
    ASSERT_NE(page, nullptr);
    frame();
    for (const char* text : {"Zarvane", "  is", "Loading"}) {
        EXPECT_NE(app->ui().find(InventoryItem::Kind::text, text), nullptr) << text;
    }
    ASSERT_TRUE(WAIT_FOR(page->state().ready));
    for (const char* line :
         {"begin initialize", "begin prepare context", "done prepare context", "create scene",
          "create sky", "create maps", "create music", "init time", "load terrain", "create cloud",
          "init weather", "Using default position"}) {
        EXPECT_TRUE(printed(line)) << line;
    }
    EXPECT_TRUE(printed("screen1440.0 dpr1.0")) << "the view is measured once, at the first build";
    // The configured scenery is placed after the input wiring and before the start position:
    // each template's static copies in file order (the ignored one left out), then the pools.
    std::vector<std::string> scenery;
    for (const std::string& line : console->lines()) {
        if (line.rfind("config time to load ", 0) == 0) {
            scenery.push_back(line.substr(20, line.find(' ', 20) - 20));
        } else if (line.rfind("pool position", 0) == 0 || line == "Using default position") {
            scenery.push_back(line);
        }
    }
    EXPECT_EQ(scenery, (std::vector<std::string>{"barriersign", "lamp", "campfire", "banner",
                                                 "bush", "stone", "pool positionbarriersign",
                                                 "pool positionlamp", "pool positioncampfire",
                                                 "pool positionbanner", "pool positionbush",
                                                 "pool positionstone", "Using default position"}));
    frame();
    EXPECT_EQ(app->ui().find(InventoryItem::Kind::text, "Loading"), nullptr);

    for (int i = 0; i < 3; ++i) {
        frame();
    }
    // The upper third shows sky (blue over red somewhere), the lower third terrain in more than
    // one colour.
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> pixels = app->lastFramePixels(w, h);
    ASSERT_EQ(pixels.size(), size_t(w) * h * 4);
    bool sky = false;
    std::set<std::uint32_t> lower;
    for (int y = 0; y < h; y += 7) {
        for (int x = 0; x < w; x += 13) {
            const std::uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            if (y < h / 3 && p[2] > p[0] + 30) {
                sky = true;
            }
            if (y >= 2 * h / 3) {
                lower.insert(p[0] << 16 | p[1] << 8 | p[2]);
            }
        }
    }
    EXPECT_TRUE(sky);
    EXPECT_GT(lower.size(), 1u);
    // Holding W for 2 s walks: the "pos:" lines change.
    ASSERT_TRUE(WAIT_FOR(!posLines().empty()));
    const std::string before = posLines().back();
    pushKey(SDLK_w, SDL_SCANCODE_W, true);
    const auto start = SDL_GetTicks();
    app->turnUntil([&] { return SDL_GetTicks() - start > 2000; }, 3000);
    pushKey(SDLK_w, SDL_SCANCODE_W, false);
    ASSERT_TRUE(WAIT_FOR(posLines().back() != before));
    // Walking refreshed the pools: the unlimited one has a visible copy at each of its nearest
    // `poolsize` places.
    const auto& pools = engine::Config::poolObjects();
    ASSERT_FALSE(pools.empty());
    const engine::PoolObject& pool = *pools.front();
    ASSERT_EQ(pool.maxdistance, 0);
    ASSERT_GE(pool.positions.size(), size_t(pool.poolsize));
    for (int64_t i = 0; i < pool.poolsize; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(pool.positions[i].object, nullptr);
        EXPECT_TRUE(pool.positions[i].object->visible);
    }

    // Offline, the exit sends nothing and shows the splash.
    kit::Future<void> closed = page->state().close();
    ASSERT_TRUE(WAIT_FOR(closed.isReady()));
    EXPECT_EQ(app->navigator().size(), 1u);
    frame();
    EXPECT_NE(app->ui().find(InventoryItem::Kind::button, "Begin"), nullptr);
}

// The focus loss is a window event; what it changes is the world's state, which any view shows.
class FocusTest : public GamePageTest {
protected:
    ViewOptions view() const override { return kSmallView; }
};

TEST_F(FocusTest, AFocusLossMakesTheWorldInactive) {
    ZarvanePage* page = clickBegin();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WAIT_FOR(page->state().ready));
    console->clear();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(app->window().sdlWindow());
    app->pushEvent(e);
    ASSERT_TRUE(WAIT_FOR(printed("change state:inactive")));
    EXPECT_EQ(engine::System::appstate(), "inactive");
}

} // namespace
} // namespace app::test
