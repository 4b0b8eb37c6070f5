// The parser's three lowest levels: buffers, buffer views and accessors. Every offset, length,
// stride, count and sparse index from the document is checked in 64 bits against the real data
// before anything is allocated or copied. Buffers and their views are slices of the bytes read
// (no copy); an accessor copies its elements into its own array with memcpy (unsigned scalars in a
// pass that also finds their largest value, for the index check).
#include "kit/Errors.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/gltf/GLTFParser.h"

#include <cstring>

namespace lib3d::loaders {

namespace {

// glTF's largest vertex stride.
constexpr int64_t kMaxByteStride = 252;

// A copy of an array's first bytes that also finds their largest element.
struct LargestCopy {
    // Component type of the array being copied; it tells largestUnsigned how to read the elements.
    zgl::ElementType type;
    int64_t elementBytes;
    // Stays at -1 unless copy runs, which is below any value an unsigned element can hold.
    double largest = -1;

    // Has the signature of a plain copy callback, so the object arrives through `context`. `count`
    // is in bytes: 12 bytes of 2-byte elements are passed on as 6 elements. largestUnsigned writes
    // the elements to `out` and returns their largest value in one pass.
    static void copy(void* out, const void* in, size_t count, void* context) {
        auto& self = *static_cast<LargestCopy*>(context);
        self.largest = largestUnsigned(in, static_cast<int64_t>(count) / self.elementBytes,
                                       self.type, out);
    }
};

// Checks that `length` bytes at `offset` lie inside `size` bytes (all non-negative, no overflow).
bool fits(int64_t offset, int64_t length, int64_t size) {
    // Subtracting from `size` avoids the sum `offset + length`, which could overflow. The first
    // test keeps `size - offset` from going negative. With size 12, offset 8 and length 4 pass (4
    // <= 4), while offset 13 fails before the subtraction.
    return offset <= size && length <= size - offset;
}

// Returns a reference into `def`, so the result is valid only as long as `def` is. A missing key
// and a value of another kind raise the same error; documentError does not return, which is why
// `v` can be dereferenced afterwards.
const kit::Map& requireMap(const kit::Map& def, const char* key, const std::string& element) {
    const kit::Value* v = def.find(key);
    if (!v || !v->isMap()) {
        documentError(element, "\"" + std::string(key) + "\" is not an object");
    }
    return v->asMap();
}

// What an accessor's elements are, as its definition declares them.
struct ElementLayout {
    // Components per item, such as 3 for a VEC3; `elementBytes` is the size of one component, so
    // an item takes the product of the two.
    int64_t itemSize;
    GLTypeData typeData;
    int64_t elementBytes;
    int64_t count;
    bool normalized;
};

// The layout of an accessor, checked: a known type and component type, and a count whose elements
// stay within the limit (as floats when `floatCopy`). `hasView` picks which table's error an
// unknown component type raises.
ElementLayout readLayout(const kit::Map& def, const std::string& element, bool hasView,
                         bool floatCopy) {
    const kit::Value* typeValue = def.find("type");
    const auto& sizes = WEBGL_TYPE_SIZES();
    // A missing "type", one that is not a text and an unknown name all end up as sizes.end(), so a
    // single test below covers the three cases.
    const auto sizeIt =
            typeValue && typeValue->isString() ? sizes.find(typeValue->asString()) : sizes.end();
    if (sizeIt == sizes.end()) {
        documentError(element,
                      "unknown \"type\" " + (typeValue ? kit::valueText(*typeValue) : "(missing)"));
    }
    const int64_t itemSize = sizeIt->second;
    const GLTypeData typeData(requireCount(def, "componentType", element));
    const auto elementBytes = typeData.getBytesPerElement();
    // An empty size means the component type is not in the table. One of the two calls below then
    // raises the error, so the size can be dereferenced further down.
    if (!elementBytes) {
        // Raises the table's own error for the code.
        if (hasView) {
            typeData.view({}, 0, 0);
        }
        typeData.createList(0);
    }
    // Anything but a boolean true counts as false; a value of the wrong kind raises no error here.
    const kit::Value* normalizedValue = def.find("normalized");
    const bool normalized =
            normalizedValue && normalizedValue->isBool() && normalizedValue->asBool();
    const int64_t count = requireCount(def, "count", element);
    // The limit is applied to the larger form the elements will take. A VEC3 of unsigned bytes
    // takes 3 bytes per item as stored but 12 as floats, so a sparse accessor over a view is
    // measured at 12.
    const int64_t copyBytes = floatCopy ? itemSize * 4 : *elementBytes * itemSize;
    // Has to come before any allocation: the products of count and item size that callers compute
    // later rely on this bound.
    requireWithinAccessorLimit(element, count, copyBytes);
    return {itemSize, typeData, *elementBytes, count, normalized};
}

// Makes a new array on each call, so the caller may write into the result. No initial bytes are
// passed to createList; the array's own starting zeros are the content.
std::shared_ptr<BufferAttribute> zerosOf(const ElementLayout& layout) {
    return GLTypeData::createBufferAttribute(
            layout.typeData.createList(layout.count * layout.itemSize), layout.itemSize,
            layout.normalized);
}

} // namespace

// Builds an all-zero attribute from the accessor's definition and keeps it in the cache, so
// repeated calls for one index get the same object. Because it is shared, a caller must not write
// into it. The layout is checked on the first call only, and a failed check leaves nothing cached.
std::shared_ptr<BufferAttribute> GLTFParser::zeroAccessor(int64_t index) {
    const std::string key = "AccessorZeros:" + std::to_string(index);
    if (auto zeros = cache.get(key).get<BufferAttribute>()) {
        return zeros;
    }
    const std::string element = "accessor " + std::to_string(index);
    // Passing false for `hasView` makes an unknown component type raise createList's error, as no
    // view is involved.
    auto zeros = zerosOf(readLayout(definitionRef("accessor", index), element, false, false));
    cache.add(key, zeros);
    return zeros;
}

// Resolves a reference against the parser's base path. An ArgumentError from the resolver is
// turned into a document error that names the element; other exceptions pass through unchanged.
std::string GLTFParser::resolveUri(const kit::Value& uri, const std::string& element) const {
    if (!uri.isString()) {
        documentError(element, "\"uri\" is not a text");
    }
    try {
        return LoaderUtils::resolveReference(uri.asString(), options.path);
    } catch (const kit::ArgumentError& e) {
        documentError(element, e.what());
    }
}

kit::Future<kit::Value> GLTFParser::loadBuffer(int64_t index) {
    // Held in the coroutine's frame, this keeps the parser alive while the load is suspended;
    // `this` alone would not.
    const auto self = shared_from_this();
    const std::string element = "buffer " + std::to_string(index);
    const kit::Map& def = definitionRef("buffer", index);

    // An absent type is accepted as well as "arraybuffer"; any other value, including one that is
    // not a text, is refused before anything is fetched.
    if (const kit::Value* type = def.find("type");
        type && !type->isAbsent() && !(type->isString() && type->asString() == "arraybuffer")) {
        throw kit::UnsupportedError("LIB3D.GLTFLoader: " + kit::valueText(*type) +
                                    " buffer type is not supported.");
    }
    const kit::Value* uri = def.find("uri");
    if (!uri || uri->isAbsent()) {
        // Only buffer 0 may leave out its uri, and only when the binary container extension is
        // present with a body. Any other buffer without a uri falls through to the error.
        if (index == 0) {
            const auto* binary = extensions.find(EXTENSIONS::KHR_BINARY_GLTF);
            const auto* container =
                    binary ? dynamic_cast<const GLTFBinaryExtension*>(binary->get()) : nullptr;
            if (container && container->body) {
                co_return bytesValue(*container->body);
            }
        }
        documentError(element, "it has no \"uri\" and there is no binary chunk to read");
    }
    const std::string url = resolveUri(*uri, element);

    // The exception is stored and reported after the handler has ended, so a failed fetch surfaces
    // as a document error that names the buffer and carries the loader's text.
    std::exception_ptr failure;
    LoadedData data;
    try {
        data = co_await fileLoader.loadAsync(url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        documentError(element, detail::errorText(failure));
    }
    co_return bytesValue(data.sharedBytes());
}

// Waits for the buffer through getDependency, then cuts a slice from its bytes. "byteStride" is
// not applied here: loadAccessor reads it from the view's definition.
kit::Future<kit::Value> GLTFParser::loadBufferView2(int64_t index) {
    const auto self = shared_from_this();
    const std::string element = "bufferView " + std::to_string(index);
    const kit::Map& def = definitionRef("bufferView", index);
    const auto bufferIndex = readReference(def, "buffer", "buffer", element);
    if (!bufferIndex) {
        documentError(element, "\"buffer\" is missing");
    }
    // A missing length gives an empty view and a missing offset starts at 0. Both are read before
    // the wait, so malformed numbers fail without loading the buffer.
    const int64_t byteLength = readCount(def, "byteLength", element).value_or(0);
    const int64_t byteOffset = readCount(def, "byteOffset", element).value_or(0);

    const auto buffer = bytesOf(co_await getDependency("buffer", *bufferIndex));
    if (!buffer) {
        documentError(element, "buffer " + std::to_string(*bufferIndex) + " has no data");
    }
    // The buffer's declared byteLength is not trusted: the real data bounds the view.
    const auto size = static_cast<int64_t>(buffer->size());
    // For example, 50 bytes at offset 100 of a 120-byte buffer fail, as only 20 remain.
    if (!fits(byteOffset, byteLength, size)) {
        rangeError(element, bytesText(byteLength) + " at byte offset " +
                                    std::to_string(byteOffset) + " lie outside buffer " +
                                    std::to_string(*bufferIndex) + " of " + bytesText(size));
    }
    co_return bytesValue(buffer->slice(byteOffset, byteLength));
}

// Works in stages whose order matters: check the definition, wait for the views, check the ranges
// against the real bytes, build the base attribute, then write the sparse values over it. The
// later stages compute pointers and divisions without checks of their own and depend on the
// earlier ones.
kit::Future<kit::Value> GLTFParser::loadAccessor(int64_t index) {
    const auto self = shared_from_this();
    const std::string element = "accessor " + std::to_string(index);
    const kit::Map& def = definitionRef("accessor", index);

    const auto viewIndex = readReference(def, "bufferView", "bufferView", element);
    const kit::Value* sparseValue = def.find("sparse");
    const bool hasSparse = sparseValue && !sparseValue->isAbsent();
    // With neither a view nor sparse data the result is an empty value, not an array of zeros. The
    // layout has not been checked at this point; zeroAccessor does that when it builds the zeros.
    if (!viewIndex && !hasSparse) {
        co_return kit::Value();
    }

    // A sparse accessor with a view becomes a float copy, which may be wider than the elements.
    const ElementLayout layout =
            readLayout(def, element, viewIndex.has_value(), hasSparse && viewIndex);
    const int64_t itemSize = layout.itemSize;
    const GLTypeData& typeData = layout.typeData;
    const int64_t elementBytes = layout.elementBytes;
    const int64_t itemBytes = elementBytes * itemSize;
    const int64_t byteOffset = readCount(def, "byteOffset", element).value_or(0);
    const bool normalized = layout.normalized;
    const int64_t count = layout.count;

    // Sparse parts, checked before anything loads.
    int64_t sparseCount = 0;
    int64_t indicesView = 0, indicesOffset = 0, indicesType = 0;
    int64_t valuesView = 0, valuesOffset = 0;
    if (hasSparse) {
        if (!sparseValue->isMap()) {
            documentError(element, "\"sparse\" is not an object");
        }
        const kit::Map& sparse = sparseValue->asMap();
        const std::string sparseElement = element + " sparse";
        sparseCount = requireCount(sparse, "count", sparseElement);
        const kit::Map& indices = requireMap(sparse, "indices", sparseElement);
        const kit::Map& values = requireMap(sparse, "values", sparseElement);
        const auto iv =
                readReference(indices, "bufferView", "bufferView", sparseElement + " indices");
        const auto vv =
                readReference(values, "bufferView", "bufferView", sparseElement + " values");
        if (!iv || !vv) {
            documentError(sparseElement, "\"bufferView\" of its indices and values is required");
        }
        indicesView = *iv;
        valuesView = *vv;
        indicesOffset = readCount(indices, "byteOffset", sparseElement).value_or(0);
        valuesOffset = readCount(values, "byteOffset", sparseElement).value_or(0);
        indicesType = requireCount(indices, "componentType", sparseElement);
        // The accepted codes are the unsigned 1, 2 and 4 byte integers, so an index cannot be
        // negative. A code missing from the table raises the table's error through view(); a known
        // one such as 5126 (float) reaches the message below.
        if (indicesType != 5121 && indicesType != 5123 && indicesType != 5125) {
            if (!GLTypeData(indicesType).getBytesPerElement()) {
                GLTypeData(indicesType).view({}, 0, 0);
            }
            documentError(sparseElement, "indices of component type " +
                                                 std::to_string(indicesType) +
                                                 " (only 5121, 5123 and 5125)");
        }
        // Sparse values are written with setX to setW, which reach four components at most, so
        // matrix types larger than that are refused. Accessors without sparse data are not limited
        // this way.
        if (itemSize > 4) {
            throw kit::UnsupportedError(
                    "LIB3D.GLTFLoader: Unsupported itemSize in sparse BufferAttribute.");
        }
    }

    std::optional<platform::ByteSlice> view;
    std::optional<int64_t> byteStride;
    if (viewIndex) {
        view = bytesOf(co_await getDependency("bufferView", *viewIndex));
        if (!view) {
            documentError(element, "bufferView " + std::to_string(*viewIndex) + " has no data");
        }
        // The stride belongs to the view's definition, so all accessors on one view share it.
        byteStride = readCount(definitionRef("bufferView", *viewIndex), "byteStride",
                               "bufferView " + std::to_string(*viewIndex));
    }
    std::optional<platform::ByteSlice> indicesBytes, valuesBytes;
    if (hasSparse) {
        indicesBytes = bytesOf(co_await getDependency("bufferView", indicesView));
        valuesBytes = bytesOf(co_await getDependency("bufferView", valuesView));
        if (!indicesBytes || !valuesBytes) {
            documentError(element, "a sparse bufferView has no data");
        }
    }

    // Where item i's first element starts in the view.
    const bool interleaved = byteStride && *byteStride != itemBytes;
    const int64_t step = interleaved ? *byteStride : itemBytes;
    if (view) {
        const auto viewSize = static_cast<int64_t>(view->size());
        // The offset is later divided by the element size to get a component index; a remainder
        // would be dropped there and the wrong bytes read.
        if (byteOffset % elementBytes != 0) {
            rangeError(element, "byteOffset " + std::to_string(byteOffset) +
                                        " is not a multiple of the element size " +
                                        std::to_string(elementBytes));
        }
        if (interleaved) {
            const int64_t stride = *byteStride;
            // Must precede the modulo below: a stride of 0 is rejected here, before it could be
            // used as a divisor. The multiple rule lets the stride be expressed in whole elements.
            if (stride < itemBytes || stride > kMaxByteStride || stride % elementBytes != 0) {
                documentError(element, "byteStride " + std::to_string(stride) + " of bufferView " +
                                               std::to_string(*viewIndex) + " does not hold its " +
                                               bytesText(itemBytes) + " items (it must lie in " +
                                               std::to_string(itemBytes) + ".." +
                                               std::to_string(kMaxByteStride) +
                                               " and be a multiple of " +
                                               std::to_string(elementBytes) + ")");
            }
            // An item must lie within one stride. With stride 24 and 12-byte items, offset 36
            // passes (12 + 12 = 24), but offset 40 fails (16 + 12 = 28).
            if (byteOffset % stride + itemBytes > stride) {
                documentError(element, "its items at byteOffset " + std::to_string(byteOffset) +
                                               " cross the stride of " + bytesText(stride));
            }
        }
        // The last item needs only its own bytes, not a whole stride.
        const int64_t span = count == 0 ? 0 : (count - 1) * step + itemBytes;
        if (!fits(byteOffset, span, viewSize)) {
            rangeError(element, std::to_string(count) + " items of " + bytesText(itemBytes) +
                                        (interleaved ? " every " + bytesText(step) : "") +
                                        " at byte offset " + std::to_string(byteOffset) +
                                        " do not fit in bufferView " + std::to_string(*viewIndex) +
                                        " of " + bytesText(viewSize));
        }
    }

    std::shared_ptr<BufferAttribute> attribute;
    // Interleaved floats keep their stride, and accessors on the same view share one buffer when
    // their slice and count agree. With stride 24, offsets 0 and 12 both give slice 0, so
    // positions and normals of equal count use the same array at component offsets 0 and 3.
    if (view && interleaved && typeData.type == 5126) {
        const int64_t stride = *byteStride;
        const int64_t slice = byteOffset / stride;
        const std::string key = "InterleavedBuffer:" + std::to_string(*viewIndex) + ":" +
                                std::to_string(typeData.type) + ":" + std::to_string(slice) + ":" +
                                std::to_string(count);
        auto buffer = cache.get(key).get<InterleavedBuffer>();
        if (!buffer) {
            // count whole strides from the slice's start; the view may end inside the last one.
            const int64_t start = slice * stride;
            const int64_t wanted = count * stride;
            // With 3 items and stride 24, 72 bytes are wanted but the view may hold 60: those 60
            // are copied, while the array is still sized for all 18 floats. `start` is at most
            // byteOffset, which the range check has kept inside the view.
            const int64_t available = std::min<int64_t>(wanted, view->size() - start);
            auto array = std::make_shared<zgl::Float32Array>(
                    wanted / elementBytes,
                    zgl::InitialBytes{view->data() + start, std::max<int64_t>(available, 0)});
            buffer = std::make_shared<InterleavedBuffer>(array, stride / elementBytes);
            cache.add(key, buffer);
        }
        // The offset inside the stride is given in components: byteOffset 36 with stride 24 leaves
        // 12 bytes, or 3 floats.
        attribute = std::make_shared<InterleavedBufferAttribute>(
                buffer, itemSize, (byteOffset % stride) / elementBytes, normalized);
    } else if (view && interleaved) {
        // The scene model's interleaved buffers hold floats: other types are gathered tight.
        auto list = typeData.createList(count * itemSize);
        auto* out = static_cast<uint8_t*>(list->rawData());
        for (int64_t i = 0; i < count; ++i) {
            // Copies the item and skips the rest of its stride. The span check covers the last
            // read, and the list was sized for count * itemSize elements, so both pointers stay in
            // range.
            std::memcpy(out + i * itemBytes, view->data() + byteOffset + i * step, itemBytes);
        }
        attribute = GLTypeData::createBufferAttribute(std::move(list), itemSize, normalized);
    } else if (view) {
        const GLTypedView elements = typeData.view(*view, byteOffset, count * itemSize);
        zgl::InitialBytes initial{elements.bytes, count * itemBytes};
        // Scalars of unsigned integers may be a primitive's indices, which are checked against
        // its positions: their largest value is found while they are copied.
        const auto& types = WEBGL_COMPONENT_TYPES();
        const auto known = types.find(typeData.type);
        // A component type missing from this table is treated as Float32, which keeps it out of
        // the unsigned path below.
        LargestCopy largest{known != types.end() ? known->second : zgl::ElementType::Float32,
                            elementBytes};
        // Sparse accessors are left out because values written later could make the recorded
        // maximum wrong.
        if (itemSize == 1 && !hasSparse && isUnsignedInteger(largest.type)) {
            initial.copy = &LargestCopy::copy;
            // Points at a local, so the copy has to finish inside createList; the result is read
            // right after that call.
            initial.context = &largest;
        }
        auto list = typeData.createList(count * itemSize, initial);
        if (initial.copy != nullptr) {
            // Keyed by the array's address, and recorded before `list` is moved from on the next
            // statement.
            largestElements[list.get()] = {list, largest.largest};
        }
        attribute = GLTypeData::createBufferAttribute(std::move(list), itemSize, normalized);
    } else {
        // Zeros of its own, not the ones zeroAccessor shares: the sparse values are written in.
        attribute = zerosOf(layout);
    }

    if (hasSparse) {
        const std::string sparseElement = element + " sparse";
        const GLTypeData indexType(indicesType);
        // The dereference relies on the earlier check that limited indicesType to three known
        // codes.
        const int64_t indexBytes = *indexType.getBytesPerElement();
        // sparseCount entries of `each` bytes at `offset`, aligned to `align`, inside the view.
        const auto checkRange = [&](const char* what, int64_t offset, int64_t each, int64_t align,
                                    const platform::ByteSlice& bytes, int64_t viewIndexOf) {
            const auto size = static_cast<int64_t>(bytes.size());
            // An entry takes at least one byte, so more entries than bytes cannot fit. Testing
            // that first also bounds sparseCount before it is multiplied. Ten 2-byte indices at
            // offset 4 of a 20-byte view fail, as 20 bytes are needed and 16 remain.
            if (offset % align != 0 || sparseCount > size ||
                !fits(offset, sparseCount * each, size)) {
                rangeError(sparseElement, std::to_string(sparseCount) + " " + what +
                                                  " at byte offset " + std::to_string(offset) +
                                                  " do not fit in bufferView " +
                                                  std::to_string(viewIndexOf));
            }
        };
        checkRange("indices", indicesOffset, indexBytes, indexBytes, *indicesBytes, indicesView);
        checkRange("values", valuesOffset, itemBytes, elementBytes, *valuesBytes, valuesView);
        // Both are read as tightly packed; a byteStride on either view is not consulted.
        const GLTypedView indices = indexType.view(*indicesBytes, indicesOffset, sparseCount);
        const GLTypedView values =
                typeData.view(*valuesBytes, valuesOffset, sparseCount * itemSize);

        // Normalized integers keep their kind: as floats GL would read the raw integers (the flag
        // means nothing for floats). Their attribute is already a tight copy of its own.
        const bool keepsKind = normalized && typeData.type != 5126;
        // This also protects the cache: an interleaved float attribute points at a buffer other
        // accessors may share, and since floats do not keep their kind, it is replaced by a
        // private copy before any sparse value is written.
        if (view && !keepsKind) {
            // Patched as a tight float copy of the elements (interleaved ones gathered first).
            auto floats = std::make_shared<zgl::Float32Array>(count * itemSize);
            for (int64_t i = 0; i < count; ++i) {
                // A window over one item, so stepping by `step` handles tight and interleaved
                // views alike. Each component is converted by value: an unsigned byte 7 becomes
                // 7.0.
                const GLTypedView item{typeData.type, view->data() + byteOffset + i * step,
                                       itemSize, elementBytes};
                for (int64_t c = 0; c < itemSize; ++c) {
                    floats->setNumber(i * itemSize + c, item.get(c));
                }
            }
            attribute = std::make_shared<Float32BufferAttribute>(std::move(floats), itemSize,
                                                                 normalized);
        }
        for (int64_t i = 0; i < sparseCount; ++i) {
            const auto k = static_cast<int64_t>(indices.get(i));
            // Checked entry by entry, just before the write. A bad index aborts the load, so a
            // half-patched attribute is not returned. Order and uniqueness are not checked: when
            // an index repeats, the later entry wins.
            if (k >= count) {
                rangeError(sparseElement, "index " + std::to_string(k) + " (entry " +
                                                  std::to_string(i) + ") is not below count " +
                                                  std::to_string(count));
            }
            // Values lie item after item: with itemSize 3, entry 2 reads elements 6, 7 and 8 and
            // stores them at item k. The tests below stop at the item's own size, so no
            // neighbouring value is read.
            attribute->setX(k, values.get(i * itemSize));
            if (itemSize >= 2) {
                attribute->setY(k, values.get(i * itemSize + 1));
            }
            if (itemSize >= 3) {
                attribute->setZ(k, values.get(i * itemSize + 2));
            }
            if (itemSize >= 4) {
                attribute->setW(k, values.get(i * itemSize + 3));
            }
        }
    }
    co_return kit::Value(attribute);
}

} // namespace lib3d::loaders
