/*
 * Builds a GL program from two source strings and reads its active attributes back into a sorted
 * list. The constructor compiles both stages, links them and then queries the attributes, which
 * exist only after a successful link. Compile and link errors are reported as non-fatal test
 * failures, so the object is still constructed, with an empty attribute list if linking failed.
 */
#include "RawProgram.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace lib3d::test {

namespace {

using C = zgl::OpenGL30Constant;

uint32_t compile(zgl::GlContext& gl, uint32_t type, const std::string& source) {
    const uint32_t shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (gl.getShaderParameter(shader, C::COMPILE_STATUS) == 0) {
        ADD_FAILURE() << "shader does not compile:" << gl.getShaderInfoLog(shader).value_or("");
    }
    return shader;
}

// Counts up from 1 without repeating, unlike GL program names, which a driver may hand out again
// after a deletion.
int64_t nextId() {
    static int64_t id = 0;
    return ++id;
}

} // namespace

RawProgram::RawProgram(std::shared_ptr<zgl::GlContext> gl, const std::string& vertexShader,
                       const std::string& fragmentShader)
    : gl_(std::move(gl)), id_(nextId()) {
    const uint32_t vertex = compile(*gl_, C::VERTEX_SHADER, vertexShader);
    const uint32_t fragment = compile(*gl_, C::FRAGMENT_SHADER, fragmentShader);
    program_ = gl_->createProgram();
    gl_->attachShader(program_, vertex);
    gl_->attachShader(program_, fragment);
    gl_->linkProgram(program_);
    // An attached shader is only flagged for deletion here; GL frees it once the program holding
    // it is gone.
    gl_->deleteShader(vertex);
    gl_->deleteShader(fragment);
    if (gl_->getProgramParameter(program_, C::LINK_STATUS) == 0) {
        ADD_FAILURE() << "program does not link:" << gl_->getProgramInfoLog(program_).value_or("");
        return;
    }
    const int32_t count = gl_->getProgramParameter(program_, C::ACTIVE_ATTRIBUTES);
    for (int32_t i = 0; i < count; ++i) {
        const zgl::ActiveInfo info = gl_->getActiveAttrib(program_, static_cast<uint32_t>(i));
        ProgramAttribute attribute;
        attribute.type = static_cast<int>(info.type);
        attribute.location = gl_->getAttribLocation(program_, info.name);
        // A matrix attribute takes one location per column: a mat4 at location 2 fills 2 to 5.
        attribute.locationSize = info.type == C::FLOAT_MAT4   ? 4
                                 : info.type == C::FLOAT_MAT3 ? 3
                                 : info.type == C::FLOAT_MAT2 ? 2
                                                              : 1;
        attributes_.emplace_back(info.name, attribute);
    }
    // Location order, so that call logs do not depend on the driver's order.
    std::sort(attributes_.begin(), attributes_.end(),
              [](const auto& a, const auto& b) { return a.second.location < b.second.location; });
}

RawProgram::~RawProgram() {
    gl_->deleteProgram(program_);
}

} // namespace lib3d::test
