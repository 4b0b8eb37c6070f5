/*
 * Checks how bones deform a mesh: a skeleton turns bone world matrices and inverse bind matrices
 * into one packed float array, a texture exposes that array without copying it, and a skinned mesh
 * blends the bones into single vertices. The tests depend on a fixed order: set a bone's position,
 * call updateMatrixWorld, then call update or boneTransform. A skeleton given no inverses takes
 * them from the world matrices it finds at construction, so moving a bone before or after that
 * point gives different results. Further cases cover texture versions and disposal, what a clone
 * shares, and who keeps bones alive.
 */
#include "lib3d/objects/Skeleton.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace lib3d {
namespace {

Skeleton::BoneList makeBones(size_t n) {
    Skeleton::BoneList bones;
    for (size_t i = 0; i < n; ++i) {
        bones.push_back(std::make_shared<Bone>());
    }
    return bones;
}

// An empty list, unlike a null pointer, lets a test keep hold of the object that the constructor
// fills in.
std::shared_ptr<Skeleton::InverseList> noInverses() {
    return std::make_shared<Skeleton::InverseList>();
}

// Bone matrices lie one after another, 16 floats each, so element 12 of bone 2 is read at 16 * 2 +
// 12 = 44. EXPECT_FLOAT_EQ leaves room for float rounding.
void expectMatrixAt(const zgl::Float32Array& array, int64_t bone, const Matrix4& expected) {
    for (int64_t k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(array.get(16 * bone + k), expected.elements[static_cast<size_t>(k)])
                << "bone " << bone << " element " << k;
    }
}

TEST(Skeleton, SizeTableAndArrayLength) {
    struct Case {
        size_t bones;
        int64_t size;
    };
    // The size is the side of a square texture with four texels to a bone, rounded up to a power
    // of two and at least 4. Five bones need 20 texels, whose root 4.47 becomes 8; 16 bones need
    // 64 and fit 8 by 8 exactly, while 17 need 68 and jump to 16.
    const Case cases[] = {{0, 4},   {1, 4},   {4, 4},   {5, 8},   {16, 8},
                          {17, 16}, {64, 16}, {65, 32}, {256, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bones);
        Skeleton skeleton(makeBones(c.bones), noInverses());
        EXPECT_EQ(skeleton.boneTextureSize, c.size);
        EXPECT_EQ(skeleton.boneMatrices->length(), c.size * c.size * 4);
        skeleton.update();
        skeleton.computeBoneTexture();
        EXPECT_EQ(skeleton.boneTexture->image().index(), 1u);
    }
}

TEST(Skeleton, EmptyInversesAreComputedFromWorldMatrices) {
    auto bones = makeBones(2);
    bones[1]->position().set(1, 2, 3);
    // The world matrix has to be current before the constructor runs, because the inverse is taken
    // from it. Bone 0 stays untouched and so gets an identity inverse.
    bones[1]->updateMatrixWorld(true);
    auto inverses = noInverses();
    Skeleton skeleton(bones, inverses);
    ASSERT_EQ(skeleton.boneInverses, inverses); // the very list object
    ASSERT_EQ(inverses->size(), 2u);
    Matrix4 expected;
    expected.makeTranslation(-1, -2, -3);
    EXPECT_EQ((*inverses)[1], expected);
    EXPECT_EQ((*inverses)[0], Matrix4());
}

TEST(Skeleton, MismatchedInversesFallBackToIdentity) {
    kit::ConsoleCapture capture;
    Matrix4 translated;
    translated.makeTranslation(5, 0, 0);
    // Two inverses for three bones. Their shift by 5 makes a reused entry differ from the identity
    // expected below.
    auto given = std::make_shared<Skeleton::InverseList>(2, translated);
    Skeleton skeleton(makeBones(3), given);
    ASSERT_EQ(capture.lines(),
              std::vector<std::string>{"LIB3D.Skeleton: Number of inverse bone matrices "
                                       "does not match amount of bones."});
    ASSERT_EQ(skeleton.boneInverses->size(), 3u);
    for (const auto& m : *skeleton.boneInverses) {
        EXPECT_EQ(m, Matrix4());
    }
    EXPECT_EQ(given->size(), 2u); // the caller's list is left alone
}

TEST(Skeleton, UpdateWritesOffsetsAndMarksTheTexture) {
    auto bones = makeBones(3);
    // Three bones get a 4 by 4 texture of 64 floats, of which the first 48 hold matrices; index 48
    // is the first one left over.
    Skeleton skeleton(bones, noInverses());
    skeleton.update();
    for (int64_t i = 0; i < 3; ++i) {
        expectMatrixAt(*skeleton.boneMatrices, i, Matrix4()); // bind pose
    }
    // Numbers behind the last bone stay 0.
    EXPECT_EQ(skeleton.boneMatrices->get(48), 0);

    bones[2]->position().set(0, 4, 0);
    bones[2]->updateMatrixWorld(true);
    // The texture is made before the versions are read, so the differences below come from the one
    // update call alone.
    skeleton.computeBoneTexture();
    const int64_t version = skeleton.boneTexture->version;
    const int64_t sourceVersion = skeleton.boneTexture->source->version;
    skeleton.update();
    Matrix4 moved;
    moved.makeTranslation(0, 4, 0);
    expectMatrixAt(*skeleton.boneMatrices, 2, moved);
    EXPECT_EQ(skeleton.boneTexture->version, version + 1);
    EXPECT_EQ(skeleton.boneTexture->source->version, sourceVersion + 1);

    const auto& texture = *skeleton.boneTexture;
    EXPECT_EQ(texture.image().index(), 1u);
    EXPECT_EQ(std::get<1>(texture.image())->data, skeleton.boneMatrices); // no copy
    EXPECT_EQ(texture.format, RGBAFormat);
    EXPECT_EQ(texture.type, FloatType);
    EXPECT_EQ(texture.magFilter, NearestFilter);
    EXPECT_EQ(texture.minFilter, NearestFilter);
    EXPECT_EQ(texture.name, "DataTexture from Skeleton.computeBoneTexture");
}

TEST(Skeleton, NewTextureIsTwoVersionsUpAfterOneUpdate) {
    Skeleton skeleton(makeBones(1), noInverses());
    skeleton.computeBoneTexture();
    // computeBoneTexture has already brought the new texture to version 1, and update adds the
    // second step.
    skeleton.update();
    EXPECT_EQ(skeleton.boneTexture->version, 2);
}

TEST(Skeleton, DisposingTheTextureKeepsTheMatrices) {
    for (bool throughSkeleton : {true, false}) {
        SCOPED_TRACE(throughSkeleton);
        auto bones = makeBones(1);
        bones[0]->position().set(2, 0, 0);
        Skeleton skeleton(bones, noInverses()); // inverse from the identity world matrix
        bones[0]->updateMatrixWorld(true);
        skeleton.computeBoneTexture();
        // This extra owner keeps the old texture readable after the skeleton lets go, and stops a
        // new texture from getting the same address in the comparison near the end.
        auto texture = skeleton.boneTexture;
        int disposed = 0;
        texture->addEventListener("dispose", Listener([&disposed](Event&) { ++disposed; }));
        if (throughSkeleton) {
            skeleton.dispose();
            // Disposing through the skeleton clears the pointer at once; for a texture disposed
            // directly the test looks only after the next update.
            EXPECT_EQ(skeleton.boneTexture, nullptr);
        } else {
            texture->dispose();
        }
        EXPECT_EQ(disposed, 1);
        ASSERT_FALSE(skeleton.boneMatrices->disposed());
        skeleton.update(); // safe after dispose
        // Either way the dead texture is gone, so the renderer's next use makes a new one.
        EXPECT_EQ(skeleton.boneTexture, nullptr);
        EXPECT_EQ(texture->version, 1); // not marked again after its dispose
        Matrix4 moved;
        moved.makeTranslation(2, 0, 0);
        expectMatrixAt(*skeleton.boneMatrices, 0, moved);
        skeleton.dispose();
        skeleton.computeBoneTexture();
        ASSERT_NE(skeleton.boneTexture, texture);
        EXPECT_EQ(std::get<1>(skeleton.boneTexture->image())->data, skeleton.boneMatrices);
    }
}

TEST(Skeleton, CloneSharesInversesAndOwnsMatrices) {
    auto bones = makeBones(2);
    Skeleton skeleton(bones, noInverses());
    skeleton.computeBoneTexture();
    auto clone = skeleton.clone();
    EXPECT_NE(&clone->bones, &skeleton.bones);
    EXPECT_EQ(clone->bones, skeleton.bones);
    EXPECT_EQ(clone->boneInverses, skeleton.boneInverses);
    EXPECT_NE(clone->uuid, skeleton.uuid);
    EXPECT_NE(clone->boneMatrices, skeleton.boneMatrices);
    EXPECT_EQ(clone->boneTexture, nullptr);
    bones[0]->position().set(1, 0, 0);
    bones[0]->updateMatrixWorld(true);
    clone->update();
    // Element 12 is the x translation of bone 0. Only the clone was updated, so the original's own
    // array still holds 0.
    EXPECT_EQ(clone->boneMatrices->get(12), 1);
    EXPECT_EQ(skeleton.boneMatrices->get(12), 0);
}

TEST(Skeleton, GetBoneByName) {
    auto bones = makeBones(3);
    bones[1]->name = "hand";
    // Two bones share a name on purpose: the lookup has to return the first in list order.
    bones[2]->name = "hand";
    Skeleton skeleton(bones, noInverses());
    EXPECT_EQ(skeleton.getBoneByName("hand"), bones[1]);
    EXPECT_EQ(skeleton.getBoneByName("foot"), nullptr);
}

// A mesh bound to a skeleton whose bone is its ancestor: the bone owns the mesh, so the skeleton
// holds it weakly. Every slot still reads, the skin still follows it, and dropping the tree frees
// all of it; a bone that is not an ancestor stays held by the skeleton.
TEST(Skeleton, BonesAboveTheirMeshAreLeftToTheGraph) {
    std::weak_ptr<Bone> weakRoot, weakLoose;
    std::weak_ptr<Skeleton> weakSkeleton;
    std::weak_ptr<SkinnedMesh> weakMesh;
    {
        auto root = std::make_shared<Bone>();
        auto arm = std::make_shared<Bone>();
        auto loose = std::make_shared<Bone>();
        root->add(arm);
        auto mesh = std::make_shared<SkinnedMesh>();
        arm->add(mesh);
        arm->position().set(0, 2, 0);
        // World matrices come first: with a null inverse list the skeleton derives the inverses
        // from them, here y = -2 for the arm.
        root->updateMatrixWorld(true);
        mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{root, arm, loose}, nullptr),
                   Matrix4());
        const Skeleton& skeleton = *mesh->skeleton;
        // Binding empties the owning slots of root and arm, as both are above the mesh, and
        // bone(i) still finds them. With owning slots, root, arm, mesh and skeleton would hold
        // each other in a ring and outlive the block.
        EXPECT_EQ(skeleton.bones, (Skeleton::BoneList{nullptr, nullptr, loose}));
        EXPECT_EQ(skeleton.bone(0), root);
        EXPECT_EQ(skeleton.bone(1), arm);
        EXPECT_EQ(skeleton.bone(2), loose);
        EXPECT_EQ(skeleton.bone(3), nullptr);
        // The clone owns the three bones, but it is a temporary that dies with this statement and
        // so does not disturb the ownership checks below.
        EXPECT_EQ(skeleton.clone()->bones, (Skeleton::BoneList{root, arm, loose}));
        arm->position().set(0, 5, 0);
        root->updateMatrixWorld(true);
        mesh->skeleton->update();
        // Index 16 + 13 is the y translation of bone 1: world y 5 with the bound inverse of -2
        // leaves 3.
        EXPECT_EQ(mesh->skeleton->boneMatrices->get(16 + 13), 3.0f) << "moved by 3 since bound";
        weakRoot = root;
        weakLoose = loose;
        weakSkeleton = mesh->skeleton;
        weakMesh = mesh;
        loose.reset();
        EXPECT_FALSE(weakLoose.expired()) << "the skeleton holds a bone off the mesh's path";
    }
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(weakMesh.expired());
    EXPECT_TRUE(weakSkeleton.expired());
    EXPECT_TRUE(weakLoose.expired());
}

