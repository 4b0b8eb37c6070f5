/*
 * Gives the glTF loader its lookup tables, typed access to raw buffer bytes, checked reading of
 * document fields and a fast maximum over unsigned elements. A component type number leads through
 * the size table to a range-checked view, whose elements are then read as doubles, or to a newly
 * created typed array that createBufferAttribute wraps by its runtime class. The field readers
 * share one convention: an absent field yields an empty result, while a malformed one throws an
 * error naming the element. The require functions build on them and throw where a value is missing
 * or too large. The tables are function-local constants, built on first use and unchanged
 * afterwards.
 */
#include "lib3d/loaders/gltf/GLTFHelper.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/core/BufferAttribute.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lib3d::loaders {

// Elements are loaded with no byte swapping: the bytes 01 02 read as a 16-bit unsigned value must
// give 513, where a big-endian machine would give 258.
static_assert(std::endian::native == std::endian::little,
              "glTF data is little-endian and is copied byte for byte");

// Returned by reference to one static instance, so callers may keep the reference; the values are
// copied into owning strings from the class constants.
const kit::OrderedMap<std::string, std::string>& EXTENSIONS::table() {
    static const kit::OrderedMap<std::string, std::string> table = {
            {"KHR_BINARY_GLTF", std::string(KHR_BINARY_GLTF)},
            {"KHR_DRACO_MESH_COMPRESSION", std::string(KHR_DRACO_MESH_COMPRESSION)},
            {"KHR_LIGHTS_PUNCTUAL", std::string(KHR_LIGHTS_PUNCTUAL)},
            {"KHR_MATERIALS_CLEARCOAT", std::string(KHR_MATERIALS_CLEARCOAT)},
            {"KHR_MATERIALS_IOR", std::string(KHR_MATERIALS_IOR)},
            {"KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS",
             std::string(KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS)},
            {"KHR_MATERIALS_SHEEN", std::string(KHR_MATERIALS_SHEEN)},
            {"KHR_MATERIALS_SPECULAR", std::string(KHR_MATERIALS_SPECULAR)},
            {"KHR_MATERIALS_TRANSMISSION", std::string(KHR_MATERIALS_TRANSMISSION)},
            {"KHR_MATERIALS_UNLIT", std::string(KHR_MATERIALS_UNLIT)},
            {"KHR_MATERIALS_VOLUME", std::string(KHR_MATERIALS_VOLUME)},
            {"KHR_TEXTURE_BASISU", std::string(KHR_TEXTURE_BASISU)},
            {"KHR_TEXTURE_TRANSFORM", std::string(KHR_TEXTURE_TRANSFORM)},
            {"KHR_MESH_QUANTIZATION", std::string(KHR_MESH_QUANTIZATION)},
            {"EXT_TEXTURE_WEBP", std::string(EXT_TEXTURE_WEBP)},
            {"EXT_MESHOPT_COMPRESSION", std::string(EXT_MESHOPT_COMPRESSION)},
            {"MSFT_TEXTURE_DDS", std::string(MSFT_TEXTURE_DDS)},
    };
    return table;
}

// The keys must stay in step with the byte-size table below and with the switches in
// GLTypedView::get and createList. 5124 has no entry, so it counts as unsupported throughout.
const std::map<int64_t, zgl::ElementType>& WEBGL_COMPONENT_TYPES() {
    static const std::map<int64_t, zgl::ElementType> table = {
            {5120, zgl::ElementType::Int8},   {5121, zgl::ElementType::Uint8},
            {5122, zgl::ElementType::Int16},  {5123, zgl::ElementType::Uint16},
            {5125, zgl::ElementType::Uint32}, {5126, zgl::ElementType::Float32},
    };
    return table;
}

const std::map<int64_t, int64_t>& WEBGL_COMPONENT_TYPES_BYTES_PER_ELEMENT() {
    static const std::map<int64_t, int64_t> table = {{5120, 1}, {5121, 1}, {5122, 2},
                                                     {5123, 2}, {5125, 4}, {5126, 4}};
    return table;
}

