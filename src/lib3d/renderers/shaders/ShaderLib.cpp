/*
 * Assembles the table of built-in programs, pairing template uniforms with the names of a vertex
 * and a fragment text. Most entries merge named groups from UniformsLib with a few records of
 * their own; two are built from their own records alone, and "physical" starts from the finished
 * "standard" entry. Texts are not looked up during the build: an entry stores the names and asks
 * ShaderChunk when a shader text is requested. Both the table and the standard entry are
 * function-local statics, and building the table triggers the building of the standard entry, not
 * the reverse.
 */
#include "lib3d/renderers/shaders/ShaderLib.h"

#include "kit/Errors.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"
#include "lib3d/renderers/shaders/UniformsLib.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace lib3d {

namespace {

using kit::Value;

// The reference points into the static chunk table, so it outlives the call. The name goes into
// the error because a wrong program name passes the build unnoticed and shows up only here.
const std::string& chunk(const std::string& name) {
    const std::string* text = ShaderChunk().find(name);
    if (!text) {
        throw kit::StateError("ShaderChunk has no text named " + name);
    }
    return *text;
}

std::shared_ptr<Uniform> of(Value value) {
    return Uniform::of(std::move(value));
}
// Makes a new colour on each call, so the records built from it do not start out sharing one
// object.
Value black() {
    return Value::of(math::Color(0, 0, 0));
}

// The groups named, in order, then the entry's own records, merged from copies.
Uniforms merged(std::initializer_list<const char*> groups, const Uniforms& ownRecords = {}) {
    // Each name must be a group that UniformsLib holds, since the result of find is dereferenced
    // directly. A new group has to be added there before it is named here.
    std::vector<Uniforms> maps;
    for (const char* name : groups) {
        maps.push_back(*UniformsLib().find(name));
    }
    maps.push_back(ownRecords);
    return mergeUniforms(maps);
}

// Derives both text names from one program name: "meshbasic" gives "meshbasic_vert" and
// "meshbasic_frag". The entry is const, but the records are held by shared pointers and could
// still be written through them, so users must clone the uniforms before changing a value.
std::shared_ptr<const ShaderLibEntry> entry(Uniforms uniforms, const char* program) {
    return std::make_shared<const ShaderLibEntry>(
            std::move(uniforms), std::string(program) + "_vert", std::string(program) + "_frag");
}

// Kept apart from build() because two entries need the result: "standard" is this object, and
// "physical" merges its uniforms with more. The program is "meshphysical" for both, so they differ
// in their uniforms and not in their texts.
std::shared_ptr<const ShaderLibEntry> buildStandard() {
    return entry(
            merged({"common", "envmap", "aomap", "lightmap", "emissivemap", "bumpmap", "normalmap",
                    "displacementmap", "roughnessmap", "metalnessmap", "fog", "lights"},
                   Uniforms({{"emissive", of(black())},
                             {"roughness", of(1.0)},
                             {"metalness", of(0.0)},
                             {"envMapIntensity", of(1)}})),
            "meshphysical");
}

// The order of the set calls is the listing order of the table. The program name given to entry()
// often differs from the key: "dashed" uses the "linedashed" texts and "basic" the "meshbasic"
// ones.
ShaderLibTable build() {
    ShaderLibTable lib;
    lib.set("basic", entry(merged({"common", "specularmap", "envmap", "aomap", "lightmap", "fog"}),
                           "meshbasic"));
    lib.set("lambert", entry(merged({"common", "specularmap", "envmap", "aomap", "lightmap",
                                     "emissivemap", "fog", "lights"},
                                    Uniforms({{"emissive", of(black())}})),
                             "meshlambert"));
    lib.set("phong",
            entry(merged({"common", "specularmap", "envmap", "aomap", "lightmap", "emissivemap",
                          "bumpmap", "normalmap", "displacementmap", "fog", "lights"},
                         Uniforms({{"emissive", of(black())},
                                   {"specular", of(Value::of(math::Color::fromHex(0x111111)))},
                                   {"shininess", of(30)}})),
                  "meshphong"));
    // Stores the shared pointer itself, so looking up "standard" and calling ShaderLibStandard()
    // lead to the same entry.
    lib.set("standard", ShaderLibStandard());
    lib.set("toon", entry(merged({"common", "aomap", "lightmap", "emissivemap", "bumpmap",
                                  "normalmap", "displacementmap", "gradientmap", "fog", "lights"},
                                 Uniforms({{"emissive", of(black())}})),
                          "meshtoon"));
    lib.set("matcap", entry(merged({"common", "bumpmap", "normalmap", "displacementmap", "fog"},
                                   Uniforms({{"matcap", of(Value())}})),
                            "meshmatcap"));
    // The "points" group brings its own diffuse, opacity, map, alphaMap, alphaTest and
    // uvTransform, so "common" is not merged here; the same holds for "sprite" below.
    lib.set("points", entry(merged({"points", "fog"}), "points"));
    lib.set("dashed",
            entry(merged({"common", "fog"},
                         Uniforms({{"scale", of(1)}, {"dashSize", of(1)}, {"totalSize", of(2)}})),
                  "linedashed"));
    lib.set("depth", entry(merged({"common", "displacementmap"}), "depth"));
    // "common" already holds an opacity of 1.0, and the record added here has the same value, so
    // the default is 1.0 whichever of the two the merge keeps.
    lib.set("normal", entry(merged({"common", "bumpmap", "normalmap", "displacementmap"},
                                   Uniforms({{"opacity", of(1.0)}})),
                            "meshnormal"));
    lib.set("sprite", entry(merged({"sprite", "fog"}), "sprite"));
    // Built directly: these two maps are not copies of anything.
    lib.set("background",
            entry(Uniforms({{"uvTransform", of(Value::of(math::Matrix3()))}, {"t2D", of(Value())}}),
                  "background"));
    // Unlike "normal", this entry does not merge "common", so its opacity comes solely from the
    // record added here.
    lib.set("cube", entry(merged({"envmap"}, Uniforms({{"opacity", of(1.0)}})), "cube"));
    lib.set("equirect", entry(Uniforms({{"tEquirect", of(Value())}}), "equirect"));
    lib.set("distanceRGBA",
            entry(merged({"common", "displacementmap"},
                         Uniforms({{"referencePosition", of(Value::of(math::Vector3(0, 0, 0)))},
                                   {"nearDistance", of(1)},
                                   {"farDistance", of(1000)}})),
                  "distanceRGBA"));
    lib.set("shadow", entry(merged({"lights", "fog"},
                                   Uniforms({{"color", of(black())}, {"opacity", of(1.0)}})),
                            "shadow"));
    // Merging copies the standard records, so the "standard" entry stays untouched when the 22
    // records below are added. A record added to buildStandard() reaches this entry as well.
    lib.set("physical",
            entry(mergeUniforms({ShaderLibStandard()->uniforms,
                                 Uniforms({{"clearcoat", of(0)},
                                           {"clearcoatMap", of(Value())},
                                           {"clearcoatRoughness", of(0)},
                                           {"clearcoatRoughnessMap", of(Value())},
                                           {"clearcoatNormalScale",
                                            of(Value::of(math::Vector2(1.0, 1.0)))},
                                           {"clearcoatNormalMap", of(Value())},
                                           {"sheenColor", of(black())},
                                           {"sheenColorMap", std::make_shared<Uniform>()},
                                           {"sheenRoughness", of(1.0)},
                                           {"sheenRoughnessMap", std::make_shared<Uniform>()},
                                           {"transmission", of(0)},
                                           {"transmissionMap", of(Value())},
                                           {"transmissionSamplerSize",
                                            of(Value::of(math::Vector2(0, 0)))},
                                           {"transmissionSamplerMap", of(Value())},
                                           {"thickness", of(0)},
                                           {"thicknessMap", of(Value())},
                                           {"attenuationDistance", of(0)},
                                           {"attenuationColor", of(black())},
                                           {"specularIntensity", of(1.0)},
                                           {"specularIntensityMap", of(Value())},
                                           {"specularColor", of(Value::of(math::Color(1, 1, 1)))},
                                           {"specularColorMap", of(Value())}})}),
                  "meshphysical"));
    return lib;
}

} // namespace

// Looks the text up on each call instead of keeping a pointer in the entry; this first builds the
// chunk table if nothing has used it yet.
const std::string& ShaderLibEntry::vertexShader() const {
    return chunk(vertexShaderName);
}

const std::string& ShaderLibEntry::fragmentShader() const {
    return chunk(fragmentShaderName);
}

const std::shared_ptr<const ShaderLibEntry>& ShaderLibStandard() {
    // buildStandard() must not call ShaderLib(): build() calls this function while the static in
    // ShaderLib() is still being initialized, and re-entering that initialization is undefined
    // behaviour.
    static const std::shared_ptr<const ShaderLibEntry> standard = buildStandard();
    return standard;
}

const ShaderLibTable& ShaderLib() {
    static const ShaderLibTable lib = build();
    return lib;
}

} // namespace lib3d
