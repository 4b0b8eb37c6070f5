#include "lib3d/renderers/webgl/WebGLRenderLists.h"

#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"

#include <algorithm>
#include <cmath>

namespace lib3d {

namespace {

int compareNumbers(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Depth order with NaN after every number (and NaN equal to NaN); `farFirst` reverses the order of
// numbers only.
int compareDepths(double a, double b, bool farFirst) {
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) {
        return aNaN == bNaN ? 0 : aNaN ? 1 : -1;
    }
    if (a == b) {
        return 0;
    }
    return (farFirst ? a > b : a < b) ? -1 : 1;
}

// Copies `from` into `to` unless `to` already holds the same pointer with the same owner.
template <class T>
void assignIfOther(std::shared_ptr<T>& to, const std::shared_ptr<T>& from) {
    if (to.get() != from.get() || to.owner_before(from) || from.owner_before(to)) {
        to = from;
    }
}

} // namespace

void WebGLRenderList::init() {
    renderItemsIndex = 0;
    opaque.clear();
    transmissive.clear();
    transparent.clear();
}

RenderItem* WebGLRenderList::getNextRenderItem(const std::shared_ptr<Object3D>& object,
                                               const std::shared_ptr<BufferGeometry>& geometry,
                                               const std::shared_ptr<Material>& material,
                                               const std::optional<GeometryGroup>& group,
                                               double z) {
    if (renderItemsIndex == renderItems.size()) {
        const size_t inBlock = renderItems.size() % kBlock;
        if (inBlock == 0) {
            blocks_.push_back(std::make_unique<RenderItem[]>(kBlock));
        }
        renderItems.push_back(&blocks_.back()[inBlock]);
    }
    RenderItem& item = *renderItems[renderItemsIndex];
    item.id = object->id;
    // A pooled item usually holds the same objects as in the last frame: the copies (two atomic
    // operations each) are left out then.
    assignIfOther(item.object, object);
    assignIfOther(item.geometry, geometry);
    assignIfOther(item.material, material);
    item.groupOrder = 0;
    item.renderOrder = object->renderOrder;
    item.z = z;
    item.group = group;
    ++renderItemsIndex;
    return &item;
}

void WebGLRenderList::push(const std::shared_ptr<Object3D>& object,
                           const std::shared_ptr<BufferGeometry>& geometry,
                           const std::shared_ptr<Material>& material,
                           const std::optional<GeometryGroup>& group, double z) {
    RenderItem* item = getNextRenderItem(object, geometry, material, group, z);
    if (material->transmission() > 0) {
        transmissive.push_back(item);
    } else if (material->transparent) {
        transparent.push_back(item);
    } else {
        opaque.push_back(item);
    }
}

void WebGLRenderList::finish() {
    for (size_t i = renderItemsIndex; i < renderItems.size(); ++i) {
        RenderItem& item = *renderItems[i];
        if (item.id == 0) {
            break;
        }
        item.id = 0;
        item.object = nullptr;
        item.geometry = nullptr;
        item.material = nullptr;
        item.group = std::nullopt;
    }
}

namespace {

// What the comparators read of an item, gathered once, so that the sort moves and compares small
// records side by side instead of reaching into every item at each comparison.
struct SortKey {
    int64_t groupOrder;
    int64_t renderOrder;
    int64_t material; // id, -1 without one
    double z;
    int64_t id;
    RenderItem* item;
};

template <bool kFarFirst>
int compareKeys(const SortKey& a, const SortKey& b) {
    if (int c = compareNumbers(a.groupOrder, b.groupOrder)) {
        return c;
    }
    if (int c = compareNumbers(a.renderOrder, b.renderOrder)) {
        return c;
    }
    // Materials count only front to back (items of one material side by side).
    if constexpr (!kFarFirst) {
        if (int c = compareNumbers(a.material, b.material)) {
            return c;
        }
    }
    if (int c = compareDepths(a.z, b.z, kFarFirst)) {
        return c;
    }
    return compareNumbers(a.id, b.id);
}

SortKey keyOf(const RenderItem& item) {
    return {item.groupOrder, item.renderOrder, item.material ? item.material->id : -1,
            item.z,          item.id,          const_cast<RenderItem*>(&item)};
}

// The items placed where the last sort put them, when that gives every item its own place and
// a strictly increasing order: then it is the one order the comparator allows, the one std::sort
// would give too. False otherwise.
template <bool kFarFirst>
bool placeAsLastSorted(const std::vector<RenderItem*>& items, std::vector<SortKey>& keys) {
    const size_t n = items.size();
    keys.assign(n, SortKey{});
    for (RenderItem* item : items) {
        const size_t at = item->sortedAt;
        if (at >= n || keys[at].item != nullptr) {
            return false;
        }
        keys[at] = keyOf(*item);
    }
    for (size_t i = 1; i < n; ++i) {
        if (compareKeys<kFarFirst>(keys[i - 1], keys[i]) >= 0) {
            return false;
        }
    }
    return true;
}

// Sorts the items as std::sort would with the comparator (same comparisons, same order).
template <bool kFarFirst>
void sortItems(std::vector<RenderItem*>& items, std::vector<SortKey>& keys) {
    if (!placeAsLastSorted<kFarFirst>(items, keys)) {
        keys.clear();
        for (RenderItem* item : items) {
            keys.push_back(keyOf(*item));
        }
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
            return compareKeys<kFarFirst>(a, b) < 0;
        });
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        items[i] = keys[i].item;
        items[i]->sortedAt = i;
    }
}

} // namespace

void WebGLRenderList::sort() {
    // The order of painterSortStable (front to back) and reversePainterSortStable.
    static thread_local std::vector<SortKey> keys;
    if (opaque.size() > 1) {
        sortItems<false>(opaque, keys);
    }
    if (transmissive.size() > 1) {
        sortItems<true>(transmissive, keys);
    }
    if (transparent.size() > 1) {
        sortItems<true>(transparent, keys);
    }
}

int WebGLRenderList::painterSortStable(const RenderItem& a, const RenderItem& b) {
    return compareKeys<false>(keyOf(a), keyOf(b));
}

int WebGLRenderList::reversePainterSortStable(const RenderItem& a, const RenderItem& b) {
    return compareKeys<true>(keyOf(a), keyOf(b));
}

WebGLRenderList& WebGLRenderLists::get(const Object3D& scene, size_t renderCallDepth) {
    return lists_.get(scene, renderCallDepth, [] { return std::make_unique<WebGLRenderList>(); });
}

} // namespace lib3d
