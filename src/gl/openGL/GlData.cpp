/*
 * Turns what callers pass as vertex, uniform and pixel data into pointer-and-length views that GL
 * can read, and works out how many bytes a texture upload takes from client memory. A native array
 * is checked and then viewed in place, while a list is converted into the view's own vector, which
 * the view then points to. Both paths end by setting the pointer and size together, so a rejected
 * input throws before a view exists. The byte count at the end is separate arithmetic that touches
 * no view.
 */
#include "gl/openGL/GlData.h"

#include "kit/Checked.h"
#include "kit/Errors.h"

#include <cstring>
#include <string>

namespace zgl {

namespace {

// The last branch takes whatever is neither float nor int32_t, so it is right only for the three
// element types instantiated below. A further type needs its own branch here and in elementName.
template <class E>
constexpr ElementType elementTypeOf() {
    if constexpr (std::is_same_v<E, float>) {
        return ElementType::Float32;
    } else if constexpr (std::is_same_v<E, int32_t>) {
        return ElementType::Int32;
    } else {
        return ElementType::Uint32;
    }
}

template <class E>
constexpr const char* elementName() {
    if constexpr (std::is_same_v<E, float>) {
        return "a Float32Array or a list of numbers";
    } else if constexpr (std::is_same_v<E, int32_t>) {
        return "an Int32Array or a list of integers";
    } else {
        return "a Uint32Array or a list of integers";
    }
}

[[noreturn]] void throwDisposed(const NativeArrayBase& array) {
    throw kit::StateError(std::string(array.className()) + " handed to GL after dispose");
}

[[noreturn]] void throwToPointer(const std::string& typeName) {
    throw kit::TypeError(" OpenGLContextES toPointer " + typeName + " TODO ");
}

} // namespace

// Lets the shared_ptr constructor delegate to the reference constructor: the null test has to run
// before the pointer is dereferenced in the initializer list.
template <class E>
const NativeArrayBase& GlElements<E>::checked(const NativeArrayBase* array) {
    if (array == nullptr) {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got Null");
    }
    return *array;
}

template <class E>
GlElements<E>::GlElements(const NativeArrayBase& array) {
    setArray(array);
}

template <class E>
void GlElements<E>::setArray(const NativeArrayBase& array) {
    // The element type is tested before disposal, so a disposed array of the wrong type is
    // reported as a TypeError, not a StateError.
    if (array.elementType() != elementTypeOf<E>()) {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got " +
                             std::string(array.className()));
    }
    if (array.disposed()) {
        throwDisposed(array);
    }
    // Only the pointer and length are kept, not ownership: the caller's array must stay alive and
    // undisposed while the view is in use.
    view_ = {static_cast<const E*>(array.rawData()), static_cast<size_t>(array.length())};
}

template <class E>
GlElements<E>::GlElements(const kit::List& list) {
    copyList(list);
}

template <class E>
GlElements<E>::GlElements(const kit::Value& value) {
    if (value.isList()) {
        copyList(value.asList());
    } else if (auto array = value.get<NativeArrayBase>()) {
        setArray(*array);
    } else {
        throw kit::TypeError(std::string("expected ") + elementName<E>() + ", got " +
                             value.typeName());
    }
}

template <class E>
void GlElements<E>::copyList(const kit::List& list) {
    copy_.reserve(list.size());
    for (const kit::Value& v : list) {
        if constexpr (std::is_same_v<E, float>) {
            if (!v.isNumber()) {
                throw kit::TypeError(std::string("expected ") + elementName<E>() +
                                     ", got a list holding " + v.typeName());
            }
            copy_.push_back(detail::toFloat32(v.asDouble()));
        } else {
            if (!v.isInt()) {
                throw kit::TypeError(std::string("expected ") + elementName<E>() +
                                     ", got a list holding " + v.typeName());
            }
            // GL takes the low 32 bits, as for every integer argument.
            copy_.push_back(static_cast<E>(static_cast<uint32_t>(v.asInt())));
        }
    }
    // Set after the last push_back, because the span takes the vector's final address and size; an
    // empty list gives an empty view.
    view_ = copy_;
}

