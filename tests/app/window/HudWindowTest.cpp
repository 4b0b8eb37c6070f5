// The overlay in the game's window over the built bundle, for review: the first start under the
// tips' mask, the toolbar at the top right, the place's banner, the map with its marker and the
// settings dialog. The screenshots land in the test build's "screenshots" folder.
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/ZarvanePage.h"
#include "engine/World.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>

namespace app::test {
namespace {

using Kind = ui::InventoryItem::Kind;

class HudWindowTest : public BundleWindowTest {
protected:
    void SetUp() override {
        BundleWindowTest::SetUp();
        if (!IsSkipped()) {
            startOverBundle(bundle);
        }
    }

    const ui::InventoryItem* buttonWithTip(const std::string& tooltip) const {
        for (const auto& item : app->ui().inventory()) {
            if (item.kind == Kind::button && item.tooltip == tooltip) {
                return &item;
            }
        }
        return nullptr;
    }

    void hover(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(x);
        e.motion.y = static_cast<int>(y);
        app->pushEvent(e);
    }

    void clickItem(const ui::InventoryItem* item) {
        ASSERT_NE(item, nullptr);
        const float x = item->rect.centre().x;
        const float y = item->rect.centre().y;
        click(x, y);
        frame();
        frame();
    }
};

TEST_F(HudWindowTest, TheFirstStartTheToolbarTheBannerTheMapAndTheSettings) {
    ZarvanePage* page = beginUntil(
            [](ZarvanePage& p) { return p.state().ready && p.state().hud.guidance.showing(); });
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    // Under the tips' mask, then without it: the page about half as bright.
    const double masked = shoot("first-run-tips");
    EXPECT_NE(app->ui().find(Kind::text, "Display map of where you are"), nullptr);
    for (int i = 0; i < 8 && page->state().hud.guidance.showing(); ++i) {
        click(700, 450);
        frame();
        frame();
    }
    ASSERT_FALSE(page->state().hud.guidance.showing());
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    const double open = shoot("toolbar");
    RecordProperty("luminance_tips", std::to_string(masked));
    RecordProperty("luminance_page", std::to_string(open));
    EXPECT_NEAR(masked / open, 0.5, 0.12);

    // The toolbar at the top right: round buttons with white icons.
    const ui::InventoryItem* exit = buttonWithTip("Exit game");
    ASSERT_NE(exit, nullptr);
    EXPECT_NEAR(exit->rect.x + exit->rect.w, 1440, 0.5);
    EXPECT_LT(exit->rect.y, 20);
    int white = 0;
    for (float y = exit->rect.y; y < exit->rect.y + exit->rect.h; y += 1) {
        for (float x = exit->rect.x; x < exit->rect.x + exit->rect.w; x += 1) {
            const auto p = pixel(x, y);
            white += p[0] > 230 && p[1] > 230 && p[2] > 230;
        }
    }
    EXPECT_GT(white, 10) << "the cross is white";

    // The banner at the bottom left on its box.
    ASSERT_TRUE(WAIT_FOR(page->state().placename == "Court of Women"));
    frame();
    const ui::InventoryItem* banner = app->ui().find(Kind::text, "Court of Women");
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(banner->rect.x, 20);
    EXPECT_GT(banner->rect.y, 850);
    shoot("banner");

    // Hovering the map button shows its tooltip; a click opens the map with the marker.
    const ui::InventoryItem* map = buttonWithTip("Show a map");
    ASSERT_NE(map, nullptr);
    hover(map->rect.centre().x, map->rect.centre().y);
    for (int i = 0; i < 40 && app->ui().find(Kind::text, "Show a map") == nullptr; ++i) {
        SDL_Delay(25);
        frame();
    }
    EXPECT_NE(app->ui().find(Kind::text, "Show a map"), nullptr);
    shoot("map-tooltip");
    clickItem(buttonWithTip("Show a map"));
    ASSERT_TRUE(page->state().showmap);
    ASSERT_TRUE(WAIT_FOR(app->ui().find(Kind::picture, "assets/maps/marker.png") != nullptr));
    EXPECT_NE(app->ui().find(Kind::picture, page->state().hud.mapfile), nullptr);
    shoot("map");
    clickItem(buttonWithTip("Show a map"));

    // The settings dialog with its three boxes.
    clickItem(buttonWithTip("Settings"));
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    EXPECT_NE(app->ui().find(Kind::dialog, "Settings"), nullptr);
    for (const char* box : {"Sound On", "Music On", "Reset Game"}) {
        EXPECT_NE(app->ui().find(Kind::checkbox, box), nullptr) << box;
    }
    shoot("settings");
    clickItem(app->ui().find(Kind::button, "Cancel"));
}

} // namespace
} // namespace app::test
