#pragma once
// GLTFHelper: the constant tables that the glTF loader and parser share (extension names, binary
// chunk types, component and element types), GLTypeData over a component type code, the two
// user-data operations of every glTF builder, and the checked readers of document fields.
//
// Numbers from a document are untrusted: the readers accept integers written as integral reals
// (3.0) and refuse fractions, negatives, NaN and values past 2^53 with an error naming the element.
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lib3d {
class BufferAttribute;
}

namespace lib3d::loaders {

class GLTFExtension;

// The glTF extension names by constant name.
struct EXTENSIONS {
    static constexpr std::string_view KHR_BINARY_GLTF = "KHR_binary_glTF";
    static constexpr std::string_view KHR_DRACO_MESH_COMPRESSION = "KHR_draco_mesh_compression";
    static constexpr std::string_view KHR_LIGHTS_PUNCTUAL = "KHR_lights_punctual";
    static constexpr std::string_view KHR_MATERIALS_CLEARCOAT = "KHR_materials_clearcoat";
    static constexpr std::string_view KHR_MATERIALS_IOR = "KHR_materials_ior";
    static constexpr std::string_view KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS =
            "KHR_materials_pbrSpecularGlossiness";
    static constexpr std::string_view KHR_MATERIALS_SHEEN = "KHR_materials_sheen";
    static constexpr std::string_view KHR_MATERIALS_SPECULAR = "KHR_materials_specular";
    static constexpr std::string_view KHR_MATERIALS_TRANSMISSION = "KHR_materials_transmission";
    static constexpr std::string_view KHR_MATERIALS_UNLIT = "KHR_materials_unlit";
    static constexpr std::string_view KHR_MATERIALS_VOLUME = "KHR_materials_volume";
    static constexpr std::string_view KHR_TEXTURE_BASISU = "KHR_texture_basisu";
    static constexpr std::string_view KHR_TEXTURE_TRANSFORM = "KHR_texture_transform";
    static constexpr std::string_view KHR_MESH_QUANTIZATION = "KHR_mesh_quantization";
    static constexpr std::string_view EXT_TEXTURE_WEBP = "EXT_texture_webp";
    static constexpr std::string_view EXT_MESHOPT_COMPRESSION = "EXT_meshopt_compression";
    static constexpr std::string_view MSFT_TEXTURE_DDS = "MSFT_texture_dds";

    // The whole table, constant name to extension name, in the order above.
    static const kit::OrderedMap<std::string, std::string>& table();
};

// The chunk types of the binary container: "JSON" and "BIN\0" read as little-endian integers.
struct BINARY_EXTENSION_CHUNK_TYPES {
    static constexpr uint32_t JSON = 0x4E4F534A;
    static constexpr uint32_t BIN = 0x004E4942;
};

// Component type code to element type, and to bytes per element; accessor type to components.
// Built at first use, never changed. Code 5124 (signed 32-bit) is in none of them.
const std::map<int64_t, zgl::ElementType>& WEBGL_COMPONENT_TYPES();
const std::map<int64_t, int64_t>& WEBGL_COMPONENT_TYPES_BYTES_PER_ELEMENT();
const std::map<std::string, int64_t, std::less<>>& WEBGL_TYPE_SIZES();
// The number under key, or the fallback when absent; a documentError naming element and key when
// it is not a number.
double readNumber(const kit::Map& definition, std::string_view key, double fallback,
                  const std::string& element);
// GL filter and wrap enumerants to the library's filter and wrapping constants.
const std::map<int64_t, int>& WEBGL_FILTERS();
const std::map<int64_t, int>& WEBGL_WRAPPINGS();

// Elements of one component type over a span of bytes (no copy), read with memcpy: the bytes of a
// file carry no alignment promise.
struct GLTypedView {
    int64_t type = 0;
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
    int64_t bytesPerElement = 0;

    // Element i widened to a double (the caller keeps i below count).
    double get(int64_t i) const;
};

// The typed views, zero-filled lists and element size of one component type code.
class GLTypeData {
public:
    explicit GLTypeData(int64_t type) : type(type) {}
    int64_t type;

    // count elements starting byteOffset bytes into bytes: TypeError " GLTFHelper GLTypeData view
    // type: <code> is not support ..." for a code outside the tables, RangeError when the elements
    // do not fit or byteOffset is not a multiple of the element size.
    GLTypedView view(std::span<const uint8_t> bytes, int64_t byteOffset, int64_t count) const;
    // A new native array of count elements, zero-filled: TypeError " GLTFHelper GLTypeData
    // createList type: <code> is not support ..." for a code outside the tables.
    // With initial bytes, the list's memory starts as those bytes (the rest zero).
    std::shared_ptr<zgl::NativeArrayBase> createList(int64_t count,
                                                     zgl::InitialBytes initial = {}) const;
    // The code's size, or nothing for a code outside the tables.
    std::optional<int64_t> getBytesPerElement() const;

