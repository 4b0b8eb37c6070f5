#pragma once
// Typed access to an attribute's items for the bulk operations (bounds, transforms, ray casts):
// the element type is resolved once per call, then the loop reads memory directly. Items that do
// not lie wholly inside the array are left to the checked accessors, so that their errors and
// absent reads stay exactly as they were.
#include "lib3d/core/BufferAttribute.h"

#include <algorithm>
#include <cstdint>

namespace lib3d::typed {

// `count` items of element type E: component c of item i is first[i * stride + c].
template <class E>
struct TypedItems {
    E* first;
    int64_t stride;
    int64_t count;
    E* item(int64_t i) const { return first + i * stride; }
};

// The number of leading items of the layout whose first `components` components lie within its
// array (0 without live memory).
inline int64_t wholeItems(const ItemLayout& l, int components) {
    if (!l.array || l.array->rawData() == nullptr || l.stride < 1 || l.offset < 0 || l.count <= 0) {
        return 0;
    }
    const int64_t room = l.array->length() - l.offset - components;
    return room < 0 ? 0 : std::min(l.count, room / l.stride + 1);
}

// Calls f(TypedItems<E>) for the element type of the attribute's array over its whole items;
// returns how many items f was given.
template <class F>
int64_t visitItems(const BufferAttribute& attribute, int components, F&& f) {
    const ItemLayout l = attribute.itemLayout();
    const int64_t n = wholeItems(l, components);
    if (n == 0) {
        return 0;
    }
    void* base = l.array->rawData();
    const auto items = [&](auto* typed) {
        using E = std::remove_pointer_t<decltype(typed)>;
        f(TypedItems<E>{typed + l.offset, l.stride, n});
    };
    switch (l.array->elementType()) {
        case zgl::ElementType::Float32:
            items(static_cast<float*>(base));
            break;
        case zgl::ElementType::Uint8:
            items(static_cast<uint8_t*>(base));
            break;
        case zgl::ElementType::Int8:
            items(static_cast<int8_t*>(base));
            break;
        case zgl::ElementType::Uint16:
            items(static_cast<uint16_t*>(base));
            break;
        case zgl::ElementType::Int16:
            items(static_cast<int16_t*>(base));
            break;
        case zgl::ElementType::Uint32:
            items(static_cast<uint32_t*>(base));
            break;
        case zgl::ElementType::Int32:
            items(static_cast<int32_t*>(base));
            break;
    }
    return n;
}

// The float items an in-place transform of three components may rewrite directly: a float array
// whose items do not overlap the next item's first components. Null items otherwise.
inline TypedItems<float> writableFloatXYZ(const BufferAttribute& attribute) {
    const ItemLayout l = attribute.itemLayout();
    if (!l.array || l.array->elementType() != zgl::ElementType::Float32 ||
        l.offset + 3 > l.stride) {
        return {nullptr, 0, 0};
    }
    const int64_t n = wholeItems(l, 3);
    if (n == 0) {
        return {nullptr, 0, 0};
    }
    return {static_cast<float*>(l.array->rawData()) + l.offset, l.stride, n};
}

} // namespace lib3d::typed
