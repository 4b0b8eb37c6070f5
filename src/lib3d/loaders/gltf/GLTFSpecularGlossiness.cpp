/*
 * A standard material whose shading is driven by specular colour and glossiness instead of
 * metalness and roughness. Its four values live in shared uniform records, which the accessors
 * read and write. When a program is built, the compile hook calls patchProgram, which hands those
 * same records to the program and swaps pieces of the standard fragment shader for the texts
 * prepared in the constructor. The records must exist before a program is patched, because a
 * missing one is an error.
 */
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"

#include "kit/Errors.h"
#include "lib3d/math/Color.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/textures/Texture.h"

#include <initializer_list>

namespace lib3d::loaders {

namespace {

// Puts a line break between lines and none at the end, so callers that append more text add their
// own. Empty lines at the start vanish, since a break is added once there is text before it.
std::string joinLines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

// Replaces the first occurrence of what in text; a text without it stays as it is.
void replaceFirst(std::string& text, std::string_view what, std::string_view with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) {
        text.replace(at, what.size(), with);
    }
}

// The names serve both as keys in the material's uniforms and as the uniform names in the shader
// texts, so the two must agree.
constexpr const char* kRecords[] = {"specular", "glossiness", "specularMap", "glossinessMap"};

} // namespace

// Prepares the shader texts, the records and the hook, then applies the parameters. In the
// lighting text, glossiness 0.8 becomes roughness 0.2, glossiness 1 is held at 0.0525, and the
// slope of the surface normal is added before the cap at 1. The diffuse colour shrinks by the
// strongest specular channel: a specular of 0.04 leaves 0.96 of it.
GLTFMeshStandardSGMaterial::GLTFMeshStandardSGMaterial(const kit::Map& materialParams)
    : MeshStandardMaterial(MaterialKind::GLTFMeshStandardSG, "GLTFSpecularGlossinessMaterial",
                           materialParams),
      specularMapParsFragmentChunk(joinLines({
              "#ifdef USE_SPECULARMAP",
              "\tuniform sampler2D specularMap;",
              "#endif",
      })),
      glossinessMapParsFragmentChunk(joinLines({
              "#ifdef USE_GLOSSINESSMAP",
              "\tuniform sampler2D glossinessMap;",
              "#endif",
      })),
      specularMapFragmentChunk(joinLines({
              "vec3 specularFactor = specular;",
              "#ifdef USE_SPECULARMAP",
              "\tvec4 texelSpecular = texture2D( specularMap, vUv );",
              "\t// reads channel RGB, compatible with a glTF Specular-Glossiness (RGBA) texture",
              "\tspecularFactor *= texelSpecular.rgb;",
              "#endif",
      })),
      glossinessMapFragmentChunk(joinLines({
              "float glossinessFactor = glossiness;",
              "#ifdef USE_GLOSSINESSMAP",
              "\tvec4 texelGlossiness = texture2D( glossinessMap, vUv );",
              "\t// reads channel A, compatible with a glTF Specular-Glossiness (RGBA) texture",
              "\tglossinessFactor *= texelGlossiness.a;",
              "#endif",
      })),
      lightPhysicalFragmentChunk(joinLines({
              "PhysicalMaterial material;",
              "material.diffuseColor = diffuseColor.rgb * ( 1. - max( specularFactor.r, max( "
              "specularFactor.g, specularFactor.b ) ) );",
              "vec3 dxy = max( abs( dFdx( geometryNormal ) ), abs( dFdy( geometryNormal ) ) );",
              "float geometryRoughness = max( max( dxy.x, dxy.y ), dxy.z );",
              "material.specularRoughness = max( 1.0 - glossinessFactor, 0.0525 ); // 0.0525 "
              "corresponds to the base mip of a 256 cubemap.",
              "material.specularRoughness += geometryRoughness;",
              "material.specularRoughness = min( material.specularRoughness, 1.0 );",
              "material.specularColor = specularFactor;",
      })) {
    // These defaults are neutral: white and 1 leave a map's texels unchanged when multiplied, and
    // the maps start out absent.
    uniforms.set("specular", Uniform::of(kit::Value(std::make_shared<math::Color>(0xFFFFFF))));
    uniforms.set("glossiness", Uniform::of(kit::Value(1)));
    uniforms.set("specularMap", Uniform::of(kit::Value()));
    uniforms.set("glossinessMap", Uniform::of(kit::Value()));
    // The hook belongs to this material alone (copies never take it), so it may point back here.
    compileHook = std::make_shared<CompileHook>([this](kit::Object& parameters, kit::Object&) {
        // A parameters object of another type is left untouched.
        if (auto* p = dynamic_cast<WebGLParameters*>(&parameters)) {
            patchProgram(*p);
        }
    });
    // Must follow the records, so that the values land in them. Virtual calls made while the base
    // constructor runs cannot reach this class, which is why the map is applied here.
    setValues(materialParams);
}

// The checked way to a record: it throws instead of giving a null pointer. The reference points
// into uniforms, so do not hold it while entries there are added or removed.
const std::shared_ptr<Uniform>& GLTFMeshStandardSGMaterial::record(const char* name) const {
    const std::shared_ptr<Uniform>* found = uniforms.find(name);
    if (!found || !*found) {
        throw kit::StateError(std::string("GLTFMeshStandardSGMaterial: the uniform record \"") +
                              name + "\" is missing");
    }
    return *found;
}

std::shared_ptr<math::Color> GLTFMeshStandardSGMaterial::specular() const {
    // Before the records exist (while the standard constructor applies the map) the field answers.
    const std::shared_ptr<Uniform>* found = uniforms.find("specular");
    return found && *found ? (*found)->value.get<math::Color>() : specular_;
}

