// The buffer and binding path of a frame (WebGLObjects.update, WebGLBindingStates.setup and the
// indexed draw-call object) against a hand-written loop that binds the same vertex arrays and
// draws, in one program on one headless context: 1,000 small meshes, each with its own geometry
// (position and normal, 24 vertices, 36 indices), sharing one program. Rasterisation is off in
// both paths, so the figure is the CPU side of a draw; before timing, both draw once with it on and
// must leave the same pixels.
#include "BenchContext.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"
#include "lib3d/renderers/webgl/WebGLGeometries.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using C = zgl::OpenGL30Constant;
constexpr int kMeshes = 1000;
constexpr uint32_t kRasterizerDiscard = 0x8C89;

// A linked program with two attributes, as the binding reads programs.
class Program : public lib3d::BindingProgram {
public:
    explicit Program(zgl::GlContext& gl) {
        const char* vs = "#version 410 core\nlayout(location = 0) in vec3 position;\n"
                         "layout(location = 1) in vec3 normal;\n"
                         "void main() { gl_Position = vec4(position + 0.25 * normal, 1.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        program = bench::linkProgram(gl, vs, fs);
        attributes = {{"position", {C::FLOAT, 0, 1}}, {"normal", {C::FLOAT, 1, 1}}};
    }
    int64_t programId() const override { return 1; }
    const lib3d::ProgramAttributes& getAttributes() override { return attributes; }

    uint32_t program = 0;
    lib3d::ProgramAttributes attributes;
};

struct Scene {
    Scene() : gl(bench::benchContext()), program(*gl) {
        info = std::make_shared<lib3d::WebGLInfo>(gl);
        attributes = std::make_shared<lib3d::WebGLAttributes>(gl);
        bindingStates =
                std::make_shared<lib3d::WebGLBindingStates>(gl, nullptr, attributes, nullptr);
        geometries = std::make_shared<lib3d::WebGLGeometries>(gl, attributes, info, bindingStates);
        objects = std::make_unique<lib3d::WebGLObjects>(geometries, attributes, info);
        draw = std::make_unique<lib3d::WebGLIndexedBufferRenderer>(gl, info, nullptr);
        draw->setMode(C::TRIANGLES);
        for (int i = 0; i < kMeshes; ++i) {
            meshes.push_back(std::make_shared<lib3d::Mesh>(bench::smallGeometry()));
        }
        gl->enable(kRasterizerDiscard);
        gl->useProgram(program.program);
        libraryFrame(); // uploads, vertex arrays
        for (const auto& mesh : meshes) {
            vaos.push_back(bindingStates->bindingStates.at(mesh->geometry->id)
                                   .at(program.programId())[0]
                                   ->object.value());
        }
        failure = bench::samePixels([this] { libraryFrame(); }, [this] { referenceFrame(); });
    }

    void libraryFrame() {
        info->reset();
        for (const auto& mesh : meshes) {
            const std::shared_ptr<lib3d::BufferGeometry> geometry = objects->update(*mesh);
            bindingStates->setup(mesh.get(), material, program, geometry, geometry->index);
            draw->setIndex(*attributes->get(geometry->index));
            draw->render(0, 36);
        }
    }

    // The reference: what a hand-written renderer sends for the same frame.
    void referenceFrame() {
        for (uint32_t vao : vaos) {
            gl->bindVertexArray(vao);
            gl->drawElements(C::TRIANGLES, 36, C::UNSIGNED_SHORT, 0);
        }
    }

    std::shared_ptr<zgl::OpenGLContextDesktop> gl;
    Program program;
    lib3d::MeshBasicMaterial material;
    std::shared_ptr<lib3d::WebGLInfo> info;
    std::shared_ptr<lib3d::WebGLAttributes> attributes;
    std::shared_ptr<lib3d::WebGLBindingStates> bindingStates;
    std::shared_ptr<lib3d::WebGLGeometries> geometries;
    std::unique_ptr<lib3d::WebGLObjects> objects;
    std::unique_ptr<lib3d::WebGLIndexedBufferRenderer> draw;
    std::vector<std::shared_ptr<lib3d::Mesh>> meshes;
    std::vector<uint32_t> vaos;
    std::string failure; // why the library's frame does not match the reference's, if it does not
};

Scene& scene() {
    static Scene* shared = new Scene();
    return *shared;
}

void BM_BindingPathFrame(benchmark::State& bench) {
    Scene& s = scene();
    if (!s.failure.empty()) {
        bench.SkipWithError(s.failure.c_str());
        return;
    }
    s.gl->useProgram(s.program.program);
    s.gl->enable(kRasterizerDiscard);
    for (auto _ : bench) {
        s.libraryFrame();
    }
    s.gl->flush();
    s.gl->disable(kRasterizerDiscard);
}
BENCHMARK(BM_BindingPathFrame)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenFrame(benchmark::State& bench) {
    Scene& s = scene();
    if (!s.failure.empty()) {
        bench.SkipWithError(s.failure.c_str());
        return;
    }
    s.gl->useProgram(s.program.program);
    s.gl->enable(kRasterizerDiscard);
    for (auto _ : bench) {
        s.referenceFrame();
    }
    s.gl->flush();
    s.gl->disable(kRasterizerDiscard);
}
BENCHMARK(BM_HandWrittenFrame)->Unit(benchmark::kMicrosecond);

} // namespace
