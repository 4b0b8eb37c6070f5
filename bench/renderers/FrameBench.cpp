// A whole render call (WebGLRenderer.render) of 1,000 small meshes (10,000 in the larger steady
// comparison) sharing one shader material, or each with a basic material and a colour of its own,
// against a hand-written loop that draws the same meshes with the same GL program, vertex arrays,
// matrices and colours, in one program on one headless context.
// Rasterisation is off in both paths, so the figure is the CPU side of a frame: per draw, the
// library's walk, culling, sorting, program choice and uploads against the bare binds, uploads and
// draw calls. Before timing, both draw the frame once with rasterisation on and must leave the
// same pixels. First argument 0: each mesh has a geometry of its own (every draw also brings its
// geometry up to date and finds its vertex-array object); 1: the meshes share one geometry (what
// is left is the frame's own cost per draw); the second is the mesh count; the third, 1 for a
// material per mesh (every draw is a change of material, and the reference sends a colour as well
// as a matrix). The last benchmark takes frames 2 to 8 of new scenes the same way.
#include "BenchContext.h"
#include "kit/Console.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/scenes/Scene.h"
#include "support/Samples.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using C = zgl::OpenGL30Constant;
constexpr int kMeshes = 1000;
// The larger scene of the steady comparison: its nodes and records no longer fit in the cache.
constexpr int kManyMeshes = 10000;
constexpr uint32_t kRasterizerDiscard = 0x8C89;

struct Frame {
    Frame(bool sharedGeometry, int meshCount, bool materialPerMesh)
        : gl(bench::benchContext()), shared(sharedGeometry), count(meshCount),
          perMesh(materialPerMesh) {
        renderer = std::make_unique<lib3d::WebGLRenderer>(
                lib3d::WebGLRendererOptions{.width = 16, .height = 16, .gl = gl});
        camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1, 0.1, 200);
        camera->position().z = 60;
        material = std::make_shared<lib3d::ShaderMaterial>();
        sharedBox = bench::smallGeometry();
        gl->enable(kRasterizerDiscard);
        newScene(); // programs, uploads, vertex arrays
        // The reference draws every mesh: so must the library (none may lie outside the view).
        if (renderer->info->render.calls != count) {
            throw std::runtime_error("the library drew " +
                                     std::to_string(renderer->info->render.calls) + " of " +
                                     std::to_string(count) + " meshes");
        }
        program = *drawnProgram().program;
        projectionLocation = gl->getUniformLocation(program, "projectionMatrix");
        modelViewLocation = gl->getUniformLocation(program, "modelViewMatrix");
        diffuseLocation = gl->getUniformLocation(program, "diffuse");
        if (perMesh && diffuseLocation < 0) {
            throw std::runtime_error("the basic material's program has no colour");
        }
        findVertexArrays();
        failure = bench::samePixels([this] { libraryFrame(); },
                                    [this] {
                                        referenceFrame();
                                        handBack();
                                    });
    }

    // A new scene of new meshes (with new geometries unless shared), drawn once: its first frame.
    // The geometries of the scene before are given back first.
    void newScene() {
        if (!shared) {
            kit::ConsoleCapture quiet; // each dispose prints a line
            for (const auto& mesh : meshes) {
                mesh->geometry->dispose();
            }
        }
        meshes.clear();
        colors.clear();
        scene = std::make_shared<lib3d::Scene>();
        // Rows of 40 a unit apart, or of 100 at 0.4 for the larger scene: all in view.
        const int columns = count > kMeshes ? 100 : 40;
        const double spacing = 40.0 / columns;
        const int rows = (count + columns - 1) / columns;
        for (int i = 0; i < count; ++i) {
            kit::Value meshMaterial(material);
            if (perMesh) {
                auto own = std::make_shared<lib3d::MeshBasicMaterial>();
                own->color->setRGB((i % 10) / 10.0, (i / 10 % 10) / 10.0, (i / 100 % 10) / 10.0);
                meshMaterial = kit::Value(own);
                colors.push_back(*own->color);
            }
            auto mesh = std::make_shared<lib3d::Mesh>(shared ? sharedBox : bench::smallGeometry(),
                                                      std::move(meshMaterial));
            mesh->position().set(((i % columns) - columns / 2) * spacing,
                                 ((i / columns) - rows / 2) * spacing, (i % 7) - 3);
            scene->add(mesh);
            meshes.push_back(mesh);
        }
        libraryFrame();
    }

    // The one program every mesh is drawn with.
    lib3d::WebGLProgram& drawnProgram() {
        const auto first = perMesh ? meshes.front()->material.get<lib3d::Material>()
                                   : std::shared_ptr<lib3d::Material>(material);
        return *renderer->properties->get(first).currentProgram;
    }

    void findVertexArrays() {
        const int64_t programId = drawnProgram().id;
        vaos.clear();
        for (const auto& mesh : meshes) {
            vaos.push_back(renderer->bindingStates->bindingStates.at(mesh->geometry->id)
                                   .at(programId)[0]
                                   ->object.value());
        }
    }

    void libraryFrame() { renderer->render(scene, camera); }

    // The reference: what a hand-written renderer sends for the same frame, with the matrices it
    // computes.
    void referenceFrame() {
        gl->clear(C::COLOR_BUFFER_BIT | C::DEPTH_BUFFER_BIT | C::STENCIL_BUFFER_BIT);
        gl->useProgram(program);
        gl->uniformMatrix4fv(
                projectionLocation, false,
                zgl::GlFloats(std::span<const float>(camera->projectionMatrix.elements)));
        // The frame before ended with none bound. Like the library, a vertex array already bound
        // is not bound again (meshes sharing a geometry share one).
        uint32_t bound = 0;
        for (size_t i = 0; i < meshes.size(); ++i) {
            lib3d::Mesh& mesh = *meshes[i];
            modelView.multiplyMatrices(camera->matrixWorldInverse, mesh.matrixWorld);
            gl->uniformMatrix4fv(modelViewLocation, false,
                                 zgl::GlFloats(std::span<const float>(modelView.elements)));
            if (perMesh) {
                const lib3d::math::Color& c = colors[i];
                gl->uniform3f(diffuseLocation, c.r, c.g, c.b);
            }
            if (vaos[i] != bound) {
                gl->bindVertexArray(vaos[i]);
                bound = vaos[i];
            }
            gl->drawElements(C::TRIANGLES, 36, C::UNSIGNED_SHORT, 0);
        }
        gl->bindVertexArray(0);
    }

    // The reference ends with no vertex array bound; the renderer's state still names the one it
    // bound last, so it gets that one back before its next frame.
    void handBack() {
        gl->bindVertexArray(renderer->bindingStates->currentState->object.value_or(0));
    }

    std::shared_ptr<zgl::OpenGLContextDesktop> gl;
    bool shared;
    int count;
    bool perMesh;
    std::shared_ptr<lib3d::BufferGeometry> sharedBox;
    std::unique_ptr<lib3d::WebGLRenderer> renderer;
    std::shared_ptr<lib3d::Scene> scene;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::ShaderMaterial> material;
    std::vector<std::shared_ptr<lib3d::Mesh>> meshes;
    std::vector<lib3d::math::Color> colors; // each mesh's, when it has a material of its own
    uint32_t program = 0;
    int32_t projectionLocation = -1;
    int32_t modelViewLocation = -1;
    int32_t diffuseLocation = -1;
    std::vector<uint32_t> vaos;
    lib3d::math::Matrix4 modelView;
    std::string failure; // why the library's frame does not match the reference's, if it does not
};

