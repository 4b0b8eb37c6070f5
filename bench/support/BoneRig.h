#pragma once
// The 24-bone rig the animation benchmarks pose: a spine of 8 and four limbs of 4, bone b named
// "b<b>", the first bone a child of the root.
#include "lib3d/core/Object3D.h"
#include "lib3d/objects/Bone.h"

#include <memory>
#include <string>
#include <vector>

namespace zarvane::bench {

inline constexpr int kRigBones = 24;

inline std::string boneName(int b) {
    return "b" + std::to_string(b);
}

inline std::vector<std::shared_ptr<lib3d::Bone>> addBoneRig(lib3d::Object3D& root) {
    std::vector<std::shared_ptr<lib3d::Bone>> bones;
    for (int b = 0; b < kRigBones; ++b) {
        auto bone = std::make_shared<lib3d::Bone>();
        bone->name = boneName(b);
        if (b == 0) {
            root.add(bone);
        } else if (b < 8) {
            bones[b - 1]->add(bone);
        } else {
            const int limbStart = 8 + (b - 8) / 4 * 4;
            (b == limbStart ? bones[2 + (b - 8) / 4] : bones[b - 1])->add(bone);
        }
        bones.push_back(bone);
    }
    return bones;
}

} // namespace zarvane::bench
