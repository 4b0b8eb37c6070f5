/*
 * Holds the behaviour that materials of different kinds share: identity, setting parameters by
 * name, copying and disposal. One static table pairs each parameter key with a type and a function
 * that checks and writes the value; setValues walks a map and passes each present value to
 * setValue, which finds the entry through a hash index, while parameterKeys lists the same table.
 * getProperty and setProperty are a separate, smaller access by name that does not use the table.
 * The alphaTest, clearcoat and transmission setters raise version when the value crosses zero, so
 * these fields must be written through them. copy transfers only the common settings, and a
 * concrete kind adds its own in an override and supplies clone.
 */
#include "lib3d/materials/Material.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/Json.h"
#include "kit/NumberText.h"
#include "lib3d/textures/Texture.h"

#include <atomic>
#include <limits>
#include <unordered_map>
#include <utility>

namespace lib3d {

namespace {

// Ids count up from 0 in order of construction and are not reused. The counter is a plain integer,
// so materials must not be constructed on two threads at once.
int64_t nextMaterialId() {
    static int64_t counter = 0;
    return counter++;
}

// Being noreturn, it can end a reader that must return a value. A question mark at the end of the
// expected name means that the absent value would have been accepted too.
[[noreturn]] void wrongType(const kit::Value& v, const char* expected) {
    throw kit::notSubtypeError(v.typeName(), expected);
}

bool readBool(const kit::Value& v) {
    if (!v.isBool()) {
        wrongType(v, "bool");
    }
    return v.asBool();
}

// The value is fetched as 64 bits and compared with the limits of int before narrowing, so
// 2147483648 raises a RangeError and does not wrap to a negative number.
int readInt(const kit::Value& v) {
    if (!v.isInt()) {
        wrongType(v, "int");
    }
    const int64_t i = v.asInt();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) {
        throw kit::RangeError("Material.setValues value out of range: " + kit::numberText(i));
    }
    return static_cast<int>(i);
}

double readNumber(const kit::Value& v) {
    if (!v.isNumber()) {
        wrongType(v, "num");
    }
    return v.asDouble();
}

// A Color object is handed on as it is, so the material then shares it with the caller and sees
// later changes to it. An integer makes a new colour that belongs to the material alone. The
// absent value is refused.
std::shared_ptr<math::Color> readColour(const kit::Value& v) {
    if (auto c = v.get<math::Color>()) {
        return c;
    }
    if (v.isInt()) {
        return std::make_shared<math::Color>(v.asInt());
    }
    wrongType(v, "Color");
}

// Absent becomes a null pointer, which is how a map is removed from a material. A value of another
// type is an error and is not treated as no texture.
std::shared_ptr<Texture> readTexture(const kit::Value& v) {
    if (v.isAbsent()) {
        return nullptr;
    }
    auto t = v.get<Texture>();
    if (!t) {
        wrongType(v, "Texture?");
    }
    return t;
}

// Lets a reader for a plain type serve an optional field: absent becomes nullopt without calling
// read, and a present value must pass read's own check. The error for a wrong type therefore names
// the plain type, such as "bool".
template <class T, class Read>
std::optional<T> orAbsent(const kit::Value& v, Read read) {
    if (v.isAbsent()) {
        return std::nullopt;
    }
    return read(v);
}

std::optional<std::string> readTextOrAbsent(const kit::Value& v) {
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isString()) {
        wrongType(v, "String?");
    }
    return v.asString();
}

// Accepts ready Uniform objects, which stay shared with the caller, and plain maps, which
// fromRecord turns into uniforms. The result is built aside, so one bad record rejects the whole
// set and the material's uniforms stay as they were.
Uniforms readUniforms(const kit::Value& v) {
    if (!v.isMap()) {
        wrongType(v, "Map");
    }
    Uniforms out;
    for (const auto& [name, record] : v.asMap()) {
        if (auto u = record.get<Uniform>()) {
            out.set(name, u);
        } else if (record.isMap()) {
            out.set(name, Uniform::fromRecord(record.asMap()));
        } else {
            wrongType(record, "Map");
        }
    }
    return out;
}

