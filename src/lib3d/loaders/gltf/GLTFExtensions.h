#pragma once
// GLTFExtension: one extension object of a glTF load, with its extension name and the optional
// hooks through which the parser lets it take part (the parser answers the same hooks). An empty
// hook is skipped; a hook answers a future whose value is absent for "nothing", which lets the next
// candidate answer. The plugins fill only the hooks they need.
//
// GLTFBinaryExtension: the binary container read into its JSON text and its BIN chunk.
//
// Ownership: the parser owns its plugins and extension objects; a plugin keeps a plain pointer to
// the parser that made it.
#include "kit/Future.h"
#include "kit/Value.h"
#include "platform/Bytes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lib3d {
class Texture;
}

namespace lib3d::loaders {

class GLTFExtension : public kit::Object {
public:
    using IndexHook = std::function<kit::Future<kit::Value>(int64_t index)>;

    GLTFExtension() = default;
    explicit GLTFExtension(std::string name) : name(std::move(name)) {}
    GLTFExtension(const GLTFExtension&) = delete;
    GLTFExtension& operator=(const GLTFExtension&) = delete;

    std::string name;

    // Marks placed in the document before anything loads.
    std::function<kit::Future<kit::Value>()> _markDefs;
    IndexHook loadMaterial;         // a material
    IndexHook loadMesh;             // a scene object
    IndexHook getMaterialType;      // a material class
    IndexHook createNodeAttachment; // an object to attach to the node
    // Fills the material's parameter map.
    std::function<kit::Future<kit::Value>(int64_t materialIndex, kit::Map& materialParams)>
            extendMaterialParams;
    IndexHook loadBufferView; // the view's bytes
    IndexHook loadTexture;    // a Texture
    IndexHook createNodeMesh; // a scene object
};

// The texture transform: answers transformed copies of textures; it has no hooks.
class GLTFTextureTransformExtension : public GLTFExtension {
public:
    GLTFTextureTransformExtension();

    // A clone of texture with the transform's "offset", "rotation" and "scale" (as repeat); the
    // given texture does not change. A malformed member fails with a documentError.
    std::shared_ptr<Texture> extendTexture(const Texture& texture, const kit::Map& transform) const;
};

class GLTFParser;

// The unlit material: a basic material with the base colour, opacity and colour map.
class GLTFMaterialsUnlitExtension : public GLTFExtension {
public:
    GLTFMaterialsUnlitExtension();

    // "MeshBasicMaterial"; its getMaterialType hook answers the same whatever the index.
    kit::Value getMaterialClass() const;
    // Writes "color", "opacity" and "map" (sRGB) from the definition's "pbrMetallicRoughness";
    // materialParams must outlive the returned future.
    kit::Future<kit::Value> extendParams(kit::Map& materialParams, kit::Map materialDef,
                                         GLTFParser& parser) const;
};

class GLTFBinaryExtension : public GLTFExtension {
public:
    struct Header {
        std::string magic;
        uint32_t version = 0;
        uint32_t length = 0;
    };

    // Reads a container: "LIB3D.GLTFLoader: Unsupported glTF-Binary header." for a bad magic,
    // "LIB3D.GLTFLoader: Legacy binary file detected." below version 2, an error naming the chunk
    // for one that runs past the data, "LIB3D.GLTFLoader: JSON content not found." without a JSON
    // chunk, and the UTF-8 error of a JSON chunk that is not UTF-8.
    explicit GLTFBinaryExtension(std::span<const uint8_t> bytes);
    // The same over bytes that the BIN chunk then shares instead of copying.
    explicit GLTFBinaryExtension(platform::SharedBytes bytes);

    // The JSON chunk's text, read in place: valid while this object lives.
    std::string_view content;
    // The BIN chunk, or nothing when there is none.
    std::optional<platform::ByteSlice> body;
    Header header;

private:
    platform::ByteSlice json_;
};

} // namespace lib3d::loaders
