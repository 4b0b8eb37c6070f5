// Clipping planes: view-space values of global and material planes, the counts that feed the
// program key, the shadow pass and the one shared uniform record.
#include "lib3d/renderers/webgl/WebGLClipping.h"

#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"

#include <gtest/gtest.h>
#include <vector>

namespace lib3d::test {
namespace {

// Each test takes one WebGLClipping through part of a render: init() with the global planes,
// setState() for each material, and beginShadows() and endShadows() around the shadow pass. The
// results are read back from the plane counts, from planesUniform and from the list that the
// shared WebGLProperties keeps for a material. Planes are stored flat, four numbers each: the
// normal, then the constant. Pointer comparisons check which list the uniform refers to, and
// numbers() copies a list out for value checks, giving an empty vector for a null list.
std::vector<double> numbers(const std::shared_ptr<kit::SharedList>& list) {
    std::vector<double> out;
    if (list) {
        for (const kit::Value& v : list->items) {
            out.push_back(v.asDouble());
        }
    }
    return out;
}

class WebGLClippingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The view translates by (0, 0, -10).
        camera.matrixWorldInverse.makeTranslation(0, 0, -10);
    }
    // Plane i is x = -i, so the planes differ in their constant alone. With 0 planes the material
    // gets an empty list, which the tests use for a material that clips nothing itself.
    std::shared_ptr<Material> materialWith(int planes, bool intersection) {
        auto material = std::make_shared<MeshBasicMaterial>();
        std::vector<std::shared_ptr<math::Plane>> list;
        for (int i = 0; i < planes; ++i) {
            list.push_back(std::make_shared<math::Plane>(math::Vector3(1, 0, 0), i));
        }
        material->clippingPlanes = list;
        material->clipIntersection = intersection;
        return material;
    }

    // Has to stay above clipping, which is constructed from it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<WebGLProperties> properties = std::make_shared<WebGLProperties>();
    WebGLClipping clipping{properties};
    PerspectiveCamera camera;
    // The planes z = 5 and y = 0. The view moves along z, so the first one's constant changes and
    // the second one's does not.
    const std::vector<math::Plane> global = {math::Plane(math::Vector3(0, 0, 1), -5),
                                             math::Plane(math::Vector3(0, 1, 0), 0)};
};

TEST_F(WebGLClippingTest, GlobalPlaneInViewSpace) {
    EXPECT_TRUE(clipping.init({math::Plane(math::Vector3(0, 0, 1), -5)}, false, camera));
    // The plane z - 5 = 0 lies at z = 5 in the world and at 5 - 10 = -5 in view space, which is z
    // + 5 = 0, hence the constant 5.
    EXPECT_EQ(numbers(clipping.globalPlaneValues), (std::vector<double>{0, 0, 1, 5}));
    EXPECT_EQ(clipping.planesUniform->value.sharedList(), clipping.globalPlaneValues.get());
    EXPECT_EQ(clipping.planesUniform->needsUpdate, true);
    EXPECT_EQ(clipping.numClippingPlanes, 1);
}

TEST_F(WebGLClippingTest, InitRunsOnceMoreAfterThePlanesGo) {
    EXPECT_FALSE(clipping.init({}, false, camera));
    EXPECT_TRUE(clipping.init(global, false, camera));
    // The render after the planes go runs the set-up once more, which resets the counts.
    EXPECT_TRUE(clipping.init({}, false, camera));
    // A material without planes puts the global list back into the uniform. That list is null by
    // now, so there is nothing to upload and the flag stays down.
    clipping.setState(materialWith(0, false), camera, false);
    EXPECT_EQ(clipping.numClippingPlanes, 0);
    EXPECT_EQ(clipping.planesUniform->value.sharedList(), nullptr);
    EXPECT_EQ(clipping.planesUniform->needsUpdate, false);
    EXPECT_FALSE(clipping.init({}, false, camera));
    // Local clipping alone turns it on, and the render after it too.
    EXPECT_TRUE(clipping.init({}, true, camera));
    EXPECT_TRUE(clipping.init({}, false, camera));
    EXPECT_FALSE(clipping.init({}, false, camera));
}