// Absent and an empty list stay distinct: the first gives nullopt, the second a present list with
// no planes. The planes are shared with the caller, unlike in copy, which duplicates them.
std::optional<std::vector<std::shared_ptr<math::Plane>>> readPlanes(const kit::Value& v) {
    if (v.isAbsent()) {
        return std::nullopt;
    }
    if (!v.isList()) {
        wrongType(v, "List<Plane>?");
    }
    std::vector<std::shared_ptr<math::Plane>> planes;
    for (const auto& e : v.asList()) {
        auto p = e.get<math::Plane>();
        if (!p) {
            wrongType(e, "Plane");
        }
        planes.push_back(std::move(p));
    }
    return planes;
}

using Type = Material::ParameterType;
using Apply = void (*)(Material&, const kit::Value&);

// type is what parameterKeys reports and apply is what setValue runs. The two must agree, or the
// reported type would promise values that apply rejects. apply is a bare function pointer, which
// works because the field is a template argument and the lambdas capture nothing.
struct Entry {
    Type type;
    Apply apply;
};

// Entry makers over the field each key writes. Each entry checks the value completely before it
// writes, so a rejected value leaves the field as it was.
template <auto Field>
Entry boolKey() {
    return {Type::Bool, [](Material& m, const kit::Value& v) { m.*Field = readBool(v); }};
}
// In the OrAbsent makers the absent value empties the optional field; in the plain ones it is a
// type error.
template <auto Field>
Entry boolOrAbsentKey() {
    return {Type::BoolOrAbsent,
            [](Material& m, const kit::Value& v) { m.*Field = orAbsent<bool>(v, readBool); }};
}
template <auto Field>
Entry intKey() {
    return {Type::Int, [](Material& m, const kit::Value& v) { m.*Field = readInt(v); }};
}
template <auto Field>
Entry intOrAbsentKey() {
    return {Type::IntOrAbsent,
            [](Material& m, const kit::Value& v) { m.*Field = orAbsent<int>(v, readInt); }};
}
template <auto Field>
Entry numberKey() {
    return {Type::Number, [](Material& m, const kit::Value& v) { m.*Field = readNumber(v); }};
}
// For numbers whose setter does more than store them. With numberKey on the field itself, a change
// from 0 to 0.5 would not raise version.
template <auto Setter>
Entry numberSetterKey() {
    return {Type::Number, [](Material& m, const kit::Value& v) { (m.*Setter)(readNumber(v)); }};
}
template <auto Field>
Entry numberOrAbsentKey() {
    return {Type::NumberOrAbsent,
            [](Material& m, const kit::Value& v) { m.*Field = orAbsent<double>(v, readNumber); }};
}
// Has no counterpart that insists on a texture: each key made here can also be cleared with the
// absent value.
template <auto Field>
Entry textureKey() {
    return {Type::TextureOrAbsent,
            [](Material& m, const kit::Value& v) { m.*Field = readTexture(v); }};
}
template <auto Field>
Entry textOrAbsentKey() {
    return {Type::TextOrAbsent,
            [](Material& m, const kit::Value& v) { m.*Field = readTextOrAbsent(v); }};
}
// Offers no way to clear a colour: absent fails in readColour. setProperty does accept absent for
// "emissive".
template <auto Field>
Entry colourKey() {
    return {Type::Colour, [](Material& m, const kit::Value& v) { m.*Field = readColour(v); }};
}
// The vector object is shared with the caller, and absent stores a null pointer. The type is
// tested before the field is written.
template <auto Field>
Entry vector2Key() {
    return {Type::Vector2OrAbsent, [](Material& m, const kit::Value& v) {
                auto s = v.get<math::Vector2>();
                if (!s && !v.isAbsent()) {
                    wrongType(v, "Vector2?");
                }
                m.*Field = std::move(s);
            }};
}