Frame& frame(const benchmark::State& bench) {
    // One of each, made when first asked for and kept for the whole program like the context (the
    // renderer is never released while the context lives). The arguments: shared geometry or not,
    // the mesh count, and a material per mesh or one for all.
    static Frame* frames[2][2][2] = {};
    // The rasteriser allocates and frees what it queues for each draw: with the allocator's
    // defaults, the heap's top went back to the system after a frame and was faulted in again in
    // the next, at times for every frame. That cost, the same for the library and the reference,
    // came and went between runs and swamped the difference measured (a ratio near 1 in those
    // runs).
    static const bool heapKept = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TOP_PAD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)heapKept;
    const bool shared = bench.range(0) != 0;
    const bool many = bench.range(1) > kMeshes;
    const bool perMesh = bench.range(2) != 0;
    Frame*& made = frames[shared][many][perMesh];
    if (made == nullptr) {
        made = new Frame(shared, many ? kManyMeshes : kMeshes, perMesh);
    }
    return *made;
}

// The frame of the benchmark's arguments, or null (the benchmark skipped) when its pixels do not
// match the reference's.
Frame* checkedFrame(benchmark::State& bench) {
    Frame& f = frame(bench);
    if (!f.failure.empty()) {
        bench.SkipWithError(f.failure.c_str());
        return nullptr;
    }
    return &f;
}

