#pragma once
// Skeleton: the ordered joints of one skin, their inverse bind matrices, and the float array of
// bone offset matrices (16 numbers per bone, column-major) that the vertex shader reads through the
// bone texture.
//
// Ownership: bones are scene nodes owned by their parents; the skeleton holds them by shared_ptr in
// its own list (a copy of the list it was given), except a bone that is an ancestor of a mesh bound
// to it (releaseAncestorsOf): that bone owns the mesh, the mesh owns the skeleton, so the skeleton
// holds it weakly and its slot in `bones` is empty; bone(i) reads every slot. The inverse matrices
// are one shared list object: a clone shares it. The skeleton owns `boneMatrices` and its bone
// texture. The texture is a view of that array: disposing the texture (directly or through
// dispose()) releases the texture only, so the matrices stay valid and a later computeBoneTexture
// makes a new texture over them.
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"
#include "lib3d/core/IdText.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Matrix4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {

class Bone;
class DataTexture;
class Object3D;

class Skeleton : public kit::Object {
public:
    using BoneList = std::vector<std::shared_ptr<Bone>>;
    using InverseList = std::vector<Matrix4>;

    // `boneInverses` is kept as the very list object (null counts as a new empty list). Runs
    // init().
    Skeleton(BoneList bones, std::shared_ptr<InverseList> boneInverses);
    ~Skeleton() override;

    IdText uuid;
    BoneList bones;
    std::shared_ptr<InverseList> boneInverses;
    std::shared_ptr<zgl::Float32Array> boneMatrices;
    std::shared_ptr<DataTexture> boneTexture;
    int64_t boneTextureSize = 4;
    // The renderer's frame number of the last update; -1 before the first.
    int64_t frame = -1;

    // The side of the square float texture that holds `boneCount` bones at four texels each: the
    // smallest power of two whose square holds them, never below 4 (also for no bones).
    static int64_t textureSizeFor(int64_t boneCount);

    // Sizes `boneMatrices` (zeros) and settles the inverse list: an empty list is computed from the
    // bones' current world matrices; a list of another length than the bones is replaced, after a
    // console line, by identity matrices.
    void init();
    // Refills the inverse list in place from the inverses of the bones' current world matrices.
    void calculateInverses();
    // Writes each bone's world matrix times its inverse bind matrix into `boneMatrices` and marks
    // the bone texture for upload. Bones past the array's capacity or past the inverse list are not
    // written. A bone texture that was disposed directly is dropped here (boneTexture becomes
    // null), so the next draw makes a new one.
    void update();
    // A new float RGBA texture over `boneMatrices` itself (no copy), nearest filtered, marked for
    // upload.
    Skeleton& computeBoneTexture();
    // The bone of slot i, whether held here or released; null for an empty slot, a slot past the
    // list, or a released bone that has been freed since.
    std::shared_ptr<Bone> bone(size_t i) const;
    // From now on holds weakly each bone of this list that is an ancestor of `node` (a skinned
    // mesh bound to this skeleton): held strongly, the bone, the mesh and the skeleton would keep
    // each other alive for ever. The bone's own parent (or whoever holds the top node) keeps it.
    void releaseAncestorsOf(const Object3D& node);
    // The first bone with exactly that name, or null.
    std::shared_ptr<Bone> getBoneByName(const std::string& name) const;
    // A new skeleton over a copy of the bone list and the same inverse list object.
    std::shared_ptr<Skeleton> clone() const;
    // Disposes the bone texture (its "dispose" event lets the renderer free the GL texture) and
    // drops it.
    void dispose();

private:
    // The released bones by slot (empty until a bone is released).
    std::vector<std::weak_ptr<Bone>> released_;
};

} // namespace lib3d