void GLTFMeshStandardSGMaterial::setSpecular(std::shared_ptr<math::Color> value) {
    // Without a record the colour is kept in the field, which specular() falls back to.
    if (!uniforms.find("specular")) {
        specular_ = std::move(value);
        return;
    }
    record("specular")->value = kit::Value(std::move(value));
}

std::shared_ptr<Texture> GLTFMeshStandardSGMaterial::specularMap() const {
    const std::shared_ptr<Uniform>* found = uniforms.find("specularMap");
    return found && *found ? (*found)->value.get<Texture>() : specularMap_;
}

// Writes into the existing record instead of replacing it, because a patched program may already
// share it. A null texture is stored as an absent value.
void GLTFMeshStandardSGMaterial::setSpecularMapRecord(std::shared_ptr<Texture> texture) {
    record("specularMap")->value = texture ? kit::Value(std::move(texture)) : kit::Value();
}

double GLTFMeshStandardSGMaterial::glossiness() const {
    const kit::Value& value = record("glossiness")->value;
    // A record holding something other than a number reads as 1, the same as the default.
    return value.isNumber() ? value.asDouble() : 1.0;
}

void GLTFMeshStandardSGMaterial::setGlossiness(double value) {
    record("glossiness")->value = value;
}

std::shared_ptr<Texture> GLTFMeshStandardSGMaterial::glossinessMap() const {
    return record("glossinessMap")->value.get<Texture>();
}

void GLTFMeshStandardSGMaterial::setGlossinessMap(std::shared_ptr<Texture> texture) {
    // The define enters the program key, so a material gaining or losing the map gets the program
    // that reads it; the map's texts sample at vUv, which only a map the renderer sees provides.
    if (!defines) {
        defines = kit::Map();
    }
    if (texture) {
        defines->set("USE_GLOSSINESSMAP", "");
        defines->set("USE_UV", "");
    } else {
        defines->erase("USE_GLOSSINESSMAP");
        defines->erase("USE_UV");
    }
    record("glossinessMap")->value = texture ? kit::Value(std::move(texture)) : kit::Value();
}

// Takes over "specularMap" alone, once its record exists; other keys go to the standard material.
// An absent value clears the map, and a value of a wrong type throws before the record is changed.
void GLTFMeshStandardSGMaterial::setValue(std::string_view key, const kit::Value& value) {
    if (key == "specularMap" && uniforms.find("specularMap")) {
        auto texture = value.get<Texture>();
        if (!texture && !value.isAbsent()) {
            throw kit::TypeError("GLTFMeshStandardSGMaterial: \"specularMap\" must be a Texture "
                                 "or null, got " +
                                 kit::valueText(value));
        }
        setSpecularMapRecord(std::move(texture));
        return;
    }
    MeshStandardMaterial::setValue(key, value);
}

// Copies the standard part first, then the four specular-glossiness values if the source has them.
// From any other material, this one keeps its own four values.
Material& GLTFMeshStandardSGMaterial::copy(const Material& source) {
    MeshStandardMaterial::copy(source);
    if (const auto* sg = as<GLTFMeshStandardSGMaterial>(&source)) {
        const auto colour = sg->specular();
        // The colour is duplicated so that changing one material does not tint the other; the
        // textures are shared.
        setSpecular(colour ? std::make_shared<math::Color>(*colour) : nullptr);
        setGlossiness(sg->glossiness());
        setSpecularMapRecord(sg->specularMap());
        // Comes after the base copy, so the defines end up matching the source's glossiness map
        // whatever the base did to them.
        setGlossinessMap(sg->glossinessMap());
    }
    return *this;
}

// The new material builds its own records and its own hook, and copy then transfers values into
// them, so the clone shares no record with this one.
std::shared_ptr<Material> GLTFMeshStandardSGMaterial::clone() const {
    auto material = std::make_shared<GLTFMeshStandardSGMaterial>();
    material->copy(*this);
    return material;
}

// Runs on the parameters of one program, and leaves the material itself unchanged.
void GLTFMeshStandardSGMaterial::patchProgram(WebGLParameters& parameters) const {
    if (!parameters.uniforms) {
        parameters.uniforms = Uniforms();
    }
    for (const char* name : kRecords) {
        // Passes the record pointer, not its value, so a later setGlossiness reaches the program
        // without another patch.
        parameters.uniforms->set(name, record(name));
    }

    std::string& text = parameters.fragmentShader;
    // The declarations and the chunks that use them have to be swapped together: once roughness
    // and metalness are no longer declared, a standard chunk left in place would not compile. The
    // new map chunks also define specularFactor and glossinessFactor, which the lighting text
    // below reads. A marker that is not in the shader leaves its piece unreplaced without an
    // error.
    replaceFirst(text, "uniform float roughness;", "uniform vec3 specular;");
    replaceFirst(text, "uniform float metalness;", "uniform float glossiness;");
    replaceFirst(text, "#include <roughnessmap_pars_fragment>", specularMapParsFragmentChunk);
    replaceFirst(text, "#include <metalnessmap_pars_fragment>", glossinessMapParsFragmentChunk);
    replaceFirst(text, "#include <roughnessmap_fragment>", specularMapFragmentChunk);
    replaceFirst(text, "#include <metalnessmap_fragment>", glossinessMapFragmentChunk);
    // The lighting model's material calls its roughness "roughness", and it also carries the
    // reflectance at grazing angles, which the set-up text does not name: full reflectance, as the
    // standard model without a specular extension has it.
    replaceFirst(text, "#include <lights_physical_fragment>",
                 "#define specularRoughness roughness\n" + lightPhysicalFragmentChunk +
                         "\nmaterial.specularF90 = 1.0;\n#undef specularRoughness");
}

} // namespace lib3d::loaders