TEST(Bone, CloneIsABoneWithClonedChildren) {
    auto bone = std::make_shared<Bone>();
    bone->add(std::make_shared<Bone>());
    auto clone = bone->clone();
    ASSERT_NE(std::dynamic_pointer_cast<Bone>(clone), nullptr);
    EXPECT_EQ(clone->type, "Bone");
    ASSERT_EQ(clone->children().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<Bone>(clone->children()[0]), nullptr);
    EXPECT_TRUE(bone->clone(false)->children().empty());
}

// A vertex takes four indices and four weights, so 8 weights make 2 vertices, and both lists need
// the same length. Positions are left unset, as the callers give boneTransform their own start
// vector or look at the weights only.
std::shared_ptr<BufferGeometry> skinnedGeometry(std::initializer_list<int64_t> indices,
                                                std::initializer_list<double> weights) {
    auto geometry = std::make_shared<BufferGeometry>();
    const int64_t vertices = static_cast<int64_t>(weights.size()) / 4;
    geometry->setAttribute("position",
                           std::make_shared<Float32BufferAttribute>(
                                   std::make_shared<zgl::Float32Array>(vertices * 3), 3));
    geometry->setAttribute("skinIndex", std::make_shared<Uint16BufferAttribute>(
                                                zgl::Uint16Array::from(indices), 4));
    geometry->setAttribute("skinWeight", std::make_shared<Float32BufferAttribute>(
                                                 zgl::Float32Array::from(weights), 4));
    return geometry;
}

