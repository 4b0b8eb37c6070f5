// The memory of a drawn mesh node: what the program asks of the allocator while 10,000 meshes
// sharing one geometry and one material are made and added to a scene, and then while the scene
// is drawn the first time (per-object records the renderer keeps, render-list entries, matrices),
// each divided by the meshes. Rasterisation is off: only the CPU side is counted.
#include "BenchContext.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/scenes/Scene.h"
#include "support/CountingAllocator.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kMeshes = 10000;
constexpr uint32_t kRasterizerDiscard = 0x8C89;

void BM_DrawnMeshNodeMemory(benchmark::State& state) {
    auto gl = bench::benchContext();
    auto geometry = bench::smallGeometry();
    const kit::Value material(std::make_shared<lib3d::MeshBasicMaterial>());
    zarvane::bench::AllocationCount& c = zarvane::bench::counted();
    double built = 0, builtAllocations = 0, builtKept = 0, builtKeptAllocations = 0, drawn = 0,
           drawnAllocations = 0, kept = 0, keptAllocations = 0, draws = 0;
    for (auto _ : state) {
        // A new renderer and scene each time: each count is of a first draw.
        lib3d::WebGLRenderer renderer(
                lib3d::WebGLRendererOptions{.width = 16, .height = 16, .gl = gl});
        auto scene = std::make_shared<lib3d::Scene>();
        auto camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1, 0.1, 500);
        camera->position().z = 150;
        gl->enable(kRasterizerDiscard);
        // One mesh of another scene drawn first, uncounted and kept until the end: what a renderer
        // makes once (its program and caches) is no node's.
        auto firstScene = std::make_shared<lib3d::Scene>();
        firstScene->add(std::make_shared<lib3d::Mesh>(geometry, material));
        renderer.render(firstScene, camera);
        c = {};
        c.on = true;
        for (int i = 0; i < kMeshes; ++i) {
            auto mesh = std::make_shared<lib3d::Mesh>(geometry, material);
            mesh->position().set((i % 100) - 50, (i / 100) - 50, 0);
            scene->add(mesh);
        }
        c.on = false;
        built = double(c.bytes) / kMeshes;
        builtAllocations = double(c.count) / kMeshes;
        builtKept = double(c.liveBytes) / kMeshes;
        builtKeptAllocations = double(c.live) / kMeshes;
        c = {};
        c.on = true;
        renderer.render(scene, camera);
        c.on = false;
        drawn = double(c.bytes) / kMeshes;
        drawnAllocations = double(c.count) / kMeshes;
        kept = double(c.liveBytes) / kMeshes;
        keptAllocations = double(c.live) / kMeshes;
        draws = static_cast<double>(renderer.info->render.calls);
        gl->disable(kRasterizerDiscard);
        renderer.dispose();
    }
    // Each phase: what it asked for, and what it still holds when it ends (usable bytes). The
    // scene's child list asks for each of its growing buffers and keeps only the last; what both
    // phases keep is what a drawn node costs from then on.
    state.counters["bytes_per_node_built_asked"] = built;
    state.counters["allocations_per_node_built_asked"] = builtAllocations;
    state.counters["bytes_per_node_built_kept"] = builtKept;
    state.counters["allocations_per_node_built_kept"] = builtKeptAllocations;
    state.counters["bytes_per_node_first_draw_asked"] = drawn;
    state.counters["allocations_per_node_first_draw_asked"] = drawnAllocations;
    state.counters["bytes_per_node_first_draw_kept"] = kept;
    state.counters["allocations_per_node_first_draw_kept"] = keptAllocations;
    state.counters["bytes_per_node"] = builtKept + kept;
    state.counters["allocations_per_node"] = builtKeptAllocations + keptAllocations;
    state.counters["draws"] = draws;
}
// One iteration, run alone (--benchmark_filter): nodes keep their out-of-line records in pools that
// reuse what dead nodes gave back, so a second pass, or a benchmark before this one, would hide
// the records' bytes.
BENCHMARK(BM_DrawnMeshNodeMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
