// The ark quest in the game's window over the built bundle, each place reached through the stored
// position before "Begin": the priest's blessing shows the badge; on the summit Gabriel comes
// down (screenshot) and brings the scroll, and walking onto it shows the prayer button; at the
// great altar facing the fire, "Say a prayer" brings the ark back (screenshot), saves "canfly"
// and shows the flying controls. The screenshots land in the test build's "screenshots" folder.
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/ZarvanePage.h"
#include "app/ui/Ui.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/World.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/scenes/Scene.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace app::test {
namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;

// The quest's waits are long in game time (the ark's return alone takes 38 s): the game runs on a
// clock four times as fast, in a quarter of the window, single-sampled; the checks are of the
// quest's state and the screenshots are for review.
constexpr int kSpeed = 4;
constexpr ViewOptions kView = [] {
    ViewOptions v = kSmallView;
    v.clockSpeed = kSpeed;
    return v;
}();

class QuestWindowTest : public BundleWindowTest {
protected:
    // A new app over the bundle with these stored preferences; "Begin" and the world ready.
    ZarvanePage* start(const std::string& preferences) {
        std::ofstream(dir + "/preferences.json") << preferences;
        startOverBundle(bundle, kView);
        return beginUntil([](ZarvanePage& page) { return page.state().ready; });
    }

    // The item of the last drawn frame with that tooltip (or picture), or null.
    const ui::InventoryItem* item(const std::string& what) const {
        for (const ui::InventoryItem& i : app->ui().inventory()) {
            if (i.tooltip == what || i.text == what) {
                return &i;
            }
        }
        return nullptr;
    }

    // The scene's child showing the image.
    static Obj sprite(ZarvanePage& page, const std::string& texture) {
        for (const Obj& child : page.state().scene->children()) {
            const kit::Value* path = child->extra().find("texturepath");
            if (path != nullptr && path->isString() && path->asString() == texture &&
                child->extra().contains("trigger")) {
                return child;
            }
        }
        return nullptr;
    }

    std::string stored() const {
        std::ifstream in(dir + "/preferences.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(QuestWindowTest, FromTheBlessingToTheArk) {
    // Beside the priest: blessed when his sound ends, the badge shows.
    ZarvanePage* page = start(R"({"time": 12, "posx": 0.3, "posy": 1.3, "turn": 270})");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WAIT_FOR(item("Priest blessing") != nullptr));
    EXPECT_TRUE(page->state().priestblessing);
    leavePage();

    // On the summit, at the edge of Gabriel's trigger.
    page = start(R"({"time": 12, "posx": 57.8, "posy": 1.01, "turn": 90, "priestblessing": true})");
    ASSERT_NE(page, nullptr);
    const Obj gabriel = sprite(*page, "assets/textures/gabriel.png");
    const Obj scroll = sprite(*page, "assets/textures/torah.png");
    ASSERT_NE(gabriel, nullptr);
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(WAIT_FOR(gabriel->visible));
    // Down and faced after 3 s.
    app->turnUntil([] { return false; }, 3500 / kSpeed);
    shoot("gabriel");
    ASSERT_TRUE(WAIT_FOR(scroll->visible));
    ASSERT_TRUE(WAIT_FOR(!engine::Space::inLerp(*scroll)));
    EXPECT_EQ(item("Say a prayer"), nullptr);
    // Onto the scroll.
    const auto at = engine::Space::localToWorldObj(*scroll);
    engine::Space::worldToLocalSurfaceObj(page->state().camera, at.x, at.y,
                                          engine::Camera::cameraoffset());
    ASSERT_TRUE(WAIT_FOR(item("Say a prayer") != nullptr));
    EXPECT_FALSE(scroll->visible);
    leavePage();

    // In the Court of the Priests, facing the perpetual fire 1.4 away.
    page = start(R"({"time": 12, "posx": 1.95, "posy": 0.6, "turn": 90,)"
                 R"( "priestblessing": true, "hasprayer": true})");
    ASSERT_NE(page, nullptr);
    frame();
    const ui::InventoryItem* pray = item("Say a prayer");
    ASSERT_NE(pray, nullptr);
    click(pray->rect.centre().x, pray->rect.centre().y);
    ASSERT_TRUE(WAIT_FOR(page->state().praying));
    // The ark comes 4 s after the prayer, high over the altar, and glides down.
    Obj ark;
    ASSERT_TRUE(waitFor("the ark", [&] {
        for (const Obj& child : page->state().scene->children()) {
            child->traverse([&](lib3d::Object3D& node) {
                if (node.name == "Ark") {
                    ark = child;
                }
            });
        }
        return ark != nullptr;
    }));
    const Uint32 arrived = SDL_GetTicks();
    app->turnUntil([&] { return SDL_GetTicks() - arrived > 1500 / kSpeed; }, 60000);
    shoot("ark");
    // 38 s of the return; the software rasteriser's slow frames also slow the start.
    ASSERT_TRUE(WAIT_FOR(page->state()._canfly));
    ASSERT_TRUE(WAIT_FOR(item("icons/wings.png") != nullptr));
    leavePage();
    EXPECT_TRUE(std::regex_search(stored(), std::regex(R"("canfly"\s*:\s*true)"))) << stored();
}

} // namespace
} // namespace app::test
