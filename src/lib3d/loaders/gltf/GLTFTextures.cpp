// Textures, images and samplers: one Texture per image and sampler pair, decoded once per image,
// never flipped (glTF images are stored top row first), and the texture transform's copies.
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Blob.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/detail/ErrorText.h"
#include "lib3d/loaders/detail/TextCodec.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/textures/Texture.h"

#include <cmath>

namespace lib3d::loaders {

// The keys are the numbers a sampler's magFilter and minFilter hold in the glTF document, the
// values the library's own constants. The table is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const std::map<int64_t, int>& WEBGL_FILTERS() {
    static const std::map<int64_t, int> table = {
            {9728, NearestFilter},
            {9729, LinearFilter},
            {9984, NearestMipmapNearestFilter},
            {9985, LinearMipmapNearestFilter},
            {9986, NearestMipmapLinearFilter},
            {9987, LinearMipmapLinearFilter},
    };
    return table;
}

// The same arrangement for wrapS and wrapT. A number missing here is no error: samplerConstant
// answers it with the caller's fallback.
const std::map<int64_t, int>& WEBGL_WRAPPINGS() {
    static const std::map<int64_t, int> table = {
            {33071, ClampToEdgeWrapping},
            {33648, MirroredRepeatWrapping},
            {10497, RepeatWrapping},
    };
    return table;
}

namespace {

// The table's constant for the sampler's value under key; the fallback for a value that is
// absent, not a whole number, or not in the table.
int samplerConstant(const kit::Map& sampler, const char* key, const std::map<int64_t, int>& table,
                    int fallback) {
    const kit::Value* v = sampler.find(key);
    if (!v || !v->isNumber()) {
        return fallback;
    }
    const double d = v->asDouble();
    // The range check comes before the cast because converting a double too large for int64_t is
    // undefined. 9729.0 passes and is looked up as 9729; 9728.5 fails the floor test, NaN fails it
    // because it never equals itself, and infinity fails the 1e9 limit.
    if (d != std::floor(d) || std::abs(d) > 1e9) {
        return fallback;
    }
    const auto it = table.find(static_cast<int64_t>(d));
    return it == table.end() ? fallback : it->second;
}

// The text of a key part: the value as written, "null" when absent.
std::string keyText(const kit::Value* v) {
    // A missing member and a member holding the absent value give the same text, so both lead to
    // the same cache key.
    return v && !v->isAbsent() ? kit::valueText(*v) : std::string("null");
}

// The map under key of a definition's "extensions", or null.
const kit::Map* extensionOf(const kit::Map& def, std::string_view name) {
    const kit::Value* extensions = def.find("extensions");
    if (!extensions || !extensions->isMap()) {
        return nullptr;
    }
    const kit::Value* ext = extensions->asMap().find(name);
    return ext && ext->isMap() ? &ext->asMap() : nullptr;
}

// A clone needs an upload of its own: its version starts at zero.
void markForUpload(Texture& texture) {
    // A texture without loaded data is left unmarked, as there is nothing to upload yet.
    if (texture.source && texture.source->hasData()) {
        texture.setNeedsUpdate(true);
    }
}

// The warning for a texture reference naming a UV set other than the first (the second set is
// the ambient-occlusion map's own).
void warnCustomUvSet(int64_t texCoord, const std::string& mapName) {
    if (texCoord != 0 && !(mapName == "aoMap" && texCoord == 1)) {
        kit::console::log("LIB3D.GLTFLoader: Custom UV set " + std::to_string(texCoord) +
                          " for texture " + mapName + " not yet supported.");
    }
}

// Two numbers from the list under key: x and y of a vector.
math::Vector2 readPair(const kit::Map& transform, const char* key) {
    // The caller must have checked the key with has() first, since the pointer is used without a
    // null test. Elements after the second are ignored.
    const kit::Value* v = transform.find(key);
    if (!v->isList() || v->asList().size() < 2 || !v->asList()[0].isNumber() ||
        !v->asList()[1].isNumber()) {
        documentError(std::string(EXTENSIONS::KHR_TEXTURE_TRANSFORM),
                      "\"" + std::string(key) + "\" is not a list of two numbers");
    }
    return {v->asList()[0].asDouble(), v->asList()[1].asDouble()};
}

bool has(const kit::Map& def, const char* key) {
    const kit::Value* v = def.find(key);
    return v && !v->isAbsent();
}

} // namespace

GLTFTextureTransformExtension::GLTFTextureTransformExtension()
    : GLTFExtension(std::string(EXTENSIONS::KHR_TEXTURE_TRANSFORM)) {}

