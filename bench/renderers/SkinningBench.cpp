// A render call of 100 skinned meshes of 20 bones each against the same frame with skinning off
// (plain meshes over the same geometries and material), in one program on one headless context,
// rasterisation off: the figure is the CPU and upload side of skinning, that is the skeleton
// updates, the bone-texture uploads and the bone uniforms. The counter "bone_uploads" counts the
// bone textures sent to GL in the last frame (one per skeleton is the aim). The bones hold their
// bind pose, so before timing the two frames, drawn once with rasterisation on, must leave the same
// pixels.
#include "BenchContext.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMeshes = 100;
constexpr int kBones = 20;
constexpr uint32_t kRasterizerDiscard = 0x8C89;

std::shared_ptr<lib3d::BufferGeometry> skinnedGeometry() {
    std::shared_ptr<lib3d::BufferGeometry> geometry = bench::smallGeometry();
    const int64_t n = geometry->getAttribute("position")->count();
    std::vector<int64_t> indices;
    std::vector<double> weights;
    for (int64_t i = 0; i < n; ++i) {
        indices.insert(indices.end(), {i % kBones, (i + 1) % kBones, 0, 0});
        weights.insert(weights.end(), {0.75, 0.25, 0, 0});
    }
    geometry->setAttribute("skinIndex", std::make_shared<lib3d::Uint16BufferAttribute>(
                                                zgl::Uint16Array::from(indices), 4));
    geometry->setAttribute("skinWeight", std::make_shared<lib3d::Float32BufferAttribute>(
                                                 zgl::Float32Array::from(weights), 4));
    return geometry;
}

struct Frame {
    explicit Frame(bool skinned) : gl(bench::benchContext()) {
        renderer = std::make_unique<lib3d::WebGLRenderer>(
                lib3d::WebGLRendererOptions{.width = 16, .height = 16, .gl = gl});
        scene = std::make_shared<lib3d::Scene>();
        camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1, 0.1, 200);
        camera->position().z = 30;
        auto material = std::make_shared<lib3d::MeshBasicMaterial>();
        for (int i = 0; i < kMeshes; ++i) {
            std::shared_ptr<lib3d::Mesh> mesh;
            if (skinned) {
                mesh = std::make_shared<lib3d::SkinnedMesh>(skinnedGeometry(),
                                                            kit::Value(material));
            } else {
                mesh = std::make_shared<lib3d::Mesh>(skinnedGeometry(), kit::Value(material));
            }
            mesh->position().set((i % 10) - 5, (i / 10) - 5, 0);
            scene->add(mesh);
            if (skinned) {
                lib3d::Skeleton::BoneList bones;
                for (int b = 0; b < kBones; ++b) {
                    auto bone = std::make_shared<lib3d::Bone>();
                    bone->position().set(0, b * 0.01, 0);
                    mesh->add(bone);
                    bones.push_back(bone);
                }
                mesh->updateMatrixWorld(true);
                auto skeleton = std::make_shared<lib3d::Skeleton>(bones, nullptr);
                std::static_pointer_cast<lib3d::SkinnedMesh>(mesh)->bind(skeleton,
                                                                         mesh->matrixWorld);
                skeletons.push_back(skeleton);
            }
        }
        gl->enable(kRasterizerDiscard);
        renderer->render(scene, camera); // programs, uploads, vertex arrays, bone textures
    }

    // Bone textures whose latest version reached GL.
    int uploaded() const {
        int count = 0;
        for (const auto& skeleton : skeletons) {
            if (skeleton->boneTexture && skeleton->boneTexture->source->uploadedVersion ==
                                                 skeleton->boneTexture->source->version) {
                ++count;
            }
        }
        return count;
    }

    std::shared_ptr<zgl::OpenGLContextDesktop> gl;
    std::unique_ptr<lib3d::WebGLRenderer> renderer;
    std::shared_ptr<lib3d::Scene> scene;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::vector<std::shared_ptr<lib3d::Skeleton>> skeletons;
};

Frame& frame(bool skinned) {
    // One of each, kept for the whole program like the context.
    static Frame* const frames[2] = {new Frame(false), new Frame(true)};
    return *frames[skinned ? 1 : 0];
}

// Argument 1: the skinned meshes; 0: the same frame unskinned.
void BM_SkinnedFrame(benchmark::State& bench) {
    // Both frames are made first: each draws its first frame with rasterisation off. The two
    // renderers share the context: each forgets what it last sent and selects the default
    // framebuffer again (which sends its viewport) before it draws.
    frame(true);
    const auto draw = [](bool skinned) {
        Frame& f = frame(skinned);
        f.renderer->state->reset();
        f.renderer->setRenderTarget(nullptr);
        f.renderer->render(f.scene, f.camera);
    };
    static const std::string failure = bench::samePixels([&] { draw(true); }, [&] { draw(false); });
    if (!failure.empty()) {
        bench.SkipWithError(failure.c_str());
        return;
    }
    const bool skinned = bench.range(0) != 0;
    Frame& f = frame(skinned);
    f.gl->enable(kRasterizerDiscard);
    for (auto _ : bench) {
        f.renderer->render(f.scene, f.camera);
    }
    f.gl->flush();
    bench.counters["draws"] = f.renderer->info->render.calls;
    bench.counters["bone_uploads"] = f.uploaded();
}
BENCHMARK(BM_SkinnedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
