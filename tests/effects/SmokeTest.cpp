// The smoke column on a scripted random sequence: its creation, the per-frame rules, and a golden
// of a group drawn with a generated cloud image.
#include "effects/Smoke.h"

#include "EffectsFixture.h"
#include "engine/Sprite.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Color.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"
#include "support/PngWriter.h"

#include <cmath>
#include <random>

namespace effects::test {
namespace {

// A soft grey cloud with seeded noise, its alpha falling off from the centre.
std::vector<uint8_t> cloudPng() {
    std::mt19937 noise(5);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double r = std::hypot(x - 31.5, y - 31.5) / 32;
            const auto grey = static_cast<uint8_t>(180 + noise() % 60);
            pixels.insert(pixels.end(),
                          {grey, grey, grey, static_cast<uint8_t>(std::max(0.0, 1 - r) * 200)});
        }
    }
    return testsupport::encodePng(64, 64, 4, pixels);
}

class SmokeTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        assets->put("assets/textures/smoke/clouds64.png", cloudPng());
    }
    std::shared_ptr<lib3d::Object3D> make(Smoke& smoke) { return await(smoke.createSmoke()); }
};

TEST_F(SmokeTest, TwentyCloudsFromTheRandomSequence) {
    std::vector<double> values;
    for (int i = 0; i < 20 * 7; ++i) {
        values.push_back(std::fmod(i * 0.137, 1.0));
    }
    script(values);
    Smoke smoke;
    ASSERT_TRUE(smoke.group);
    EXPECT_TRUE(smoke.group->children().empty());
    auto group = make(smoke);
    EXPECT_EQ(group, smoke.group);
    ASSERT_EQ(group->children().size(), 20u);
    const auto material = group->children()[0]->children()[0]->material.get<lib3d::Material>();
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto& node = group->children()[i];
        const double* r = &values[i * 7];
        EXPECT_EQ(node->children()[0]->material.get<lib3d::Material>(), material);
        EXPECT_DOUBLE_EQ(node->children()[0]->scale().x, 2000);
        EXPECT_DOUBLE_EQ(node->children()[0]->position().y, 1000);
        EXPECT_EQ(node->position(),
                  lib3d::Vector3(r[0] * 500 - 250, r[1] * 500 - 250, r[2] * 500 - 250));
        EXPECT_DOUBLE_EQ(node->rotation().z(), r[3] * 360);
        EXPECT_EQ(node->upDirection(),
                  lib3d::Vector3(1.5 * (r[4] - 0.5), 6 * (r[5] + 0.1), 1.5 * (r[6] - 0.5)));
        EXPECT_EQ(node->scale(), lib3d::Vector3(1, 1, 1));
    }
    ASSERT_TRUE(material->map);
    // The smoke frees its one material and the image it loaded.
    int disposed = 0;
    material->addEventListener("dispose",
                               lib3d::Listener([&disposed](lib3d::Event&) { ++disposed; }));
    material->map->addEventListener("dispose",
                                    lib3d::Listener([&disposed](lib3d::Event&) { ++disposed; }));
    smoke.dispose();
    EXPECT_EQ(disposed, 2);
}

TEST_F(SmokeTest, TheFrameRules) {
    struct Case {
        const char* name;
        double y;
        double scale;
        double vy;
        double delta;
        // Expected after one update.
        double y1;
        double scale1;
        double vy1;
    };
    const Case cases[] = {
            {"rises at full size", 100, 1, 3, 0.5, 103, 1, 3},
            {"exactly at the ceiling grows", 797, 0.5, 3, 1, 800, 0.6, 3},
            {"above the ceiling shrinks and speeds up", 900, 0.5, 2, 1, 902, 0.4, 2.2},
            {"exactly 0.01 shrinks once more", 900, 0.01, 2, 0.05, 902, 0.005, 2.01},
            {"below 0.01 is put back, small", 900, 0.005, 2, 0.05, 0.5 * 500 - 250, 0.005,
             6 * 0.5 + 0.1},
            {"a long frame shrinks to 0, not below", 900, 0.05, 2, 2, 902, 0, 2.4},
            {"a long frame grows to 1, not above", 100, 0.9, 1, 2, 101, 1, 1},
            {"half the frame rate: the same growth per second", 100, 0.5, 1, 0.032, 101, 0.5032, 1},
    };
    Smoke smoke;
    make(smoke);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script({});
        auto& node = smoke.group->children()[0];
        node->position().set(10, c.y, 20);
        node->scale().set(c.scale, c.scale, c.scale);
        node->upDirection().set(0.5, c.vy, -0.25);
        smoke.update(c.delta, 1000);
        EXPECT_NEAR(node->position().y, c.y1, 1e-9);
        EXPECT_NEAR(node->scale().x, c.scale1, 1e-12);
        EXPECT_EQ(node->scale().x, node->scale().y);
        EXPECT_EQ(node->scale().x, node->scale().z);
        EXPECT_NEAR(node->upDirection().y, c.vy1, 1e-12);
        if (c.scale < 0.01 && c.y > 800) {
            EXPECT_EQ(node->position().x, 0);
            EXPECT_EQ(node->position().z, 0);
            EXPECT_EQ(node->upDirection().x, 0);
        } else {
            EXPECT_EQ(node->position().x, 10.5);
            EXPECT_EQ(node->position().z, 19.75);
        }
    }
    // A put-back node regains its size only by growing.
    auto& node = smoke.group->children()[0];
    node->position().set(0, 0, 0);
    node->upDirection().set(0, 1, 0);
    node->scale().set(0.005, 0.005, 0.005);
    for (int i = 0; i < 100; ++i) {
        smoke.update(0.1, 0);
    }
    EXPECT_NEAR(node->scale().x, 1, 1e-9);
    smoke.dispose();
}

