// The wavy water: the vertex waves, the shared plane of every patch and a lit patch by pixels.
#include "effects/WaterSimple.h"

#include "EffectsFixture.h"
#include "kit/Errors.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"

#include <cmath>
#include <numbers>

namespace effects::test {
namespace {

constexpr double pi = std::numbers::pi;

class WaterSimpleTest : public EffectsTest {
protected:
    static std::shared_ptr<lib3d::BufferAttribute> positions() {
        return Effects::state().waterGeometry->getAttribute("position");
    }
    static std::vector<double> column(int component) {
        std::vector<double> out;
        const auto p = positions();
        for (int64_t i = 0; i < p->count(); ++i) {
            out.push_back(component == 0   ? *p->getX(i)
                          : component == 1 ? *p->getY(i)
                                           : *p->getZ(i));
        }
        return out;
    }
};

TEST_F(WaterSimpleTest, EveryVertexBobsOnItsOwnWave) {
    // The first vertex draws the extremes: amplitude 0.01 and phase 0; the second the other ends.
    script({0, 0, 0.999999, 0.999999});
    WaterSimple::initVertexData();
    const auto& waves = Effects::state().waterVertData;
    ASSERT_EQ(waves.size(), 36u);
    for (const WaveVertex& w : waves) {
        EXPECT_GT(w.amplitude, -0.01);
        EXPECT_LE(w.amplitude, 0.01);
        EXPECT_GE(w.phase, 0);
        EXPECT_LT(w.phase, pi);
        EXPECT_NEAR(w.initH, 0, 1e-15);
    }
    EXPECT_EQ(waves[0].amplitude, 0.01);
    EXPECT_EQ(waves[0].phase, 0);

    const auto x = column(0);
    const auto z = column(2);
    WaterSimple water;
    for (double e : {0.0, 1.3, 40.0}) {
        SCOPED_TRACE(e);
        water.update(0.016, e);
        const auto heights = column(1);
        water.update(0.5, e + 2 * pi);
        const auto later = column(1);
        for (size_t i = 0; i < heights.size(); ++i) {
            EXPECT_NEAR(heights[i], later[i], 1e-7);
            EXPECT_NEAR(heights[i],
                        waves[i].initH + std::sin(e + waves[i].phase) * waves[i].amplitude, 1e-7);
        }
        EXPECT_EQ(column(0), x);
        EXPECT_EQ(column(2), z);
    }
    water.update(0, pi / 2);
    EXPECT_NEAR(column(1)[0], waves[0].initH + 0.01, 1e-9);
}

TEST_F(WaterSimpleTest, EveryPatchDrawsTheOnePlane) {
    WaterSimple water;
    // Before the vertex data: no update, no mesh.
    water.update(0.1, 1);
    EXPECT_THROW(water.createWater(), kit::StateError);

    WaterSimple::initVertexData();
    auto a = water.createWater();
    WaterSimple other;
    auto b = other.createWater();
    auto copy = std::dynamic_pointer_cast<lib3d::Mesh>(a->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(a->geometry, b->geometry);
    EXPECT_EQ(copy->geometry, a->geometry);
    EXPECT_EQ(copy->material.get<lib3d::Material>(), a->material.get<lib3d::Material>());
    EXPECT_NE(a->material.get<lib3d::Material>(), b->material.get<lib3d::Material>());
    const auto m = a->material.get<lib3d::Material>();
    EXPECT_EQ(m->type, "MeshStandardMaterial");
    EXPECT_EQ(m->color->getHex(), 0xFFFFFF);
    EXPECT_EQ(m->emissive->getHex(), 0x2E3F50);
    EXPECT_EQ(m->metalness, 1.0);
    EXPECT_EQ(m->roughness, 0.5);
    EXPECT_EQ(m->opacity, 0.9);
    EXPECT_TRUE(m->transparent);

    const int64_t version = positions()->version;
    water.update(0, 2);
    EXPECT_GT(positions()->version, version);
    EXPECT_TRUE(a->geometry->getAttribute("normal"));

    // A second set-up makes a new plane; the old meshes keep theirs, which then stands still.
    const auto old = a->geometry;
    WaterSimple::initVertexData();
    EXPECT_NE(water.createWater()->geometry, old);
    const auto oldHeights = *old->getAttribute("position")->getY(7);
    water.update(0, 3);
    EXPECT_EQ(*old->getAttribute("position")->getY(7), oldHeights);
    old->dispose();

    // The water frees the materials it made; the plane goes with the effects state.
    int disposed = 0;
    for (const auto& mesh : {a, b}) {
        mesh->material.get<lib3d::Material>()->addEventListener(
                "dispose", lib3d::Listener([&disposed](lib3d::Event&) { ++disposed; }));
    }
    water.dispose();
    EXPECT_EQ(disposed, 1);
    int planes = 0;
    Effects::state().waterGeometry->addEventListener(
            "dispose", lib3d::Listener([&planes](lib3d::Event&) { ++planes; }));
    Effects::dispose();
    EXPECT_EQ(planes, 1);
    EXPECT_FALSE(Effects::state().waterGeometry);
    EXPECT_TRUE(Effects::state().waterVertData.empty());
    water.update(0, 1);
}

// A lit patch seen from above at a slant: the reason for the image is the water's emissive blue
// and its glossy highlight over the waves.
TEST_F(WaterSimpleTest, ALitPatchRepeatsEveryTwoPi) {
    WaterSimple::initVertexData();
    WaterSimple water;
    auto scene = std::make_shared<lib3d::Scene>();
    scene->background = std::make_shared<lib3d::Color>(0.2, 0.25, 0.2);
    auto mesh = water.createWater();
    mesh->scale().set(10, 30, 10);
    scene->add(mesh);
    auto light = std::make_shared<lib3d::DirectionalLight>(kit::Value(0xFFFFFF));
    light->position().set(1, 2, 1);
    scene->add(light);
    scene->add(std::make_shared<lib3d::AmbientLight>(kit::Value(0x666666)));
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1.6, 0.1, 100);
    camera->position().set(0, 5, 8);
    camera->lookAt(lib3d::Vector3(0, 0, 0));
    water.update(0, 1);
    const Image first = render(scene, camera, 160, 100);
    water.update(0, 1 + 2 * pi);
    const Image again = render(scene, camera, 160, 100);
    int differing = 0;
    for (size_t i = 0; i < first.pixels.size(); ++i) {
        differing += std::abs(first.pixels[i] - again.pixels[i]) > 1 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    // The waves' sines round by a few steps; their crests may flip 0.5 % of the patch's pixels
    // (about 47 of its 9470).
    lib3d::test::expectMatchesGolden(first, "effects-water", {4, 0.005});
    water.dispose();
}

} // namespace
} // namespace effects::test
