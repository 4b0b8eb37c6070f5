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
        renderItems.push_back(std::make_unique<RenderItem>());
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
        item.program = nullptr;
        item.group = std::nullopt;
    }
}

void WebGLRenderList::sort() {
    // The comparators are called directly, so the sort can inline them.
    const auto before = [](const RenderItem* a, const RenderItem* b) {
        return painterSortStable(*a, *b) < 0;
    };
    const auto reverseBefore = [](const RenderItem* a, const RenderItem* b) {
        return reversePainterSortStable(*a, *b) < 0;
    };
    if (opaque.size() > 1) {
        std::sort(opaque.begin(), opaque.end(), before);
    }
    if (transmissive.size() > 1) {
        std::sort(transmissive.begin(), transmissive.end(), reverseBefore);
    }
    if (transparent.size() > 1) {
        std::sort(transparent.begin(), transparent.end(), reverseBefore);
    }
}

int WebGLRenderList::painterSortStable(const RenderItem& a, const RenderItem& b) {
    if (int c = compareNumbers(a.groupOrder, b.groupOrder)) {
        return c;
    }
    if (int c = compareNumbers(a.renderOrder, b.renderOrder)) {
        return c;
    }
    // Items of one material side by side: fewer program and uniform changes.
    if (a.material != b.material) {
        const int64_t aMaterial = a.material ? a.material->id : -1;
        const int64_t bMaterial = b.material ? b.material->id : -1;
        if (int c = compareNumbers(aMaterial, bMaterial)) {
            return c;
        }
    }
    if (int c = compareDepths(a.z, b.z, false)) {
        return c;
    }
    return compareNumbers(a.id, b.id);
}

int WebGLRenderList::reversePainterSortStable(const RenderItem& a, const RenderItem& b) {
    if (int c = compareNumbers(a.groupOrder, b.groupOrder)) {
        return c;
    }
    if (int c = compareNumbers(a.renderOrder, b.renderOrder)) {
        return c;
    }
    if (int c = compareDepths(a.z, b.z, true)) {
        return c;
    }
    return compareNumbers(a.id, b.id);
}

WebGLRenderList& WebGLRenderLists::get(const Object3D& scene, size_t renderCallDepth) {
    auto& lists = lists_[scene.id];
    if (lists.empty() || renderCallDepth >= lists.size()) {
        lists.push_back(std::make_unique<WebGLRenderList>());
        return *lists.back();
    }
    return *lists[renderCallDepth];
}

} // namespace lib3d