TEST_F(SmokeTest, AMissingImageFailsAndLeavesTheEmptyGroup) {
    assets->remove("assets/textures/smoke/clouds64.png");
    Smoke smoke;
    const auto empty = smoke.group;
    auto future = smoke.createSmoke();
    loop->runUntilIdle();
    ASSERT_TRUE(future.isReady());
    EXPECT_TRUE(future.hasError());
    EXPECT_EQ(smoke.group, empty);
    smoke.update(1, 1);
    smoke.dispose();
}

TEST_F(SmokeTest, AHiddenGroupStandsStill) {
    Smoke smoke;
    make(smoke);
    smoke.group->visible = false;
    std::vector<lib3d::Vector3> before;
    for (const auto& n : smoke.group->children()) {
        n->scale().set(0.5, 0.5, 0.5);
        before.push_back(n->position());
    }
    smoke.update(1, 1);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(smoke.group->children()[i]->position(), before[i]);
        EXPECT_EQ(smoke.group->children()[i]->scale().x, 0.5);
    }
    smoke.dispose();
}

TEST_F(SmokeTest, AColumnOfClouds) {
    Smoke smoke;
    auto group = make(smoke);
    group->scale().set(0.01, 0.01, 0.01);
    auto scene = std::make_shared<lib3d::Scene>();
    scene->background = std::make_shared<lib3d::Color>(0.3, 0.4, 0.6);
    scene->add(group);
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1.6, 0.1, 100);
    camera->position().set(0, 4, 70);
    camera->lookAt(lib3d::Vector3(0, 4, 0));
    for (int i = 0; i < 30; ++i) {
        smoke.update(0.1, 0);
    }
    // The reason: twenty grey, soft-edged clouds in a loose column, brighter where they overlap.
    // Each sprite layer's blend rounds on its own: a few steps per channel, and up to 1 % of the
    // column's pixels (about 20 of its 1950) at the sprites' soft rims.
    lib3d::test::expectMatchesGolden(render(scene, camera, 160, 100), "effects-smoke", {4, 0.01});
    smoke.dispose();
}

// Gabriel's scene on the summit with the bundle's own cloud and angel pictures: the smoke column as
// the page makes it (scale 0.0004 on the ground), and Gabriel (0.5 x 0.4) come down to 0.5 above
// it, seen by the player from the edge of his trigger at eye height. Skipped outside CTest.
class BundleSmokeTest : public SmokeTest {
protected:
    void SetUp() override {
        SmokeTest::SetUp();
        if (!putBundleFiles(
                    {"assets/textures/smoke/clouds64.png", "assets/textures/gabriel.png"})) {
            GTEST_SKIP() << "ZARVANE_BUNDLE_DIR is not set";
        }
    }

    Image view(bool withSmoke, bool withGabriel) {
        auto scene = std::make_shared<lib3d::Scene>();
        scene->background = std::make_shared<lib3d::Color>(0.25, 0.3, 0.45);
        if (withSmoke) {
            scene->add(smokeGroup);
        }
        if (withGabriel) {
            scene->add(gabriel);
        }
        auto camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1.6, 0.01, 100);
        camera->position().set(0, 0.15, 1.5);
        camera->lookAt(lib3d::Vector3(0, 0.6, 0));
        return render(scene, camera, 160, 100);
    }

    std::shared_ptr<lib3d::Object3D> smokeGroup, gabriel;
};

TEST_F(BundleSmokeTest, GabrielShowsThroughTheSummitSmoke) {
    Smoke smoke;
    smokeGroup = make(smoke);
    smokeGroup->scale().set(0.0004, 0.0004, 0.0004);
    // Ten seconds of frames: the column has risen, shrunk and been put back as it is when he
    // appears.
    for (int i = 0; i < 300; ++i) {
        smoke.update(1.0 / 30, 0);
    }
    gabriel = await(engine::Sprite::loadSprite("assets/textures/gabriel.png", 0.5, 0.4,
                                               {.ambient = false}));
    gabriel->position().set(0, 0.5, 0);

    const Image sky = view(false, false), alone = view(false, true);
    const Image haze = view(true, false), seen = view(true, true);
    // Over the pixels Gabriel covers, how much he changes the picture, without and with the smoke
    // in front.
    const SeenThrough shown = seenThrough(sky, alone, haze, seen);
    ASSERT_GT(shown.covered, 200) << "Gabriel is in the frame";
    // The reason for one half: the smoke is a haze he is seen through; twenty puffs whose square
    // edges keep alpha pile up into a white slab that leaves little of him.
    EXPECT_GT(shown.through, 0.5 * shown.clear);
    // And the smoke itself shows: the puffs are not wiped out to nothing.
    double smokeShows = 0;
    for (size_t i = 0; i < sky.pixels.size(); ++i) {
        smokeShows += std::abs(haze.pixels[i] - sky.pixels[i]);
    }
    EXPECT_GT(smokeShows, 0);
    smoke.dispose();
}

} // namespace
} // namespace effects::test