    // The typed attribute class over the array by its element type (Float32BufferAttribute for a
    // Float32Array...); TypeError "GLTFHelper createBufferAttribute  array.runtimeType : <class> is
    // not support yet" for any other array.
    static std::shared_ptr<BufferAttribute>
    createBufferAttribute(std::shared_ptr<zgl::NativeArrayBase> list, int64_t itemSize,
                          bool normalized);
};

// Uint8, Uint16 or Uint32: the element types that glTF allows for indices.
inline bool isUnsignedInteger(zgl::ElementType type) {
    return type == zgl::ElementType::Uint8 || type == zgl::ElementType::Uint16 ||
           type == zgl::ElementType::Uint32;
}

// The largest of n unsigned integers of the type (8, 16 or 32 bits) at data, or -1 when n is 0.
// With copyTo, the n elements are also copied there in the same pass.
double largestUnsigned(const void* data, int64_t n, zgl::ElementType type, void* copyTo = nullptr);

// The parser's extension map: name to extension object; a null object stands for a name that a
// registered plugin serves ("true").
using GLTFExtensionMap = kit::OrderedMap<std::string, std::shared_ptr<GLTFExtension>>;

// The definition's "extras" object copied into userData (shallow, keys overwritten); any other
// "extras" value prints "LIB3D.GLTFLoader: Ignoring primitive type .extras, <value>".
void assignExtrasToUserData(kit::Map& userData, const kit::Map& definition);
// Each of the definition's "extensions" that the extension map lacks, under
// userData["gltfExtensions"][name], in the order of the JSON object.
void addUnknownExtensionsToUserData(const GLTFExtensionMap& extensions, kit::Map& userData,
                                    const kit::Map& definition);

// Bytes (a buffer or a buffer view) as the parser's dependencies carry them, and back; nothing
// when the value holds no bytes. A null pointer gives the absent value.
kit::Value bytesValue(platform::ByteSlice bytes);
kit::Value bytesValue(platform::SharedBytes bytes);
std::optional<platform::ByteSlice> bytesOf(const kit::Value& value);

// --- Checked readers of document fields --------------------------------------------------------

// Throws kit::FormatError "LIB3D.GLTFLoader: <element>: <fault>".
[[noreturn]] void documentError(const std::string& element, const std::string& fault);

// Throws kit::RangeError "LIB3D.GLTFLoader: <element>: <fault>" (data outside its container).
[[noreturn]] void rangeError(const std::string& element, const std::string& fault);

// The most bytes that the elements of one accessor may take, zeros that stand for one included.
inline constexpr int64_t kMaxAccessorBytes = platform::kMaxReadBytes;
// A documentError naming element ("<what>count N of B bytes items exceeds the limit of ...") when
// count items of itemBytes each (both non-negative, itemBytes above 0) take more than
// kMaxAccessorBytes; checked without overflow, before anything is allocated.
void requireWithinAccessorLimit(const std::string& element, int64_t count, int64_t itemBytes,
                                const std::string& what = "");
// "1 byte", "N bytes".
std::string bytesText(int64_t n);

// The object under name in the definition's "extensions", or null when it has none; a
// documentError naming element when it is there but not an object.
const kit::Map* extensionObject(const kit::Map& definition, std::string_view name,
                                const std::string& element);

// A non-negative integer (integral reals accepted, at most 2^53) under key, or nothing when the key
// is absent; anything else is a documentError naming element and key.
std::optional<int64_t> readCount(const kit::Map& definition, std::string_view key,
                                 const std::string& element);
// The same for a value read under key elsewhere (a list's element, a map's entry).
std::optional<int64_t> readCount(const kit::Value* value, std::string_view key,
                                 const std::string& element);
// The key is present and not null.
bool isGiven(const kit::Map& definition, std::string_view key);
// The list under key, empty when absent; a documentError naming element and key when it is not a
// list.
kit::List readList(const kit::Map& definition, std::string_view key, const std::string& element);
// The same list in place (valid while the definition is unchanged).
const kit::List& listRef(const kit::Map& definition, std::string_view key,
                         const std::string& element);

// As readCount, but an absent key is an error too.
int64_t requireCount(const kit::Map& definition, std::string_view key, const std::string& element);

} // namespace lib3d::loaders
