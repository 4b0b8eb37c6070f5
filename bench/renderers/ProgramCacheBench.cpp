// A program-cache hit (the key of a parameter set, then acquireProgram of a listed key) against
// building the key alone, in one program on one headless context. Every heap allocation of the
// timed loops is counted, so the counters show that a hit allocates nothing beyond the key: no
// source text is assembled and nothing is compiled.
#include "BenchContext.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/scenes/Scene.h"
#include "support/AllocationCount.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct Setup {
    Setup() {
        auto gl = bench::benchContext();
        capabilities = std::make_shared<lib3d::WebGLCapabilities>(
                gl, std::make_shared<lib3d::WebGLExtensions>(gl), kit::Map{});
        programs = std::make_unique<lib3d::WebGLPrograms>(host, nullptr, nullptr, *capabilities,
                                                          nullptr);
        material.defines = kit::Map{{"USE_WIND", 1}, {"WIND_STRENGTH", 0.25}};
        mesh = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::BufferGeometry>());
        parameters = programs->getParameters(
                material, lights,
                {.drawn = lib3d::drawnInputs(*mesh, material, mesh->geometry.get()),
                 .outputEncoding = lib3d::LinearEncoding});
        program = programs->acquireProgram(*parameters, programs->getProgramCacheKey(*parameters));
    }

    bench::ProgramHost host;
    std::shared_ptr<lib3d::WebGLCapabilities> capabilities;
    std::unique_ptr<lib3d::WebGLPrograms> programs;
    lib3d::ShaderMaterial material;
    lib3d::LightState lights;
    std::shared_ptr<lib3d::Mesh> mesh;
    std::shared_ptr<lib3d::WebGLParameters> parameters;
    std::shared_ptr<lib3d::WebGLProgram> program;
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

// Counts the allocations of the timed loop: the counter is on from here to the report.
int64_t startCounting() {
    zarvane::bench::AllocationCount& c = zarvane::bench::counted();
    c.on = true;
    return c.count;
}

void reportAllocations(benchmark::State& state, int64_t before) {
    zarvane::bench::AllocationCount& c = zarvane::bench::counted();
    c.on = false;
    state.counters["allocs/op"] = benchmark::Counter(static_cast<double>(c.count - before) /
                                                     static_cast<double>(state.iterations()));
}

void BM_ProgramCacheHit(benchmark::State& state) {
    Setup& s = setup();
    const int64_t before = startCounting();
    for (auto _ : state) {
        const std::string key = s.programs->getProgramCacheKey(*s.parameters);
        auto program = s.programs->acquireProgram(*s.parameters, key);
        --program->usedTimes;
        benchmark::DoNotOptimize(program.get());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ProgramCacheHit);

// The reference: the key alone.
void BM_ProgramKeyOnly(benchmark::State& state) {
    Setup& s = setup();
    const int64_t before = startCounting();
    for (auto _ : state) {
        std::string key = s.programs->getProgramCacheKey(*s.parameters);
        benchmark::DoNotOptimize(key.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ProgramKeyOnly);

} // namespace
