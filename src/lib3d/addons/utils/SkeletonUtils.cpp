/*
 * Clones a node tree, then gives its skinned meshes skeletons made of the clone's own bones.
 * Source and clone are walked in step to record which nodes match, and a second pass over the
 * clone exchanges the bones through that record. The record has to be complete first, because a
 * mesh can precede its bones in the tree.
 */
#include "lib3d/addons/utils/SkeletonUtils.h"

#include "kit/Console.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <unordered_map>
#include <vector>

namespace lib3d {

void SkeletonUtils::parallelTraverse(Object3D* a, Object3D* b,
                                     const std::function<void(Object3D*, Object3D*)>& callback) {
    // An explicit stack: model trees can be deeper than the call stack allows.
    std::vector<std::pair<Object3D*, Object3D*>> pending{{a, b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        callback(x, y);
        const auto& children = x->children();
        // Pushed last to first, so that child 0 ends on top of the stack and children are visited
        // in order.
        for (size_t i = children.size(); i-- > 0;) {
            Object3D* other = y && i < y->children().size() ? y->children()[i].get() : nullptr;
            pending.emplace_back(children[i].get(), other);
        }
    }
}

std::shared_ptr<Object3D> SkeletonUtils::clone(const std::shared_ptr<Object3D>& source) {
    const auto copy = source->clone();
    std::unordered_map<const Object3D*, Object3D*> sourceByClone;
    std::unordered_map<const Object3D*, Object3D*> cloneBySource;
    parallelTraverse(source.get(), copy.get(), [&](Object3D* s, Object3D* c) {
        if (c) {
            sourceByClone[c] = s;
        }
        cloneBySource[s] = c;
    });

    copy->traverse([&](Object3D& node) {
        auto* mesh = as<SkinnedMesh>(&node);
        if (!mesh) {
            return;
        }
        const auto it = sourceByClone.find(mesh);
        const auto* sourceMesh = it == sourceByClone.end() ? nullptr : as<SkinnedMesh>(it->second);
        if (!sourceMesh || !sourceMesh->skeleton) {
            return;
        }
        // Meshes that share a skeleton in the source each clone it here and end up with one
        // apiece.
        mesh->skeleton = sourceMesh->skeleton->clone();
        mesh->bindMatrix->copy(*sourceMesh->bindMatrix);
        // The cloned skeleton still lists the source's bones, which are the keys of cloneBySource.
        // A null bone, or one without a Bone as its counterpart, stays as it is.
        for (auto& bone : mesh->skeleton->bones) {
            const auto found = bone ? cloneBySource.find(bone.get()) : cloneBySource.end();
            Object3D* counterpart = found == cloneBySource.end() ? nullptr : found->second;
            auto* copiedBone = as<Bone>(counterpart);
            if (!copiedBone) {
                kit::console::log("LIB3D.SkeletonUtils: bone \"" +
                                  (bone ? bone->name.str() : std::string()) +
                                  "\" lies outside the cloned hierarchy; the copy keeps it");
                continue;
            }
            // Shares ownership with the clone's tree; a fresh shared_ptr on the raw pointer would
            // delete the bone twice.
            bone = std::static_pointer_cast<Bone>(copiedBone->shared_from_this());
        }
        mesh->bind(mesh->skeleton, *mesh->bindMatrix);
    });
    return copy;
}

} // namespace lib3d
