/*
 * Builds a ready-made scene graph and the small values that animation tests feed into tracks and
 * clips. Constructing a Rig names and links all its nodes, so a path such as Hips.position can be
 * bound from the root straight away. The free functions produce flat keyframe numbers and wrap
 * finished tracks in a clip.
 */
#pragma once
// A hand-built character for the animation tests: a three-bone chain under a root, and a mesh with
// three morph targets and a standard material.
#include "kit/Console.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/tracks/NumberKeyframeTrack.h"
#include "lib3d/animation/tracks/QuaternionKeyframeTrack.h"
#include "lib3d/animation/tracks/VectorKeyframeTrack.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::testing {

struct Rig {
    std::shared_ptr<Group> root = std::make_shared<Group>();
    std::shared_ptr<Bone> hips = std::make_shared<Bone>();
    std::shared_ptr<Bone> spine = std::make_shared<Bone>();
    std::shared_ptr<Bone> head = std::make_shared<Bone>();
    std::shared_ptr<MeshStandardMaterial> material = std::make_shared<MeshStandardMaterial>();
    // Null until the constructor body runs, since the mesh needs the geometry built there.
    std::shared_ptr<Mesh> face;

    Rig() {
        root->name = "Rig";
        hips->name = "Hips";
        spine->name = "Spine";
        head->name = "Head";
        root->add(hips);
        hips->add(spine);
        spine->add(head);
        auto geometry = std::make_shared<BufferGeometry>();
        // Must be a reference: pushing into a copy would leave the geometry without targets.
        auto& targets = geometry->morphAttributes["position"];
        for (const char* name : {"smile", "blink", "frown"}) {
            // Three floats at three per item make one vertex for each target.
            auto target = std::make_shared<Float32BufferAttribute>(
                    std::make_shared<zgl::Float32Array>(3), 3);
            target->name = name;
            targets.push_back(target);
        }
        face = std::make_shared<Mesh>(geometry, kit::Value(material));
        face->name = "Face";
        root->add(face);
    }
};

// A rotation about the vertical axis as (x, y, z, w).
inline std::vector<double> turnY(double radians) {
    // Quaternions use half the angle: a quarter turn gives y and w of about 0.707.
    return {0, std::sin(radians / 2), 0, std::cos(radians / 2)};
}

// Flattens per-key values into one list in order: two turnY results become eight numbers. An empty
// list gives an empty vector.
inline std::vector<double> join(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline std::shared_ptr<AnimationClip> clipOf(std::string name, AnimationClip::TrackList tracks,
                                             double duration = -1) {
    // Name and tracks are taken by value and moved on, so a caller's temporaries are not copied.
    return std::make_shared<AnimationClip>(std::move(name), duration, std::move(tracks));
}

} // namespace lib3d::testing
