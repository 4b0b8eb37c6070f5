// Cold compile and link of the unlit programs, each plain and with everything this system reaches
// for it at once, through the library's assembly (prelude, includes, counts, unrolling) on the
// software rasteriser with Mesa's shader cache off. The reference is the same final sources
// compiled and linked by hand with raw GL calls, interleaved with the builds; each benchmark
// reports its time as "vs_raw". BM_RawProgram times a trivial program: the floor of a compile.
// Mesa's rasteriser generates machine code at the first draw, not here: these are the GLSL
// compile and link costs that a cache miss pays during a frame.
#include "BenchContext.h"
#include "gl/native_array/NativeArray.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/renderers/shaders/ShaderLib.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a material and an object for one unlit program, turns them into program parameters and a
// cache key, and hands those to the shared cold-compile measurement. A kind selects the material
// and the object class, and one flag switches between the bare variant and the combined one. That
// flag has to act in several places: the geometry gets more attributes, the material gets more
// features, and the parameters get clipping planes and fog. The attribute data is all zeros for
// three items, since the work here ends at compiling and linking and draws nothing.
std::shared_ptr<lib3d::BufferAttribute> attribute(int itemSize) {
    return std::make_shared<lib3d::Float32BufferAttribute>(
            zgl::Float32Array::from(std::vector<double>(static_cast<size_t>(itemSize) * 3, 0.0)),
            itemSize);
}

// Every attribute the combined variants read, and two morph targets of each kind.
std::shared_ptr<lib3d::BufferGeometry> geometry(bool full) {
    auto g = std::make_shared<lib3d::BufferGeometry>();
    g->setAttribute("position", attribute(3));
    if (full) {
        // The first element names std::pair so that the list's type can be deduced; the others are
        // bare braces that take that type.
        for (auto [name, size] : {std::pair{"normal", 3},
                                  {"uv", 2},
                                  {"color", 4},
                                  {"skinIndex", 4},
                                  {"skinWeight", 4},
                                  {"lineDistance", 1}}) {
            g->setAttribute(name, attribute(size));
        }
        for (const char* kind : {"position", "normal", "color"}) {
            g->morphAttributes.set(kind, {attribute(4), attribute(4)});
        }
    }
    return g;
}

// The result of find is dereferenced at once, so the name must be an entry of ShaderLib. The
// uniforms are cloned so that the material has its own set instead of sharing the library entry's.
std::shared_ptr<lib3d::Material> fromShaderLib(const char* entryName) {
    const auto& entry = *lib3d::ShaderLib().find(entryName);
    auto material = std::make_shared<lib3d::ShaderMaterial>();
    material->vertexShader = entry->vertexShader();
    material->fragmentShader = entry->fragmentShader();
    material->uniforms = lib3d::cloneUniforms(entry->uniforms);
    return material;
}

// The first five kinds have a material class of their own; the last five are built by
// fromShaderLib from a library entry.
enum class Kind {
    Basic,
    Points,
    Sprite,
    Depth,
    Distance,
    Dashed,
    Normal,
    Matcap,
    Background,
    Equirect
};

// Owns both halves of a build, because the parameters are computed from references and raw
// pointers into them.
struct Built {
    std::shared_ptr<lib3d::Material> material;
    std::shared_ptr<lib3d::Object3D> object;
};

Built build(Kind kind, bool full) {
    std::shared_ptr<lib3d::Material> m;
    std::shared_ptr<lib3d::Object3D> object;
    auto g = geometry(full);
    // There is no default case: a new Kind without a case here would leave m null, and the
    // combined branch below dereferences it.
    switch (kind) {
        case Kind::Basic:
            m = std::make_shared<lib3d::MeshBasicMaterial>();
            break;
        case Kind::Points:
            m = std::make_shared<lib3d::PointsMaterial>();
            break;
        case Kind::Sprite:
            m = std::make_shared<lib3d::SpriteMaterial>();
            break;
        case Kind::Depth:
            m = std::make_shared<lib3d::MeshDepthMaterial>();
            break;
        case Kind::Distance:
            m = std::make_shared<lib3d::MeshDistanceMaterial>();
            break;
        case Kind::Dashed:
            m = fromShaderLib("dashed");
            break;
        case Kind::Normal:
            m = fromShaderLib("normal");
            break;
        case Kind::Matcap:
            m = fromShaderLib("matcap");
            break;
        case Kind::Background:
            m = fromShaderLib("background");
            break;
        case Kind::Equirect:
            m = fromShaderLib("equirect");
            break;
    }
    // The kind is tested before the flag, so points, sprites and lines keep their class in the
    // combined variant and the remaining kinds change from Mesh to SkinnedMesh. None of these
    // objects is given m; the material travels beside the object in Built.
    if (kind == Kind::Points) {
        object = std::make_shared<lib3d::Points>(g, kit::Value());
    } else if (kind == Kind::Sprite) {
        // The sprite is made without g, so the extra attributes of the combined geometry do not
        // reach it.
        object = std::make_shared<lib3d::Sprite>();
    } else if (kind == Kind::Dashed) {
        object = std::make_shared<lib3d::Line>(g);
    } else if (full) {
        object = std::make_shared<lib3d::SkinnedMesh>(g);
    } else {
        object = std::make_shared<lib3d::Mesh>(g);
    }
    if (full) {
        // Dashed and Normal take no map, alpha map or alpha test. For example, a combined Dashed
        // gets vertex colours and fog, and Normal gets flat shading on top of those two.
        const bool surface = kind != Kind::Dashed && kind != Kind::Normal;
        if (surface) {
            m->map = std::make_shared<lib3d::Texture>();
            m->alphaMap = std::make_shared<lib3d::Texture>();
            m->setAlphaTest(0.5);
        }
        m->vertexColors = kind != Kind::Sprite;
        m->fog = true;
        m->flatShading = kind == Kind::Normal;
    }
    return {m, object};
}

