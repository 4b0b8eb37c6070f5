// Every unlit program compiles and links on the software rasteriser through the real assembly:
// once with nothing set, and once with everything this system reaches for it at the same time
// (maps, alpha map and test, vertex colours, fog, clipping planes, skinning, morph targets).
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

// The query name given to getProgramParameter; both link checks expect the answer 1 for it.
constexpr uint32_t kLinkStatus = 35714;

// Builds a zero-filled attribute of itemSize * count floats: attribute(4) holds 12 zeros for three
// vertices. The contents don't matter, because these tests link programs and never draw. The
// shared default count keeps every attribute of a geometry at the same number of vertices.
std::shared_ptr<BufferAttribute> attribute(int itemSize, int count = 3) {
    return std::make_shared<Float32BufferAttribute>(
            zgl::Float32Array::from(
                    std::vector<double>(static_cast<size_t>(itemSize) * count, 0.0)),
            itemSize);
}

// Position only: what the plain variant draws.
std::shared_ptr<BufferGeometry> plainGeometry() {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", attribute(3));
    return geometry;
}

// Every attribute the combined variants read, and two morph targets of each kind.
std::shared_ptr<BufferGeometry> fullGeometry() {
    auto geometry = plainGeometry();
    geometry->setAttribute("normal", attribute(3));
    geometry->setAttribute("uv", attribute(2));
    geometry->setAttribute("uv2", attribute(2));
    // Four components here, against three in the morph test further down, so both widths of vertex
    // colour reach the assembly.
    geometry->setAttribute("color", attribute(4));
    geometry->setAttribute("skinIndex", attribute(4));
    geometry->setAttribute("skinWeight", attribute(4));
    geometry->setAttribute("lineDistance", attribute(1));
    for (const char* kind : {"position", "normal", "color"}) {
        // The std::string is needed: comparing kind with a literal directly would compare two
        // pointers, not the text. Colour targets are four wide to match the colour attribute
        // above; position and normal targets are three wide.
        geometry->morphAttributes.set(kind, {attribute(kind == std::string("color") ? 4 : 3),
                                             attribute(kind == std::string("color") ? 4 : 3)});
    }
    return geometry;
}

// The surface inputs every unlit kind can take.
void setSurface(Material& material) {
    // Takes the base Material, so one helper serves every concrete kind. The textures are empty
    // objects: their presence is what the tests vary, not their pixels.
    material.map = std::make_shared<Texture>();
    material.alphaMap = std::make_shared<Texture>();
    material.setAlphaTest(0.5);
    material.vertexColors = true;
    // This is only the material's half of fog; the Fog itself arrives through inputs.fog, which
    // the test sets.
    material.fog = true;
}

// Runs a material and an object through the steps a draw would take, from inputs to parameters to
// cache key to linked program, without drawing. A test sets what varies per draw in inputs and
// then calls expectLinks.
class UnlitProgramsTest : public ProgramCacheTest {
protected:
    // Builds the program of `material` drawn on `object`, failing on a compile or link error.
    void expectLinks(const Material& material, const Object3D& object) {
        // Works on a copy, so the object's inputs and the environment filled in below don't carry
        // over to the next call; clipping and fog stay in the member as the test left them.
        ProgramInputs drawn = inputs;
        drawn.drawn = drawnInputs(object, material, object.geometry.get());
        drawn.envMap = programs->environmentOf(material).get();
        auto parameters = programs->getParameters(material, lights, drawn);
        std::shared_ptr<WebGLProgram> program;
        // Opened before the program is built, so that what is logged during compiling and linking
        // is at hand for the failure message below.
        kit::ConsoleCapture console;
        try {
            program = programs->acquireProgram(*parameters,
                                               programs->getProgramCacheKey(*parameters));
        } catch (const std::exception& e) {
            // FAIL returns from expectLinks only. The calling test carries on, so one broken
            // program doesn't hide the results of the ones after it.
            FAIL() << e.what();
        }
        // Fatal, because the next check dereferences the optional.
        ASSERT_TRUE(program->program.has_value());
        EXPECT_EQ(gl->getProgramParameter(*program->program, kLinkStatus), 1)
                << (console.lines().empty() ? "" : console.lines().front());
    }

