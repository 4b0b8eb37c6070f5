// Skinning through the renderer's own frame: a strip of two bones, its second half turned by the
// second bone, read back in an unlit and a lit material. The lit value is the Phong formula
// (albedo x (ambient + intensity x cos theta)) within 2/255.
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/support/SceneDrawTest.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>

namespace lib3d::test {
namespace {

constexpr int kSize = SceneDrawTest::kSize;

// The pixel whose centre is nearest world (x, y); rows top first.
const uint8_t* at(const Image& image, double x, double y) {
    return image.at(static_cast<int>(std::floor((x + 1.0) * kSize / 2.0)),
                    static_cast<int>(std::floor((1.0 - y) * kSize / 2.0)));
}

class SkinningDrawTest : public SceneDrawTest {
public:
    // A strip along x from -0.8 to 0.8, 0.2 high, facing +z: the left half follows bone 0 (at
    // x -0.8), the right half bone 1 (at x 0, a child of bone 0).
    std::shared_ptr<SkinnedMesh> strip(std::shared_ptr<Material> material) {
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                                   zgl::Float32Array::from(
                                                           {-0.8, -0.1, 0, -0.8, 0.1, 0, 0, -0.1, 0,
                                                            0, 0.1, 0, 0.8, -0.1, 0, 0.8, 0.1, 0}),
                                                   3));
        geometry->setAttribute("normal",
                               std::make_shared<Float32BufferAttribute>(
                                       zgl::Float32Array::from({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1,
                                                                0, 0, 1, 0, 0, 1}),
                                       3));
        geometry->setAttribute("skinIndex",
                               std::make_shared<Uint16BufferAttribute>(
                                       zgl::Uint16Array::from({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                                               1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                                       4));
        geometry->setAttribute(
                "skinWeight", std::make_shared<Float32BufferAttribute>(
                                      zgl::Float32Array::from({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                                               1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                                      4));
        geometry->setIndex(std::make_shared<Uint16BufferAttribute>(
                zgl::Uint16Array::from({0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}), 1));
        auto mesh = std::make_shared<SkinnedMesh>(geometry, kit::Value(std::move(material)));
        auto root = std::make_shared<Bone>();
        root->position().set(-0.8, 0, 0);
        bend = std::make_shared<Bone>();
        bend->position().set(0.8, 0, 0);
        root->add(bend);
        mesh->add(root);
        mesh->updateMatrixWorld(true);
        mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{root, bend}, nullptr),
                   mesh->matrixWorld);
        scene->add(mesh);
        return mesh;
    }

    std::shared_ptr<Bone> bend;
};

// Bone 1 turned 90 degrees about z lifts the right half upright: only the bent strip covers
// (0, 0.5), and the straight pose's (0.5, 0) shows the background again.
TEST_F(SkinningDrawTest, BoneMovesTheUnlitStrip) {
    strip(std::make_shared<MeshBasicMaterial>());
    Image image = render();
    EXPECT_EQ(at(image, 0.5, 0)[0], 255);
    EXPECT_EQ(at(image, 0, 0.5)[0], 0);

    bend->quaternion().setFromAxisAngle(math::Vector3(0, 0, 1), std::numbers::pi / 2);
    image = render();
    EXPECT_EQ(at(image, 0.5, 0)[0], 0);
    EXPECT_EQ(at(image, 0, 0.5)[0], 255);
    EXPECT_EQ(at(image, -0.4, 0)[0], 255);
}

// A skinned mesh with no skeleton bound is left out of every frame, and said so once, not once a
// frame.
TEST_F(SkinningDrawTest, AMeshWithoutASkeletonIsSkippedAndReportedOnce) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position",
                           std::make_shared<Float32BufferAttribute>(
                                   zgl::Float32Array::from({-1, -1, 0, 1, -1, 0, 0, 1, 0}), 3));
    auto mesh = std::make_shared<SkinnedMesh>(geometry,
                                              kit::Value(std::make_shared<MeshBasicMaterial>()));
    scene->add(mesh);
    kit::ConsoleCapture console;
    for (int frame = 0; frame < 3; ++frame) {
        const Image image = render();
        EXPECT_EQ(at(image, 0, 0)[0], 0) << "not drawn";
    }
    EXPECT_EQ(console.count("LIB3D.WebGLRenderer: " + mesh->describe() +
                            " has no skeleton; it is not drawn."),
              1);
}

// Bone 1 turned 45 degrees about y tilts the right half's normal towards a light along +x: its
// cosine goes from 0 to 1/sqrt(2). (The left half blends towards it: its triangles share the
// turned vertices at x 0.)
TEST_F(SkinningDrawTest, BoneTurnsTheLitNormals) {
    auto material = std::make_shared<MeshPhongMaterial>();
    material->color->setRGB(0.5, 0.5, 0.5);
    material->setSpecular(std::make_shared<math::Color>(0, 0, 0));
    strip(material);
    auto ambient = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    ambient->intensity = 0.2;
    scene->add(ambient);
    auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    light->intensity = 0.8;
    light->position().set(1, 0, 0);
    scene->add(light);

    Image image = render();
    EXPECT_NEAR(at(image, 0.3, 0)[0], 0.5 * 0.2 * 255, 2);
    bend->quaternion().setFromAxisAngle(math::Vector3(0, 1, 0), std::numbers::pi / 4);
    image = render();
    EXPECT_NEAR(at(image, 0.3, 0)[0], 0.5 * (0.2 + 0.8 * std::sqrt(0.5)) * 255, 2);
}

// As a loaded character stands: the mesh node and the bones are siblings under one root, the mesh
// node has a transform of its own (here a centimetre scale and a shift) and is bound with the
// identity. The skin stands where its bones put it, whatever the mesh node's transform, and moves
// with the root.
TEST_F(SkinningDrawTest, SkinFollowsItsBonesNotTheMeshTransform) {
    auto mesh = strip(std::make_shared<MeshBasicMaterial>());
    auto root = std::make_shared<Object3D>();
    scene->add(root);
    auto bone = mesh->skeleton->bones[0];
    root->add(bone);
    root->add(mesh);
    mesh->scale().set(0.01, 0.01, 0.01);
    mesh->position().set(0.3, 0.4, 0);
    mesh->bind(mesh->skeleton, math::Matrix4());

    Image image = render();
    EXPECT_EQ(at(image, -0.5, 0)[0], 255);
    EXPECT_EQ(at(image, 0.5, 0)[0], 255);
    EXPECT_EQ(at(image, 0.3, 0.4)[0], 0);

    root->position().set(0, 0.5, 0);
    image = render();
    EXPECT_EQ(at(image, -0.5, 0.5)[0], 255);
    EXPECT_EQ(at(image, 0.5, 0.5)[0], 255);
    EXPECT_EQ(at(image, 0.5, 0)[0], 0);
}

} // namespace
} // namespace lib3d::test
