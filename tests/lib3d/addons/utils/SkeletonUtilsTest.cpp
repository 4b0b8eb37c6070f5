// Skinned clones of hand-built hierarchies: plain trees, skeletons shared by two meshes, kept bind
// data, a bone outside the cloned tree, and the paired walk.
#include "lib3d/addons/utils/SkeletonUtils.h"

#include "kit/Console.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <gtest/gtest.h>

namespace {

using lib3d::Bone;
using lib3d::Object3D;
using lib3d::Skeleton;
using lib3d::SkeletonUtils;
using lib3d::SkinnedMesh;

// The root's children are the hip, the body and the cloth in that order, with the knee under the
// hip. The tests reach the copies by these positions, so a new child must go last.
struct Character {
    std::shared_ptr<Object3D> root = std::make_shared<lib3d::Group>();
    std::shared_ptr<Bone> hip = std::make_shared<Bone>();
    std::shared_ptr<Bone> knee = std::make_shared<Bone>();
    std::shared_ptr<SkinnedMesh> body = std::make_shared<SkinnedMesh>();
    std::shared_ptr<SkinnedMesh> cloth = std::make_shared<SkinnedMesh>();

    Character() {
        hip->name = "hip";
        knee->name = "knee";
        root->add(hip);
        hip->add(knee);
        root->add(body);
        root->add(cloth);
        knee->position().set(0, -1, 0);
        // Brings every matrixWorld up to date once the tree is complete. The clone test reads the
        // knee's world matrix later as its reference pose without another update, so that
        // reference comes from here.
        root->updateMatrixWorld(true);
        lib3d::Matrix4 bind;
        bind.makeTranslation(1, 2, 3);
        // Each mesh gets a skeleton of its own over the same two bones, and a bind matrix that is
        // not the identity, so a clone that lost the matrix would show.
        for (const auto& mesh : {body, cloth}) {
            mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{hip, knee}, nullptr), bind);
        }
    }
};

// A child index past the end throws from at(), while a child of another type gives null, so
// callers assert the result before using it.
std::shared_ptr<SkinnedMesh> meshAt(const std::shared_ptr<Object3D>& root, size_t child) {
    return std::dynamic_pointer_cast<SkinnedMesh>(root->children().at(child));
}

TEST(SkeletonUtils, CloneBindsCopiesToTheCopiedBones) {
    Character source;
    const auto copy = SkeletonUtils::clone(source.root);
    const auto copiedHip = std::dynamic_pointer_cast<Bone>(copy->children().at(0));
    const auto copiedKnee = std::dynamic_pointer_cast<Bone>(copiedHip->children().at(0));
    ASSERT_TRUE(copiedHip && copiedKnee);

    // Two meshes over shared bones get two new skeletons over the same copied bones.
    const auto body = meshAt(copy, 1), cloth = meshAt(copy, 2);
    ASSERT_TRUE(body && cloth);
    EXPECT_NE(body->skeleton, cloth->skeleton);
    EXPECT_NE(body->skeleton, source.body->skeleton);
    for (const auto& [mesh, from] :
         {std::pair{body, source.body}, std::pair{cloth, source.cloth}}) {
        // The list must hold the copied bones themselves and in the source's order, because
        // skinned vertices refer to bones by their place in it.
        EXPECT_EQ(mesh->skeleton->bones, (Skeleton::BoneList{copiedHip, copiedKnee}));
        // Bind data as the source's: the inverse list itself and the bind matrix.
        EXPECT_EQ(mesh->skeleton->boneInverses, from->skeleton->boneInverses);
        EXPECT_EQ(*mesh->bindMatrix, *from->bindMatrix);
        EXPECT_EQ(*mesh->bindMatrixInverse, *from->bindMatrixInverse);
    }
    // Cloning must not rewire the source: its skeleton still names its own bones.
    EXPECT_EQ(source.body->skeleton->bones, (Skeleton::BoneList{source.hip, source.knee}));

    // Posing the copy leaves the source's pose alone.
    const lib3d::Matrix4 before = source.knee->matrixWorld;
    // The knee sits one unit below the hip, so turning the hip by 0.5 about x carries the knee to
    // about (0, -0.88, -0.48) and changes its world matrix.
    copiedHip->rotateX(0.5);
    copy->updateMatrixWorld(true);
    // The source is recomputed too. Without this, a hip shared by mistake could go unnoticed
    // behind a stale matrix.
    source.root->updateMatrixWorld(true);
    EXPECT_EQ(source.knee->matrixWorld, before);
    EXPECT_NE(copiedKnee->matrixWorld, before);
}

TEST(SkeletonUtils, PlainTreesAndBonesOutsideTheTree) {
    auto plain = std::make_shared<lib3d::Group>();
    plain->add(std::make_shared<Object3D>());
    plain->children()[0]->add(std::make_shared<Bone>());
    const auto copy = SkeletonUtils::clone(plain);
    ASSERT_EQ(copy->children().size(), 1u);
    EXPECT_EQ(copy->children()[0]->children().at(0)->type, "Bone");
    EXPECT_NE(copy->children()[0], plain->children()[0]);

    // Cloning only the mesh: its bones lie outside and stay the source's.
    Character source;
    kit::ConsoleCapture console;
    // The mesh is itself the root of this clone. It gets a new skeleton, but with no copies of the
    // hip and knee to point to, that skeleton refers to the source's bones.
    const auto lone = SkeletonUtils::clone(source.body);
    ASSERT_TRUE(SkinnedMesh::of(*lone)->skeleton);
    EXPECT_NE(SkinnedMesh::of(*lone)->skeleton, source.body->skeleton);
    EXPECT_EQ(SkinnedMesh::of(*lone)->skeleton->bones,
              (Skeleton::BoneList{source.hip, source.knee}));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                      "LIB3D.SkeletonUtils: bone \"hip\" lies outside the cloned hierarchy; the "
                      "copy keeps it",
                      "LIB3D.SkeletonUtils: bone \"knee\" lies outside the cloned hierarchy; the "
                      "copy keeps it"}));
}

TEST(SkeletonUtils, ParallelTraversePairsNodesByPlace) {
    auto a = std::make_shared<Object3D>();
    auto b = std::make_shared<Object3D>();
    for (int i = 0; i < 3; ++i) {
        a->add(std::make_shared<Object3D>());
    }
    b->add(std::make_shared<Object3D>());
    a->children()[0]->add(std::make_shared<Object3D>());
    std::vector<std::pair<Object3D*, Object3D*>> pairs;
    // The walk visits a pair first and then its children by index, depth first along the first
    // tree. Where the second tree has no node at that place, the callback gets null, and so do the
    // nodes below.
    SkeletonUtils::parallelTraverse(a.get(), b.get(),
                                    [&](Object3D* x, Object3D* y) { pairs.emplace_back(x, y); });
    const std::vector<std::pair<Object3D*, Object3D*>> expected = {
            {a.get(), b.get()},
            {a->children()[0].get(), b->children()[0].get()},
            {a->children()[0]->children()[0].get(), nullptr},
            {a->children()[1].get(), nullptr},
            {a->children()[2].get(), nullptr}};
    EXPECT_EQ(pairs, expected);
}

} // namespace
