// The physical material plugins: each answers the physical class for a material that carries its
// extension and writes that extension's keys into the material's parameter map.
#include "lib3d/loaders/gltf/GLTFMaterialPlugins.h"

#include "lib3d/core/Constants.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector2.h"

namespace lib3d::loaders {

namespace {

// Writes the keys of one extension object; params must outlive the returned future.
using Writer = kit::Future<kit::Value> (*)(GLTFParser& parser, kit::Map extension, kit::Map& params,
                                           std::string element);

// A key holding an absent value counts as missing, so the writers treat both alike.
bool has(const kit::Map& ext, const char* key) {
    const kit::Value* v = ext.find(key);
    return v && !v->isAbsent();
}

// The factor under key as the parameter, when present.
void factor(const kit::Map& ext, const char* key, kit::Map& params, const char* param,
            const std::string& element) {
    // Without the key nothing is written and the parameter stays unset, which differs from writing
    // a default. The fallback 0 is therefore not used here.
    if (has(ext, key)) {
        params.set(param, readNumber(ext, key, 0, element));
    }
}

// The key must be there: v is used without a null test, so callers ask has first. The result is a
// copy, which stays valid while a caller waits for a texture.
kit::Map reference(const kit::Map& ext, const char* key, const std::string& element) {
    const kit::Value* v = ext.find(key);
    if (!v->isMap()) {
        documentError(element, "\"" + std::string(key) + "\" is not an object");
    }
    return v->asMap();
}

// The colour's r, g, b from the list under key, when present.
math::Color colour(const kit::Map& ext, const char* key, math::Color color,
                   const std::string& element) {
    const kit::Value* v = ext.find(key);
    // Without the key the caller's colour comes back unchanged, which is how each writer states
    // its own default.
    if (!v || v->isAbsent()) {
        return color;
    }
    // The size is tested before the elements are read. Extra entries are ignored: [0.5, 0.2, 0.1,
    // 1] gives (0.5, 0.2, 0.1).
    if (!v->isList() || v->asList().size() < 3 || !v->asList()[0].isNumber() ||
        !v->asList()[1].isNumber() || !v->asList()[2].isNumber()) {
        documentError(element, "\"" + std::string(key) + "\" is not a list of three numbers");
    }
    const kit::List& list = v->asList();
    return {list[0].asDouble(), list[1].asDouble(), list[2].asDouble()};
}

// A coroutine: ext and element are taken by value so that they survive each co_await, while params
// is the caller's own map and is written between the waits. The textures are awaited one after the
// other, so a later step starts only when the earlier texture is done.
kit::Future<kit::Value> clearcoat(GLTFParser& parser, kit::Map ext, kit::Map& params,
                                  std::string element) {
    factor(ext, "clearcoatFactor", params, "clearcoat", element);
    if (has(ext, "clearcoatTexture")) {
        co_await parser.assignTexture(params, "clearcoatMap",
                                      reference(ext, "clearcoatTexture", element));
    }
    factor(ext, "clearcoatRoughnessFactor", params, "clearcoatRoughness", element);
    if (has(ext, "clearcoatRoughnessTexture")) {
        co_await parser.assignTexture(params, "clearcoatRoughnessMap",
                                      reference(ext, "clearcoatRoughnessTexture", element));
    }
    if (has(ext, "clearcoatNormalTexture")) {
        const kit::Map ref = reference(ext, "clearcoatNormalTexture", element);
        co_await parser.assignTexture(params, "clearcoatNormalMap", ref);
        // The document gives one number and the parameter takes two: a scale of 0.5 becomes (0.5,
        // 0.5). Without it the parameter stays unset, even though the map is assigned.
        if (has(ref, "scale")) {
            const double scale = readNumber(ref, "scale", 1, element);
            params.set("clearcoatNormalScale", kit::Value::of(math::Vector2(scale, scale)));
        }
    }
    co_return kit::Value();
}

kit::Future<kit::Value> sheen(GLTFParser& parser, kit::Map ext, kit::Map& params,
                              std::string element) {
    // Unlike clearcoat, the values here are written even when their keys are missing: an empty
    // extension object gives black, roughness 0 and sheen 1. So the mere presence of the extension
    // sets sheen.
    params.set("sheenColor", kit::Value::of(colour(ext, "sheenColorFactor",
                                                   math::Color(0.0, 0.0, 0.0), element)));
    params.set("sheenRoughness", readNumber(ext, "sheenRoughnessFactor", 0, element));
    params.set("sheen", 1);
    if (has(ext, "sheenColorTexture")) {
        // The colour map is passed with sRGBEncoding because it holds colours; the roughness map
        // below holds plain values and is passed without an encoding.
        co_await parser.assignTexture(params, "sheenColorMap",
                                      reference(ext, "sheenColorTexture", element), sRGBEncoding);
    }
    if (has(ext, "sheenRoughnessTexture")) {
        co_await parser.assignTexture(params, "sheenRoughnessMap",
                                      reference(ext, "sheenRoughnessTexture", element));
    }
    co_return kit::Value();
}

kit::Future<kit::Value> transmission(GLTFParser& parser, kit::Map ext, kit::Map& params,
                                     std::string element) {
    // Only what the extension names is written, so an empty object leaves params as it was.
    factor(ext, "transmissionFactor", params, "transmission", element);
    if (has(ext, "transmissionTexture")) {
        co_await parser.assignTexture(params, "transmissionMap",
                                      reference(ext, "transmissionTexture", element));
    }
    co_return kit::Value();
}

// The volume and specular values are written; their textures are not carried.
kit::Future<kit::Value> volume(GLTFParser&, kit::Map ext, kit::Map& params, std::string element) {
    // Thickness and colour get defaults (0 and white), but attenuationDistance stays unset when
    // its key is missing. This is no coroutine, so a bad value throws straight out of the call
    // instead of through a future.
    params.set("thickness", readNumber(ext, "thicknessFactor", 0, element));
    factor(ext, "attenuationDistance", params, "attenuationDistance", element);
    params.set("attenuationColor", kit::Value::of(colour(ext, "attenuationColor",
                                                         math::Color(1.0, 1.0, 1.0), element)));
    // An empty future: the values are already in params and there is nothing to wait for.
    return {};
}

kit::Future<kit::Value> ior(GLTFParser&, kit::Map ext, kit::Map& params, std::string element) {
    // 1.5 is written when the extension is there without a value.
    params.set("ior", readNumber(ext, "ior", 1.5, element));
    return {};
}

kit::Future<kit::Value> specular(GLTFParser&, kit::Map ext, kit::Map& params, std::string element) {
    // The defaults, 1 and white, are written too, so both parameters are set whenever the
    // extension is present.
    params.set("specularIntensity", readNumber(ext, "specularFactor", 1, element));
    params.set("specularColor", kit::Value::of(colour(ext, "specularColorFactor",
                                                      math::Color(1.0, 1.0, 1.0), element)));
    return {};
}

// The material's extension object of that name, or null when it has none.
const kit::Map* materialExtension(GLTFParser& parser, int64_t materialIndex,
                                  const std::string& name) {
    // Taken by reference, so the pointer returned leads into the parser's own document and holds
    // only while that is unchanged.
    const kit::Map& def = parser.definitionRef("material", materialIndex);
    // Every plugin asks of every material: one without the extension is answered before its
    // element is named (the name serves only a fault).
    const kit::Value* extensions = def.find("extensions");
    // An "extensions" value that is not an object counts here as having no extension. An entry
    // that exists under the name but is not an object passes this test and is then refused by
    // extensionObject.
    if (!extensions || !extensions->isMap() || !extensions->asMap().contains(name)) {
        return nullptr;
    }
    return extensionObject(def, name, "material " + std::to_string(materialIndex));
}

// Builds the plugin that all six factories share; they differ only in the name, which selects the
// extension object, and in the writer, which fills the parameters.
std::shared_ptr<GLTFExtension> physicalPlugin(GLTFParser& parser, std::string_view name,
                                              Writer writer) {
    auto plugin = std::make_shared<GLTFExtension>(std::string(name));
    // Both hooks keep plain pointers. They are stored inside the plugin, so a shared pointer to it
    // would form a cycle and it would never be freed; the parser holds the plugin in turn. The
    // parser must therefore be alive whenever a hook is called.
    GLTFParser* p = &parser;
    GLTFExtension* self = plugin.get();
    // No answer (an empty future) for a material without the extension: the hook call goes on to
    // the next candidate as it would for an absent answer, and nothing is allocated.
    plugin->getMaterialType = [p, self](int64_t index) {
        return materialExtension(*p, index, self->name)
                       ? kit::readyFuture(kit::Value("MeshPhysicalMaterial"))
                       : kit::Future<kit::Value>();
    };
    plugin->extendMaterialParams = [p, self, writer](int64_t index, kit::Map& params) {
        // Looked up anew, since this hook does not depend on getMaterialType having run.
        const kit::Map* ext = materialExtension(*p, index, self->name);
        if (!ext) {
            return kit::Future<kit::Value>();
        }
        // The extension object is copied into the writer's parameter, so a waiting writer does not
        // depend on the document; params goes by reference. Faults name the element in full, such
        // as "material 3: KHR_materials_sheen".
        return writer(*p, *ext, params, "material " + std::to_string(index) + ": " + self->name);
    };
    return plugin;
}

} // namespace

std::shared_ptr<GLTFExtension> GLTFMaterialsClearcoatExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_CLEARCOAT, clearcoat);
}
std::shared_ptr<GLTFExtension> GLTFMaterialsSheenExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_SHEEN, sheen);
}
std::shared_ptr<GLTFExtension> GLTFMaterialsTransmissionExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_TRANSMISSION, transmission);
}
// This writer and the next two load no texture, so params is complete when their hook returns.
std::shared_ptr<GLTFExtension> GLTFMaterialsVolumeExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_VOLUME, volume);
}
std::shared_ptr<GLTFExtension> GLTFMaterialsIorExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_IOR, ior);
}
std::shared_ptr<GLTFExtension> GLTFMaterialsSpecularExtension(GLTFParser& parser) {
    return physicalPlugin(parser, EXTENSIONS::KHR_MATERIALS_SPECULAR, specular);
}

} // namespace lib3d::loaders
