/*
 * Fills in the hooks through which extensions take part in loading textures, node attachments and
 * buffer views. Each constructor here that takes a parser stores lambdas in hook members of the
 * base, and these forward to the plugin's own methods. A hook with nothing to contribute answers
 * an absent value, which leaves the ordinary load to the parser; input that cannot be served fails
 * with an error naming the element. Lights work in two phases over one RefCache: marking counts
 * the nodes that name a light, then attachments draw on that cache. Finished lights are kept in
 * the parser's own registry.
 */
#include "lib3d/loaders/gltf/GLTFPlugins.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/lights/Light.h"
#include "lib3d/math/Color.h"

#include <charconv>
#include <numbers>

namespace lib3d::loaders {

namespace {

// A texture carrying an image format that cannot be decoded here loads its own "source"; one
// without any fails naming the format's extension.
void requireOwnSource(const kit::Map& textureDef, std::string_view extension,
                      const std::string& element) {
    // A key whose value is absent counts like a missing key. Presence is all that is tested: the
    // index is not resolved here.
    const kit::Value* source = textureDef.find("source");
    if (!source || source->isAbsent()) {
        throw kit::UnsupportedError("LIB3D.GLTFLoader: " + element + ": its " +
                                    std::string(extension) +
                                    " image cannot be decoded and it has no other \"source\"");
    }
}

// Looks for name in a top-level list of the document, such as "extensionsRequired". A missing key
// or a value that is not a list answers false, and entries that are not texts are passed over
// instead of failing.
bool listed(const kit::Map& document, const char* key, std::string_view name) {
    const kit::Value* list = document.find(key);
    if (!list || !list->isList()) {
        return false;
    }
    for (const auto& entry : list->asList()) {
        if (entry.isString() && entry.asString() == name) {
            return true;
        }
    }
    return false;
}

// A colour entry: a number, or a text read as one (1 when it does not read).
double colourEntry(const kit::Value& v) {
    if (v.isNumber()) {
        return v.asDouble();
    }
    if (v.isString()) {
        const std::string& text = v.asString();
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be consumed: "0.5" gives 0.5, while "0.5x" stops early and gives 1.
        // from_chars skips no leading blank and takes no plus sign, so " 0.5" and "+0.5" give 1
        // too, as does an empty text.
        if (ec == std::errc() && end == text.data() + text.size()) {
            return value;
        }
    }
    return 1;
}

} // namespace

// --- KTX2 / BasisU -----------------------------------------------------------------------------

GLTFTextureBasisUExtension::GLTFTextureBasisUExtension(GLTFParser& parser)
    : GLTFExtension(std::string(EXTENSIONS::KHR_TEXTURE_BASISU)), parser(&parser) {
    // The lambda holds a plain this, which is enough because the hook is a member of the same
    // object. A copied plugin would carry a hook that still calls the object it was copied from.
    loadTexture = [this](int64_t index) { return loadTexture2(index); };
}

std::shared_ptr<GLTFExtension> GLTFTextureBasisUExtension::create(GLTFParser& parser) {
    return std::make_shared<GLTFTextureBasisUExtension>(parser);
}

// Runs as a coroutine, so the errors thrown below reach the caller through the future. The order
// of the cases matters: no extension, then a loader that is set, then the extension being
// required, and last the texture's own source.
kit::Future<kit::Value> GLTFTextureBasisUExtension::loadTexture2(int64_t textureIndex) {
    // The plugin has just a plain pointer to the parser, so this reference keeps the parser, and
    // with it the plugin, alive while the image load is waited for.
    const auto keep = parser->shared_from_this();
    const std::string element = "texture " + std::to_string(textureIndex);
    // A local copy: ext points into it, so it has to outlive every use of ext.
    const kit::Map textureDef = parser->definition("texture", textureIndex);
    const kit::Map* ext = extensionObject(textureDef, name, element);
    if (!ext) {
        co_return kit::Value();
    }
    if (const auto loader = parser->options.ktx2Loader.get<TextureLoader>()) {
        const auto source = parser->readReference(*ext, "source", "image", element + ": " + name);
        if (!source) {
            documentError(element + ": " + name, "\"source\" is missing");
        }
        co_return co_await parser->loadTextureImage(textureIndex, *source, loader.get());
    }
    // A required extension without a loader fails even if the texture has a "source" of its own.
    // An extension that is not listed there falls through to that source.
    if (listed(parser->document(), "extensionsRequired", name)) {
        throw kit::UnsupportedError(
                "LIB3D.GLTFLoader: setKTX2Loader must be called before loading KTX2 textures");
    }
    requireOwnSource(textureDef, name, element);
    co_return kit::Value();
}

// --- WebP --------------------------------------------------------------------------------------

GLTFTextureWebPExtension::GLTFTextureWebPExtension(GLTFParser& parser)
    : GLTFExtension(std::string(EXTENSIONS::EXT_TEXTURE_WEBP)), parser(&parser) {
    loadTexture = [this](int64_t index) { return loadTexture2(index); };
}

std::shared_ptr<GLTFExtension> GLTFTextureWebPExtension::create(GLTFParser& parser) {
    return std::make_shared<GLTFTextureWebPExtension>(parser);
}

kit::Future<kit::Value> GLTFTextureWebPExtension::loadTexture2(int64_t textureIndex) {
    const std::string element = "texture " + std::to_string(textureIndex);
    const kit::Map& textureDef = parser->definitionRef("texture", textureIndex);
    const kit::Map* ext = extensionObject(textureDef, name, element);
    if (!ext) {
        return kit::readyFuture(kit::Value());
    }
    // The WebP image is checked to exist, then passed over: no WebP decoder here.
    parser->readReference(*ext, "source", "image", element + ": " + name);
    // Runs after the reference check, so a bad image index is reported ahead of a missing
    // "source".
    requireOwnSource(textureDef, name, element);
    return kit::readyFuture(kit::Value());
}

// --- Punctual lights ---------------------------------------------------------------------------

GLTFLightsExtension::GLTFLightsExtension(GLTFParser& parser)
    : GLTFExtension(std::string(EXTENSIONS::KHR_LIGHTS_PUNCTUAL)), parser(&parser) {
    // Fills the reference counts in cache. The work is done at once, and the ready future is there
    // to fit the hook's type.
    _markDefs = [this] {
        markLightRefs();
        return kit::readyFuture(kit::Value());
    };
    createNodeAttachment = [this](int64_t index) { return attachment(index); };
}

std::shared_ptr<GLTFExtension> GLTFLightsExtension::create(GLTFParser& parser) {
    return std::make_shared<GLTFLightsExtension>(parser);
}

// Walks the nodes and counts the references to each light, so that cache knows which lights are
// named by several nodes. A document without nodes gives a null list and the loop does not run.
void GLTFLightsExtension::markLightRefs() {
    const kit::List* nodes = parser->definitions("nodes");
    for (size_t n = 0; nodes && n < nodes->size(); ++n) {
        const std::string element = "node " + std::to_string(n);
        const kit::Map& node = parser->definitionRef("node", static_cast<int64_t>(n));
        if (const kit::Map* ext = extensionObject(node, name, element)) {
            parser->_addNodeRef(cache, readCount(*ext, "light", element + ": " + name));
        }
    }
}

// Answers the light for one node, or an absent value when the node has no extension object or that
// object has no "light".
kit::Future<kit::Value> GLTFLightsExtension::attachment(int64_t nodeIndex) {
    const std::string element = "node " + std::to_string(nodeIndex);
    const kit::Map& node = parser->definitionRef("node", nodeIndex);
    const kit::Map* ext = extensionObject(node, name, element);
    const auto lightIndex = ext ? readCount(*ext, "light", element + ": " + name) : std::nullopt;
    if (!lightIndex) {
        return kit::readyFuture(kit::Value());
    }
    // Two nodes naming light 0 get the same object from _loadLight. Handing it out goes through
    // _getNodeRef with the marked cache, because one scene object cannot hang under two parents.
    auto light = _loadLight(*lightIndex);
    return kit::readyFuture(kit::Value(parser->_getNodeRef(cache, *lightIndex, light)));
}

// Builds the light in steps: registry lookup, definition lookup, colour, type, aim, then the
// common fields. The registry entry is added last, so a definition that fails part-way leaves no
// half-made light behind.
std::shared_ptr<Light> GLTFLightsExtension::_loadLight(int64_t lightIndex) {
    // "light" is not among the kinds GLTFRegistry keeps by index, so this key lands in its
    // text-keyed entries.
    const std::string key = "light:" + std::to_string(lightIndex);
    if (const auto cached = parser->cache.get(key).get<Light>()) {
        return cached;
    }
    const std::string element = "light " + std::to_string(lightIndex);

    // The definition is written to (a spot cone's defaults): reach it in the document itself.
    kit::Map* lightDef = nullptr;
    // Descends through "extensions", this extension's object and its "lights" list. A level that
    // is missing or has another shape leaves lightDef null, and so does an index outside the list;
    // all of these end in the same "does not exist" error.
    if (kit::Value* extensions = parser->document().find("extensions");
        extensions && extensions->isMap()) {
        if (kit::Value* ext = extensions->asMap().find(name); ext && ext->isMap()) {
            if (kit::Value* lights = ext->asMap().find("lights"); lights && lights->isList()) {
                kit::List& list = lights->asList();
                if (lightIndex >= 0 && lightIndex < static_cast<int64_t>(list.size())) {
                    kit::Value& def = list[static_cast<size_t>(lightIndex)];
                    if (!def.isMap()) {
                        documentError(element, "it is not an object");
                    }
                    lightDef = &def.asMap();
                }
            }
        }
    }
    if (!lightDef) {
        throw kit::FormatError("LIB3D.GLTFLoader: " + element + " does not exist");
    }
    kit::Map& def = *lightDef;

    const kit::Value* colorValue = def.find("color");
    kit::console::log(colorValue ? kit::valueText(*colorValue) : std::string("null"));
    // Starts as white, so a definition without a colour gives a white light.
    auto color = std::make_shared<math::Color>(0xFFFFFF);
    if (colorValue && !colorValue->isAbsent()) {
        if (!colorValue->isList()) {
            documentError(element, "\"color\" is not a list");
        }
        const kit::List& entries = colorValue->asList();
        // Pointers to the channels let one loop fill them in order. A short list leaves the
        // remaining channels at 1: [0.5, 0.2] gives r 0.5, g 0.2, b 1. Entries after the third are
        // ignored.
        double* channels[] = {&color->r, &color->g, &color->b};
        for (size_t i = 0; i < 3 && i < entries.size(); ++i) {
            *channels[i] = colourEntry(entries[i]);
        }
    }
    const double range = readNumber(def, "range", 0, element);

    // A type that is not a text is turned into text, and a missing one into "null". Neither
    // matches a known type, so both reach the error below with something readable to show.
    const kit::Value* typeValue = def.find("type");
    const std::string type = typeValue && typeValue->isString() ? typeValue->asString()
                             : typeValue                        ? kit::valueText(*typeValue)
                                                                : std::string("null");
    std::shared_ptr<Light> light;
    if (type == "directional") {
        light = std::make_shared<DirectionalLight>(kit::Value(color));
    } else if (type == "point") {
        light = std::make_shared<PointLight>(kit::Value(color));
        light->distance = range;
    } else if (type == "spot") {
        light = std::make_shared<SpotLight>(kit::Value(color));
        light->distance = range;
        // The index operator creates the entry if the key is missing. A spot light without a
        // "spot" object therefore gets an empty one in the document, and the cone defaults are
        // written into it.
        kit::Value& spotValue = def["spot"];
        if (spotValue.isAbsent()) {
            spotValue = kit::Map();
        }
        if (!spotValue.isMap()) {
            documentError(element, "\"spot\" is not an object");
        }
        kit::Map& spot = spotValue.asMap();
        // Both angles are read before anything is written back, with 0 and a quarter of pi
        // standing in for missing ones.
        const double inner = readNumber(spot, "innerConeAngle", 0, element + ": spot");
        const double outer =
                readNumber(spot, "outerConeAngle", std::numbers::pi / 4, element + ": spot");
        // An angle that is present but absent-valued is replaced like a missing one; an angle the
        // document gives is left as it is.
        if (!spot.contains("innerConeAngle") || spot.find("innerConeAngle")->isAbsent()) {
            spot.set("innerConeAngle", 0);
        }
        if (!spot.contains("outerConeAngle") || spot.find("outerConeAngle")->isAbsent()) {
            spot.set("outerConeAngle", outer);
        }
        // The inner angle becomes a share of the outer one. An inner angle of 0.3 and an outer of
        // 0.6 give a penumbra of 0.5; the defaults give 1, a cone that is soft from its axis
        // outwards; equal angles give 0, a hard edge.
        light->angle = outer;
        // A zero-wide cone has no soft edge to give (the ratio would be undefined).
        light->penumbra = outer != 0 ? 1.0 - inner / outer : 0.0;
    } else {
        throw kit::FormatError("LIB3D.GLTFLoader: Unexpected light type: " + type);
    }

    // A light with a direction shines along its own negative Z axis, as glTF defines it. Making
    // the target a child of the light keeps that direction relative, so turning the node turns the
    // beam. A point light has no direction to set.
    if (type != "point") {
        light->target->position().set(0, 0, -1);
        light->add(light->target);
    }
    // The node supplies the placement, so the light must sit at its own origin whatever position
    // its constructor gave it.
    light->position().set(0, 0, 0);
    light->decay = 2.0;
    // A missing intensity keeps the value the constructor set.
    light->intensity = readNumber(def, "intensity", light->intensity, element);

    const kit::Value* nameValue = def.find("name");
    if (nameValue && !nameValue->isAbsent() && !nameValue->isString()) {
        documentError(element, "\"name\" is not a text");
    }
    // An unnamed definition is called after its index, "light_2" for index 2, before the name is
    // made unique.
    light->name = parser->createUniqueName(nameValue && nameValue->isString()
                                                   ? nameValue->asString()
                                                   : "light_" + std::to_string(lightIndex));
    parser->cache.add(key, kit::Value(light));
    return light;
}

// --- Meshopt -----------------------------------------------------------------------------------

GLTFMeshoptCompression::GLTFMeshoptCompression(GLTFParser& parser)
    : GLTFExtension(std::string(EXTENSIONS::EXT_MESHOPT_COMPRESSION)), parser(&parser) {
    loadBufferView = [this](int64_t index) { return loadBufferView3(index); };
}

std::shared_ptr<GLTFExtension> GLTFMeshoptCompression::create(GLTFParser& parser) {
    return std::make_shared<GLTFMeshoptCompression>(parser);
}

namespace {

// A view that carries the extension object: the compressed buffer loaded, the fallback checked.
kit::Future<kit::Value> compressedView(GLTFParser* parser, std::string name,
                                       int64_t bufferViewIndex) {
    // Holds the parser across the wait below. The name parameter is taken by value for the same
    // reason: the coroutine then owns its text.
    const auto keep = parser->shared_from_this();
    const std::string element = "bufferView " + std::to_string(bufferViewIndex);
    const kit::Map& viewDefInPlace = parser->definitionRef("bufferView", bufferViewIndex);
    const kit::Map* ext = extensionObject(viewDefInPlace, name, element);
    if (!ext) {
        co_return kit::Value();
    }
    // Read again after the wait below: a copy.
    const kit::Map viewDef = viewDefInPlace;
    const std::string extElement = element + ": " + name;
    const auto compressed = parser->readReference(*ext, "buffer", "buffer", extElement);
    if (!compressed) {
        documentError(extElement, "\"buffer\" is missing");
    }
    // The loaded bytes are dropped. The wait makes a compressed buffer that fails to load fail
    // this view as well, instead of going unnoticed behind the fallback.
    co_await parser->getDependency("buffer", *compressed);
    // No meshopt decoder exists (the option is never set): the view's own buffer is the
    // uncompressed fallback, which the parser's own view load reads.

    const auto fallback = parser->readReference(viewDef, "buffer", "buffer", element);
    if (!fallback) {
        documentError(element, "\"buffer\" is missing");
    }
    const kit::Map& fallbackDef = parser->definitionRef("buffer", *fallback);
    const kit::Map* marker =
            extensionObject(fallbackDef, name, "buffer " + std::to_string(*fallback));
    const kit::Value* isFallback = marker ? marker->find("fallback") : nullptr;
    const kit::Value* uri = fallbackDef.find("uri");
    // In a binary glTF, buffer 0 without a "uri" is the body of the file itself and does hold
    // data. A buffer 1 without a "uri" has no such source.
    const bool glbBody = *fallback == 0 && (!uri || uri->isAbsent()) &&
                         parser->extensions.contains(EXTENSIONS::KHR_BINARY_GLTF);
    // Two cases leave nothing to read: the buffer is marked as a placeholder by "fallback": true,
    // even if it has a "uri", or it has neither a "uri" nor the binary body.
    if ((isFallback && isFallback->isBool() && isFallback->asBool()) ||
        ((!uri || uri->isAbsent()) && !glbBody)) {
        throw kit::UnsupportedError("LIB3D.GLTFLoader: " + extElement +
                                    ": the compressed data cannot be decoded and buffer " +
                                    std::to_string(*fallback) + " holds no uncompressed fallback");
    }
    co_return kit::Value();
}

} // namespace

kit::Future<kit::Value> GLTFMeshoptCompression::loadBufferView3(int64_t bufferViewIndex) {
    // Every view is asked: one without the extension is answered at once, without a coroutine.
    try {
        const kit::Map& viewDef = parser->definitionRef("bufferView", bufferViewIndex);
        const kit::Value* extensions = viewDef.find("extensions");
        if (!extensions || !extensions->isMap() || !extensions->asMap().contains(name)) {
            return kit::readyFuture(kit::Value());
        }
    } catch (...) {
        // A definition that cannot be read becomes a failed future, so the caller meets this error
        // in the same place as those from the coroutine.
        return kit::failedFuture<kit::Value>(std::current_exception());
    }
    return compressedView(parser, name, bufferViewIndex);
}

// --- Quantization ------------------------------------------------------------------------------

GLTFMeshQuantizationExtension::GLTFMeshQuantizationExtension()
    : GLTFExtension(std::string(EXTENSIONS::KHR_MESH_QUANTIZATION)) {}

} // namespace lib3d::loaders