// The member templates are defined in this file and the header declares these instantiations
// extern, so these lines supply the code that other files link against.
template class GlElements<float>;
template class GlElements<int32_t>;
template class GlElements<uint32_t>;

GlPixels::GlPixels(const NativeArrayBase& array) {
    setArray(array);
}

GlPixels::GlPixels(const kit::List& list) {
    copyList(list, nullptr);
}

GlPixels::GlPixels(const kit::Value& value) {
    if (value.isNull()) {
        // Leaves given_ false, so isNull() answers true. GlElements, by contrast, rejects a null
        // value.
        return;
    }
    if (auto array = value.get<NativeArrayBase>()) {
        setArray(*array);
    } else if (value.isList()) {
        copyList(value.asList(), &value);
    } else {
        throwToPointer(value.typeName());
    }
}

void GlPixels::setArray(const NativeArrayBase& array) {
    if (array.disposed()) {
        throwDisposed(array);
    }
    // Unlike GlElements, no element type is compared here: pixels are passed on as raw memory with
    // a length in bytes.
    data_ = array.rawData();
    bytes_ = array.lengthInBytes();
    given_ = true;
}

void GlPixels::copyList(const kit::List& list, const kit::Value* whole) {
    // A first pass validates every element and picks one format for the whole list, since a real
    // may come after integers: [1, 2.5] becomes two floats, [1, 2] two unsigned integers, 8 bytes
    // either way.
    bool anyReal = false;
    for (const kit::Value& v : list) {
        if (!v.isNumber()) {
            // Names the type of the whole list, not of the offending element. A caller that has no
            // Value passes null, and the list is wrapped in one only for this message.
            throwToPointer(whole ? whole->typeName() : kit::Value(list).typeName());
        }
        anyReal = anyReal || v.isDouble();
    }
    copy_.resize(list.size() * 4);
    std::byte* out = copy_.data();
    for (const kit::Value& v : list) {
        if (anyReal) {
            const float f = detail::toFloat32(v.asDouble());
            std::memcpy(out, &f, 4);
        } else {
            // Keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF.
            const auto u = static_cast<uint32_t>(v.asInt());
            std::memcpy(out, &u, 4);
        }
        out += 4;
    }
    data_ = copy_.data();
    bytes_ = static_cast<int64_t>(copy_.size());
    given_ = true;
}