// The one place where a parameter key is declared: an entry added here reaches both setValue and
// parameterKeys. The keys are views of string literals, so they remain valid as long as the
// program runs. The order is the one parameterKeys reports.
const std::vector<std::pair<std::string_view, Entry>>& table() {
    static const std::vector<std::pair<std::string_view, Entry>> entries = {
            {"clipIntersection", boolKey<&Material::clipIntersection>()},
            {"clipShadows", boolKey<&Material::clipShadows>()},
            {"colorWrite", boolKey<&Material::colorWrite>()},
            {"depthTest", boolKey<&Material::depthTest>()},
            {"depthWrite", boolKey<&Material::depthWrite>()},
            {"dithering", boolKey<&Material::dithering>()},
            {"flatShading", boolKey<&Material::flatShading>()},
            {"fog", boolKey<&Material::fog>()},
            {"polygonOffset", boolKey<&Material::polygonOffset>()},
            {"premultipliedAlpha", boolKey<&Material::premultipliedAlpha>()},
            {"sizeAttenuation", boolKey<&Material::sizeAttenuation>()},
            {"stencilWrite", boolKey<&Material::stencilWrite>()},
            {"toneMapped", boolKey<&Material::toneMapped>()},
            {"transparent", boolKey<&Material::transparent>()},
            {"vertexColors", boolKey<&Material::vertexColors>()},
            {"visible", boolKey<&Material::visible>()},
            {"wireframe", boolKey<&Material::wireframe>()},
            {"clipping", boolOrAbsentKey<&Material::clipping>()},
            {"lights", boolOrAbsentKey<&Material::lights>()},
            {"blendDst", intKey<&Material::blendDst>()},
            {"blendEquation", intKey<&Material::blendEquation>()},
            {"blending", intKey<&Material::blending>()},
            {"blendSrc", intKey<&Material::blendSrc>()},
            {"side", intKey<&Material::side>()},
            {"stencilFail", intKey<&Material::stencilFail>()},
            {"stencilFunc", intKey<&Material::stencilFunc>()},
            {"stencilRef", intKey<&Material::stencilRef>()},
            {"stencilZFail", intKey<&Material::stencilZFail>()},
            {"stencilZPass", intKey<&Material::stencilZPass>()},
            {"blendDstAlpha", intOrAbsentKey<&Material::blendDstAlpha>()},
            {"blendSrcAlpha", intOrAbsentKey<&Material::blendSrcAlpha>()},
            {"depthPacking", intOrAbsentKey<&Material::depthPacking>()},
            {"shadowSide", intOrAbsentKey<&Material::shadowSide>()},
            {"alphaTest", numberSetterKey<&Material::setAlphaTest>()},
            {"clearcoat", numberSetterKey<&Material::setClearcoat>()},
            {"metalness", numberKey<&Material::metalness>()},
            {"opacity", numberKey<&Material::opacity>()},
            {"polygonOffsetFactor", numberKey<&Material::polygonOffsetFactor>()},
            {"polygonOffsetUnits", numberKey<&Material::polygonOffsetUnits>()},
            {"roughness", numberKey<&Material::roughness>()},
            {"bumpScale", numberOrAbsentKey<&Material::bumpScale>()},
            {"clearcoatRoughness", numberOrAbsentKey<&Material::clearcoatRoughness>()},
            {"dashSize", numberOrAbsentKey<&Material::dashSize>()},
            {"gapSize", numberOrAbsentKey<&Material::gapSize>()},
            {"linewidth", numberOrAbsentKey<&Material::linewidth>()},
            {"refractionRatio", numberOrAbsentKey<&Material::refractionRatio>()},
            {"scale", numberOrAbsentKey<&Material::scale>()},
            {"shininess", numberOrAbsentKey<&Material::shininess>()},
            {"size", numberOrAbsentKey<&Material::size>()},
            {"wireframeLinewidth", numberOrAbsentKey<&Material::wireframeLinewidth>()},
            {"reflectivity",
             {Type::Reflectivity,
              [](Material& m, const kit::Value& v) {
                  // Goes through the setter, with nullopt standing for absent, and not straight to
                  // a field.
                  m.setReflectivity(orAbsent<double>(v, readNumber));
              }}},
            {"alphaMap", textureKey<&Material::alphaMap>()},
            {"aoMap", textureKey<&Material::aoMap>()},
            {"emissiveMap", textureKey<&Material::emissiveMap>()},
            {"map", textureKey<&Material::map>()},
            {"matcap", textureKey<&Material::matcap>()},
            {"metalnessMap", textureKey<&Material::metalnessMap>()},
            {"normalMap", textureKey<&Material::normalMap>()},
            {"roughnessMap", textureKey<&Material::roughnessMap>()},
            {"name",
             {Type::Text,
              [](Material& m, const kit::Value& v) {
                  if (!v.isString()) {
                      wrongType(v, "String");
                  }
                  m.name = v.asString();
              }}},
            {"fragmentShader", textOrAbsentKey<&Material::fragmentShader>()},
            {"linecap", textOrAbsentKey<&Material::linecap>()},
            {"linejoin", textOrAbsentKey<&Material::linejoin>()},
            {"vertexShader", textOrAbsentKey<&Material::vertexShader>()},
            {"uniforms",
             {Type::Uniforms,
              [](Material& m, const kit::Value& v) { m.uniforms = readUniforms(v); }}},
            {"defines",
             {Type::MapOrAbsent,
              [](Material& m, const kit::Value& v) {
                  // The given map replaces the defines as a whole, so names from an earlier map do
                  // not survive; absent removes the map altogether.
                  if (v.isAbsent()) {
                      m.defines.reset();
                  } else if (v.isMap()) {
                      m.defines = v.asMap();
                  } else {
                      wrongType(v, "Map?");
                  }
              }}},
            {"clippingPlanes",
             {Type::PlaneListOrAbsent,
              [](Material& m, const kit::Value& v) { m.clippingPlanes = readPlanes(v); }}},
            {"normalScale", vector2Key<&Material::normalScale>()},
            {"color", colourKey<&Material::color>()},
            {"emissive", colourKey<&Material::emissive>()},
            {"specular",
             {Type::Colour,
              [](Material& m, const kit::Value& v) { m.setSpecular(readColour(v)); }}},
            // The maps, colours and numbers the loaders pass for the physical extensions, the MTL
            // library and the glTF materials.
            {"sheen", numberKey<&Material::sheen>()},
            {"sheenRoughness", numberKey<&Material::sheenRoughness>()},
            {"transmission", numberSetterKey<&Material::setTransmission>()},
            {"aoMapIntensity", numberOrAbsentKey<&Material::aoMapIntensity>()},
            {"ior", numberOrAbsentKey<&Material::ior>()},
            {"specularMap",
             {Type::TextureOrAbsent,
              [](Material& m, const kit::Value& v) { m.setSpecularMap(readTexture(v)); }}},
            {"bumpMap", textureKey<&Material::bumpMap>()},
            {"clearcoatMap", textureKey<&Material::clearcoatMap>()},
            {"clearcoatRoughnessMap", textureKey<&Material::clearcoatRoughnessMap>()},
            {"clearcoatNormalMap", textureKey<&Material::clearcoatNormalMap>()},
            {"sheenColorMap", textureKey<&Material::sheenColorMap>()},
            {"sheenRoughnessMap", textureKey<&Material::sheenRoughnessMap>()},
            {"transmissionMap", textureKey<&Material::transmissionMap>()},
            {"clearcoatNormalScale", vector2Key<&Material::clearcoatNormalScale>()},
            {"sheenColor", colourKey<&Material::sheenColor>()},
            {"thickness", numberOrAbsentKey<&Material::thickness>()},
            {"attenuationDistance", numberOrAbsentKey<&Material::attenuationDistance>()},
            {"attenuationColor", colourKey<&Material::attenuationColor>()},
            {"specularIntensity", numberOrAbsentKey<&Material::specularIntensity>()},
            {"specularColor", colourKey<&Material::specularColor>()},
    };
    return entries;
}