// Works on a clone, so the texture passed in, which other material slots may share, keeps its own
// placement. A member missing from the transform leaves the clone's value as it was copied; a
// malformed one fails through documentError, and the half-changed clone is dropped.
std::shared_ptr<Texture>
GLTFTextureTransformExtension::extendTexture(const Texture& texture,
                                             const kit::Map& transform) const {
    auto copy = texture.clone();
    if (has(transform, "offset")) {
        copy->offset.copy(readPair(transform, "offset"));
    }
    if (has(transform, "rotation")) {
        const kit::Value* rotation = transform.find("rotation");
        if (!rotation->isNumber()) {
            documentError(name, "\"rotation\" is not a number");
        }
        copy->rotation = rotation->asDouble();
    }
    if (has(transform, "scale")) {
        copy->repeat.copy(readPair(transform, "scale"));
    }
    return copy;
}

// Checks the definition, then hands over to loadTextureImage. This is a plain function and not a
// coroutine, so the errors found here are thrown at the call itself and do not arrive through the
// future.
kit::Future<kit::Value> GLTFParser::loadTexture2(int64_t textureIndex) {
    const std::string element = "texture " + std::to_string(textureIndex);
    const kit::Map& def = definitionRef("texture", textureIndex);
    // Tested before "source" is read, so a texture that carries the extension is refused even when
    // it also names an ordinary image.
    if (extensionOf(def, EXTENSIONS::MSFT_TEXTURE_DDS)) {
        throw kit::UnsupportedError("LIB3D.GLTFLoader: " + element +
                                    ": DDS textures cannot be decoded");
    }
    const auto source = readReference(def, "source", "image", element);
    if (!source) {
        documentError(element, "\"source\" is missing");
    }
    return loadTextureImage(textureIndex, *source, &textureLoader);
}

// Two caches work together here. textureCache holds finished textures by image and sampler; on a
// miss, loadImageSource consults sourceCache, which holds one decoded texture per image. Textures
// 0 and 1 on the same image with samplers 0 and 1 thus decode once and end as two Texture objects,
// the second a clone of the first.
kit::Future<kit::Value> GLTFParser::loadTextureImage(int64_t textureIndex, int64_t sourceIndex,
                                                     TextureLoader* loader) {
    // Keeps the parser alive while the coroutine is suspended; the caches and definitions used
    // after the co_await belong to it.
    const auto self = shared_from_this();
    const std::string element = "texture " + std::to_string(textureIndex);
    const kit::Map& textureDef = definitionRef("texture", textureIndex);
    const kit::Map& sourceDef = definitionRef("image", sourceIndex, element);

    const kit::Value* uri = sourceDef.find("uri");
    // An image with uri "wood.png" under sampler 2 gives "wood.png:2"; an image in bufferView 5
    // used without a sampler gives "5:null".
    const std::string cacheKey =
            (uri && !uri->isAbsent() ? keyText(uri) : keyText(sourceDef.find("bufferView"))) + ":" +
            keyText(textureDef.find("sampler"));
    if (const auto it = textureCache.find(cacheKey); it != textureCache.end()) {
        co_return it->second;
    }

    // Stays empty when the texture names no sampler; each lookup below then takes its fallback:
    // linear magnification, mipmapped linear minification and repeat on both axes.
    kit::Map sampler;
    if (const auto samplerIndex = readReference(textureDef, "sampler", "sampler", element)) {
        sampler = definition("sampler", *samplerIndex, element);
    }

    // The loader is the caller's and may be shared, so the flag is set before each load and does
    // not rely on an earlier one.
    loader->flipY = false;
    const auto texture = (co_await loadImageSource(sourceIndex, loader)).as<Texture>();
    texture->flipY = false;
    if (const kit::Value* name = textureDef.find("name"); name && name->isString()) {
        texture->name = name->asString();
    }
    // All four settings are written whether or not the sampler has them. A clone arrives with the
    // settings of the texture it was cloned from, and these writes replace them.
    texture->magFilter = samplerConstant(sampler, "magFilter", WEBGL_FILTERS(), LinearFilter);
    texture->minFilter =
            samplerConstant(sampler, "minFilter", WEBGL_FILTERS(), LinearMipmapLinearFilter);
    texture->wrapS = samplerConstant(sampler, "wrapS", WEBGL_WRAPPINGS(), RepeatWrapping);
    texture->wrapT = samplerConstant(sampler, "wrapT", WEBGL_WRAPPINGS(), RepeatWrapping);

    // Ties the texture object to its index in the document; assignTexture passes this record on to
    // the copies it makes.
    associations[texture] = kit::Map{{"textures", textureIndex}};
    textureCache[cacheKey] = kit::Value(texture);
    co_return kit::Value(texture);
}

