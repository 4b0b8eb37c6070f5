/*
 * Defines the default uniforms of each shader feature as named groups, from which the program
 * table merges its templates. Small helpers make the three sorts of record: one holding a value,
 * one without a value for textures, and one holding an empty list for light data. All groups are
 * built in a single pass on first use and then live in a function-local static. The uniform names
 * must match the GLSL declarations, so a rename here needs the same rename in the chunks.
 */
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
std::shared_ptr<Uniform> emptyRecord() {
    // Each call makes a separate record, so two texture slots, even of the same name in different
    // groups, are never one object.
    return std::make_shared<Uniform>();
}

std::shared_ptr<Uniform> of(Value value) {
    return Uniform::of(std::move(value));
}

// A record of the light group: an empty list the renderer replaces by the light state's own list,
// and for structures the member names under "properties" (never uploaded).
std::shared_ptr<Uniform> lightRecord(std::initializer_list<const char*> members) {
    // For {"direction", "color"} the record's value is an empty list, and its extra data holds
    // "properties" with the keys "direction" and "color", each mapped to an empty map. For {} the
    // extra data stays without that key, which is the form used for lists that are not made of
    // structures.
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

// Group names are the keys that merged() in ShaderLib.cpp looks up, so a renamed group must be
// renamed there too. The set calls follow the order promised for UniformGroups.
UniformGroups build() {
    UniformGroups lib;
    // These are the values a program starts from: white, full opacity and an alphaTest of 0.0.
    // Most entries of the program table merge this group, so a record added here turns up in all
    // of those.
    lib.set("common", Uniforms({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
                                {"opacity", of(1.0)},
                                {"map", emptyRecord()},
                                {"uvTransform", of(Value::of(math::Matrix3()))},
                                {"uv2Transform", of(Value::of(math::Matrix3()))},
                                {"alphaMap", emptyRecord()},
                                {"alphaTest", of(0.0)}}));
    lib.set("specularmap", Uniforms({{"specularMap", emptyRecord()}}));
    lib.set("envmap", Uniforms({{"envMap", emptyRecord()},
                                {"flipEnvMap", of(-1)},
                                {"reflectivity", of(1.0)},
                                {"ior", of(1.5)},
                                {"refractionRatio", of(0.98)}}));
    lib.set("aomap", Uniforms({{"aoMap", emptyRecord()}, {"aoMapIntensity", of(1)}}));
    lib.set("lightmap", Uniforms({{"lightMap", emptyRecord()}, {"lightMapIntensity", of(1)}}));
    lib.set("emissivemap", Uniforms({{"emissiveMap", emptyRecord()}}));
    lib.set("bumpmap", Uniforms({{"bumpMap", emptyRecord()}, {"bumpScale", of(1)}}));
    lib.set("normalmap", Uniforms({{"normalMap", emptyRecord()},
                                   {"normalScale", of(Value::of(math::Vector2(1, 1)))}}));
    lib.set("displacementmap", Uniforms({{"displacementMap", emptyRecord()},
                                         {"displacementScale", of(1)},
                                         {"displacementBias", of(0)}}));
    // Among the built-in programs, this group and "metalnessmap" are merged by "standard" alone
    // and reach "physical" through it; "gradientmap" is merged by "toon" alone.
    lib.set("roughnessmap", Uniforms({{"roughnessMap", emptyRecord()}}));
    lib.set("metalnessmap", Uniforms({{"metalnessMap", emptyRecord()}}));
    lib.set("gradientmap", Uniforms({{"gradientMap", emptyRecord()}}));
    // Carries a density as well as a near and far pair, so a program that merges the group has the
    // records for either kind of fog without a choice being made here.
    lib.set("fog", Uniforms({{"fogDensity", of(0.00025)},
                             {"fogNear", of(1)},
                             {"fogFar", of(2000)},
                             {"fogColor", of(Value::of(math::Color(0, 0, 0)))}}));
    // With auto, the braces become a std::initializer_list<const char*>, whose backing array lives
    // as long as this variable. It can therefore be passed to lightRecord twice below, for
    // directional and spot shadows.
    const auto shadowMembers = {"shadowBias", "shadowNormalBias", "shadowRadius", "shadowMapSize"};
    // Lights of one kind are spread over parallel records: the lights, their shadow structures,
    // the shadow maps and the shadow matrices. Point light shadows list six members instead of
    // sharing the four above, because they also need the near and far values of the shadow camera.
    // The last two records, ltc_1 and ltc_2, are texture slots and not lists.
    lib.set("lights",
            Uniforms({{"ambientLightColor", lightRecord({})},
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
                      {"litLights", lightRecord({})},
                      {"ltc_1", emptyRecord()},
                      {"ltc_2", emptyRecord()}}));
    // Repeats the records of "common" except uv2Transform and adds size and scale. As the records
    // are separate, a new default in "common" does not carry over to this group or to "sprite".
    lib.set("points", Uniforms({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
                                {"opacity", of(1.0)},
                                {"size", of(1.0)},
                                {"scale", of(1.0)},
                                {"map", emptyRecord()},
                                {"alphaMap", emptyRecord()},
                                {"alphaTest", of(0.0)},
                                {"uvTransform", of(Value::of(math::Matrix3()))}}));
    // The centre of (0.5, 0.5) is the midpoint of a range from 0 to 1 on both axes.
    lib.set("sprite", Uniforms({{"diffuse", of(Value::of(math::Color(1, 1, 1)))},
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
