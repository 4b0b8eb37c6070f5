// Cold compile and link of the lit programs (phong and physical) with 1, 2 and 4 lights of each
// kind (directional, point, spot), shadows off and on (one PCF shadow map per light), through the
// library's assembly on the software rasteriser with Mesa's shader cache off. Each reports its
// time as "vs_raw", a ratio to the same final sources compiled and linked by hand with raw GL
// calls, interleaved with the builds.
#include "BenchContext.h"
#include "gl/native_array/NativeArray.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/scenes/Scene.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<lib3d::BufferGeometry> geometry() {
    auto g = std::make_shared<lib3d::BufferGeometry>();
    for (auto [name, size] : {std::pair{"position", 3}, {"normal", 3}}) {
        g->setAttribute(name,
                        std::make_shared<lib3d::Float32BufferAttribute>(
                                zgl::Float32Array::from(std::vector<double>(3 * size, 0)), size));
    }
    return g;
}

void BM_LitProgram(benchmark::State& state, bool physical, int lights, bool shadows) {
    auto gl = bench::benchContext();
    bench::ProgramHost host;
    auto capabilities = std::make_shared<lib3d::WebGLCapabilities>(
            gl, std::make_shared<lib3d::WebGLExtensions>(gl), kit::Map{});
    lib3d::WebGLPrograms programs(host, nullptr, nullptr, *capabilities, nullptr);
    lib3d::LightState lightState;
    lib3d::Mesh mesh(geometry());
    std::shared_ptr<lib3d::Material> material;
    if (physical) {
        material = std::make_shared<lib3d::MeshPhysicalMaterial>();
    } else {
        material = std::make_shared<lib3d::MeshPhongMaterial>();
    }
    auto parameters = programs.getParameters(
            *material, lightState,
            {.drawn = lib3d::drawnInputs(mesh, *material, mesh.geometry.get()),
             .outputEncoding = lib3d::LinearEncoding});
    parameters->numDirLights = parameters->numPointLights = parameters->numSpotLights = lights;
    if (shadows) {
        parameters->shadowMapEnabled = true;
        parameters->shadowMapType = 1; // PCF
        parameters->numDirLightShadows = parameters->numPointLightShadows =
                parameters->numSpotLightShadows = lights;
    }
    const std::string key = programs.getProgramCacheKey(*parameters);
    bench::measureColdCompile(state, *parameters, key);
}

#define LIT(name, physical, lights)                                                                \
    BENCHMARK_CAPTURE(BM_LitProgram, name##_##lights##_lights, physical, lights, false)            \
            ->Unit(benchmark::kMillisecond)                                                        \
            ->MinTime(0.5);                                                                        \
    BENCHMARK_CAPTURE(BM_LitProgram, name##_##lights##_lights_shadowed, physical, lights, true)    \
            ->Unit(benchmark::kMillisecond)                                                        \
            ->MinTime(0.5)

LIT(phong, false, 1);
LIT(phong, false, 2);
LIT(phong, false, 4);
LIT(physical, true, 1);
LIT(physical, true, 2);
LIT(physical, true, 4);

} // namespace