    // Left as constructed by every test here, so lights are never what makes two of these programs
    // differ.
    LightState lights;
    // What the draw brings besides the object and the material.
    ProgramInputs inputs{.drawn = {}, .outputEncoding = LinearEncoding};
};

// One row of the test table. It holds factories rather than finished objects, so the plain and the
// combined half each get a fresh material and object and no setting passes between them. The
// object isn't given the row's material; expectLinks receives the two side by side. The name
// appears only in failure traces.
struct Variant {
    const char* name;
    std::function<std::shared_ptr<Material>(bool full)> material;
    std::function<std::shared_ptr<Object3D>(std::shared_ptr<BufferGeometry>)> object;
};

// Serves as the object factory of several rows and is called directly by the morph test. No
// skeleton is bound here, in either the plain or the combined half.
std::shared_ptr<Object3D> skinned(std::shared_ptr<BufferGeometry> geometry) {
    return std::make_shared<SkinnedMesh>(std::move(geometry));
}

// The row lambdas outlive this function, so they capture the local helper by value; a reference to
// it would dangle once the table is returned.
std::vector<Variant> variants() {
    // Generic so that it returns the same pointer type it was given, which lets a row go on to set
    // members of the concrete material, such as sizeAttenuation.
    auto surface = [](auto material, bool full) {
        if (full) {
            setSurface(*material);
        }
        return material;
    };
    return {
            {"basic",
             [=](bool full) {
                 auto m = surface(std::make_shared<MeshBasicMaterial>(), full);
                 if (full) {
                     // The other maps the unlit mesh reads, and the reflection vector's inputs.
                     m->setSpecularMap(std::make_shared<Texture>());
                     m->aoMap = std::make_shared<Texture>();
                     m->setEnvMap(std::make_shared<CubeTexture>());
                 }
                 return m;
             },
             skinned},
            {"points",
             [=](bool full) {
                 auto m = surface(std::make_shared<PointsMaterial>(), full);
                 // Follows full, so the two halves cover the program with attenuation off and on.
                 m->sizeAttenuation = full;
                 return m;
             },
             [](auto g) { return std::make_shared<Points>(g, kit::Value()); }},
            {"sprite",
             [=](bool full) {
                 auto m = surface(std::make_shared<SpriteMaterial>(), full);
                 // Undoes what the surface helper switched on. The sprite's object factory ignores
                 // the geometry passed to it, so the test's colour attribute never reaches this
                 // row, and neither do its morph targets.
                 m->vertexColors = false;
                 return m;
             },
             [](auto) { return std::make_shared<Sprite>(); }},
            {"depth (packed)",
             [=](bool full) {
                 auto m = surface(std::make_shared<MeshDepthMaterial>(), full);
                 // Set in both halves; the grey row leaves the constructed value, so the pair
                 // covers two packings.
                 m->depthPacking = 3201;
                 return m;
             },
             skinned},
            {"depth (grey)",
             [=](bool full) { return surface(std::make_shared<MeshDepthMaterial>(), full); },
             skinned},
            {"distanceRGBA",
             [=](bool full) { return surface(std::make_shared<MeshDistanceMaterial>(), full); },
             skinned},
            {"linedashed",
             [=](bool full) {
                 // Bypasses the surface helper: only vertex colours and fog change between the
                 // halves, and no maps are set.
                 auto m = fromShaderLib("dashed");
                 m->vertexColors = full;
                 m->fog = full;
                 return m;
             },
             [](auto g) { return std::make_shared<Line>(g); }},
            {"meshnormal",
             [=](bool full) {
                 auto m = fromShaderLib("normal");
                 // Flat shading and the normal map are this row's only material switches; in the
                 // plain half the map is null.
                 m->flatShading = full;
                 m->normalMap = full ? std::make_shared<Texture>() : nullptr;
                 return m;
             },
             skinned},
            {"meshmatcap",
             [=](bool full) {
                 auto m = surface(fromShaderLib("matcap"), full);
                 if (full) {
                     // Set only in the combined half, so the plain half also links with no matcap
                     // texture at all.
                     m->matcap = std::make_shared<Texture>();
                     m->normalMap = std::make_shared<Texture>();
                 }
                 return m;
             },
             skinned},
            {"background", [=](bool) { return fromShaderLib("background"); },
             [](auto g) { return std::make_shared<Mesh>(g); }},
            {"equirect", [=](bool) { return fromShaderLib("equirect"); },
             [](auto g) { return std::make_shared<Mesh>(g); }},
    };
}

