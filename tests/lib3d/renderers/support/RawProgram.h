#pragma once
// A program from inline GLSL for renderer tests that need a real program without the shader
// library: compiled and linked on the given context, its active attributes read back the way the
// binding reads them. Deleted with the object.
#include "gl/openGL/GlContext.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"

#include <memory>
#include <string>

namespace lib3d::test {

class RawProgram : public BindingProgram {
public:
    // Fails the running test (and leaves program 0) when a stage does not compile or link.
    RawProgram(std::shared_ptr<zgl::GlContext> gl, const std::string& vertexShader,
               const std::string& fragmentShader);
    ~RawProgram() override;
    RawProgram(const RawProgram&) = delete;
    RawProgram& operator=(const RawProgram&) = delete;

    int64_t programId() const override { return id_; }
    const ProgramAttributes& getAttributes() override { return attributes_; }
    uint32_t program() const { return program_; }

private:
    std::shared_ptr<zgl::GlContext> gl_;
    uint32_t program_ = 0;
    int64_t id_ = 0;
    ProgramAttributes attributes_;
};

} // namespace lib3d::test
