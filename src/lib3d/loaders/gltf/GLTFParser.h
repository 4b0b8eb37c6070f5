#pragma once
// GLTFParser: turns one glTF 2.0 document into scene objects. Every definition (node 3, accessor 7)
// loads at most once per parse through the dependency cache; `getDependency` dispatches each kind
// to its builder, asking the plugins' hooks first where the kind has one.
//
// The document is untrusted: every index, count, offset and stride is checked before use, and a
// fault fails the load with "LIB3D.GLTFLoader: " and the element named ("accessor 3: bufferView 9
// does not exist"). The document stays mutable: `_markDefs` writes its marks into it.
//
// Ownership: the parser owns its document, plugins, extension objects and caches; the result map
// of `parse` holds the parser under "parser". Plugins hold a plain pointer back to the parser.
#include "kit/Future.h"
#include "kit/Value.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/loaders/gltf/GLTFHelper.h"
#include "lib3d/loaders/gltf/GLTFRegistry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lib3d {
class BufferGeometry;
class Material;
class Object3D;
} // namespace lib3d

namespace lib3d::loaders {

// What the glTF loader hands the parser.
struct GLTFParserOptions {
    std::string path;
    std::string crossOrigin = "anonymous";
    kit::Map requestHeader;
    std::shared_ptr<LoadingManager> manager;
    kit::Value ktx2Loader;     // never set: no KTX2 decoder
    kit::Value meshoptDecoder; // never set: no meshopt decoder
};

class GLTFParser : public GLTFExtension, public std::enable_shared_from_this<GLTFParser> {
public:
    using OnLoad = std::function<void(const kit::Map& result)>;

    // Reference counts of the meshes and cameras that nodes name, by index.
    struct RefCache {
        std::map<int64_t, int64_t> refs;
        std::map<int64_t, int64_t> uses;
    };
    struct PrimitiveCacheEntry {
        kit::Value primitive;
        // The finished geometry.
        std::shared_ptr<BufferGeometry> promise;
    };

    // json: the document (a JSON object).
    GLTFParser(kit::Value json, GLTFParserOptions options);

    FileLoader fileLoader;
    kit::Value json;
    GLTFExtensionMap extensions;
    kit::OrderedMap<std::string, std::shared_ptr<GLTFExtension>> plugins;
    GLTFParserOptions options;
    GLTFRegistry cache;
    // Each created node, material and texture to the record naming its definition.
    std::map<std::weak_ptr<kit::Object>, kit::Map, std::owner_less<>> associations;
    kit::OrderedMap<std::string, PrimitiveCacheEntry> primitiveCache;
    RefCache meshCache;
    RefCache cameraCache;
    std::unordered_set<std::string> nodeNamesUsed;
    // The plugins in registration order, as the hook calls share them (see pluginSnapshot).
    using PluginList = std::vector<std::shared_ptr<GLTFExtension>>;
    std::shared_ptr<const PluginList> pluginSnapshot_;
    // The kinds of definition a parse asks for on every reference ("accessors", "nodes", ...).
    static constexpr size_t kKnownKindCount = 13;
    // Per known kind, one more than the place of its list among the document's entries (0: not
    // known), checked against the key at each use.
    mutable std::array<size_t, kKnownKindCount> definitionSlots_{};
    // Per base name, the first suffix that may still be free: every one below it is taken, so
    // many nodes of one name do not search from 1 each time.
    std::unordered_map<std::string, int64_t> nextNameSuffix;
    TextureLoader textureLoader;
    std::map<std::string, kit::Value> textureCache;
    std::map<int64_t, kit::Value> sourceCache;
    // Materials whose normal scale y this parse has negated (by uuid); clones inherit the mark.
    std::unordered_set<std::string> normalScaleFlipped;
    // Geometries whose index values were checked against their positions (by id).
    std::unordered_set<int64_t> indexChecked;
    // The largest element of each unsigned scalar accessor array built here, found as its bytes
    // were copied, so that the index check needs no second pass over them. An entry serves the
    // check once, and only for the same array (a replaced one is read again).
    struct LargestElement {
        std::weak_ptr<const zgl::NativeArrayBase> array;
        double largest = -1;
    };
    std::unordered_map<const zgl::NativeArrayBase*, LargestElement> largestElements;

