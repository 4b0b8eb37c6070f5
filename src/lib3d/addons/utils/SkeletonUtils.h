#pragma once
// SkeletonUtils: copies of node trees that hold skinned meshes. A plain recursive clone shares the
// source's skeletons, so the copy would follow every pose of the source; `clone` gives each copied
// skinned mesh a skeleton over the copy's own bones. Class-level operations only, no state.
#include <functional>
#include <memory>

namespace lib3d {

class Object3D;

class SkeletonUtils {
public:
    // The recursive clone of source with every skinned mesh bound to a new skeleton over the
    // bones at the same places in the copy (same order, same inverse bind matrices, the source
    // mesh's bind matrix). A bone outside the cloned tree stays the source's bone (one console
    // line). The source does not change.
    static std::shared_ptr<Object3D> clone(const std::shared_ptr<Object3D>& source);

    // Calls callback(a, b), then walks a's children in order with b's child at the same index
    // (null when b is null or has fewer children).
    static void parallelTraverse(Object3D* a, Object3D* b,
                                 const std::function<void(Object3D* a, Object3D* b)>& callback);
};

} // namespace lib3d
