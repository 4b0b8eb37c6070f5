#pragma once
// SkinnedMesh: a mesh whose vertices follow up to four bones each, through the geometry's
// "skinIndex" and "skinWeight" attributes and the skeleton it is bound to. Geometry, material and
// skeleton are shared, never owned exclusively: clones share all three (a skeleton utility may
// rebind clones afterwards).
#include "kit/Value.h"
#include "lib3d/objects/Mesh.h"

#include <memory>
#include <string>
#include <vector>

namespace lib3d {

class Skeleton;

class SkinnedMesh : public Mesh {
public:
    static constexpr NodeKind ownKind = NodeKind::SkinnedMesh;
    // The mesh's construction (a null geometry becomes a new empty one), identity bind matrices, no
    // skeleton.
    explicit SkinnedMesh(std::shared_ptr<BufferGeometry> geometry = nullptr,
                         kit::Value material = {});

    // The node as a skinned mesh (told by its tag), or null.
    static SkinnedMesh* of(Object3D& node) {
        return node.isSkinnedMesh() ? static_cast<SkinnedMesh*>(&node) : nullptr;
    }
    static const SkinnedMesh* of(const Object3D& node) {
        return node.isSkinnedMesh() ? static_cast<const SkinnedMesh*>(&node) : nullptr;
    }
    // The skeleton of a skinned mesh; null for every other node.
    static Skeleton* skeletonOf(const Object3D& node) {
        const SkinnedMesh* skinned = of(node);
        return skinned ? skinned->skeleton.get() : nullptr;
    }

    // Always "attached": every world update sets `bindMatrixInverse` to the inverse of the
    // mesh's world matrix, so the skin follows its bones, not the mesh's own place.
    std::string bindingMode = "attached";
    // The bones the skin follows; null until bound.
    std::shared_ptr<Skeleton> skeleton;
    // The mesh's place when it was bound to its bones (identity until bound).
    std::shared_ptr<Matrix4> bindMatrix = std::make_shared<Matrix4>();
    // Inverse of `bindMatrix` after bind(), of the world matrix after each world update.
    std::shared_ptr<Matrix4> bindMatrixInverse = std::make_shared<Matrix4>();

    void updateMatrixWorld(bool force = false) override;
    void updateWorldMatrix(bool updateParents, bool updateChildren) override;

    // Shares the skeleton and takes the matrix's values and their inverse.
    void bind(std::shared_ptr<Skeleton> skeleton, const Matrix4& bindMatrix);
    // Scales each item of "skinWeight" so that its absolute values add up to 1; an all-zero item
    // becomes (1, 0, 0, 0). A missing fourth weight reads as 0 and only the item's own components
    // are written.
    void normalizeSkinWeights();
    // `target` holds vertex `index`'s position on entry and its skinned position on return, from
    // the bones' current world matrices. An influence whose bone index is not a bone of the
    // skeleton (or whose weight is not a number) is skipped; without a skeleton or skin attributes
    // for the vertex, `target` is left as it is.
    Vector3& boneTransform(int64_t index, Vector3& target) const;

    // What the skinning of many vertices at one moment shares (a ray cast skins three per
    // triangle): the geometry's "skinIndex" and "skinWeight" (null where absent), found once, and
    // each bone's world matrix times its inverse, made on first use. Valid while the geometry's
    // attributes, the skeleton and the bones stay as they are.
    struct SkinAttributes {
        std::shared_ptr<BufferAttribute> index;
        std::shared_ptr<BufferAttribute> weight;
        std::vector<Matrix4> boneMatrices;
        std::vector<bool> boneMatrixMade;
    };
    SkinAttributes skinAttributes() const;
    // boneTransform with what the vertices share.
    Vector3& boneTransform(int64_t index, Vector3& target, SkinAttributes& skin) const;

    // "bindMatrix" and "bindMatrixInverse" here, every other name by the node's table.
    std::shared_ptr<Matrix4> getValue(const std::string& name) override;

    // The mesh's copy (no children), then the bind matrices' values and the source's skeleton
    // itself. `source` must be a skinned mesh (kit::TypeError otherwise; nothing is copied then).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    // A new SkinnedMesh over the same geometry and material, copied from this one.
    Ptr clone(bool recursive = true) const override;

private:
    void followWorld();
};

} // namespace lib3d
