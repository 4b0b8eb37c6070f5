// The lens flare cluster: its layout, its loads, and additive blending by pixels with flat grey
// glow images.
#include "effects/Flares.h"

#include "EffectsFixture.h"
#include "effects/VolumetricFire.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace effects::test {
namespace {

constexpr const char* kCore = "assets/models/ark/lensflare2.jpg";
constexpr const char* kHalo = "assets/models/ark/lensflare0.png";

class FlaresTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        assets->put(kCore, flatPng(4, 4, 128, 128, 128));
        assets->put(kHalo, flatPng(4, 4, 128, 128, 128));
    }
    std::shared_ptr<lib3d::Object3D> make() { return await(Flares().createFlares()); }
};

TEST_F(FlaresTest, TwentyGlowsInTheirPlaces) {
    auto group = make();
    EXPECT_EQ(group->type, "Group");
    ASSERT_EQ(group->children().size(), 20u);
    const double sizes[] = {0.06, 0.06, 0.06, 0.15, 0.15, 0.15, 0.06, 0.06, 0.06, 0.15,
                            0.15, 0.15, 0.06, 0.06, 0.15, 0.15, 0.06, 0.06, 0.15, 0.15};
    const lib3d::Vector3 places[] = {
            {0.94, 0.76, 2.4},   {0.8, 0.76, 2.4},     {0.64, 0.76, 2.44},  {0.94, 0.76, 2.4},
            {0.8, 0.76, 2.4},    {0.64, 0.76, 2.44},   {-0.94, 0.76, 2.4},  {-0.8, 0.76, 2.4},
            {-0.64, 0.76, 2.44}, {-0.94, 0.76, 2.4},   {-0.8, 0.76, 2.4},   {-0.64, 0.76, 2.44},
            {0.44, 1.0, -2.46},  {0.64, 0.98, -2.46},  {0.44, 1.0, -2.46},  {0.64, 0.98, -2.46},
            {-0.44, 1.0, -2.46}, {-0.64, 0.98, -2.46}, {-0.44, 1.0, -2.46}, {-0.64, 0.98, -2.46}};
    const auto& children = group->children();
    const auto core = children[0]->material.get<lib3d::Material>()->map;
    const auto halo = children[3]->material.get<lib3d::Material>()->map;
    EXPECT_NE(core, halo);
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i + 1);
        const auto& sprite = children[i];
        EXPECT_EQ(sprite->type, "Sprite");
        EXPECT_NEAR(sprite->scale().x, 128 * sizes[i], 1e-12);
        EXPECT_NEAR(sprite->scale().y, 128 * sizes[i], 1e-12);
        EXPECT_EQ(sprite->scale().z, sizes[i]);
        EXPECT_NEAR(sprite->position().x, places[i].x, 1e-12);
        EXPECT_NEAR(sprite->position().y, places[i].y, 1e-12);
        EXPECT_NEAR(sprite->position().z, places[i].z, 1e-12);
        const auto m = sprite->material.get<lib3d::Material>();
        EXPECT_EQ(m->type, "SpriteMaterial");
        EXPECT_EQ(m->color->getHex(), i < 12 ? 0xFFFFFF : 0xFF0000);
        EXPECT_EQ(m->blending, lib3d::AdditiveBlending);
        EXPECT_TRUE(m->transparent);
        EXPECT_TRUE(m->fog);
        EXPECT_EQ(m->map, sizes[i] == 0.06 ? core : halo);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(children[j]->material.get<lib3d::Material>(), m);
        }
        // Mirror symmetry in x: the glow at -x has the same size, colour and image.
        const auto mirror = std::find_if(children.begin(), children.end(), [&](const auto& other) {
            return std::abs(other->position().x + sprite->position().x) < 1e-12 &&
                   other->position().y == sprite->position().y &&
                   other->position().z == sprite->position().z &&
                   other->scale() == sprite->scale() &&
                   other->material.template get<lib3d::Material>()->color->getHex() ==
                           m->color->getHex();
        });
        EXPECT_NE(mirror, children.end());
    }
    Flares::dispose(group);
}