TEST_F(WebGLClippingTest, MaterialPlanesFollowTheGlobalOnes) {
    clipping.init(global, true, camera);
    auto material = materialWith(3, true);
    clipping.setState(material, camera, false);
    const std::vector<double> values = numbers(properties->get(material).clippingState);
    // Two global and three material planes at four numbers each: (2 + 3) * 4 = 20, with the global
    // ones in front.
    ASSERT_EQ(values.size(), 20u);
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 8),
              (std::vector<double>{0, 0, 1, 5, 0, 1, 0, 0}));
    // The material's first plane, x = 0, is unmoved by the view.
    EXPECT_EQ(std::vector<double>(values.begin() + 8, values.begin() + 12),
              (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(clipping.numClippingPlanes, 5);
    // Only the material's own planes are intersected; the two global ones count in the total of 5
    // but not here.
    EXPECT_EQ(clipping.numClipIntersection, 3);
    EXPECT_EQ(clipping.planesUniform->value.sharedList(),
              properties->get(material).clippingState.get());

    // Another material without planes goes back to the global list.
    clipping.setState(materialWith(0, false), camera, false);
    EXPECT_EQ(clipping.planesUniform->value.sharedList(), clipping.globalPlaneValues.get());
    EXPECT_EQ(clipping.numClippingPlanes, 2);
    EXPECT_EQ(clipping.numClipIntersection, 0);

    // A longer list replaces the stored one; a shorter one reuses it.
    const kit::SharedList* stored = properties->get(material).clippingState.get();
    // The fourth material plane needs (2 + 4) * 4 = 24 numbers, more than the 20 stored, so a new
    // list is made.
    material->clippingPlanes->push_back(std::make_shared<math::Plane>());
    clipping.setState(material, camera, false);
    EXPECT_NE(properties->get(material).clippingState.get(), stored);
    EXPECT_EQ(properties->get(material).clippingState->items.size(), 24u);
    stored = properties->get(material).clippingState.get();
    material->clippingPlanes->resize(1);
    clipping.setState(material, camera, true);
    EXPECT_EQ(properties->get(material).clippingState.get(), stored);
    // The count comes from the planes, 2 + 1 = 3, and not from the reused list, which still has
    // room for six.
    EXPECT_EQ(clipping.numClippingPlanes, 3);
}

TEST_F(WebGLClippingTest, ShadowPass) {
    clipping.init(global, true, camera);
    clipping.beginShadows();
    EXPECT_EQ(clipping.numClippingPlanes, 0);
    // In the shadow pass a material whose clipShadows is not set clips nothing, though it has
    // three planes.
    clipping.setState(materialWith(3, false), camera, false);
    EXPECT_EQ(clipping.numClippingPlanes, 0);
    auto clipsShadows = materialWith(3, false);
    clipsShadows->clipShadows = true;
    clipping.setState(clipsShadows, camera, false);
    EXPECT_EQ(clipping.numClippingPlanes, 3);
    // Global planes take no part in the shadow pass: 3 * 4 = 12 numbers, with no room for the
    // global two in front.
    EXPECT_EQ(properties->get(clipsShadows).clippingState->items.size(), 12u);
    clipping.endShadows();
    EXPECT_EQ(clipping.numClippingPlanes, 2);
    EXPECT_EQ(clipping.planesUniform->value.sharedList(), clipping.globalPlaneValues.get());
}

TEST_F(WebGLClippingTest, ResetWithTheGlobalListInPlaceKeepsTheFlag) {
    clipping.init(global, false, camera);
    // Lowered by hand, as if the planes had been uploaded. The uniform already refers to the
    // global list, so the reset has nothing to swap and must not ask for the same values again.
    clipping.planesUniform->needsUpdate = false;
    clipping.resetGlobalState();
    EXPECT_EQ(clipping.planesUniform->needsUpdate, false);
}

} // namespace
} // namespace lib3d::test