// Hashes the table once, on first use, so that setValue need not scan the list for each key.
// emplace keeps the first of two equal keys, so a repeated key in table() would have no effect
// here although parameterKeys would list it twice.
const std::unordered_map<std::string_view, Entry>& tableIndex() {
    static const std::unordered_map<std::string_view, Entry> index = [] {
        std::unordered_map<std::string_view, Entry> out;
        for (const auto& [key, entry] : table()) {
            out.emplace(key, entry);
        }
        return out;
    }();
    return index;
}

// Raises version only when the value passes between "above zero" and "zero or below". 0 to 0.5 and
// 0.5 to 0 each count once; 0.5 to 0.8 and 0 to -1 do not count.
void crossing(int64_t& version, double oldValue, double newValue) {
    if ((oldValue > 0) != (newValue > 0)) {
        ++version;
    }
}

} // namespace

// Each hook constructed from a function takes the next number for its key, "compileHook:0" being
// the first. Two hooks built from the same function therefore have different keys, and
// customProgramCacheKey tells their materials apart.
CompileHook::CompileHook(Function run) : run_(std::move(run)) {
    static int64_t counter = 0;
    key_ = "compileHook:" + kit::numberText(counter++);
}

// Derived from table() once and then kept. Keys that setValue handles before its lookup, such as
// "instanced", are not in the table and so do not appear.
const std::vector<Material::ParameterKey>& Material::parameterKeys() {
    static const std::vector<ParameterKey> keys = [] {
        std::vector<ParameterKey> out;
        for (const auto& [key, entry] : table()) {
            out.push_back({key, entry.type});
        }
        return out;
    }();
    return keys;
}