TEST_F(UnlitProgramsTest, EachProgramLinksPlainAndWithEverythingItReaches) {
    // Declared outside the loop because inputs.fog stores only its address and must stay valid
    // through every row.
    const Fog fog(kit::Value(0xffffff), 1.0, 10.0);
    for (const Variant& v : variants()) {
        {
            // The braces end each trace with its half, so a failure reads "basic, plain" or
            // "basic, combined" and never both.
            SCOPED_TRACE(std::string(v.name) + ", plain");
            // The reset matters from the second row on: inputs is a fixture member, and the
            // previous row's combined half left three planes, one intersection and the fog in it.
            inputs.numClippingPlanes = inputs.numClipIntersection = 0;
            inputs.fog = nullptr;
            expectLinks(*v.material(false), *v.object(plainGeometry()));
        }
        {
            SCOPED_TRACE(std::string(v.name) + ", combined");
            inputs.numClippingPlanes = 3;
            inputs.numClipIntersection = 1;
            inputs.fog = &fog;
            // The factories return temporaries, which live until the full call ends, so the
            // references handed over stay valid throughout.
            expectLinks(*v.material(true), *v.object(fullGeometry()));
        }
    }
}

// A geometry may morph only its normals or only its colours: the morph inputs are there all the
// same.
TEST_F(UnlitProgramsTest, MorphingWithoutPositionTargetsLinks) {
    for (const char* kind : {"normal", "color"}) {
        SCOPED_TRACE(kind);
        auto geometry = plainGeometry();
        geometry->setAttribute("normal", attribute(3));
        geometry->setAttribute("color", attribute(3));
        // A single target of one kind, where the full geometry has two of all three kinds.
        geometry->morphAttributes.set(kind, {attribute(3)});
        auto basic = std::make_shared<MeshBasicMaterial>();
        basic->vertexColors = true;
        expectLinks(*basic, *skinned(geometry));
        // The same geometry again on a plain Mesh, so the morph inputs are also tried without
        // skinning.
        expectLinks(*fromShaderLib("normal"), Mesh(geometry));
    }
    auto noTargets = plainGeometry();
    // The third case: the position entry exists but its list is empty, which must link as well as
    // a geometry with no entry.
    noTargets->morphAttributes.set("position", {});
    expectLinks(MeshBasicMaterial(), Mesh(noTargets));
}

TEST_F(UnlitProgramsTest, CubeLinksWithItsEnvironmentChunks) {
    auto material = fromShaderLib("cube");
    // The environment is set on the material, and expectLinks picks it up through environmentOf.
    // Clipping and fog keep their defaults, since each test gets a new fixture.
    material->setEnvMap(std::make_shared<CubeTexture>());
    expectLinks(*material, Mesh(plainGeometry()));
}

