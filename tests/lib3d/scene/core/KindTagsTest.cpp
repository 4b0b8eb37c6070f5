// Every kind's tag agrees with its type text, and the checked downcast follows the kind tree.
#include "lib3d/cameras/CubeCamera.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace lib3d {
namespace {

// Builds one node per table row and compares its type text and its tag with the row. The table is
// written by hand, so a new node kind is covered only once it has a row here.
TEST(KindTags, NodeTagsAgreeWithTypeTexts) {
    struct Case {
        // A factory instead of a finished node, so that each node is built inside the loop and
        // released before the next. Returning the base pointer means that type and kind() are read
        // through Object3D, as scene code holding mixed nodes would read them.
        std::function<std::shared_ptr<Object3D>()> make;
        const char* type;
        NodeKind kind;
    };
    const Case cases[] = {
            {[] { return std::make_shared<Object3D>(); }, "Object3D", NodeKind::Object3D},
            {[] { return std::make_shared<Group>(); }, "Group", NodeKind::Group},
            {[] { return std::make_shared<Scene>(); }, "Scene", NodeKind::Scene},
            {[] { return std::make_shared<Bone>(); }, "Bone", NodeKind::Bone},
            {[] { return std::make_shared<Mesh>(); }, "Mesh", NodeKind::Mesh},
            {[] { return std::make_shared<SkinnedMesh>(); }, "SkinnedMesh", NodeKind::SkinnedMesh},
            {[] { return std::make_shared<Line>(); }, "Line", NodeKind::Line},
            {[] { return std::make_shared<LineSegments>(); }, "LineSegments",
             NodeKind::LineSegments},
            {[] { return std::make_shared<LineLoop>(); }, "LineLoop", NodeKind::LineLoop},
            {[] { return std::make_shared<Points>(nullptr, kit::Value()); }, "Points",
             NodeKind::Points},
            {[] { return std::make_shared<Sprite>(); }, "Sprite", NodeKind::Sprite},
            {[] { return std::make_shared<Camera>(); }, "Camera", NodeKind::Camera},
            {[] { return std::make_shared<PerspectiveCamera>(); }, "PerspectiveCamera",
             NodeKind::PerspectiveCamera},
            {[] { return std::make_shared<OrthographicCamera>(); }, "OrthographicCamera",
             NodeKind::OrthographicCamera},
            {[] { return std::make_shared<CubeCamera>(1, 10, nullptr); }, "CubeCamera",
             NodeKind::CubeCamera},
            {[] { return std::make_shared<Light>(0xffffff); }, "Light", NodeKind::Light},
            {[] { return std::make_shared<AmbientLight>(0xffffff); }, "AmbientLight",
             NodeKind::AmbientLight},
            {[] { return std::make_shared<DirectionalLight>(0xffffff); }, "DirectionalLight",
             NodeKind::DirectionalLight},
            {[] { return std::make_shared<PointLight>(0xffffff); }, "PointLight",
             NodeKind::PointLight},
            {[] { return std::make_shared<SpotLight>(0xffffff); }, "SpotLight",
             NodeKind::SpotLight},
    };
    for (const Case& c : cases) {
        const auto node = c.make();
        EXPECT_EQ(node->type, c.type);
        // The same line runs for each row, so the type text is printed to show which row failed.
        EXPECT_EQ(node->kind(), c.kind) << c.type;
    }
}

// Casts nodes held by base pointers to their own kind, to an ancestor and to unrelated kinds.
// as<T> hands back the same sort of pointer it was given, raw for raw and shared for shared, and
// null when the kind doesn't match.
TEST(KindTags, NodeDowncastFollowsTheKindTree) {
    const std::shared_ptr<Object3D> skinned = std::make_shared<SkinnedMesh>();
    const std::shared_ptr<Object3D> segments = std::make_shared<LineSegments>();
    const std::shared_ptr<Object3D> spot = std::make_shared<SpotLight>(0xffffff);
    const std::shared_ptr<Object3D> ortho = std::make_shared<OrthographicCamera>();
    // A const raw pointer, so the first casts cover that form while the later ones pass
    // shared_ptr.
    const Object3D* plain = skinned.get();

    // A skinned mesh counts as a mesh too, so this cast and the next both succeed and give the
    // same node.
    EXPECT_EQ(as<Mesh>(plain), skinned.get());
    EXPECT_EQ(as<SkinnedMesh>(plain), skinned.get());
    EXPECT_TRUE(skinned->isMesh());
    EXPECT_EQ(as<Line>(plain), nullptr);
    EXPECT_EQ(as<Line>(segments), segments);
    // LineSegments and LineLoop both descend from Line but not from each other, so a cast between
    // the two gives null. SpotLight and PointLight stand in the same relation under Light.
    EXPECT_EQ(as<LineLoop>(segments), nullptr);
    EXPECT_EQ(as<Light>(spot), spot);
    EXPECT_EQ(as<PointLight>(spot), nullptr);
    EXPECT_EQ(as<Camera>(ortho), ortho);
    EXPECT_EQ(as<PerspectiveCamera>(ortho), nullptr);
    // The tree is followed upwards only: a skinned mesh is a mesh, but a plain mesh is no skinned
    // mesh.
    EXPECT_FALSE(std::make_shared<Mesh>()->isSkinnedMesh());
    // Null in gives null out, so callers may cast before checking. The static_cast is needed
    // because a bare nullptr carries no node type for the template to deduce.
    EXPECT_EQ(as<Camera>(static_cast<Object3D*>(nullptr)), nullptr);

    // Decisions read the tag: rewriting the text names the node differently and nothing else.
    segments->type = "Mesh";
    EXPECT_FALSE(segments->isMesh());
    EXPECT_EQ(as<LineSegments>(segments), segments);
}

// Does for materials what the node table does, and adds the cast to MeshStandardMaterial and the
// kind of a clone. The tags drop the "Material" ending that the type texts keep, as in
// MaterialKind::LineBasic for "LineBasicMaterial", so each row spells out both.
TEST(KindTags, MaterialTagsAgreeWithTypeTexts) {
    struct Case {
        std::function<std::shared_ptr<Material>()> make;
        const char* type;
        MaterialKind kind;
        // Whether a cast to MeshStandardMaterial must succeed; true for the physical row as well,
        // since that kind sits below the standard one.
        bool standard;
    };
    const Case cases[] = {
            {[] { return std::make_shared<Material>(); }, "Material", MaterialKind::Material,
             false},
            {[] { return std::make_shared<LineBasicMaterial>(); }, "LineBasicMaterial",
             MaterialKind::LineBasic, false},
            {[] { return std::make_shared<MeshBasicMaterial>(); }, "MeshBasicMaterial",
             MaterialKind::MeshBasic, false},
            {[] { return std::make_shared<MeshDepthMaterial>(); }, "MeshDepthMaterial",
             MaterialKind::MeshDepth, false},
            {[] { return std::make_shared<MeshDistanceMaterial>(); }, "MeshDistanceMaterial",
             MaterialKind::MeshDistance, false},
            {[] { return std::make_shared<MeshPhongMaterial>(); }, "MeshPhongMaterial",
             MaterialKind::MeshPhong, false},
            {[] { return std::make_shared<MeshStandardMaterial>(); }, "MeshStandardMaterial",
             MaterialKind::MeshStandard, true},
            {[] { return std::make_shared<MeshPhysicalMaterial>(); }, "MeshPhysicalMaterial",
             MaterialKind::MeshPhysical, true},
            {[] { return std::make_shared<PointsMaterial>(); }, "PointsMaterial",
             MaterialKind::Points, false},
            {[] { return std::make_shared<ShaderMaterial>(); }, "ShaderMaterial",
             MaterialKind::Shader, false},
            {[] { return std::make_shared<SpriteMaterial>(); }, "SpriteMaterial",
             MaterialKind::Sprite, false},
    };
    for (const Case& c : cases) {
        const auto material = c.make();
        EXPECT_EQ(material->type, c.type);
        EXPECT_EQ(material->kind(), c.kind) << c.type;
        // Comparing with a bool checks both directions in one line: the physical row needs a
        // non-null result, the phong row a null one.
        EXPECT_EQ(as<MeshStandardMaterial>(material) != nullptr, c.standard) << c.type;
        // Kinds with a clone of their own clone into their kind.
        if (c.kind != MaterialKind::Material && c.kind != MaterialKind::Sprite) {
            // A physical material whose clone came back as a standard one would fail here, even
            // though a cast of that clone to MeshStandardMaterial would succeed.
            EXPECT_EQ(material->clone()->kind(), c.kind) << c.type;
        }
    }
    const auto physical = std::make_shared<MeshPhysicalMaterial>();
    // The loop casts shared pointers; this repeats the check through a const raw pointer, down to
    // the most derived kind and across to an unrelated one.
    const Material* base = physical.get();
    EXPECT_EQ(as<MeshPhysicalMaterial>(base), physical.get());
    EXPECT_EQ(as<MeshPhongMaterial>(base), nullptr);
}

// Compares tags only, with no type text, on default-built textures, then checks the downcast on a
// cube texture and on its clone.
TEST(KindTags, TextureTags) {
    EXPECT_EQ(Texture().kind(), TextureKind::Texture);
    EXPECT_EQ(CubeTexture().kind(), TextureKind::CubeTexture);
    EXPECT_EQ(DataTexture().kind(), TextureKind::DataTexture);
    EXPECT_EQ(DataArrayTexture().kind(), TextureKind::DataArrayTexture);
    EXPECT_EQ(Data3DTexture().kind(), TextureKind::Data3DTexture);
    EXPECT_EQ(DepthTexture().kind(), TextureKind::DepthTexture);
    // A clone is a plain texture, whatever its source's kind.
    const std::shared_ptr<Texture> cube = std::make_shared<CubeTexture>();
    // Shows that the cast works on the source, so the null on the next line must come from the
    // clone's kind and not from a cast that never matches.
    EXPECT_EQ(as<CubeTexture>(cube), cube);
    // Code that needs a cube texture can't get one by cloning through the base pointer and casting
    // the result.
    EXPECT_EQ(as<CubeTexture>(cube->clone()), nullptr);
    EXPECT_EQ(as<DataTexture>(cube), nullptr);
}

} // namespace
} // namespace lib3d
