#pragma once
// Material: how a renderable object is drawn. One flat record: the base class declares every
// property that any kind of material uses, and the kinds only change defaults, add a few fields and
// copy what matters to them. Materials are built from string-keyed parameter maps through one table
// of keys (setValue), read and written by name for animation (getProperty/setProperty), and
// announce their end with a "dispose" event.
//
// Ownership: materials are shared (`std::make_shared`, held by shared_ptr) by the objects that draw
// them. A material owns the colours and vectors its constructors make; a Color, Vector2, plane or
// texture handed in through a parameter stays shared with the caller. Textures are never copied,
// only shared.
#include "kit/Value.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/Kinds.h"
#include "lib3d/core/RendererSlots.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {

class Texture;

// Every kind of material the library makes. A kind made outside the library keeps its base's.
enum class MaterialKind : uint8_t {
    Material,
    LineBasic,
    MeshBasic,
    MeshDepth,
    MeshDistance,
    MeshPhong,
    MeshStandard,
    MeshPhysical,
    GLTFMeshStandardSG,
    Points,
    Shader,
    Sprite,
};

constexpr MaterialKind parentKind(MaterialKind kind) {
    switch (kind) {
        case MaterialKind::Material:
        case MaterialKind::LineBasic:
        case MaterialKind::MeshBasic:
        case MaterialKind::MeshDepth:
        case MaterialKind::MeshDistance:
        case MaterialKind::MeshPhong:
        case MaterialKind::MeshStandard:
        case MaterialKind::Points:
        case MaterialKind::Shader:
        case MaterialKind::Sprite:
            return MaterialKind::Material;
        case MaterialKind::MeshPhysical:
        case MaterialKind::GLTFMeshStandardSG:
            return MaterialKind::MeshStandard;
    }
    return MaterialKind::Material;
}

constexpr MaterialKind lastKind(MaterialKind) {
    return MaterialKind::Sprite;
}

// A hook run by the renderer before it builds a new program for a material, with its program
// parameters and itself (types of the renderer's layer, seen here as library objects). Each hook
// gets its own key at construction, which the program cache key carries: materials sharing one hook
// share programs, a material with another hook gets programs of its own.
class CompileHook {
public:
    using Function = std::function<void(kit::Object& parameters, kit::Object& renderer)>;

    explicit CompileHook(Function run);

    void operator()(kit::Object& parameters, kit::Object& renderer) const {
        if (run_) {
            run_(parameters, renderer);
        }
    }
    const std::string& key() const { return key_; }

private:
    Function run_;
    std::string key_;
};

class Material : public EventDispatcher {
public:
    // What a key of the parameter table accepts.
    enum class ParameterType {
        Bool,
        BoolOrAbsent,
        Int,
        IntOrAbsent,
        Number, // an int or a double
        NumberOrAbsent,
        Reflectivity, // a number, or absent except for the physical kind
        TextureOrAbsent,
        Text,
        TextOrAbsent,
        Uniforms, // a map of uniform records (Uniform objects or string-keyed maps)
        MapOrAbsent,
        PlaneListOrAbsent,
        Vector2OrAbsent,
        Colour, // a Color (stored itself) or an integer 0xRRGGBB (a new Color)
    };
    struct ParameterKey {
        std::string_view name;
        ParameterType type;
    };
    // Every key of the parameter table, in a fixed order.
    static const std::vector<ParameterKey>& parameterKeys();

    Material();
    ~Material() override = default;

    static constexpr MaterialKind ownKind = MaterialKind::Material;
    MaterialKind kind() const { return kind_; }
    Family family() const final { return Family::Material; }