// The delete is inside the timed loop, so its cost counts too; without it a program would be left
// behind at each iteration.
void BM_RawProgram(benchmark::State& state) {
    auto gl = bench::benchContext();
    for (auto _ : state) {
        const uint32_t program = bench::linkRawProgram(*gl);
        benchmark::DoNotOptimize(gl->getProgramParameter(program, 35714));
        gl->deleteProgram(program);
    }
}
BENCHMARK(BM_RawProgram)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Everything here is setup done once per run; state goes to measureColdCompile, as this function
// has no timing loop of its own.
void BM_UnlitProgram(benchmark::State& state, Kind kind, bool full) {
    auto gl = bench::benchContext();
    bench::ProgramHost host;
    // Declared before programs, which is built from it, so it is destroyed after it.
    auto capabilities = std::make_shared<lib3d::WebGLCapabilities>(
            gl, std::make_shared<lib3d::WebGLExtensions>(gl), kit::Map{});
    lib3d::WebGLPrograms programs(host, nullptr, nullptr, *capabilities, nullptr);
    lib3d::LightState lights;
    const lib3d::Fog fog(kit::Value(0xffffff), 1.0, 10.0);
    const Built built = build(kind, full);
    const lib3d::Material& material = *built.material;
    // Fog enters twice in the combined variant: as the flag build sets on the material and as the
    // Fog object passed here. The pointer from environmentOf comes from a temporary that lives
    // until this call returns.
    const auto parameters = programs.getParameters(
            material, lights,
            {.drawn = lib3d::drawnInputs(*built.object, material, built.object->geometry.get()),
             .outputEncoding = lib3d::LinearEncoding,
             .numClippingPlanes = full ? 2 : 0,
             .numClipIntersection = full ? 1 : 0,
             .fog = full ? &fog : nullptr,
             .envMap = programs.environmentOf(material).get()});
    // The key must come from the same parameters that are compiled below, so that the two describe
    // one program.
    const std::string key = programs.getProgramCacheKey(*parameters);
    bench::measureColdCompile(state, *parameters, key);
}

// Registers two benchmarks per kind: UNLIT(basic, Kind::Basic) gives names that begin with
// BM_UnlitProgram/basic_plain and BM_UnlitProgram/basic_combined. The last statement has no
// semicolon because the line that uses the macro supplies it.
#define UNLIT(name, kind)                                                                          \
    BENCHMARK_CAPTURE(BM_UnlitProgram, name##_plain, kind, false)                                  \
            ->Unit(benchmark::kMillisecond)                                                        \
            ->MinTime(0.5);                                                                        \
    BENCHMARK_CAPTURE(BM_UnlitProgram, name##_combined, kind, true)                                \
            ->Unit(benchmark::kMillisecond)                                                        \
            ->MinTime(0.5)

// The first argument is just the label in the report; the Kind decides what is built.
UNLIT(basic, Kind::Basic);
UNLIT(points, Kind::Points);
UNLIT(sprite, Kind::Sprite);
UNLIT(depth, Kind::Depth);
UNLIT(distanceRGBA, Kind::Distance);
UNLIT(linedashed, Kind::Dashed);
UNLIT(meshnormal, Kind::Normal);
UNLIT(meshmatcap, Kind::Matcap);
UNLIT(background, Kind::Background);
UNLIT(equirect, Kind::Equirect);

} // namespace