// The per-vertex Lambert and shadow-coordinate chunks belong to lit programs whose light inputs
// come later; here they compile against light inputs of the shape they call, for several counts,
// none at all included, and double-sided.
TEST_F(UnlitProgramsTest, LambertAndShadowVertexChunksCompileForAnyCount) {
    // Uses GeometricContext and IncidentLight without declaring them, so this block must come
    // after the common chunk. The uniform arrays are guarded because GLSL doesn't allow an array
    // of size zero, which a count of 0 would produce.
    const std::string lightInputs = R"(
uniform vec3 ambientLightColor;
uniform vec3 lightProbe[ 9 ];
struct DirectionalLight { vec3 direction; vec3 color; };
struct PointLight { vec3 position; vec3 color; float distance; float decay; };
struct SpotLight { vec3 position; vec3 direction; vec3 color; float distance; float decay; float coneCos; float penumbraCos; };
struct HemisphereLight { vec3 direction; vec3 skyColor; vec3 groundColor; };
#if NUM_DIR_LIGHTS > 0
uniform DirectionalLight directionalLights[ NUM_DIR_LIGHTS ];
#endif
#if NUM_POINT_LIGHTS > 0
uniform PointLight pointLights[ NUM_POINT_LIGHTS ];
#endif
#if NUM_SPOT_LIGHTS > 0
uniform SpotLight spotLights[ NUM_SPOT_LIGHTS ];
#endif
#if NUM_HEMI_LIGHTS > 0
uniform HemisphereLight hemisphereLights[ NUM_HEMI_LIGHTS ];
#endif
vec3 getAmbientLightIrradiance( const in vec3 color ) { return color; }
vec3 getLightProbeIrradiance( const in vec3 probe[ 9 ], const in vec3 normal ) { return probe[ 0 ] * normal.z; }
vec3 getHemisphereLightIrradiance( const in HemisphereLight light, const in vec3 normal ) { return mix( light.groundColor, light.skyColor, 0.5 * dot( normal, light.direction ) + 0.5 ); }
void getDirectionalLightInfo( const in DirectionalLight light, const in GeometricContext geometry, out IncidentLight incident ) { incident.color = light.color; incident.direction = light.direction; incident.visible = true; }
void getPointLightInfo( const in PointLight light, const in GeometricContext geometry, out IncidentLight incident ) { incident.color = light.color; incident.direction = normalize( light.position - geometry.position ); incident.visible = true; }
void getSpotLightInfo( const in SpotLight light, const in GeometricContext geometry, out IncidentLight incident ) { incident.color = light.color; incident.direction = normalize( light.position - geometry.position ); incident.visible = true; }
)";
    // Order matters: the chunks in main share one scope, so a later one can use the locals of
    // those before it. Each include ends with a newline to keep it on its own line.
    const std::string vertex = "#include <common>\n" + lightInputs +
                               "#include <shadowmap_pars_vertex>\n"
                               "varying vec3 vLightFront;\nvarying vec3 vIndirectFront;\n"
                               "#ifdef DOUBLE_SIDED\n"
                               "varying vec3 vLightBack;\nvarying vec3 vIndirectBack;\n"
                               "#endif\n"
                               "void main() {\n"
                               "#include <beginnormal_vertex>\n#include <defaultnormal_vertex>\n"
                               "#include <begin_vertex>\n#include <project_vertex>\n"
                               "#include <worldpos_vertex>\n#include <lights_lambert_vertex>\n"
                               "#include <shadowmap_vertex>\n}\n";
    // Reads only the front pair. The double-sided build still links, because a vertex output that
    // the fragment stage never reads is legal, while the reverse is not.
    const std::string fragment = "varying vec3 vLightFront;\nvarying vec3 vIndirectFront;\n"
                                 "void main() { gl_FragColor = vec4( vLightFront + "
                                 "vIndirectFront, 1.0 ); }\n";
    // Three counts times two sidedness settings give six programs: 0 removes the guarded arrays, 1
    // is a single light, and 2 makes each array hold more than one.
    for (int count : {0, 1, 2}) {
        for (bool doubleSided : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (doubleSided ? " double-sided" : ""));
            // Filled by hand instead of by getParameters, since no material or object stands
            // behind this shader. A new one each pass keeps settings from carrying over.
            WebGLParameters p;
            p.shaderName = "LambertVertex";
            p.vertexShader = vertex;
            p.fragmentShader = fragment;
            p.numDirLights = p.numPointLights = p.numSpotLights = p.numHemiLights = count;
            // Matches the light counts, so with count 2 there are two shadows for each of the
            // three kinds. Hemisphere lights have no shadow count.
            p.numDirLightShadows = p.numPointLightShadows = p.numSpotLightShadows = count;
            p.shadowMapEnabled = true;
            p.doubleSided = doubleSided;
            kit::ConsoleCapture console;
            try {
                // Constructed directly rather than acquired from the program cache, so the same
                // key can be reused in every pass.
                WebGLProgram program(*host, "key", p, nullptr);
                EXPECT_EQ(gl->getProgramParameter(*program.program, kLinkStatus), 1);
                program.destroy();
            } catch (const std::exception& e) {
                // Records the failure without returning, unlike FAIL, so the remaining
                // combinations still run.
                ADD_FAILURE() << e.what();
            }
        }
    }
}

} // namespace
} // namespace lib3d::test