    // --- Fields, in declared order (defaults of the base constructor) ---
    int64_t id;
    // Where renderers keep their records of this material (program choice, uniforms), so a draw
    // finds its record without hashing.
    mutable RendererSlots<2> rendererSlots;
    // What a draw reads of the material, together in a few cache lines (the access-restricted
    // fields a draw reads follow): a scene with a material per mesh reads each once per frame.
    int64_t version = 0;
    double opacity = 1;
    double polygonOffsetFactor = 0;
    double polygonOffsetUnits = 0;
    std::shared_ptr<math::Color> color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    std::shared_ptr<Texture> map;
    std::shared_ptr<Texture> aoMap;
    std::shared_ptr<Texture> alphaMap;
    std::shared_ptr<Texture> normalMap;
    // The refresh takes the UV transform from the first map set, these two among them.
    std::shared_ptr<Texture> roughnessMap;
    std::shared_ptr<Texture> metalnessMap;
    std::shared_ptr<math::Color> emissive;
    std::shared_ptr<Texture> emissiveMap;
    int blending = NormalBlending;
    int side = FrontSide;
    int blendSrc = SrcAlphaFactor;
    int blendDst = OneMinusSrcAlphaFactor;
    int blendEquation = AddEquation;
    std::optional<int> blendSrcAlpha;
    std::optional<int> blendDstAlpha;
    int depthFunc = LessEqualDepth;
    int stencilWriteMask = 255;
    int stencilFunc = AlwaysStencilFunc;
    int stencilRef = 0;
    int stencilFuncMask = 255;
    int stencilFail = KeepStencilOp;
    int stencilZFail = KeepStencilOp;
    int stencilZPass = KeepStencilOp;
    bool fog = false;
    bool vertexColors = false;
    // Takes a bool and keeps nothing: the glTF loader sets it on its copies for meshes with
    // tangents, but whether a program reads the geometry's tangents follows the object drawn (a
    // normal map and a "tangent" attribute), not the material. Nothing can read it back.
    struct WriteOnlyFlag {
        WriteOnlyFlag& operator=(bool) { return *this; }
    };
    [[no_unique_address]] WriteOnlyFlag vertexTangents;
    bool transparent = false;
    bool depthTest = true;
    bool depthWrite = true;
    bool stencilWrite = false;
    bool colorWrite = true;
    bool polygonOffset = false;
    bool premultipliedAlpha = false;
    bool visible = true;
    bool toneMapped = true;
    bool flatShading = false;
    bool wireframe = false;
    std::optional<bool> uniformsDirty;
    // Built-in kinds carry only the "envMap" record here; a shader material's map is its program's
    // uniforms.
    Uniforms uniforms;

protected:
    std::shared_ptr<Texture> specularMap_;
    std::optional<double> reflectivity_;

private:
    MaterialKind kind_ = MaterialKind::Material;
    double alphaTest_ = 0;
    double clearcoat_ = 0;
    double transmission_ = 0;

public:
    // The rest.
    IdText uuid;
    std::string name;
    std::string type = "Material";
    bool sizeAttenuation = false;
    std::shared_ptr<math::Vector2> normalScale;
    std::shared_ptr<math::Vector2> clearcoatNormalScale;
    // The planes themselves are shared with whoever handed them in; copy makes new ones.
    std::optional<std::vector<std::shared_ptr<math::Plane>>> clippingPlanes;
    bool clipIntersection = false;
    bool clipShadows = false;
    std::optional<int> shadowSide;
    std::optional<double> shininess;
    bool dithering = false;
    double rotation = 0;
    kit::Map userData;
    std::optional<double> specularIntensity;
    std::shared_ptr<math::Color> specularColor;
    std::optional<double> clearcoatRoughness;
    std::optional<double> bumpScale;
    std::optional<double> envMapIntensity;
    double metalness = 0;
    double roughness = 1;
    std::shared_ptr<Texture> matcap;
    std::shared_ptr<Texture> clearcoatMap;
    std::shared_ptr<Texture> clearcoatRoughnessMap;
    std::shared_ptr<Texture> clearcoatNormalMap;
    std::shared_ptr<Texture> displacementMap;
    std::shared_ptr<Texture> specularIntensityMap;
    std::shared_ptr<Texture> specularColorMap;
    std::shared_ptr<Texture> sheenColorMap;
    double sheen = 0;
    std::shared_ptr<math::Color> sheenColor;
    double sheenRoughness = 1;
    std::shared_ptr<Texture> sheenRoughnessMap;
    std::shared_ptr<Texture> transmissionMap;
    std::optional<double> thickness;
    std::shared_ptr<Texture> thicknessMap;
    std::shared_ptr<math::Color> attenuationColor;
    std::optional<double> attenuationDistance;
    std::shared_ptr<Texture> lightMap;
    std::optional<double> lightMapIntensity;
    std::optional<double> aoMapIntensity;
    std::optional<double> displacementScale;
    std::optional<double> displacementBias;
    std::optional<int> normalMapType;
    std::shared_ptr<Texture> bumpMap;
    std::optional<int> combine;
    std::optional<double> refractionRatio;
    std::optional<double> wireframeLinewidth;
    std::optional<std::string> wireframeLinejoin;
    std::optional<std::string> wireframeLinecap;
    std::optional<double> linewidth;
    std::optional<std::string> linecap;
    std::optional<std::string> linejoin;
    std::optional<double> dashSize;
    std::optional<double> gapSize;
    std::optional<double> scale;
    double emissiveIntensity = 1;
    std::optional<kit::Map> defines;
    std::optional<std::string> vertexShader;
    std::optional<std::string> fragmentShader;
    std::optional<std::string> glslVersion;
    std::optional<int> depthPacking;
    std::optional<std::string> index0AttributeName;
    std::optional<kit::Map> extensions;
    std::optional<kit::Map> attributeDefaults;
    std::optional<bool> lights;
    std::optional<bool> clipping;
    std::optional<double> ior;
    std::optional<double> size;
    std::shared_ptr<CompileHook> compileHook;
    kit::Map extra;