TEST_F(FlaresTest, EveryCallLoadsAndMakesItsOwn) {
    auto first = make();
    auto second = make();
    EXPECT_EQ(assets->reads(kCore), 2);
    EXPECT_EQ(assets->reads(kHalo), 2);
    const auto a = first->children()[0]->material.get<lib3d::Material>();
    const auto b = second->children()[0]->material.get<lib3d::Material>();
    EXPECT_NE(a, b);
    EXPECT_NE(a->map, b->map);
    // Freed: each of the 20 materials and each of the two images once.
    int materials = 0, textures = 0;
    for (const auto& sprite : first->children()) {
        sprite->material.get<lib3d::Material>()->addEventListener(
                "dispose", lib3d::Listener([&materials](lib3d::Event&) { ++materials; }));
    }
    for (size_t i : {0u, 3u}) {
        first->children()[i]->material.get<lib3d::Material>()->map->addEventListener(
                "dispose", lib3d::Listener([&textures](lib3d::Event&) { ++textures; }));
    }
    Flares::dispose(first);
    EXPECT_EQ(materials, 20);
    EXPECT_EQ(textures, 2);
    Flares::dispose(second);
}

TEST_F(FlaresTest, AMissingImageFailsTheCluster) {
    assets->remove(kHalo);
    auto future = Flares().createFlares();
    loop->runUntilIdle();
    ASSERT_TRUE(future.isReady());
    EXPECT_TRUE(future.hasError());
}

TEST_F(FlaresTest, GlowsAddToWhatLiesBehind) {
    auto group = make();
    const struct {
        size_t index;
        const char* name;
        bool redOnly;
    } glows[] = {{3, "b", false}, {12, "ar", true}};
    for (const auto& glow : glows) {
        SCOPED_TRACE(glow.name);
        auto scene = std::make_shared<lib3d::Scene>();
        scene->background = std::make_shared<lib3d::Color>(0.2, 0.3, 0.4);
        const auto sprite = group->children()[glow.index];
        scene->add(sprite);
        sprite->position().set(0, 0, 0);
        sprite->scale().set(4, 4, 1);
        auto camera = std::make_shared<lib3d::OrthographicCamera>(-1, 1, 1, -1, 0.1, 100);
        camera->position().set(0, 0, 10);
        const Image image = render(scene, camera, 16, 16);
        const uint8_t* p = image.at(8, 8);
        const double behind[] = {0.2 * 255, 0.3 * 255, 0.4 * 255};
        for (int c = 0; c < 3; ++c) {
            const double added = glow.redOnly && c > 0 ? 0 : 128;
            EXPECT_NEAR(p[c], std::round(behind[c]) + added, 1) << "channel " << c;
        }
        group->add(sprite);
    }
    Flares::dispose(group);
}

// Glows, smoke and water draw with fog on. The game's "no fog" keeps near 0.1 and far 0: such a
// fog must leave a surface as it is at any depth, while a real fog still covers it.
TEST_F(FlaresTest, NoFogLeavesSurfacesUnfogged) {
    auto scene = std::make_shared<lib3d::Scene>();
    scene->background = std::make_shared<lib3d::Color>(0.2, 0.3, 0.4);
    auto material = std::make_shared<lib3d::MeshBasicMaterial>(kit::Map{{"color", 0x808080}});
    material->fog = true;
    auto quad = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::PlaneGeometry>(1, 1),
                                              kit::Value(material));
    scene->add(quad);
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1, 0.01, 100);
    const struct {
        double near, far, depth;
        int red, green; // expected at the centre
    } cases[] = {{0.1, 0, 0.05, 128, 128},
                 {0.1, 0, 50, 128, 128},
                 {1, 1, 50, 128, 128},
                 {1, 2, 50, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fog " << c.near << " to " << c.far << " at " << c.depth);
        scene->fog = std::make_shared<lib3d::Fog>(kit::Value(0xFF0000), c.near, c.far);
        quad->position().set(0, 0, -c.depth);
        quad->scale().set(c.depth, c.depth, 1);
        const Image image = render(scene, camera, 16, 16);
        EXPECT_NEAR(image.at(8, 8)[0], c.red, 1);
        EXPECT_NEAR(image.at(8, 8)[1], c.green, 1);
    }
    material->dispose();
    quad->geometry->dispose();
}