    // Loads the document's scenes, animations and cameras and completes with the result map
    // ("scene", "scenes", "animations", "cameras", "asset", "parser", "userData") after onLoad
    // ran; fails with the first error of any builder.
    kit::Future<kit::Map> parse(OnLoad onLoad = nullptr);

    // The object of one definition, from the cache or loaded (absent for a definition without
    // data). An unknown type fails with "GLTFParser getDependency Unknown type: <type>".
    kit::Future<kit::Value> getDependency(std::string type, int64_t index);
    // Every definition of the type, in document order, cached as one list under the bare type.
    kit::Future<kit::List> getDependencies(std::string type);

    // Asks fn of each plugin in registration order and then of the parser; the first non-absent
    // answer. fn answers an empty future (valid() false) for an empty hook.
    using HookCall = std::function<kit::Future<kit::Value>(GLTFExtension&)>;
    kit::Future<kit::Value> _invokeOne(HookCall fn);
    // Asks fn of the parser and then of each plugin, one after the other; the non-absent answers.
    kit::Future<kit::List> _invokeAll(HookCall fn);

    // The plugins in registration order, one list shared by the hook calls for as long as the
    // registered plugins stay the same (the parser itself is no entry: it would own itself).
    std::shared_ptr<const PluginList> pluginSnapshot();

    // The parser's own marks: joints "isBone", meshes of skinned nodes "isSkinnedMesh", and the
    // reference counts of meshes and cameras.
    void markDefs();
    void _addNodeRef(RefCache& cache, std::optional<int64_t> index);
    std::shared_ptr<Object3D> _getNodeRef(RefCache& cache, int64_t index,
                                          std::shared_ptr<Object3D> object);
    // A node name not handed out before in this parse (sanitized as node names in track paths).
    std::string createUniqueName(std::optional<std::string_view> name);

    // A definition's "uri" resolved against the options' path and confined to the model's
    // folder; a documentError naming element when it is not a text or is refused.
    std::string resolveUri(const kit::Value& uri, const std::string& element) const;

    // --- Buffers, buffer views and accessors ---
    kit::Future<kit::Value> loadBuffer(int64_t index);
    kit::Future<kit::Value> loadBufferView2(int64_t index);
    kit::Future<kit::Value> loadAccessor(int64_t index);
    // The elements of accessor `index` as zeros, checked like any accessor: what an accessor
    // without data stands for where a list needs an entry for it (a morph target). Made once per
    // accessor and shared by every reference, as an accessor with data is one attribute.
    std::shared_ptr<BufferAttribute> zeroAccessor(int64_t index);

    // --- Textures and images ---
    // The parser's own answer for a texture: its image through the parser's texture loader.
    kit::Future<kit::Value> loadTexture2(int64_t textureIndex);
    // Texture textureIndex over the pixels of image sourceIndex decoded by loader (never flipped),
    // with the sampler's filters and wraps; cached under "<uri or bufferView>:<sampler>".
    kit::Future<kit::Value> loadTextureImage(int64_t textureIndex, int64_t sourceIndex,
                                             TextureLoader* loader);
    // A texture over the image's pixels (a buffer view wins over a URI); an image loaded before
    // answers a clone over the same pixels.
    kit::Future<kit::Value> loadImageSource(int64_t sourceIndex, TextureLoader* loader);
    // Puts the texture of the reference mapDef into materialParams under mapName (a transformed
    // copy when it carries a texture transform), with the encoding when given. materialParams
    // must outlive the returned future.
    kit::Future<kit::Value> assignTexture(kit::Map& materialParams, std::string mapName,
                                          kit::Map mapDef,
                                          std::optional<int> encoding = std::nullopt);

    // --- Materials ---
    // The parser's own answer for a material: the unlit or metallic-roughness parameters, the
    // plugins' extra keys, the class from the plugins' walk, then the material built.
    kit::Future<kit::Value> loadMaterial2(int64_t materialIndex);
    // A new material of the class named (its type text, as getMaterialType answers it) from the
    // map; an unknown class fails naming it.
    std::shared_ptr<Material> createMaterialType(const kit::Value& materialClass,
                                                 const kit::Map& materialParams);