// The first request for an image decodes it and returns the very texture it caches; later ones get
// a clone, so that each caller can set its own sampler values. bufferView is tried before uri, and
// an image with neither is a FormatError.
kit::Future<kit::Value> GLTFParser::loadImageSource(int64_t sourceIndex, TextureLoader* loader) {
    const auto self = shared_from_this();
    if (const auto it = sourceCache.find(sourceIndex); it != sourceCache.end()) {
        auto clone = it->second.as<Texture>()->clone();
        markForUpload(*clone);
        co_return kit::Value(clone);
    }
    const std::string element = "image " + std::to_string(sourceIndex);
    const kit::Map& def = definitionRef("image", sourceIndex);

    ImageSource source;
    if (const auto view = readReference(def, "bufferView", "bufferView", element)) {
        const auto bytes = bytesOf(co_await getDependency("bufferView", *view));
        if (!bytes) {
            documentError(element, "bufferView " + std::to_string(*view) + " has no data");
        }
        // The view's bytes never change: the decoder reads them in place.
        source = *bytes;
    } else if (const kit::Value* uri = def.find("uri"); uri && !uri->isAbsent()) {
        const std::string url = resolveUri(*uri, element);
        source = url;
        // The image loader reads files and HTTP: an embedded image reaches it as its bytes.
        if (const auto data = detail::parseDataUri(url)) {
            std::vector<uint8_t> bytes;
            // Both payload forms end as raw bytes in a Blob that carries the media type. A payload
            // that cannot be decoded is reported under the image's name.
            try {
                if (data->base64) {
                    bytes = detail::decodeBase64Strict(data->payload);
                } else {
                    const std::string text = detail::percentDecode(data->payload);
                    bytes.assign(text.begin(), text.end());
                }
            } catch (const kit::FormatError& e) {
                documentError(element, std::string("data URI: ") + e.what());
            }
            source = std::make_shared<Blob>(std::move(bytes), kit::Map{{"type", data->mediaType}});
        }
    } else {
        throw kit::FormatError("LIB3D.GLTFLoader: Image " + std::to_string(sourceIndex) +
                               " is missing URI and bufferView");
    }

    // Whatever the loader throws is reported again with the image's index in front. The cache is
    // written only after this check, so a failed decode leaves no entry behind.
    std::exception_ptr failure;
    std::shared_ptr<Texture> texture;
    try {
        texture = co_await loader->loadAsync(std::move(source));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        documentError(element, detail::errorText(failure));
    }
    sourceCache[sourceIndex] = kit::Value(texture);
    co_return kit::Value(texture);
}

// Resolves the reference, applies a texture transform if there is one, and stores the result under
// mapName. materialParams is held by reference across the co_await and must outlive the future,
// while mapName and mapDef are the coroutine's own copies.
kit::Future<kit::Value> GLTFParser::assignTexture(kit::Map& materialParams, std::string mapName,
                                                  kit::Map mapDef, std::optional<int> encoding) {
    const auto self = shared_from_this();
    const std::string element = "texture reference \"" + mapName + "\"";
    const auto index = readReference(mapDef, "index", "texture", element);
    if (!index) {
        documentError(element, "\"index\" is missing");
    }
    auto texture = (co_await getDependency("texture", *index)).as<Texture>();

    warnCustomUvSet(readCount(mapDef, "texCoord", element).value_or(0), mapName);

    const auto* transformExtension = extensions.find(EXTENSIONS::KHR_TEXTURE_TRANSFORM);
    const auto* transform = extensionOf(mapDef, EXTENSIONS::KHR_TEXTURE_TRANSFORM);
    // Both are needed: the transform in this reference and the extension registered with the
    // parser. With only one of them the texture is used untransformed.
    if (transformExtension && transform) {
        const auto* extension =
                dynamic_cast<const GLTFTextureTransformExtension*>(transformExtension->get());
        if (extension) {
            // Read before texture is reassigned, because the record is filed under the
            // untransformed object. The copy gets the same record and so still leads back to its
            // glTF texture.
            const auto saved = associations.find(texture);
            kit::Map record = saved != associations.end() ? saved->second : kit::Map();
            texture = extension->extendTexture(*texture, *transform);
            markForUpload(*texture);
            associations[texture] = std::move(record);
            // The transform can name a UV set of its own, so it is checked separately from the
            // reference's; an absent texCoord counts as 0 and gives no warning.
            warnCustomUvSet(
                    readCount(*transform, "texCoord", std::string(extension->name)).value_or(0),
                    mapName);
        }
    }

    // Comes after the transform step, so a transformed reference sets the encoding on its copy and
    // not on the texture the copy was made from.
    if (encoding) {
        texture->encoding = *encoding;
    }
    materialParams.set(mapName, texture);
    co_return kit::Value(texture);
}

} // namespace lib3d::loaders