// Components per item, not bytes. The byte size of an item is this times the component size: a
// VEC3 of 5126 takes 3 * 4 = 12 bytes. The transparent comparator allows a lookup by string_view
// without building a string.
const std::map<std::string, int64_t, std::less<>>& WEBGL_TYPE_SIZES() {
    static const std::map<std::string, int64_t, std::less<>> table = {
            {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
            {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
    return table;
}

// --- GLTypeData --------------------------------------------------------------------------------

namespace {

// The memcpy makes the read valid at any memory address, where dereferencing a cast pointer would
// need alignment. A double holds every value of the six component types exactly, 32-bit integers
// included.
template <class E>
double load(const uint8_t* p) {
    E e;
    std::memcpy(&e, p, sizeof e);
    return static_cast<double>(e);
}

} // namespace

// The index is not checked against the view's count, so the caller must keep i within 0 and count
// - 1. The raw component value comes back; no normalization is applied here.
double GLTypedView::get(int64_t i) const {
    const uint8_t* p = bytes + i * bytesPerElement;
    switch (type) {
        case 5120:
            return load<int8_t>(p);
        case 5121:
            return load<uint8_t>(p);
        case 5122:
            return load<int16_t>(p);
        case 5123:
            return load<uint16_t>(p);
        case 5125:
            return load<uint32_t>(p);
        // Stands for 5126: GLTypeData::view throws for a type without a known size, so a view made
        // there reaches this branch only with floats.
        default:
            return load<float>(p);
    }
}

std::optional<int64_t> GLTypeData::getBytesPerElement() const {
    const auto& table = WEBGL_COMPONENT_TYPES_BYTES_PER_ELEMENT();
    const auto it = table.find(type);
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The offset must be a multiple of the element size, counted from the start of the span. With type
// 5123 and 10 bytes, offset 4 and count 3 fit (6 bytes wanted, 6 left), count 4 throws (8 wanted),
// and offset 3 throws as misaligned. A count of 0 at offset 10 is accepted.
GLTypedView GLTypeData::view(std::span<const uint8_t> bytes, int64_t byteOffset,
                             int64_t count) const {
    const auto size = getBytesPerElement();
    if (!size) {
        throw kit::TypeError(" GLTFHelper GLTypeData view type: " + std::to_string(type) +
                             " is not support ...");
    }
    const auto total = static_cast<int64_t>(bytes.size());
    // count <= total guards the product against overflow.
    if (byteOffset < 0 || count < 0 || byteOffset % *size != 0 || byteOffset > total ||
        count > total || count * *size > total - byteOffset) {
        throw kit::RangeError("GLTFHelper GLTypeData view: " + std::to_string(count) +
                              " elements of " + std::to_string(*size) + " bytes at byte offset " +
                              std::to_string(byteOffset) + " do not fit in " +
                              std::to_string(total) + " bytes");
    }
    // The view only points into the span and owns nothing, so the bytes must outlive it.
    return GLTypedView{type, bytes.data() + byteOffset, count, *size};
}

std::shared_ptr<zgl::NativeArrayBase> GLTypeData::createList(int64_t count,
                                                             zgl::InitialBytes initial) const {
    // Accepts the same six types as the size table and throws for others, so a type that passes
    // here also has an element size.
    switch (type) {
        case 5120:
            return std::make_shared<zgl::Int8Array>(count, initial);
        case 5121:
            return std::make_shared<zgl::Uint8Array>(count, initial);
        case 5122:
            return std::make_shared<zgl::Int16Array>(count, initial);
        case 5123:
            return std::make_shared<zgl::Uint16Array>(count, initial);
        case 5125:
            return std::make_shared<zgl::Uint32Array>(count, initial);
        case 5126:
            return std::make_shared<zgl::Float32Array>(count, initial);
        default:
            throw kit::TypeError(" GLTFHelper GLTypeData  createList type: " +
                                 std::to_string(type) + " is not support ...");
    }
}

std::shared_ptr<BufferAttribute>
GLTypeData::createBufferAttribute(std::shared_ptr<zgl::NativeArrayBase> list, int64_t itemSize,
                                  bool normalized) {
    // The attribute class follows from the runtime class of the list, not from this object's type
    // field. A null list fails every cast and ends in the TypeError below, reported as "Null".
    if (auto a = std::dynamic_pointer_cast<zgl::Float32Array>(list)) {
        return std::make_shared<Float32BufferAttribute>(std::move(a), itemSize, normalized);
    }
    if (auto a = std::dynamic_pointer_cast<zgl::Uint8Array>(list)) {
        return std::make_shared<Uint8BufferAttribute>(std::move(a), itemSize, normalized);
    }
    if (auto a = std::dynamic_pointer_cast<zgl::Int8Array>(list)) {
        return std::make_shared<Int8BufferAttribute>(std::move(a), itemSize, normalized);
    }
    if (auto a = std::dynamic_pointer_cast<zgl::Uint16Array>(list)) {
        return std::make_shared<Uint16BufferAttribute>(std::move(a), itemSize, normalized);
    }
    if (auto a = std::dynamic_pointer_cast<zgl::Int16Array>(list)) {
        return std::make_shared<Int16BufferAttribute>(std::move(a), itemSize, normalized);
    }
    if (auto a = std::dynamic_pointer_cast<zgl::Uint32Array>(list)) {
        return std::make_shared<Uint32BufferAttribute>(std::move(a), itemSize, normalized);
    }
    throw kit::TypeError("GLTFHelper createBufferAttribute  array.runtimeType : " +
                         std::string(list ? list->className() : "Null") + " is not support yet");
}

// --- User data ---------------------------------------------------------------------------------

void assignExtrasToUserData(kit::Map& userData, const kit::Map& definition) {
    const kit::Value* extras = definition.find("extras");
    if (!extras || extras->isAbsent()) {
        return;
    }
    // Only an object can be merged key by key. Extras of another kind are legal in a document, so
    // they are logged and dropped rather than failing the load.
    if (extras->isMap()) {
        for (const auto& [key, value] : extras->asMap()) {
            userData.set(key, value);
        }
        return;
    }
    kit::console::log("LIB3D.GLTFLoader: Ignoring primitive type .extras, " +
                      kit::valueText(*extras));
}

void addUnknownExtensionsToUserData(const GLTFExtensionMap& extensions, kit::Map& userData,
                                    const kit::Map& definition) {
    const kit::Value* list = definition.find("extensions");
    if (!list || !list->isMap()) {
        return;
    }
    for (const auto& [name, value] : list->asMap()) {
        // Extensions present in this map are skipped; only the rest are kept for the user.
        if (extensions.contains(name)) {
            continue;
        }
        // Looked up inside the loop so that userData gains "gltfExtensions" only once there is an
        // extension to store. A value there that is not a map is replaced, since asMap needs one.
        kit::Value& slot = userData["gltfExtensions"];
        if (!slot.isMap()) {
            slot = kit::Map{};
        }
        slot.asMap().set(name, value);
    }
}

kit::Value bytesValue(platform::ByteSlice bytes) {
    return kit::Value::of(std::move(bytes));
}

// A null pointer becomes a default-constructed value instead of a slice over nothing.
kit::Value bytesValue(platform::SharedBytes bytes) {
    return bytes ? bytesValue(platform::ByteSlice(std::move(bytes))) : kit::Value();
}

// The inverse of bytesValue: a value holding anything but a byte slice gives nullopt, not an
// error.
std::optional<platform::ByteSlice> bytesOf(const kit::Value& value) {
    if (const auto held = value.get<platform::ByteSlice>()) {
        return *held;
    }
    return std::nullopt;
}

// --- Checked readers ---------------------------------------------------------------------------

void rangeError(const std::string& element, const std::string& fault) {
    throw kit::RangeError("LIB3D.GLTFLoader: " + element + ": " + fault);
}

// Throws a FormatError where rangeError throws a RangeError, so callers can tell the two apart by
// type. It does not return, which is why readers below may end with it instead of a return
// statement.
void documentError(const std::string& element, const std::string& fault) {
    throw kit::FormatError("LIB3D.GLTFLoader: " + element + ": " + fault);
}

void requireWithinAccessorLimit(const std::string& element, int64_t count, int64_t itemBytes,
                                const std::string& what) {
    // Dividing the limit avoids the overflow that count * itemBytes could cause; itemBytes must be
    // positive. Rounding down is exact enough: were the limit 100 and items 12 bytes, 100 / 12
    // gives 8, so 8 items (96 bytes) pass and 9 (108) fail.
    if (count > kMaxAccessorBytes / itemBytes) {
        documentError(element, what + "count " + std::to_string(count) + " of " +
                                       bytesText(itemBytes) + " items exceeds the limit of " +
                                       bytesText(kMaxAccessorBytes));
    }
}

std::string bytesText(int64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Null means the extension is not there, which includes an "extensions" value that is not an
// object. A named extension that is present but not an object throws. The pointer refers into the
// definition and is valid only as long as that is.
const kit::Map* extensionObject(const kit::Map& definition, std::string_view name,
                                const std::string& element) {
    const kit::Value* extensions = definition.find("extensions");
    if (!extensions || !extensions->isMap()) {
        return nullptr;
    }
    const kit::Value* ext = extensions->asMap().find(name);
    if (!ext || ext->isAbsent()) {
        return nullptr;
    }
    if (!ext->isMap()) {
        documentError(element, "\"" + std::string(name) + "\" is not an object");
    }
    return &ext->asMap();
}

std::optional<int64_t> readCount(const kit::Map& definition, std::string_view key,
                                 const std::string& element) {
    return readCount(definition.find(key), key, element);
}

std::optional<int64_t> readCount(const kit::Value* v, std::string_view key,
                                 const std::string& element) {
    if (!v || v->isAbsent()) {
        return std::nullopt;
    }
    // 2^53, the bound up to which a double represents every integer exactly, so integer and
    // floating-point spellings of a number follow one range.
    constexpr int64_t kMax = int64_t(1) << 53;
    if (v->isInt() && v->asInt() >= 0 && v->asInt() <= kMax) {
        return v->asInt();
    }
    if (v->isDouble()) {
        const double d = v->asDouble();
        // Accepts 3.0 as 3 and rejects 3.5 and -1.0; NaN fails the comparisons and is rejected
        // too. The range is tested before the cast because casting an out-of-range double to an
        // integer is undefined.
        if (d >= 0 && d <= static_cast<double>(kMax) && std::floor(d) == d) {
            return static_cast<int64_t>(d);
        }
    }
    documentError(element, "\"" + std::string(key) + "\" is not a valid non-negative integer (" +
                                   kit::valueText(*v) + ")");
}

// A key whose value is absent counts as not given, matching how readCount and listRef treat it.
bool isGiven(const kit::Map& definition, std::string_view key) {
    const kit::Value* v = definition.find(key);
    return v && !v->isAbsent();
}

const kit::List& listRef(const kit::Map& definition, std::string_view key,
                         const std::string& element) {
    // Static so that the reference returned for a missing list stays valid after the call. For a
    // list that is present, the reference points into the definition.
    static const kit::List none;
    const kit::Value* v = definition.find(key);
    if (!v || v->isAbsent()) {
        return none;
    }
    if (!v->isList()) {
        documentError(element, "\"" + std::string(key) + "\" is not a list");
    }
    return v->asList();
}

kit::List readList(const kit::Map& definition, std::string_view key, const std::string& element) {
    return listRef(definition, key, element);
}

int64_t requireCount(const kit::Map& definition, std::string_view key, const std::string& element) {
    const auto v = readCount(definition, key, element);
    // Tests the optional, not the number, so a count of 0 is returned as a valid value. A
    // malformed value has already thrown inside readCount.
    if (!v) {
        documentError(element, "\"" + std::string(key) + "\" is missing");
    }
    return *v;
}

namespace {

// The largest of the first n elements of E, or -1 when n is 0.
template <class E>
[[gnu::always_inline]] inline double largestOf(const void* data, int64_t n) {
    // -1 lets the caller tell "no elements" from a largest element of 0.
    if (n == 0) {
        return -1;
    }
    const E* elements = static_cast<const E*>(data);
    // Four running maxima over the four quarters: the compiler keeps each in its own vector
    // register, so the pass runs at the speed of the loads rather than of one max chain.
    const int64_t q = n / 4;
    // Zero is the smallest value of an unsigned E, so it is a correct start; with a signed E an
    // all-negative input would wrongly yield 0.
    E m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    for (int64_t i = 0; i < q; ++i) {
        m0 = std::max(m0, elements[i]);
        m1 = std::max(m1, elements[q + i]);
        m2 = std::max(m2, elements[2 * q + i]);
        m3 = std::max(m3, elements[3 * q + i]);
    }
    E largest = std::max(std::max(m0, m1), std::max(m2, m3));
    // Picks up the elements the quarters leave over: with n = 10, q is 2, the quarters cover 0 to
    // 7 and this loop takes 8 and 9. For n below 4 it does all the work.
    for (int64_t i = 4 * q; i < n; ++i) {
        largest = std::max(largest, elements[i]);
    }
    return static_cast<double>(largest);
}

// The same while copying the elements to out: one pass where a copy and then a read took two.
// The stores keep the loop at the speed of the copy, so one running maximum does. The elements
// are read as bytes: a buffer's data need not be aligned in memory.
template <class E>
[[gnu::always_inline]] inline double copyLargestOf(void* out, const void* data, int64_t n) {
    if (n == 0) {
        return -1;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The destination is written through a typed pointer, so unlike the source it must be aligned
    // for E, and it needs room for n elements.
    E* copy = static_cast<E*>(out);
    E largest = 0;
    for (int64_t i = 0; i < n; ++i) {
        E v;
        std::memcpy(&v, bytes + i * sizeof(E), sizeof(E));
        copy[i] = v;
        largest = std::max(largest, v);
    }
    return static_cast<double>(largest);
}

} // namespace

// Every index of a model passes through here once; the baseline instruction set has no unsigned
// 16-bit maximum, so where the processor has wider vectors a second copy runs at the speed of its
// loads.
[[gnu::target_clones("avx2", "default")]] double
largestUnsigned(const void* data, int64_t n, zgl::ElementType type, void* copyTo) {
    // The two helpers are forced inline so that their loops are compiled into each clone with that
    // clone's instruction set. Without copyTo the data is read through typed pointers and must be
    // aligned; with it, only copyTo must be.
    switch (type) {
        case zgl::ElementType::Uint8:
            return copyTo ? copyLargestOf<uint8_t>(copyTo, data, n) : largestOf<uint8_t>(data, n);
        case zgl::ElementType::Uint16:
            return copyTo ? copyLargestOf<uint16_t>(copyTo, data, n) : largestOf<uint16_t>(data, n);
        // Every type other than Uint8 and Uint16 is read as 32-bit unsigned, so callers must pass
        // only unsigned element types.
        default:
            return copyTo ? copyLargestOf<uint32_t>(copyTo, data, n) : largestOf<uint32_t>(data, n);
    }
}

} // namespace lib3d::loaders