Material::Material() : Material(MaterialKind::Material, "Material") {}

// Gives each material a new id and a new uuid, also when it is about to receive a copy of another
// one. Concrete kinds set their defaults in their own constructor body and call setValues after
// that, so that the parameters win over the defaults.
Material::Material(MaterialKind kind, std::string typeName)
    : id(nextMaterialId()), kind_(kind), uuid(IdText::generate()), type(std::move(typeName)) {}

// crossing has to run before the assignment, as it compares the stored value with the new one.
void Material::setAlphaTest(double value) {
    crossing(version, alphaTest_, value);
    alphaTest_ = value;
}

void Material::setClearcoat(double value) {
    crossing(version, clearcoat_, value);
    clearcoat_ = value;
}

// Follows the same order as the two setters above: compare first, then store. Changing the amount
// of an already active transmission leaves version alone.
void Material::setTransmission(double value) {
    crossing(version, transmission_, value);
    transmission_ = value;
}

// Null covers three cases: no "envMap" entry, an entry without a record, and a record whose value
// is absent. A record holding something other than a texture raises the type error of readTexture.
std::shared_ptr<Texture> Material::envMapRecord() const {
    const std::shared_ptr<Uniform>* record = uniforms.find("envMap");
    if (!record || !*record) {
        return nullptr;
    }
    return readTexture((*record)->value);
}

// Installs a record made for this texture and does not write into the one already there, so code
// that kept the former record does not see the change. A null texture still leaves an entry under
// "envMap".
void Material::setEnvMap(std::shared_ptr<Texture> texture) {
    uniforms.set("envMap", Uniform::of(kit::Value(std::move(texture))));
}

// Only the hook's key matters here: materials that hold no hook answer nullopt, whatever their
// other settings.
std::optional<std::string> Material::customProgramCacheKey() const {
    if (!compileHook) {
        return std::nullopt;
    }
    return compileHook->key();
}

// Absent means that there are no parameters and is accepted silently; another value that is not a
// map is a type error.
void Material::setValues(const kit::Value& values) {
    if (values.isAbsent()) {
        return;
    }
    if (!values.isMap()) {
        wrongType(values, "Map?");
    }
    setValues(values.asMap());
}

