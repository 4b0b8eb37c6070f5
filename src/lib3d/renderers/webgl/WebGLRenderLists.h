#pragma once
// The drawables of one render call, split into the opaque, transmissive and transparent lists and
// sorted for drawing. Items come from a pool owned by the list that only grows, so a steady scene
// allocates nothing per frame; each item keeps its address for the life of the list. Lists are
// cached per scene and render-call depth, so a nested render call gets its own list and
// leaves the outer call's intact.
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/renderers/webgl/WebGLSceneEntries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace lib3d {

class Material;
class Object3D;

// One drawable: a material of an object, optionally restricted to one geometry group. A pool item
// not in use holds no object (every id, 0 included, is some node's).
struct RenderItem {
    // The object's, kept beside the other keys: sorts of items at one depth compare it often.
    int64_t id = 0;
    std::shared_ptr<Object3D> object;
    std::shared_ptr<BufferGeometry> geometry;
    std::shared_ptr<Material> material;
    int64_t renderOrder = 0;
    double z = 0;
    // The group drawn, or none for the whole draw range; a copy, so a geometry edited during the
    // frame cannot leave it dangling.
    std::optional<GeometryGroup> group;
    // Where the last sort put the item in its list: a frame that pushes the same items in the
    // same order finds them sorted by placing each there.
    uint32_t sortedAt = UINT32_MAX;
    // Where this frame's push put it, so that a list moved towards the last order can be put back.
    uint32_t pushedAt = 0;
};

class WebGLRenderList {
public:
    void init();
    // Takes the next pool item (made on first need) and fills it.
    RenderItem* getNextRenderItem(const std::shared_ptr<Object3D>& object,
                                  const std::shared_ptr<BufferGeometry>& geometry,
                                  const std::shared_ptr<Material>& material,
                                  const std::optional<GeometryGroup>& group, double z);
    // Transmissive when the material's transmission is above 0, else transparent when the
    // material is, else opaque.
    void push(const std::shared_ptr<Object3D>& object,
              const std::shared_ptr<BufferGeometry>& geometry,
              const std::shared_ptr<Material>& material, const std::optional<GeometryGroup>& group,
              double z);
    // Drops the references of the pool items not handed out this call, up to the first one
    // already clear (holding no object).
    void finish();
    // Drops the references of every item: the next call fills the list afresh.
    void release() {
        init();
        finish();
    }
    void sort();

    // Three-way comparisons (negative: a first). Both are strict weak orderings: a NaN depth
    // comes after every number, and NaN ties go on to the later keys.
    static int painterSortStable(const RenderItem& a, const RenderItem& b);
    static int reversePainterSortStable(const RenderItem& a, const RenderItem& b);

    // The pool's items in the order handed out (made ones, in use or not).
    size_t poolSize() const { return made_; }
    RenderItem& pooled(size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    size_t renderItemsIndex = 0;
    std::vector<RenderItem*> opaque;
    std::vector<RenderItem*> transmissive;
    std::vector<RenderItem*> transparent;

private:
    // Items are made a block at a time: one allocation per item was most of what a drawn node
    // costs the list.
    static constexpr size_t kBlock = 64;
    std::vector<std::unique_ptr<RenderItem[]>> blocks_;
    size_t made_ = 0;
};

class WebGLRenderLists {
public:
    // The list of `scene` for this depth: the first request for a scene makes its list at
    // position 0 whatever the depth; a later depth beyond the stored ones appends one more.
    // Lists of scenes that have gone are dropped.
    WebGLRenderList& get(const Object3D& scene, size_t renderCallDepth);
    void dispose() { lists_.clear(); }
    // The scenes that have lists.
    size_t size() { return lists_.size(); }

private:
    WebGLSceneEntries<WebGLRenderList> lists_;
};

} // namespace lib3d