TEST(SkinnedMesh, NormalizeSkinWeights) {
    // Vertex 0 is divided by its sum 4: 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0. Vertex 1 sums to
    // zero, which cannot be divided by, and gets its full weight on the first slot.
    auto geometry = skinnedGeometry({0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 1, 0, 0, 0, 0, 0});
    SkinnedMesh mesh(geometry);
    mesh.normalizeSkinWeights();
    const auto& weights = *geometry->getAttribute("skinWeight")->array();
    const double expected[] = {0.5, 0.25, 0.25, 0, 1, 0, 0, 0};
    for (int64_t k = 0; k < 8; ++k) {
        EXPECT_EQ(weights.getNumber(k), expected[k]) << k;
    }
}

struct SkinnedRig {
    std::shared_ptr<Bone> bone = std::make_shared<Bone>();
    std::shared_ptr<SkinnedMesh> mesh;
};

SkinnedRig rig(std::initializer_list<int64_t> indices, std::initializer_list<double> weights) {
    SkinnedRig r;
    // Binding happens with the bone at the origin, so a later move of the bone reaches the
    // vertices directly, scaled by their weights.
    r.bone->updateMatrixWorld(true);
    r.mesh = std::make_shared<SkinnedMesh>(skinnedGeometry(indices, weights));
    r.mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{r.bone}, noInverses()), Matrix4());
    return r;
}

