// Materials: the metallic-roughness and unlit parameters, the plugins' walks for the class and
// the extra keys, and the material built through the scene model's parameter table.
#include "kit/Errors.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/textures/Texture.h"

namespace lib3d::loaders {

// A missing key and a key with an absent value both give the fallback, while a value of another
// type is an error rather than a silent default. So a material without "metallicFactor" reads as
// 1.0, but one that holds text there stops the load. The code relies on documentError not
// returning, since asDouble() is reached with the type taken as settled.
double readNumber(const kit::Map& def, std::string_view key, double fallback,
                  const std::string& element) {
    const kit::Value* v = def.find(key);
    if (!v || v->isAbsent()) {
        return fallback;
    }
    if (!v->isNumber()) {
        documentError(element, "\"" + std::string(key) + "\" is not a number");
    }
    return v->asDouble();
}

// Built on the first call and kept, so the returned reference stays valid. loadMaterial2
// dereferences the result of find("BLEND") and find("MASK") without a check, so both keys must
// stay in this map.
const kit::Map& ALPHA_MODES() {
    static const kit::Map modes = {{"OPAQUE", "OPAQUE"}, {"MASK", "MASK"}, {"BLEND", "BLEND"}};
    return modes;
}

// std::less<> makes the map's comparison transparent, so a string_view can be looked up without
// first building a std::string.
const std::map<std::string, int64_t, std::less<>>& WEBGL_CONSTANTS() {
    static const std::map<std::string, int64_t, std::less<>> constants = {
            {"FLOAT", 5126},
            {"FLOAT_MAT3", 35675},
            {"FLOAT_MAT4", 35676},
            {"FLOAT_VEC2", 35664},
            {"FLOAT_VEC3", 35665},
            {"FLOAT_VEC4", 35666},
            {"LINEAR", 9729},
            {"REPEAT", 10497},
            {"SAMPLER_2D", 35678},
            {"POINTS", 0},
            {"LINES", 1},
            {"LINE_LOOP", 2},
            {"LINE_STRIP", 3},
            {"TRIANGLES", 4},
            {"TRIANGLE_STRIP", 5},
            {"TRIANGLE_FAN", 6},
            {"UNSIGNED_BYTE", 5121},
            {"UNSIGNED_SHORT", 5123},
    };
    return constants;
}

// One default material is shared by everything that uses the same registry: the first call builds
// and stores it, later ones get the same object. A change made to it is therefore seen by all its
// users.
std::shared_ptr<Material> createDefaultMaterial(GLTFRegistry& registry) {
    if (const auto cached = registry.get("DefaultMaterial").get<Material>()) {
        return cached;
    }
    auto material = std::make_shared<MeshStandardMaterial>(kit::Map{{"color", 0xFFFFFF},
                                                                    {"emissive", 0},
                                                                    {"metalness", 1},
                                                                    {"roughness", 1},
                                                                    {"transparent", false},
                                                                    {"depthTest", true},
                                                                    {"side", 0}});
    registry.add("DefaultMaterial", material);
    return material;
}

namespace {

// A key whose value is absent counts the same as no key, matching how readNumber and objectRef
// treat it.
bool present(const kit::Map& def, const char* key) {
    const kit::Value* v = def.find(key);
    return v && !v->isAbsent();
}

// The object under key in place, or an empty one when absent; a documentError when it is not an
// object.
const kit::Map& objectRef(const kit::Map& def, const char* key, const std::string& element) {
    // Static because it is returned by reference and has to outlive the call. In the other case
    // the reference points into def, so def must outlive its use.
    static const kit::Map none;
    const kit::Value* v = def.find(key);
    if (!v || v->isAbsent()) {
        return none;
    }
    if (!v->isMap()) {
        documentError(element, "\"" + std::string(key) + "\" is not an object");
    }
    return v->asMap();
}

// The same object copied.
kit::Map readObject(const kit::Map& def, const char* key, const std::string& element) {
    // The return type makes the copy, so the result no longer depends on the lifetime of def.
    return objectRef(def, key, element);
}

// White with r, g, b from the list's first three numbers; the fourth when asked for.
math::Color readColor(const kit::Map& def, const char* key, const std::string& element,
                      double* alpha = nullptr) {
    // When the value is missing or not a list, white is returned and *alpha is left untouched, so
    // a caller that wants alpha must set its own default first.
    math::Color color(1.0, 1.0, 1.0);
    const kit::Value* v = def.find(key);
    if (!v || !v->isList()) {
        return color;
    }
    const kit::List& list = v->asList();
    // The required length depends on the caller: [1, 0, 0] is enough for "emissiveFactor", but is
    // an error for "baseColorFactor", which is read with alpha and needs four. Entries beyond the
    // needed ones are ignored.
    const size_t needed = alpha ? 4 : 3;
    if (list.size() < needed) {
        documentError(element, "\"" + std::string(key) + "\" has fewer than " +
                                       std::to_string(needed) + " entries");
    }
    // The needed entries are checked before the first is used, so asDouble() below is not called
    // on another type.
    for (size_t i = 0; i < needed; ++i) {
        if (!list[i].isNumber()) {
            documentError(element,
                          "\"" + std::string(key) + "\" holds a value that is not a number");
        }
    }
    color.r = list[0].asDouble();
    color.g = list[1].asDouble();
    color.b = list[2].asDouble();
    if (alpha) {
        *alpha = list[3].asDouble();
    }
    return color;
}

// "color" and "opacity" from the base colour factor; the colour map is the caller's.
void baseColor(kit::Map& params, const kit::Map& pbr, const std::string& element) {
    // Fully opaque unless the factor supplies a fourth number; readColor leaves this value alone
    // when there is no factor.
    double opacity = 1.0;
    const math::Color color = readColor(pbr, "baseColorFactor", element, &opacity);
    params.set("color", kit::Value::of(color));
    params.set("opacity", opacity);
}

// The texture reference under key as an object.
kit::Map textureRef(const kit::Map& def, const char* key, const std::string& element) {
    return readObject(def, key, element);
}

} // namespace

GLTFMaterialsUnlitExtension::GLTFMaterialsUnlitExtension()
    : GLTFExtension(std::string(EXTENSIONS::KHR_MATERIALS_UNLIT)) {
    // The index is ignored: the answer is the same class for any material. The lambda holds a
    // plain pointer to this extension, so the hook must not be called after the extension is gone.
    getMaterialType = [this](int64_t) { return kit::readyFuture(getMaterialClass()); };
}

kit::Value GLTFMaterialsUnlitExtension::getMaterialClass() const {
    // This text is compared twice elsewhere: createMaterialType picks the class by it, and
    // loadMaterial2 uses it to skip the normal, occlusion and emissive inputs. It must be changed
    // in all three places together.
    return kit::Value("MeshBasicMaterial");
}

// materialParams is a reference that is written after a suspension too, so the caller must keep
// the map alive until the future completes. materialDef is taken by value and lives in the
// coroutine itself.
kit::Future<kit::Value> GLTFMaterialsUnlitExtension::extendParams(kit::Map& materialParams,
                                                                  kit::Map materialDef,
                                                                  GLTFParser& parser) const {
    // The parser arrives as a bare reference; this shared pointer keeps it alive while the texture
    // is being loaded.
    const auto self = parser.shared_from_this();
    const std::string element = "material";
    // Defaults go in first, so a material without a "pbrMetallicRoughness" object still has both
    // keys; with one, baseColor overwrites them.
    materialParams.set("color", kit::Value::of(math::Color(1.0, 1.0, 1.0)));
    materialParams.set("opacity", 1.0);
    if (present(materialDef, "pbrMetallicRoughness")) {
        const kit::Map pbr = readObject(materialDef, "pbrMetallicRoughness", element);
        baseColor(materialParams, pbr, element);
        if (present(pbr, "baseColorTexture")) {
            // Every glTF base colour is sRGB, the unlit one too.
            co_await parser.assignTexture(materialParams, "map",
                                          textureRef(pbr, "baseColorTexture", element),
                                          sRGBEncoding);
        }
    }
    co_return kit::Value();
}

GLTFMaterialsPbrSpecularGlossinessExtension::GLTFMaterialsPbrSpecularGlossinessExtension()
    : GLTFExtension(std::string(EXTENSIONS::KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS)) {
    getMaterialType = [this](int64_t) { return kit::readyFuture(getMaterialClass()); };
}

kit::Value GLTFMaterialsPbrSpecularGlossinessExtension::getMaterialClass() const {
    return kit::Value("GLTFSpecularGlossinessMaterial");
}

// Fills the same "color", "opacity" and "map" keys as the metallic-roughness path, plus the
// specular and glossiness ones that createMaterial later separates out. As in the unlit extension,
// materialParams must outlive the returned future.
kit::Future<kit::Value> GLTFMaterialsPbrSpecularGlossinessExtension::extendParams(
        kit::Map& materialParams, kit::Map materialDef, GLTFParser& parser) const {
    const auto self = parser.shared_from_this();
    const std::string element = "material: " + name;
    // The extension's own name is the key of its block under "extensions". If either level is
    // missing the result is an empty object, and the defaults apply: white diffuse and specular
    // colours, opacity 1.0 and glossiness 1.0.
    const kit::Map sg =
            readObject(readObject(materialDef, "extensions", element), name.c_str(), element);

    double opacity = 1.0;
    materialParams.set("color", kit::Value::of(readColor(sg, "diffuseFactor", element, &opacity)));
    materialParams.set("opacity", opacity);
    if (present(sg, "diffuseTexture")) {
        co_await parser.assignTexture(materialParams, "map",
                                      textureRef(sg, "diffuseTexture", element), sRGBEncoding);
    }
    materialParams.set("specular", kit::Value::of(readColor(sg, "specularFactor", element)));
    materialParams.set("glossiness", readNumber(sg, "glossinessFactor", 1.0, element));
    if (present(sg, "specularGlossinessTexture")) {
        // One texture: specular colour in RGB (sRGB, which leaves alpha linear), glossiness in A.
        const kit::Map ref = textureRef(sg, "specularGlossinessTexture", element);
        // Both assignments start from the same reference and differ in the encoding, so the one
        // image serves two parameters that are read differently.
        co_await parser.assignTexture(materialParams, "glossinessMap", ref);
        co_await parser.assignTexture(materialParams, "specularMap", ref, sRGBEncoding);
    }
    co_return kit::Value();
}

// Splits the parameters in two: glossiness and the two maps are taken out and applied through
// setters, and what is left goes to the constructor. The work is done on a copy, so the caller's
// map is unchanged.
std::shared_ptr<GLTFMeshStandardSGMaterial>
GLTFMaterialsPbrSpecularGlossinessExtension::createMaterial(const kit::Map& materialParams) const {
    // Glossiness and the two maps are the records' own: they never pass through the key table.
    kit::Map standard = materialParams;
    const auto take = [&standard](const char* key) {
        const kit::Value* found = standard.find(key);
        // The value is copied before the erase, because found points into the map and would dangle
        // afterwards. A missing key gives an absent value.
        kit::Value value = found ? *found : kit::Value();
        standard.erase(key);
        return value;
    };
    const kit::Value glossiness = take("glossiness");
    const kit::Value specularMap = take("specularMap");
    const kit::Value glossinessMap = take("glossinessMap");
    // Absent is allowed for all three, but a present value of the wrong type throws here, before a
    // material has been built.
    if ((!glossiness.isAbsent() && !glossiness.isNumber()) ||
        (!specularMap.isAbsent() && !specularMap.is<Texture>()) ||
        (!glossinessMap.isAbsent() && !glossinessMap.is<Texture>())) {
        throw kit::TypeError("LIB3D.GLTFLoader: " + name +
                             ": glossiness must be a number and its maps textures");
    }

    auto material = std::make_shared<GLTFMeshStandardSGMaterial>(standard);
    material->fog = true;
    // Without a glossiness value the setter is skipped and the material keeps the one it was
    // constructed with. The maps below are handed over in either case.
    if (!glossiness.isAbsent()) {
        material->setGlossiness(glossiness.asDouble());
    }
    material->setSpecularMapRecord(specularMap.get<Texture>());
    material->setGlossinessMap(glossinessMap.get<Texture>());
    return material;
}

// Maps a class name to a constructor by exact match. A name outside these four is an
// ArgumentError, so a plugin whose getMaterialType answers with another class cannot be served
// here.
std::shared_ptr<Material> GLTFParser::createMaterialType(const kit::Value& materialClass,
                                                         const kit::Map& materialParams) {
    // A class that is not a string leaves the name empty, which matches no branch; the error text
    // then shows the value itself instead.
    const std::string name = materialClass.isString() ? materialClass.asString() : "";
    if (name == "GLTFSpecularGlossinessMaterial") {
        return std::make_shared<GLTFMeshStandardSGMaterial>(materialParams);
    }
    if (name == "MeshBasicMaterial") {
        return std::make_shared<MeshBasicMaterial>(materialParams);
    }
    if (name == "MeshPhysicalMaterial") {
        return std::make_shared<MeshPhysicalMaterial>(materialParams);
    }
    if (name == "MeshStandardMaterial") {
        return std::make_shared<MeshStandardMaterial>(materialParams);
    }
    throw kit::ArgumentError("GLTFParser createMaterialType materialType: " +
                             (name.empty() ? kit::valueText(materialClass) : name) +
                             " is not support ");
}

// Builds one material in three stages: a parameter map is filled by one of three exclusive routes
// (specular-glossiness, unlit, or metallic-roughness with plugin hooks), the settings common to
// the routes are added, and the object is created from the map. Specular-glossiness is tested
// first, so it wins when a material carries both extensions.
kit::Future<kit::Value> GLTFParser::loadMaterial2(int64_t materialIndex) {
    // def and materialExtensions point into the parser's document, so the parser has to stay alive
    // across each co_await below.
    const auto self = shared_from_this();
    const std::string element = "material " + std::to_string(materialIndex);
    const kit::Map& def = definitionRef("material", materialIndex);
    // In place: nothing changes the document once loading has begun.
    const kit::Map& materialExtensions = objectRef(def, "extensions", element);
    kit::Map params;
    kit::Value materialClass;

    const auto documentExtension = [&](std::string_view name) -> std::shared_ptr<GLTFExtension> {
        const auto* found = extensions.find(name);
        // Two cases end in the same error: no entry under the name, and an entry that holds a null
        // pointer.
        if (!found || !*found) {
            documentError(element, "it uses \"" + std::string(name) +
                                           "\", which the document does not list in "
                                           "\"extensionsUsed\"");
        }
        return *found;
    };

    std::shared_ptr<GLTFMaterialsPbrSpecularGlossinessExtension> specularGlossiness;
    if (materialExtensions.contains(EXTENSIONS::KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS)) {
        // The cast gives null when the entry under this name is some other kind of extension,
        // which the next check reports instead of dereferencing it.
        specularGlossiness = std::dynamic_pointer_cast<GLTFMaterialsPbrSpecularGlossinessExtension>(
                documentExtension(EXTENSIONS::KHR_MATERIALS_PBR_SPECULAR_GLOSSINESS));
        if (!specularGlossiness) {
            documentError(element, "the specular-glossiness extension is not available");
        }
        materialClass = specularGlossiness->getMaterialClass();
        // params is passed by reference and lives in this coroutine's frame, so it stays valid
        // while the extension waits for its textures.
        co_await specularGlossiness->extendParams(params, def, *this);
    } else if (materialExtensions.contains(EXTENSIONS::KHR_MATERIALS_UNLIT)) {
        const auto unlit = std::dynamic_pointer_cast<GLTFMaterialsUnlitExtension>(
                documentExtension(EXTENSIONS::KHR_MATERIALS_UNLIT));
        if (!unlit) {
            documentError(element, "the unlit extension is not available");
        }
        materialClass = unlit->getMaterialClass();
        co_await unlit->extendParams(params, def, *this);
    } else {
        const kit::Map& pbr = objectRef(def, "pbrMetallicRoughness", element);
        baseColor(params, pbr, element);
        if (present(pbr, "baseColorTexture")) {
            co_await assignTexture(params, "map", textureRef(pbr, "baseColorTexture", element),
                                   sRGBEncoding);
        }
        // Both factors default to 1.0 as in glTF, so an empty "pbrMetallicRoughness" gives a
        // white, opaque, fully metallic and fully rough material.
        params.set("metalness", readNumber(pbr, "metallicFactor", 1.0, element));
        params.set("roughness", readNumber(pbr, "roughnessFactor", 1.0, element));
        if (present(pbr, "metallicRoughnessTexture")) {
            // glTF packs roughness in the green channel and metalness in the blue channel of one
            // texture, so the same reference fills both maps. No encoding is passed, as these are
            // data and not colours.
            const kit::Map ref = textureRef(pbr, "metallicRoughnessTexture", element);
            co_await assignTexture(params, "metalnessMap", ref);
            co_await assignTexture(params, "roughnessMap", ref);
        }
        // The first plugin with an answer decides the class. The parser's own hook is asked last
        // and answers "MeshStandardMaterial", so that is the class when no plugin has a say.
        materialClass = co_await _invokeOne([materialIndex](GLTFExtension& e) {
            return e.getMaterialType ? e.getMaterialType(materialIndex) : kit::Future<kit::Value>();
        });
        // The hooks run one after another on the same params, so a later plugin can see and
        // replace what an earlier one set. Keys written further down, such as "transparent" or
        // "normalMap", in turn replace a plugin's value.
        co_await _invokeAll([materialIndex, &params](GLTFExtension& e) {
            return e.extendMaterialParams ? e.extendMaterialParams(materialIndex, params)
                                          : kit::Future<kit::Value>();
        });
    }

    if (const kit::Value* doubleSided = def.find("doubleSided");
        doubleSided && doubleSided->isBool() && doubleSided->asBool()) {
        params.set("side", DoubleSide);
    }

    // A missing or non-string mode counts as "OPAQUE". An unknown string falls into the else
    // branch below and also ends up opaque.
    const kit::Value* modeValue = def.find("alphaMode");
    const std::string alphaMode =
            modeValue && modeValue->isString() ? modeValue->asString() : "OPAQUE";
    if (alphaMode == ALPHA_MODES().find("BLEND")->asString()) {
        params.set("transparent", true);
        // A blended surface that wrote depth would hide whatever is drawn behind it later, so
        // depth writing is turned off with blending.
        params.set("depthWrite", false);
    } else {
        params.set("transparent", false);
        if (alphaMode == ALPHA_MODES().find("MASK")->asString()) {
            // With the default cutoff of 0.5, a fragment with alpha 0.4 is dropped and one with
            // 0.6 is drawn fully opaque.
            params.set("alphaTest", readNumber(def, "alphaCutoff", 0.5, element));
        }
    }

    // The basic material is unlit, so the lighting inputs below are not read for it. The test is
    // on the class name, so it also holds when a plugin chose that class.
    const bool basic = materialClass.isString() && materialClass.asString() == "MeshBasicMaterial";
    if (!basic) {
        if (present(def, "normalTexture")) {
            const kit::Map ref = textureRef(def, "normalTexture", element);
            co_await assignTexture(params, "normalMap", ref);
            // glTF gives one number for both axes: a scale of 0.5 becomes the vector (0.5, 0.5).
            // Without the key no "normalScale" is set and the material's own default stays.
            if (present(ref, "scale")) {
                const double scale = readNumber(ref, "scale", 1.0, element);
                params.set("normalScale", kit::Value::of(math::Vector2(scale, scale)));
            }
        }
        if (present(def, "occlusionTexture")) {
            const kit::Map ref = textureRef(def, "occlusionTexture", element);
            co_await assignTexture(params, "aoMap", ref);
            if (present(ref, "strength")) {
                params.set("aoMapIntensity", readNumber(ref, "strength", 1.0, element));
            }
        }
        if (present(def, "emissiveFactor")) {
            params.set("emissive", kit::Value::of(readColor(def, "emissiveFactor", element)));
        }
        if (present(def, "emissiveTexture")) {
            co_await assignTexture(params, "emissiveMap",
                                   textureRef(def, "emissiveTexture", element), sRGBEncoding);
        }
    }

    // The specular-glossiness parameters go to the extension's own createMaterial, which takes the
    // glossiness and map entries out before the constructor sees them.
    const std::shared_ptr<Material> material = specularGlossiness
                                                       ? specularGlossiness->createMaterial(params)
                                                       : createMaterialType(materialClass, params);
    if (const kit::Value* name = def.find("name"); name && name->isString()) {
        material->name = name->asString();
    }
    assignExtrasToUserData(material->userData, def);
    // Records which definition the object came from: material 2 is stored with type "materials"
    // and index 2.
    associations[material] = associationRecord("materials", materialIndex);
    if (present(def, "extensions")) {
        addUnknownExtensionsToUserData(extensions, material->userData, def);
    }
    co_return kit::Value(material);
}

} // namespace lib3d::loaders