    // How many bytes from the start of the object hold the fields a draw reads (the block after
    // the renderer slots and the access-restricted fields that follow it, up to the rest): what a
    // renderer fetches ahead of drawing the material. Checked below the class.
    static constexpr size_t drawnBytes();

    // --- Computed and overridable properties ---
    // Fields whose writes apply the crossing rule: a write that moves the value across zero (old >
    // 0 versus new > 0) raises `version` by one.
    double alphaTest() const { return alphaTest_; }
    void setAlphaTest(double value);
    double clearcoat() const { return clearcoat_; }
    void setClearcoat(double value);
    double transmission() const { return transmission_; }
    void setTransmission(double value);

    virtual std::shared_ptr<math::Color> specular() const { return specular_; }
    virtual void setSpecular(std::shared_ptr<math::Color> value) { specular_ = std::move(value); }
    virtual std::shared_ptr<Texture> specularMap() const { return specularMap_; }
    void setSpecularMap(std::shared_ptr<Texture> value) { specularMap_ = std::move(value); }
    virtual std::optional<double> reflectivity() const { return reflectivity_; }
    virtual void setReflectivity(std::optional<double> value) { reflectivity_ = value; }

    // The "value" of the uniform record "envMap", or null; TypeError when that value is not a
    // texture. Every full program check asks, and most materials have no record at all.
    std::shared_ptr<Texture> envMap() const { return uniforms.empty() ? nullptr : envMapRecord(); }
    // Replaces uniforms["envMap"] with a new record {"value": texture}.
    void setEnvMap(std::shared_ptr<Texture> texture);

    // The name of the built-in shader: the material's type.
    const std::string& shaderID() const { return type; }

    // Write-only trigger: any write raises `version` by one.
    void setNeedsUpdate(bool) { ++version; }
    // Write-only: accepted and not stored (the program takes it from the drawn geometry).
    void setVertexTangents(bool) {}

    // The key of the compile hook for the program cache, or absent when there is none.
    std::optional<std::string> customProgramCacheKey() const;

    // --- Operations ---
    // Nothing for an absent value; otherwise the map's keys in order (see the map overload).
    void setValues(const kit::Value& values);
    // Each key in order: an absent value logs "LIB3D.Material setValues: <key> parameter is null."
    // and is skipped; any other goes to setValue. A failing key stops there; the keys before it
    // stay applied.
    void setValues(const kit::Map& values);
    // The parameter table: checks the value's type (TypeError, field unchanged), then sets the
    // field of the same name. An unknown key or "shading" is an ArgumentError with the exact text
    // of each.
    virtual void setValue(std::string_view key, const kit::Value& value);

    // Read and write by name for animation bindings; ArgumentError for a name outside their tables.
    virtual kit::Value getProperty(std::string_view name) const;
    virtual void setProperty(std::string_view name, const kit::Value& value);

    // Copies the properties common to every kind (see the .cpp for the order) and returns this
    // material.
    virtual Material& copy(const Material& source);
    // UnsupportedError in the base; every kind but SpriteMaterial overrides it.
    virtual std::shared_ptr<Material> clone() const;
    // Fires {"type": "dispose"}; the renderer then releases the material's programs. Frees nothing
    // else.
    void dispose();

protected:
    // The base constructor's work with a kind's tag and type text, so that a kind's parameter
    // errors name it.
    Material(MaterialKind kind, std::string typeName);

    std::shared_ptr<math::Color> specular_;

private:
    std::shared_ptr<Texture> envMapRecord() const;
};

// The block a draw reads ends with transmission_ and the rest starts right after it: a field put
// between them would be read by draws without being fetched ahead. The block fits eight cache
// lines; a field that would push it past them belongs among the rest, or raises the bound
// knowingly. (offsetof is exact for this class, which has no virtual base; g++ only warns that
// the language leaves it to the compiler.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t Material::drawnBytes() {
    return offsetof(Material, transmission_) + sizeof(transmission_);
}
static_assert(Material::drawnBytes() == offsetof(Material, uuid),
              "the fields a draw reads end just before the material's uuid");
static_assert(Material::drawnBytes() <= 8 * 64, "the fields a draw reads fit eight cache lines");
#pragma GCC diagnostic pop

namespace detail {
// Copies `source` into the receiver's own colour or vector when the source has one; the receiver
// gets one of its own first when it has none. A missing source leaves the receiver's value as it
// is.
template <class T>
void copyInto(std::shared_ptr<T>& target, const std::shared_ptr<T>& source) {
    if (!source) {
        return;
    }
    if (target) {
        target->copy(*source);
    } else {
        target = std::make_shared<T>(*source);
    }
}
// A new object equal to the source, or null.
template <class T>
std::shared_ptr<T> cloneOf(const std::shared_ptr<T>& source) {
    return source ? std::make_shared<T>(*source) : nullptr;
}
} // namespace detail

} // namespace lib3d