void BM_RenderFrame(benchmark::State& bench) {
    Frame* checked = checkedFrame(bench);
    if (checked == nullptr) {
        return;
    }
    Frame& f = *checked;
    f.gl->enable(kRasterizerDiscard);
    for (auto _ : bench) {
        f.libraryFrame();
    }
    f.gl->flush();
    bench.counters["draws"] = f.renderer->info->render.calls;
    bench.counters["per_draw"] =
            benchmark::Counter(static_cast<double>(bench.iterations()) * f.count,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderFrame)
        ->Args({0, kMeshes, 0})
        ->Args({1, kMeshes, 0})
        ->Args({1, kMeshes, 1})
        ->Unit(benchmark::kMicrosecond);

void BM_HandWrittenRenderFrame(benchmark::State& bench) {
    Frame* checked = checkedFrame(bench);
    if (checked == nullptr) {
        return;
    }
    Frame& f = *checked;
    f.gl->enable(kRasterizerDiscard);
    for (auto _ : bench) {
        f.referenceFrame();
    }
    f.gl->flush();
    bench.counters["per_draw"] =
            benchmark::Counter(static_cast<double>(bench.iterations()) * f.count,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HandWrittenRenderFrame)
        ->Args({0, kMeshes, 0})
        ->Args({1, kMeshes, 0})
        ->Args({1, kMeshes, 1})
        ->Unit(benchmark::kMicrosecond);

// Interleaved CPU times of the library's and the reference's frames, and their medians' ratio.
struct Pair {
    std::vector<double> library, reference;
    template <class Draw>
    static void timed(std::vector<double>& samples, Draw&& draw) {
        const double start = zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        draw();
        samples.push_back(zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    // One of each, the library first on every other call.
    // The vertex array handed back after the reference is not timed.
    void take(Frame& f) {
        if (library.size() % 2 == 0) {
            timed(library, [&] { f.libraryFrame(); });
            timed(reference, [&] { f.referenceFrame(); });
            f.handBack();
        } else {
            timed(reference, [&] { f.referenceFrame(); });
            f.handBack();
            timed(library, [&] { f.libraryFrame(); });
        }
    }
    void report(benchmark::State& bench) const {
        const auto us = [](const std::vector<double>& samples) {
            return zarvane::bench::median(samples) * 1e6;
        };
        bench.counters["library_us"] = us(library);
        bench.counters["raw_us"] = us(reference);
        bench.counters["ratio"] = us(reference) > 0 ? us(library) / us(reference) : 0;
    }
};

// The two above taken in turn, frame by frame (which goes first alternates), so both meet the same
// load on a shared machine: the medians of their CPU times per frame and the ratio of the medians.
void BM_RenderFrameOverHandWritten(benchmark::State& bench) {
    Frame* checked = checkedFrame(bench);
    if (checked == nullptr) {
        return;
    }
    Frame& f = *checked;
    f.gl->enable(kRasterizerDiscard);
    Pair pair;
    for (auto _ : bench) {
        pair.take(f);
    }
    f.gl->flush();
    pair.report(bench);
}
BENCHMARK(BM_RenderFrameOverHandWritten)
        ->Args({0, kMeshes, 0})
        ->Args({1, kMeshes, 0})
        ->Args({0, kMeshes, 1})
        ->Args({1, kMeshes, 1})
        ->Iterations(2000)
        ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderFrameOverHandWritten)
        ->Args({0, kManyMeshes, 0})
        ->Args({1, kManyMeshes, 0})
        ->Args({1, kManyMeshes, 1})
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);

// The frames after a new scene's first: each iteration makes a new scene of new meshes, draws its
// first frame (untimed), then takes frames 2 to 8 in turn with the reference's. Also, by frame
// number, the library's median frame over the iterations, beside its steady frame (the median of
// frames 20 to 39 of the last scene, drawn after the timed loop): frame 2's and frame 8's over the
// median of frames 3 to 7, and frames 2 to 8 together over seven steady frames.
void BM_NewSceneFramesOverHandWritten(benchmark::State& bench) {
    Frame* checked = checkedFrame(bench);
    if (checked == nullptr) {
        return;
    }
    Frame& f = *checked;
    f.gl->enable(kRasterizerDiscard);
    Pair pair;
    std::vector<std::vector<double>> byFrame(9);
    for (auto _ : bench) {
        bench.PauseTiming();
        f.newScene();
        f.findVertexArrays();
        bench.ResumeTiming();
        for (int frameNumber = 2; frameNumber <= 8; ++frameNumber) {
            pair.take(f);
            byFrame[frameNumber].push_back(pair.library.back());
        }
    }
    std::vector<double> steady;
    for (int frameNumber = 9; frameNumber < 40; ++frameNumber) {
        if (frameNumber < 20) {
            f.libraryFrame();
        } else {
            Pair::timed(steady, [&] { f.libraryFrame(); });
        }
    }
    f.gl->flush();
    pair.report(bench);
    using zarvane::bench::median;
    std::vector<double> middle;
    double first = 0;
    for (int frameNumber = 2; frameNumber <= 8; ++frameNumber) {
        first += median(byFrame[frameNumber]);
        if (frameNumber > 2 && frameNumber < 8) {
            middle.insert(middle.end(), byFrame[frameNumber].begin(), byFrame[frameNumber].end());
        }
    }
    bench.counters["frame2_over_3to7"] = median(byFrame[2]) / median(middle);
    bench.counters["frame8_over_3to7"] = median(byFrame[8]) / median(middle);
    bench.counters["steady_us"] = median(steady) * 1e6;
    bench.counters["frames2to8_over_steady"] = first / (7 * median(steady));
}
BENCHMARK(BM_NewSceneFramesOverHandWritten)
        ->Args({0, kMeshes, 0})
        ->Args({1, kMeshes, 0})
        ->Args({1, kMeshes, 1})
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);

} // namespace