// Applies the entries one by one in the map's order. If one throws, those before it stay applied
// and those after it are not reached. Called from a constructor, it reaches the setValue of the
// class under construction and not an override further down, which is why a derived kind with its
// own setValue may need to apply the map again.
void Material::setValues(const kit::Map& values) {
    for (const auto& [key, value] : values) {
        // Because absent values are skipped here, a map cannot clear a texture or an optional
        // number; that takes a direct call of setValue with the absent value.
        if (value.isAbsent()) {
            kit::console::log("LIB3D.Material setValues: " + key + " parameter is null.");
            continue;
        }
        setValue(key, value);
    }
}

void Material::setValue(std::string_view key, const kit::Value& value) {
    if (key == "shading") {
        throw kit::ArgumentError(
                "LIB3D." + type +
                ": .shading has been removed. Use the boolean .flatShading instead.");
    }
    // Accepted for its type only: the value must be a bool, but nothing is stored. Without this
    // branch the key would fail as unknown, since the table has no entry for it.
    if (key == "instanced") {
        readBool(value);
        return;
    }
    if (key == "vertexColors") {
        kit::console::log("set vertexColors: " + kit::valueText(value) + " ");
    }
    const auto& index = tableIndex();
    // An unknown key is an error and is not ignored, so a misspelt parameter shows up at once.
    // Kinds with keys of their own must catch them in an override before calling this method.
    auto it = index.find(key);
    if (it == index.end()) {
        throw kit::ArgumentError("Material.setValues key: " + std::string(key) +
                                 " newValue: " + kit::valueText(value) + " is not support");
    }
    it->second.apply(*this, value);
}

// Reads a fixed choice of fields by name; many keys that setValue knows are refused here with an
// ArgumentError. A colour comes back as the material's own object, so changing the result changes
// the material.
kit::Value Material::getProperty(std::string_view name) const {
    if (name == "vertexParameters" || name == "color") {
        return kit::Value(color);
    }
    if (name == "opacity") {
        return opacity;
    }
    if (name == "emissive") {
        return kit::Value(emissive);
    }
    if (name == "flatShading") {
        return flatShading;
    }
    if (name == "wireframe") {
        return wireframe;
    }
    if (name == "vertexColors") {
        return vertexColors;
    }
    if (name == "transparent") {
        return transparent;
    }
    if (name == "depthTest") {
        return depthTest;
    }
    if (name == "depthWrite") {
        return depthWrite;
    }
    if (name == "visible") {
        return visible;
    }
    if (name == "blending") {
        return blending;
    }
    if (name == "side") {
        return side;
    }
    if (name == "roughness") {
        return roughness;
    }
    if (name == "metalness") {
        return metalness;
    }
    throw kit::ArgumentError("Material.getProperty type: " + type +
                             " propertyName: " + std::string(name) + " is not support ");
}

// Stricter than setValue in one point: "color" takes only a Color object, while setValue also
// accepts an integer. Each branch checks the value before it assigns, so a rejected value leaves
// the field as it was. A field that should be both readable and writable by name needs a branch
// here and in getProperty.
void Material::setProperty(std::string_view name, const kit::Value& value) {
    if (name == "color") {
        auto c = value.get<math::Color>();
        if (!c) {
            wrongType(value, "Color");
        }
        color = std::move(c);
    } else if (name == "opacity") {
        opacity = readNumber(value);
    } else if (name == "emissive") {
        // Unlike "color", the emissive colour may be absent, which sets it to null. The first test
        // alone would reject that case, as an absent value holds no Color either.
        auto c = value.get<math::Color>();
        if (!c && !value.isAbsent()) {
            wrongType(value, "Color?");
        }
        emissive = std::move(c);
    } else if (name == "flatShading") {
        flatShading = readBool(value);
    } else if (name == "wireframe") {
        wireframe = readBool(value);
    } else if (name == "vertexColors") {
        vertexColors = readBool(value);
    } else if (name == "transparent") {
        transparent = readBool(value);
    } else if (name == "depthTest") {
        depthTest = readBool(value);
    } else if (name == "depthWrite") {
        depthWrite = readBool(value);
    } else if (name == "visible") {
        visible = readBool(value);
    } else if (name == "blending") {
        blending = readInt(value);
    } else if (name == "side") {
        side = readInt(value);
    } else if (name == "roughness") {
        roughness = readNumber(value);
    } else if (name == "metalness") {
        metalness = readNumber(value);
    } else {
        throw kit::ArgumentError("Material.setProperty type: " + type +
                                 " propertyName: " + std::string(name) + " is not support ");
    }
}

