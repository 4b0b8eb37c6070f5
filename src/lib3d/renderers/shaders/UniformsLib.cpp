#include "lib3d/renderers/shaders/UniformsLib.h"

#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector2.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace lib3d {

namespace {

using kit::Value;

// A texture slot: a record without a value, for which a sampler binds the empty texture.
std::shared_ptr<Uniform> emptyRecord() { return std::make_shared<Uniform>(); }

Uniforms group(std::initializer_list<std::pair<const char*, std::shared_ptr<Uniform>>> records) {
    Uniforms out;
    for (const auto& [name, record] : records) {
        out.set(name, record);
    }
    return out;
}

std::shared_ptr<Uniform> of(Value value) { return Uniform::of(std::move(value)); }

// A record of the light group: an empty list the renderer replaces by the light state's own list,
// and for structures the member names under "properties" (never uploaded).
std::shared_ptr<Uniform> lightRecord(std::initializer_list<const char*> members) {
    auto record = Uniform::of(kit::List{});
    if (members.size() != 0) {
        kit::Map properties;
        for (const char* member : members) {
            properties.set(member, kit::Map{});
        }
        record->extra.set("properties", std::move(properties));
    }
    return record;
}

UniformGroups build() {
    UniformGroups lib;
    lib.set("common", group({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
                             {"opacity", of(1.0)},
                             {"map", emptyRecord()},
                             {"uvTransform", of(Value::of(math::Matrix3()))},
                             {"uv2Transform", of(Value::of(math::Matrix3()))},
                             {"alphaMap", emptyRecord()},
                             {"alphaTest", of(0.0)}}));
    lib.set("specularmap", group({{"specularMap", emptyRecord()}}));
    lib.set("envmap", group({{"envMap", emptyRecord()},
                             {"flipEnvMap", of(-1)},
                             {"reflectivity", of(1.0)},
                             {"ior", of(1.5)},
                             {"refractionRatio", of(0.98)}}));
    lib.set("aomap", group({{"aoMap", emptyRecord()}, {"aoMapIntensity", of(1)}}));
    lib.set("lightmap", group({{"lightMap", emptyRecord()}, {"lightMapIntensity", of(1)}}));
    lib.set("emissivemap", group({{"emissiveMap", emptyRecord()}}));
    lib.set("bumpmap", group({{"bumpMap", emptyRecord()}, {"bumpScale", of(1)}}));
    lib.set("normalmap", group({{"normalMap", emptyRecord()},
                                {"normalScale", of(Value::of(math::Vector2(1, 1)))}}));
    lib.set("displacementmap", group({{"displacementMap", emptyRecord()},
                                      {"displacementScale", of(1)},
                                      {"displacementBias", of(0)}}));
    lib.set("roughnessmap", group({{"roughnessMap", emptyRecord()}}));
    lib.set("metalnessmap", group({{"metalnessMap", emptyRecord()}}));
    lib.set("gradientmap", group({{"gradientMap", emptyRecord()}}));
    lib.set("fog", group({{"fogDensity", of(0.00025)},
                          {"fogNear", of(1)},
                          {"fogFar", of(2000)},
                          {"fogColor", of(Value::of(math::Color(0, 0, 0)))}}));
    const auto shadowMembers = {"shadowBias", "shadowNormalBias", "shadowRadius", "shadowMapSize"};
    lib.set("lights",
            group({{"ambientLightColor", lightRecord({})},
                   {"lightProbe", lightRecord({})},
                   {"directionalLights", lightRecord({"direction", "color"})},
                   {"directionalLightShadows", lightRecord(shadowMembers)},
                   {"directionalShadowMap", lightRecord({})},
                   {"directionalShadowMatrix", lightRecord({})},
                   {"spotLights", lightRecord({"color", "position", "direction", "distance",
                                               "coneCos", "penumbraCos", "decay"})},
                   {"spotLightShadows", lightRecord(shadowMembers)},
                   {"spotShadowMap", lightRecord({})},
                   {"spotShadowMatrix", lightRecord({})},
                   {"pointLights", lightRecord({"color", "position", "decay", "distance"})},
                   {"pointLightShadows",
                    lightRecord({"shadowBias", "shadowNormalBias", "shadowRadius",
                                 "shadowMapSize", "shadowCameraNear", "shadowCameraFar"})},
                   {"pointShadowMap", lightRecord({})},
                   {"pointShadowMatrix", lightRecord({})},
                   {"hemisphereLights", lightRecord({"direction", "skyColor", "groundColor"})},
                   {"rectAreaLights", lightRecord({"color", "position", "width", "height"})},
                   {"ltc_1", emptyRecord()},
                   {"ltc_2", emptyRecord()}}));
    lib.set("points", group({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
                             {"opacity", of(1.0)},
                             {"size", of(1.0)},
                             {"scale", of(1.0)},
                             {"map", emptyRecord()},
                             {"alphaMap", emptyRecord()},
                             {"alphaTest", of(0.0)},
                             {"uvTransform", of(Value::of(math::Matrix3()))}}));
    lib.set("sprite", group({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
                             {"opacity", of(1.0)},
                             {"center", of(Value::of(math::Vector2(0.5, 0.5)))},
                             {"rotation", of(0.0)},
                             {"map", emptyRecord()},
                             {"alphaMap", emptyRecord()},
                             {"alphaTest", of(0.0)},
                             {"uvTransform", of(Value::of(math::Matrix3()))}}));
    return lib;
}

} // namespace

const UniformGroups& UniformsLib() {
    static const UniformGroups lib = build();
    return lib;
}

} // namespace lib3d