TEST(SkinnedMesh, VertexFollowsItsMovedBone) {
    auto r = rig({0, 0, 0, 0}, {1, 0, 0, 0});
    Vector3 v(0.25, 0.5, -1);
    r.mesh->boneTransform(0, v);
    EXPECT_EQ(v, Vector3(0.25, 0.5, -1));
    r.bone->position().set(1, 0, 0);
    r.bone->updateMatrixWorld(true);
    // boneTransform overwrites its argument, so the rest position has to be set again before the
    // second call.
    v.set(0.25, 0.5, -1);
    r.mesh->boneTransform(0, v);
    EXPECT_EQ(v, Vector3(1.25, 0.5, -1));
}

TEST(SkinnedMesh, InfluencesNamingNoBoneAreSkipped) {
    // Bone 7 does not exist: its half of the weight is dropped instead of reading past the bone
    // list.
    auto r = rig({0, 7, 0, 0}, {0.5, 0.5, 0, 0});
    // Only the half on bone 0 counts: 0.5 * 2 = 1 in x.
    r.bone->position().set(2, 0, 0);
    r.bone->updateMatrixWorld(true);
    Vector3 v(0, 0, 0);
    r.mesh->boneTransform(0, v);
    EXPECT_EQ(v, Vector3(1, 0, 0));
    // A vertex past the skin attributes is left where it is.
    Vector3 w(3, 3, 3);
    r.mesh->boneTransform(5, w);
    EXPECT_EQ(w, Vector3(3, 3, 3));
}

TEST(SkinnedMesh, BindCopyCloneAndGetValue) {
    SkinnedMesh fresh;
    EXPECT_EQ(fresh.type, "SkinnedMesh");
    EXPECT_EQ(fresh.bindingMode, "attached");
    EXPECT_EQ(fresh.skeleton, nullptr);
    ASSERT_TRUE(fresh.bindMatrix);
    EXPECT_EQ(*fresh.bindMatrix, Matrix4());
    EXPECT_EQ(*fresh.bindMatrixInverse, Matrix4());
    EXPECT_TRUE(fresh.geometry); // a new empty geometry

    auto r = rig({0, 0, 0, 0}, {1, 0, 0, 0});
    Matrix4 bind;
    bind.makeTranslation(0, 0, 2);
    // Rebinding the same skeleton replaces the bind matrix and derives its inverse, here z = -2
    // from z = 2.
    r.mesh->bind(r.mesh->skeleton, bind);
    Matrix4 inverse;
    inverse.makeTranslation(0, 0, -2);
    EXPECT_EQ(*r.mesh->getValue("bindMatrixInverse"), inverse);
    EXPECT_EQ(*r.mesh->getValue("bindMatrix"), bind);
    try {
        r.mesh->getValue("other");
        FAIL() << "expected an error";
    } catch (const kit::ArgumentError& e) {
        EXPECT_STREQ(e.what(),
                     "Object3D.getValue type: SkinnedMesh name: other is not support .... ");
    }

    // The added child shows that cloning a skinned mesh leaves its children out, unlike the
    // default clone of a bone.
    r.mesh->add(std::make_shared<Bone>());
    auto clone = std::dynamic_pointer_cast<SkinnedMesh>(r.mesh->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->type, "SkinnedMesh");
    EXPECT_EQ(clone->skeleton, r.mesh->skeleton);
    EXPECT_EQ(clone->geometry, r.mesh->geometry);
    EXPECT_EQ(*clone->bindMatrix, bind);
    EXPECT_NE(clone->bindMatrix, r.mesh->bindMatrix);
    EXPECT_EQ(*clone->bindMatrixInverse, inverse);
    EXPECT_TRUE(clone->children().empty());
    Mesh plain;
    EXPECT_THROW(clone->copy(plain), kit::TypeError);
}

} // namespace
} // namespace lib3d