// Takes over the settings common to all kinds. The receiver keeps its id, uuid, type and kind, and
// also its colours, maps, uniforms, defines and compile hook; LineBasicMaterial::copy shows the
// pattern of calling this first and then adding such fields.
Material& Material::copy(const Material& source) {
    // Encode first: a failure leaves this material untouched.
    kit::Map userDataCopy = kit::jsonDeepCopy(kit::Value(source.userData)).asMap();

    name = source.name;
    blending = source.blending;
    side = source.side;
    vertexColors = source.vertexColors;
    opacity = source.opacity;
    transparent = source.transparent;
    blendSrc = source.blendSrc;
    blendDst = source.blendDst;
    blendEquation = source.blendEquation;
    blendSrcAlpha = source.blendSrcAlpha;
    blendDstAlpha = source.blendDstAlpha;

    // Set to a fixed value whatever the source holds, as are the two stencil masks of 255 below.
    depthFunc = LessEqualDepth;
    depthTest = source.depthTest;
    depthWrite = source.depthWrite;
    stencilWriteMask = 255;
    stencilFunc = source.stencilFunc;
    stencilRef = source.stencilRef;
    stencilFuncMask = 255;
    stencilFail = source.stencilFail;
    stencilZFail = source.stencilZFail;
    stencilZPass = source.stencilZPass;
    stencilWrite = source.stencilWrite;

    // Each plane is duplicated, so moving a plane of the source later does not move the clipping
    // of the copy. A null entry stays null, which keeps the number and positions of the planes. A
    // source without a list clears the receiver's, while an empty list is copied as an empty list.
    if (source.clippingPlanes) {
        std::vector<std::shared_ptr<math::Plane>> planes;
        planes.reserve(source.clippingPlanes->size());
        for (const auto& p : *source.clippingPlanes) {
            planes.push_back(p ? std::make_shared<math::Plane>(*p) : nullptr);
        }
        clippingPlanes = std::move(planes);
    } else {
        clippingPlanes.reset();
    }

    clipIntersection = source.clipIntersection;
    clipShadows = source.clipShadows;
    shadowSide = source.shadowSide;
    colorWrite = source.colorWrite;
    polygonOffset = source.polygonOffset;
    polygonOffsetFactor = source.polygonOffsetFactor;
    polygonOffsetUnits = source.polygonOffsetUnits;
    dithering = source.dithering;

    // Uses the setter so that version rises if the copy switches alpha testing on or off: a
    // receiver at 0 copying 0.5 counts, a receiver at 0.3 does not.
    setAlphaTest(source.alphaTest());

    premultipliedAlpha = source.premultipliedAlpha;
    visible = source.visible;
    toneMapped = source.toneMapped;

    userData = std::move(userDataCopy);
    return *this;
}

// The base class cannot know which concrete type to build, so a kind that does not override this
// throws when cloned. An override makes a default object of its own type and calls copy on it.
std::shared_ptr<Material> Material::clone() const {
    throw kit::UnsupportedError("Material.clone " + type + " need implement.... ");
}

// Releases nothing itself: it tells the listeners, and whoever holds resources for this material
// has to free them in response. The event lives on the stack, so a listener must not keep a
// reference to it after returning.
void Material::dispose() {
    Event event("dispose");
    dispatchEvent(event);
}

} // namespace lib3d
