/*
 * Builds in memory the character that the actor and mob tests share. makeCharacter assembles the
 * nodes and hangs the clips from moveClip and a mixer on the root; copyOf turns that root into a
 * listed actor, and actionOf reaches one of its actions through its mixer. Tests compute time
 * scales and end times from the clip lengths, so changing a length changes their expected numbers.
 */
#pragma once
// A hand-made character in the game's layout: root -> armature -> first child a skinned mesh over
// the bones "Bip01", "Bip01_R_Hand" and "Bip01_L_Hand", with clips of distinct lengths. Copies of
// it (Actor.copyActor) are listed actors with their own mixers.
#include "EngineFixture.h"
#include "engine/Actor.h"
#include "engine/Space.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/animation/tracks/VectorKeyframeTrack.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

namespace engine::testing {

// Two keys move the bone one unit along x. The track finds its target by the node name "Bip01", so
// the bone must keep that name.
inline std::shared_ptr<lib3d::AnimationClip> moveClip(const std::string& name, double length) {
    auto track = std::make_shared<lib3d::VectorKeyframeTrack>(
            "Bip01.position", lib3d::NumberList{0, length}, lib3d::NumberList{0, 0, 0, 1, 0, 0});
    return std::make_shared<lib3d::AnimationClip>(name, length,
                                                  lib3d::AnimationClip::TrackList{track});
}

inline std::shared_ptr<lib3d::Object3D> makeCharacter() {
    auto root = std::make_shared<lib3d::Group>();
    auto armature = std::make_shared<lib3d::Group>();
    auto mesh = std::make_shared<lib3d::SkinnedMesh>();
    auto hip = std::make_shared<lib3d::Bone>();
    hip->name = "Bip01";
    auto right = std::make_shared<lib3d::Bone>();
    right->name = "Bip01_R_Hand";
    auto left = std::make_shared<lib3d::Bone>();
    left->name = "Bip01_L_Hand";
    hip->add(right);
    hip->add(left);
    // The mesh goes in before the hip, because the layout needs it as the armature's first child.
    armature->add(mesh);
    armature->add(hip);
    root->add(armature);
    // The hip comes first in the list, so bones[0], which tests compare between copies, is the
    // hip.
    mesh->bind(
            std::make_shared<lib3d::Skeleton>(lib3d::Skeleton::BoneList{hip, right, left}, nullptr),
            lib3d::Matrix4());
    auto clips = std::make_shared<kit::SharedList>();
    const std::pair<const char*, double> rows[] = {{"idle", 2},     {"walk", 1},
                                                   {"wave", 1.5},   {"armsup", 1},
                                                   {"armsidle", 3}, {"armsdown", 0.5}};
    for (const auto& [name, length] : rows) {
        clips->items.emplace_back(moveClip(name, length));
    }
    root->extra().set("animations", kit::Value(clips));
    // The source is not an actor of the list; its copies are.
    root->extra().set("mixer", kit::Value(std::make_shared<lib3d::AnimationMixer>(root)));
    return root;
}

// The loop is not run here, so this suits only copies that complete at once; one that loads a
// texture has to be awaited.
inline std::shared_ptr<lib3d::Object3D> copyOf(const std::shared_ptr<lib3d::Object3D>& source,
                                               CopyActorOptions options = {}) {
    auto future = Actor::copyActor(source, std::move(options));
    EXPECT_TRUE(future.isReady());
    return future.get();
}

// The name must belong to a clip in the actor's list, since the clip found is handed straight on
// to the mixer.
inline std::shared_ptr<lib3d::AnimationAction> actionOf(const std::shared_ptr<lib3d::Object3D>& a,
                                                        const std::string& name) {
    return Actor::getActorMixer(a)->clipAction(Actor::getAnimationByName(a, name));
}

} // namespace engine::testing