    // The material an object finally draws with: the points or line variant, a clone for vertex
    // tangents, colours or flat shading (each made once per parse), "uv2" for an occlusion map,
    // and the normal scale's y negated once per material unless the geometry has tangents.
    void assignFinalMaterial(Object3D& object);

    // --- Geometry, meshes, scenes, nodes, skins, animations and cameras ---
    // One geometry per primitive, shared through the primitive cache by equal primitives.
    kit::Future<std::vector<std::shared_ptr<BufferGeometry>>> loadGeometries(kit::List primitives);
    // The same over a list read in place, which must outlive the future (the document's do);
    // errors about a primitive's positions or morph targets name it as
    // "<meshElement> primitive <i>".
    kit::Future<std::vector<std::shared_ptr<BufferGeometry>>>
    loadGeometriesIn(const kit::List& primitives, std::string meshElement = "");
    // The parser's own answers to the loadMesh and createNodeMesh hooks.
    kit::Future<kit::Value> loadMesh2(int64_t meshIndex);
    // Fails naming element when an index value is not below the POSITION count or is the
    // primitive restart value of its type, or when the index is not of unsigned integers.
    void checkIndexValues(const BufferGeometry& geometry, const kit::Map& primitive,
                          const std::string& element);
    kit::Future<kit::Value> createNodeMesh2(int64_t nodeIndex);
    // Attaches node nodeIndex and its whole subtree (skins bound) under parent. A node that is its
    // own ancestor, or a hierarchy deeper than kMaxHierarchyDepth, fails the load.
    kit::Future<kit::Value> buildNodeHierarchy(int64_t nodeIndex, std::shared_ptr<Object3D> parent);
    static constexpr size_t kMaxHierarchyDepth = 1000;
    kit::Future<kit::Value> loadScene(int64_t index);
    kit::Future<kit::Value> loadNode(int64_t index);
    kit::Future<kit::Value> loadSkin(int64_t index);
    kit::Future<kit::Value> loadAnimation(int64_t index);
    kit::Future<kit::Value> loadCamera(int64_t index);

    // The list of definitions of a kind ("accessors"), or null when the document has none; a
    // documentError when it is not a list.
    const kit::List* definitions(std::string_view plural) const;
    // The same for the kind at that place of the known kinds (kKnownKindCount: another kind).
    const kit::List* definitionsOf(size_t kind, std::string_view plural) const;
    // A copy of definition `index` of a kind ("accessor" -> "accessors"): a documentError
    // "<from>: <type> <index> does not exist" (or "<type> <index> does not exist" without from)
    // when it is missing, and "<type> <index> is not an object" when it is not a JSON object.
    kit::Map definition(std::string_view type, int64_t index, const std::string& from = "") const;
    // The same definition in place: valid until the document's lists change.
    const kit::Map& definitionRef(std::string_view type, int64_t index,
                                  const std::string& from = "") const;
    // The index under key of a definition, checked to name an existing definition of `type`;
    // nothing when the key is absent.
    std::optional<int64_t> readReference(const kit::Map& def, std::string_view key,
                                         std::string_view type, const std::string& element) const;
    // The same for a value read under key elsewhere (a list's element, a map's entry).
    std::optional<int64_t> readReference(const kit::Value& value, std::string_view key,
                                         std::string_view type, const std::string& element) const;
    // The same where an index is required: null is refused like any other value that is not one.
    int64_t requireReference(const kit::Value& value, std::string_view key, std::string_view type,
                             const std::string& element) const;

    // The association record {"type": type, "index": index}, made in one allocation (one per
    // node and material).
    static kit::Map associationRecord(const char* type, int64_t index);

    // The document as a map (it is checked to be one at construction).
    kit::Map& document() { return json.asMap(); }
    const kit::Map& document() const { return json.asMap(); }
};

// The glTF alpha modes by name.
const kit::Map& ALPHA_MODES();
// GL enumerants by name: the primitive modes, component and uniform types, LINEAR and REPEAT.
const std::map<std::string, int64_t, std::less<>>& WEBGL_CONSTANTS();
// The registry's shared material for primitives without one: made on first use.
std::shared_ptr<Material> createDefaultMaterial(GLTFRegistry& registry);

// The plural under which the document lists a kind: "mesh" -> "meshes", else the kind and "s".
std::string definitionsKey(std::string_view type);

} // namespace lib3d::loaders
