// The game's scenery in the window over the built bundle, for review: the Court of Women at noon
// and at night (the night darker), and the Pool of Israel with its waters drawn (the reflecting
// water's refraction pass runs inside the frame), in the small view. The screenshots land in the
// test build's "screenshots" folder.
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/ZarvanePage.h"
#include "effects/Refractor.h"
#include "effects/Water.h"
#include "engine/Camera.h"
#include "engine/World.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/objects/Group.h"
#include "lib3d/scenes/Scene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app::test {
namespace {

// Brands with their lights (36 + 36), the extra brand and its light, grass, olives, cypresses and
// rocks.
constexpr size_t kPlacedScenery = 72 + 2 + 72 + 74 + 99 + 10;

struct View {
    double hour;
    double x;
    double y;
    double turn;
};

class SceneryWindowTest : public BundleWindowTest {
protected:
    // A new app over the bundle whose stored hour, position and heading are the view's; "Begin"
    // and the world ready with its placed scenery.
    ZarvanePage* start(const View& view) {
        std::ofstream(dir + "/preferences.json")
                << "{\"time\": " << view.hour << ", \"posx\": " << view.x
                << ", \"posy\": " << view.y << ", \"turn\": " << view.turn << "}";
        startOverBundle(bundle, kSmallView);
        ZarvanePage* page = beginUntil([](ZarvanePage& p) {
            return p.state().ready &&
                   p.state().scenery.hotloadgroup->children().size() == kPlacedScenery;
        });
        if (page == nullptr) {
            return nullptr;
        }
        // A few frames for the hide-by-distance step and the night lights.
        for (int i = 0; i < 12; ++i) {
            frame();
        }
        return page;
    }
};

TEST_F(SceneryWindowTest, TheCourtOfWomenIsDarkerAtNightThanAtNoon) {
    ZarvanePage* noon = start({12, 8.59, 1.31, 270});
    ASSERT_NE(noon, nullptr);
    const double day = shoot("court-of-women-1200");
    leavePage();

    ZarvanePage* night = start({22, 8.59, 1.31, 270});
    ASSERT_NE(night, nullptr);
    const double dark = shoot("court-of-women-2200");
    EXPECT_LT(dark, day);
    RecordProperty("luminance_noon", std::to_string(day));
    RecordProperty("luminance_night", std::to_string(dark));
}

TEST_F(SceneryWindowTest, ThePoolsWatersAreDrawnWithTheirRefraction) {
    ZarvanePage* page = start({12, 5.7, 17.9, 0});
    ASSERT_NE(page, nullptr);
    // A look down from a little higher shows the reflecting water whole.
    page->state().camera->position().y += 0.6;
    engine::Camera::setPitch(-35);
    std::shared_ptr<effects::Water> water;
    for (const auto& child : page->state().scene->children()) {
        if (auto w = std::dynamic_pointer_cast<effects::Water>(child)) {
            water = w;
        }
    }
    ASSERT_NE(water, nullptr);
    ASSERT_TRUE(WAIT_FOR(water->refractor != nullptr));
    frame();
    frame();
    EXPECT_TRUE(water->visible) << "within its hide distance";
    // The refraction camera takes the viewing camera's matrices only inside a pass.
    EXPECT_FALSE(water->refractor->refractionCamera->matrixWorld == lib3d::Matrix4())
            << "no refraction pass in the frame";
    shoot("pool-of-israel");
}

} // namespace
} // namespace app::test
