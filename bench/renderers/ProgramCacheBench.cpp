// A program-cache hit (the key of a parameter set, then acquireProgram of a listed key) against
// building the key alone, in one program on one headless context. Every heap allocation of the
// program is counted, so the counters show that a hit allocates nothing beyond the key: no source
// text is assembled and nothing is compiled.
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

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
std::atomic<int64_t> allocations{0};
} // namespace

// The replacements below pair malloc with free; GCC's inliner cannot see that operator new and
// operator delete are both replaced here and warns at every inlined container.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counting forwards to malloc; every benchmark of this program pays the same increment.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Setup {
    Setup() {
        auto gl = bench::benchContext();
        capabilities = std::make_shared<lib3d::WebGLCapabilities>(
                gl, std::make_shared<lib3d::WebGLExtensions>(gl), kit::Map{});
        programs = std::make_unique<lib3d::WebGLPrograms>(host, nullptr, nullptr, *capabilities,
                                                          nullptr, nullptr);
        material.defines = kit::Map{{"USE_WIND", 1}, {"WIND_STRENGTH", 0.25}};
        mesh = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::BufferGeometry>());
        parameters = programs->getParameters(material, lights, {}, scene, *mesh);
        program = programs->acquireProgram(*parameters, programs->getProgramCacheKey(*parameters));
    }

    bench::ProgramHost host;
    std::shared_ptr<lib3d::WebGLCapabilities> capabilities;
    std::unique_ptr<lib3d::WebGLPrograms> programs;
    lib3d::ShaderMaterial material;
    lib3d::LightState lights;
    lib3d::Scene scene;
    std::shared_ptr<lib3d::Mesh> mesh;
    std::shared_ptr<lib3d::WebGLParameters> parameters;
    std::shared_ptr<lib3d::WebGLProgram> program;
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

void reportAllocations(benchmark::State& state, int64_t before) {
    state.counters["allocs/op"] =
            benchmark::Counter(static_cast<double>(allocations.load() - before) /
                               static_cast<double>(state.iterations()));
}

void BM_ProgramCacheHit(benchmark::State& state) {
    Setup& s = setup();
    const int64_t before = allocations.load();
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
    const int64_t before = allocations.load();
    for (auto _ : state) {
        std::string key = s.programs->getProgramCacheKey(*s.parameters);
        benchmark::DoNotOptimize(key.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_ProgramKeyOnly);

} // namespace
