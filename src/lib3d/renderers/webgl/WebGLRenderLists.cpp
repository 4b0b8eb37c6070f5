#include "lib3d/renderers/webgl/WebGLRenderLists.h"

#include "kit/Checked.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

// Writes `value` into `field` unless it holds it already (a depth to the bit). A pooled item
// usually gets last frame's values again, and a cache line left unwritten needs no write-back (the
// items of a large scene do not stay in the cache from one frame to the next).
template <class T>
void keep(T& field, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        if (kit::sameBits(field, value)) {
            return;
        }
    } else if (field == value) {
        return;
    }
    field = value;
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
    if (renderItemsIndex == made_) {
        if (made_ % kBlock == 0) {
            blocks_.push_back(std::make_unique<RenderItem[]>(kBlock));
        }
        ++made_;
    }
    RenderItem& item = pooled(renderItemsIndex);
    keep(item.id, object->id);
    // A pooled item usually holds the same objects as in the last frame: the copies (two atomic
    // operations each) are left out then.
    assignIfOther(item.object, object);
    assignIfOther(item.geometry, geometry);
    assignIfOther(item.material, material);
    keep(item.renderOrder, object->renderOrder);
    keep(item.z, z);
    keep(item.group, group);
    ++renderItemsIndex;
    return &item;
}

void WebGLRenderList::push(const std::shared_ptr<Object3D>& object,
                           const std::shared_ptr<BufferGeometry>& geometry,
                           const std::shared_ptr<Material>& material,
                           const std::optional<GeometryGroup>& group, double z) {
    RenderItem* item = getNextRenderItem(object, geometry, material, group, z);
    std::vector<RenderItem*>& list = material->transmission() > 0 ? transmissive
                                     : material->transparent      ? transparent
                                                                  : opaque;
    keep(item->pushedAt, static_cast<uint32_t>(list.size()));
    list.push_back(item);
}

void WebGLRenderList::finish() {
    for (size_t i = renderItemsIndex; i < made_; ++i) {
        RenderItem& item = pooled(i);
        if (!item.object) {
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

// Groups do not order their objects yet: every item's group order is 0, so the render order comes
// first.
template <bool kFarFirst>
int compareItems(const RenderItem& a, const RenderItem& b) {
    if (int c = compareNumbers(a.renderOrder, b.renderOrder)) {
        return c;
    }
    // Materials count only front to back (items of one material side by side).
    if constexpr (!kFarFirst) {
        if (int c = compareNumbers(a.material ? a.material->id : -1,
                                   b.material ? b.material->id : -1)) {
            return c;
        }
    }
    if (int c = compareDepths(a.z, b.z, kFarFirst)) {
        return c;
    }
    return compareNumbers(a.id, b.id);
}

template <bool kFarFirst>
bool before(const RenderItem* a, const RenderItem* b) {
    return compareItems<kFarFirst>(*a, *b) < 0;
}

// Moves each item to the place its `at` member names, through a list of places filled in the
// items' own order. Not in place: a walk from item to item must read each item before it knows the
// next, and a large list's items are not in the nearest caches (that walk was most of the sort).
// False, with the items as they were, when two items name one place or a place is out of range.
template <uint32_t RenderItem::*at>
bool placeBy(std::vector<RenderItem*>& items, std::vector<RenderItem*>& places) {
    const size_t n = items.size();
    places.assign(n, nullptr);
    for (RenderItem* item : items) {
        const size_t to = item->*at;
        if (to >= n || places[to] != nullptr) {
            return false;
        }
        places[to] = item;
    }
    items.swap(places);
    return true;
}

// Sorts the items as std::sort would with the comparator from the order they were pushed in (same
// comparisons, same order). The list of places lives for one sort: a kept one held as many records
// as the largest list ever sorted. When the last sort's places give every item its own place and a
// strictly increasing order, that is the one order the comparator allows, and the items are only
// moved there; otherwise they go back to their pushed order and are sorted.
template <bool kFarFirst>
void sortItems(std::vector<RenderItem*>& items) {
    std::vector<RenderItem*> places;
    bool placed = placeBy<&RenderItem::sortedAt>(items, places);
    for (size_t i = 1; placed && i < items.size(); ++i) {
        placed = before<kFarFirst>(items[i - 1], items[i]);
    }
    if (!placed) {
        // The pushed places are 0 to n - 1, each once: this always succeeds (and leaves items
        // already in their pushed order as they are).
        placeBy<&RenderItem::pushedAt>(items, places);
        std::sort(items.begin(), items.end(), before<kFarFirst>);
        // Each item learns its new place (a list placed by the last order already is there).
        for (size_t i = 0; i < items.size(); ++i) {
            keep(items[i]->sortedAt, static_cast<uint32_t>(i));
        }
    }
}

} // namespace

void WebGLRenderList::sort() {
    // The order of painterSortStable (front to back) and reversePainterSortStable.
    if (opaque.size() > 1) {
        sortItems<false>(opaque);
    }
    if (transmissive.size() > 1) {
        sortItems<true>(transmissive);
    }
    if (transparent.size() > 1) {
        sortItems<true>(transparent);
    }
}

int WebGLRenderList::painterSortStable(const RenderItem& a, const RenderItem& b) {
    return compareItems<false>(a, b);
}

int WebGLRenderList::reversePainterSortStable(const RenderItem& a, const RenderItem& b) {
    return compareItems<true>(a, b);
}

WebGLRenderList& WebGLRenderLists::get(const Object3D& scene, size_t renderCallDepth) {
    return lists_.get(scene, renderCallDepth, [] { return std::make_unique<WebGLRenderList>(); });
}

} // namespace lib3d