// The ark's return as the player sees it, with the bundle's own glow and fire pictures, placed
// about the ark as the page places them: the ark come down onto the great altar (here a gold box
// of its size at the origin, the altar left out), the new flares 0.2 above it at scale 0.1, the
// perpetual fire's box (scale 0.25) beside it, and the player on the court's floor at eye height
// 1.28 away, facing the ark over a day sky. Skipped outside CTest.
class BundleFlaresTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        if (!putBundleFiles(
                    {kCore, kHalo, VolumetricFire::kNoisePath, VolumetricFire::kProfilePath})) {
            GTEST_SKIP() << "ZARVANE_BUNDLE_DIR is not set";
        }
        camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1.6, 0.04, 100);
        camera->position().set(-1.28, -0.115, -0.09);
        camera->lookAt(lib3d::Vector3(0, -0.115, 0));
        camera->updateMatrixWorld();
        ark = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::BoxGeometry>(0.07, 0.08, 0.12),
                                            kit::Value(std::make_shared<lib3d::MeshBasicMaterial>(
                                                    kit::Map{{"color", 0x806020}})));
        ark->position().set(0, 0.04, 0);
        glows = await(Flares().createFlares());
        glows->position().set(0, 0.2, 0);
        glows->scale().set(0.1, 0.1, 0.1);
        fire = std::make_shared<VolumetricFire>(camera);
        await(fire->init());
        fire->mesh()->position().set(0.06, 0.035, 0.26);
        fire->mesh()->scale().set(0.25, 0.25, 0.25);
        fire->update(0.1, 1.3);
    }
    void TearDown() override {
        if (fire) {
            fire->dispose();
        }
        Flares::dispose(glows);
        if (ark) {
            ark->geometry->dispose();
            ark->material.get<lib3d::Material>()->dispose();
        }
        EffectsTest::TearDown();
    }

    Image view(bool withArk, bool withGlows, bool withFire) {
        auto scene = std::make_shared<lib3d::Scene>();
        scene->background = std::make_shared<lib3d::Color>(0.55, 0.68, 0.82);
        using Part = std::pair<bool, std::shared_ptr<lib3d::Object3D>>;
        for (const auto& [shown, part] :
             {Part{withArk, ark}, Part{withGlows, glows}, Part{withFire, fire->mesh()}}) {
            if (shown) {
                scene->add(part);
            }
        }
        return render(scene, camera, 320, 200);
    }

    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::Mesh> ark;
    std::shared_ptr<lib3d::Object3D> glows;
    std::shared_ptr<VolumetricFire> fire;
};

// Glows and flame only add light: with both drawn, no pixel is darker than with either alone.
// Flame slices that wrote depth would cut the fire box's outline out of the glows behind them that
// are drawn after the fire.
TEST_F(BundleFlaresTest, TheFlameCutsNothingOutOfTheGlows) {
    const Image both = view(true, true, true);
    const Image glowsAlone = view(true, true, false);
    const Image fireAlone = view(true, false, true);
    int darker = 0;
    for (size_t i = 0; i < both.pixels.size(); ++i) {
        // Each blended layer rounds to a step of its own: two steps below either part at most.
        if (both.pixels[i] + 2 < std::max(glowsAlone.pixels[i], fireAlone.pixels[i])) {
            ++darker;
        }
    }
    EXPECT_EQ(darker, 0);
}

// The glow around the returned ark is a haze the ark is seen through, white only at the glows'
// cores, not a white-out of the player's view.
TEST_F(BundleFlaresTest, TheArkShowsThroughItsGlow) {
    const Image sky = view(false, false, false), alone = view(true, false, false);
    const Image haze = view(false, true, false), seen = view(true, true, false);
    int white = 0;
    for (int y = 0; y < seen.height; ++y) {
        for (int x = 0; x < seen.width; ++x) {
            const uint8_t* p = seen.at(x, y);
            white += p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
        }
    }
    // The reason for 5 %: the cores, six white ones stacked over one spot, may burn white; the
    // halos around them, 1.9 units across in front of a player 1.3 away, would fill the view.
    EXPECT_LT(white, 0.05 * seen.width * seen.height);
    // Over the pixels the ark covers, how much it changes the picture, without and with the glow.
    const SeenThrough shown = seenThrough(sky, alone, haze, seen);
    ASSERT_GT(shown.covered, 50) << "the ark is in the frame";
    // The reason for 0.8: a haze adds about as much light to the ark as to the sky beside it, so
    // the ark keeps its contrast; where the glow saturates the picture, the contrast goes.
    EXPECT_GT(shown.through, 0.8 * shown.clear);
}

} // namespace
} // namespace effects::test