namespace {

// Components of one pixel group for a client pixel format; 0 for a format not known here.
int64_t formatComponents(uint32_t format) {
    switch (format) {
        case 0x1903: // RED
        case 0x1904: // GREEN
        case 0x1905: // BLUE
        case 0x1906: // ALPHA
        case 0x1909: // LUMINANCE
        case 0x1902: // DEPTH_COMPONENT
        case 0x1901: // STENCIL_INDEX
        // One component is enough: the packed depth-stencil types below carry both parts in one
        // element, and unpackBytes ignores the component count for packed types.
        case 0x84F9: // DEPTH_STENCIL
        case 0x8D94: // RED_INTEGER
            return 1;
        case 0x8227: // RG
        case 0x8228: // RG_INTEGER
        case 0x190A: // LUMINANCE_ALPHA
            return 2;
        case 0x1907: // RGB
        case 0x80E0: // BGR
        case 0x8D98: // RGB_INTEGER
        case 0x8D9A: // BGR_INTEGER
            return 3;
        case 0x1908: // RGBA
        case 0x80E1: // BGRA
        case 0x8D99: // RGBA_INTEGER
        case 0x8D9B: // BGRA_INTEGER
            return 4;
        default:
            return 0;
    }
}

// Bytes of one element of a client pixel type; a packed type's element is the whole pixel group.
struct TypeSize {
    int64_t bytes = 0;
    bool packed = false;
};

TypeSize typeSize(uint32_t type) {
    switch (type) {
        case 0x1400: // BYTE
        case 0x1401: // UNSIGNED_BYTE
            return {1, false};
        case 0x1402: // SHORT
        case 0x1403: // UNSIGNED_SHORT
        case 0x140B: // HALF_FLOAT
            return {2, false};
        case 0x1404: // INT
        case 0x1405: // UNSIGNED_INT
        case 0x1406: // FLOAT
            return {4, false};
        case 0x8032: // UNSIGNED_BYTE_3_3_2
        case 0x8362: // UNSIGNED_BYTE_2_3_3_REV
            return {1, true};
        case 0x8363: // UNSIGNED_SHORT_5_6_5
        case 0x8364: // UNSIGNED_SHORT_5_6_5_REV
        case 0x8033: // UNSIGNED_SHORT_4_4_4_4
        case 0x8365: // UNSIGNED_SHORT_4_4_4_4_REV
        case 0x8034: // UNSIGNED_SHORT_5_5_5_1
        case 0x8366: // UNSIGNED_SHORT_1_5_5_5_REV
            return {2, true};
        case 0x8035: // UNSIGNED_INT_8_8_8_8
        case 0x8367: // UNSIGNED_INT_8_8_8_8_REV
        case 0x8036: // UNSIGNED_INT_10_10_10_2
        case 0x8368: // UNSIGNED_INT_2_10_10_10_REV
        case 0x84FA: // UNSIGNED_INT_24_8
        case 0x8C3B: // UNSIGNED_INT_10F_11F_11F_REV
        case 0x8C3E: // UNSIGNED_INT_5_9_9_9_REV
            return {4, true};
        case 0x8DAD: // FLOAT_32_UNSIGNED_INT_24_8_REV
            return {8, true};
        default:
            // Zero bytes marks an unknown type, which unpackBytes turns into -1.
            return {};
    }
}

} // namespace

int64_t unpackBytes(const UnpackLayout& layout, int64_t width, int64_t height, int64_t depth,
                    uint32_t format, uint32_t type) {
    const int64_t components = formatComponents(format);
    const TypeSize element = typeSize(type);
    // Tested before the sizes, so an unknown format or type gives -1 even for an empty image.
    if (components == 0 || element.bytes == 0) {
        return -1;
    }
    if (width <= 0 || height <= 0 || depth <= 0) {
        return 0;
    }
    // Rows padded to the unpack alignment, optional row length, image height and skips.
    const int64_t alignment = layout.alignment;
    // RGB as UNSIGNED_BYTE takes 3 bytes a group, but as UNSIGNED_SHORT_5_6_5 it takes 2, not 6.
    const int64_t groupBytes = element.packed ? element.bytes : element.bytes * components;
    const int64_t rowGroups = layout.rowLength > 0 ? layout.rowLength : width;
    // Saturating arithmetic keeps huge sizes huge; a wrapped product could come out small and pass
    // for a modest upload.
    int64_t rowStride = kit::saturatingMul(rowGroups, groupBytes);
    // Rounds the row up to a multiple of the alignment: 5 RGB byte pixels take 15 bytes, and with
    // alignment 4 the stride is (15 + 3) / 4 * 4 = 16. The test for a positive alignment also
    // prevents a division by zero.
    if (element.bytes < alignment && alignment > 0) {
        rowStride = kit::saturatingMul((kit::saturatingAdd(rowStride, alignment - 1)) / alignment,
                                       alignment);
    }
    const int64_t imageStride =
            kit::saturatingMul(rowStride, layout.imageHeight > 0 ? layout.imageHeight : height);
    // Counts up to the last byte read, not whole strides: full images before the last one, full
    // rows before its last row, then that row's pixels without padding. For 5 x 2 RGB byte pixels
    // at alignment 4 that is 0 + 16 + 15 = 31, not 32; with skipRows 1 it is 47.
    int64_t bytes = kit::saturatingMul(imageStride, layout.skipImages + depth - 1);
    bytes = kit::saturatingAdd(bytes, kit::saturatingMul(rowStride, layout.skipRows + height - 1));
    bytes = kit::saturatingAdd(bytes, kit::saturatingMul(groupBytes, layout.skipPixels + width));
    return bytes;
}

} // namespace zgl
