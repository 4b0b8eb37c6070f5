#pragma once
// The GL context as the renderer, the shader programs and the page see it: the GL operations under
// their WebGL names and the GL constants as class constants. OpenGLContextDesktop implements it
// over the system GL library; a test can put a wrapper in front of it (RecordingGlContext). The
// operations come from one table, ZGL_CONTEXT_OPERATIONS, which declares this interface and
// generates the wrappers, so they cannot drift apart. Callers hold the context by shared_ptr (or in
// a kit::Value, as the renderer's "gl" option) and call it on the thread on which the GL context is
// current. One GL context has one context object: while draws are held (holdDraws), a call made
// past it, through a second object over the same GL context or straight to GL, reaches GL before
// the held ones.
#include "gl/native_array/NativeArray.h"
#include "gl/openGL/GlConstants.h"
#include "gl/openGL/GlData.h"
#include "kit/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zgl {

// The handle of a GL buffer object. Deleting the GL buffer leaves the handle as it was.
struct Buffer {
    uint32_t bufferId = 0;
    bool operator==(const Buffer&) const = default;
};

// One active uniform or attribute of a linked program, as GL reports it.
struct ActiveInfo {
    std::string name;  // at most 98 bytes: GL cuts longer names
    int32_t size = 0;  // the array length, 1 for a non-array
    uint32_t type = 0; // the GL type enum (FLOAT_MAT4 ...)
};

// X(result, operation, (parameters), (arguments)). Integers take the width of the GL parameter they
// become (enums, names, counts and image sizes 32 bits; buffer sizes and offsets 64 bits); reals go
// to GL as 32-bit floats; a name that may be null is an optional.
#define ZGL_CONTEXT_OPERATIONS(X)                                                                  \
    /* State and fixed-function switches */                                                        \
    X(void, enable, (uint32_t cap), (cap))                                                         \
    X(void, disable, (uint32_t cap), (cap))                                                        \
    X(void, blendEquation, (uint32_t mode), (mode))                                                \
    X(void, blendEquationSeparate, (uint32_t modeRGB, uint32_t modeAlpha), (modeRGB, modeAlpha))   \
    X(void, blendFunc, (uint32_t sfactor, uint32_t dfactor), (sfactor, dfactor))                   \
    X(void, blendFuncSeparate,                                                                     \
      (uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha),                    \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                        \
    X(void, colorMask, (bool red, bool green, bool blue, bool alpha), (red, green, blue, alpha))   \
    X(void, depthFunc, (uint32_t func), (func))                                                    \
    X(void, depthMask, (bool flag), (flag))                                                        \
    X(void, cullFace, (uint32_t mode), (mode))                                                     \
    X(void, frontFace, (uint32_t mode), (mode))                                                    \
    X(void, lineWidth, (double width), (width))                                                    \
    X(void, polygonOffset, (double factor, double units), (factor, units))                         \
    X(void, clearColor, (double red, double green, double blue, double alpha),                     \
      (red, green, blue, alpha))                                                                   \
    X(void, clearDepth, (double depth), (depth))                                                   \
    X(void, clearStencil, (int32_t s), (s))                                                        \
    X(void, clear, (uint32_t mask), (mask))                                                        \
    X(void, viewport, (int32_t x, int32_t y, int32_t width, int32_t height),                       \
      (x, y, width, height))                                                                       \
    X(void, scissor, (int32_t x, int32_t y, int32_t width, int32_t height), (x, y, width, height)) \
    X(void, pixelStorei, (uint32_t pname, int32_t param), (pname, param))                          \
    X(void, stencilFunc, (uint32_t func, int32_t ref, uint32_t mask), (func, ref, mask))           \
    X(void, stencilOp, (uint32_t fail, uint32_t zfail, uint32_t zpass), (fail, zfail, zpass))      \
    X(void, stencilMask, (uint32_t mask), (mask))                                                  \
    X(void, flush, (), ())                                                                         \
    /* GL objects */                                                                               \
    X(Buffer, createBuffer, (), ())                                                                \
    X(uint32_t, createTexture, (), ())                                                             \
    X(uint32_t, createFramebuffer, (), ())                                                         \
    X(uint32_t, createRenderbuffer, (), ())                                                        \
    X(uint32_t, createVertexArray, (), ())                                                         \
    X(uint32_t, createProgram, (), ())                                                             \
    X(uint32_t, createShader, (uint32_t type), (type))                                             \
    X(void, deleteBuffer, (const Buffer& buffer), (buffer))                                        \
    X(void, deleteTexture, (uint32_t texture), (texture))                                          \
    X(void, deleteFramebuffer, (uint32_t framebuffer), (framebuffer))                              \
    X(void, deleteRenderbuffer, (uint32_t renderbuffer), (renderbuffer))                           \
    X(void, deleteVertexArray, (uint32_t vertexArray), (vertexArray))                              \
    X(void, deleteProgram, (uint32_t program), (program))                                          \
    X(void, deleteShader, (uint32_t shader), (shader))                                             \
    X(void, bindBuffer, (uint32_t target, const Buffer& buffer), (target, buffer))                 \
    X(void, bindTexture, (uint32_t target, uint32_t texture), (target, texture))                   \
    X(void, activeTexture, (uint32_t texture), (texture))                                          \
    X(void, bindFramebuffer, (uint32_t target, std::optional<uint32_t> framebuffer),               \
      (target, framebuffer))                                                                       \
    X(void, bindRenderbuffer, (uint32_t target, std::optional<uint32_t> renderbuffer),             \
      (target, renderbuffer))                                                                      \
    X(void, bindVertexArray, (uint32_t vertexArray), (vertexArray))                                \
    /* Buffers, vertex attributes and drawing */                                                   \
    X(void, bufferData,                                                                            \
      (uint32_t target, int64_t size, const NativeArrayBase& data, uint32_t usage),                \
      (target, size, data, usage))                                                                 \
    X(void, bufferSubData,                                                                         \
      (uint32_t target, int64_t dstByteOffset, const NativeArrayBase& data, int64_t srcOffset,     \
       int64_t size),                                                                              \
      (target, dstByteOffset, data, srcOffset, size))                                              \
    X(void, vertexAttribPointer,                                                                   \
      (uint32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,               \
       int64_t offset),                                                                            \
      (index, size, type, normalized, stride, offset))                                             \
    X(void, vertexAttribIPointer,                                                                  \
      (uint32_t index, int32_t size, uint32_t type, int32_t stride, int64_t offset),               \
      (index, size, type, stride, offset))                                                         \
    X(void, vertexAttribDivisor, (uint32_t index, uint32_t divisor), (index, divisor))             \
    X(void, enableVertexAttribArray, (uint32_t index), (index))                                    \
    X(void, disableVertexAttribArray, (uint32_t index), (index))                                   \
    X(void, vertexAttrib1fv, (uint32_t index, const GlFloats& values), (index, values))            \
    X(void, vertexAttrib2fv, (uint32_t index, const GlFloats& values), (index, values))            \
    X(void, vertexAttrib3fv, (uint32_t index, const GlFloats& values), (index, values))            \
    X(void, vertexAttrib4fv, (uint32_t index, const GlFloats& values), (index, values))            \
    X(void, drawArrays, (uint32_t mode, int32_t first, int32_t count), (mode, first, count))       \
    X(void, drawElements, (uint32_t mode, int32_t count, uint32_t type, int64_t offset),           \
      (mode, count, type, offset))                                                                 \
    X(void, drawBuffers, (const GlUints& buffers), (buffers))                                      \
    /* Textures */                                                                                 \
    X(void, texImage2D,                                                                            \
      (uint32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,      \
       int32_t border, uint32_t format, uint32_t type, const GlPixels& pixels),                    \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, texImage3D,                                                                            \
      (uint32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,      \
       int32_t depth, int32_t border, uint32_t format, uint32_t type, const GlPixels& pixels),     \
      (target, level, internalformat, width, height, depth, border, format, type, pixels))         \
    X(void, texSubImage2D,                                                                         \
      (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,            \
       int32_t height, uint32_t format, uint32_t type, const GlPixels& pixels),                    \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, texSubImage3D,                                                                         \
      (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t zoffset,          \
       int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,               \
       const GlPixels& pixels),                                                                    \
      (target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels))      \
    X(void, texStorage2D,                                                                          \
      (uint32_t target, int32_t levels, uint32_t internalformat, int32_t width, int32_t height),   \
      (target, levels, internalformat, width, height))                                             \
    X(void, texStorage3D,                                                                          \
      (uint32_t target, int32_t levels, uint32_t internalformat, int32_t width, int32_t height,    \
       int32_t depth),                                                                             \
      (target, levels, internalformat, width, height, depth))                                      \
    X(void, texParameteri, (uint32_t target, uint32_t pname, int32_t param),                       \
      (target, pname, param))                                                                      \
    X(void, texParameterf, (uint32_t target, uint32_t pname, double param),                        \
      (target, pname, param))                                                                      \
    X(void, generateMipmap, (uint32_t target), (target))                                           \
    /* Framebuffers and renderbuffers */                                                           \
    X(void, framebufferTexture2D,                                                                  \
      (uint32_t target, uint32_t attachment, uint32_t textarget, uint32_t texture, int32_t level), \
      (target, attachment, textarget, texture, level))                                             \
    X(void, framebufferRenderbuffer,                                                               \
      (uint32_t target, uint32_t attachment, uint32_t renderbuffertarget, uint32_t renderbuffer),  \
      (target, attachment, renderbuffertarget, renderbuffer))                                      \
    X(void, renderbufferStorage,                                                                   \
      (uint32_t target, uint32_t internalformat, int32_t width, int32_t height),                   \
      (target, internalformat, width, height))                                                     \
    X(void, renderbufferStorageMultisample,                                                        \
      (uint32_t target, int32_t samples, uint32_t internalformat, int32_t width, int32_t height),  \
      (target, samples, internalformat, width, height))                                            \
    X(void, blitFramebuffer,                                                                       \
      (int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0,   \
       int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter),                              \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                      \
    X(void, invalidateFramebuffer, (uint32_t target, const GlUints& attachments),                  \
      (target, attachments))                                                                       \
    /* Shaders and programs */                                                                     \
    X(void, shaderSource, (uint32_t shader, std::string_view source), (shader, source))            \
    X(void, compileShader, (uint32_t shader), (shader))                                            \
    X(int32_t, getShaderParameter, (uint32_t shader, uint32_t pname), (shader, pname))             \
    X(std::optional<std::string>, getShaderInfoLog, (uint32_t shader), (shader))                   \
    X(void, attachShader, (uint32_t program, uint32_t shader), (program, shader))                  \
    X(void, bindAttribLocation, (uint32_t program, uint32_t index, std::string_view name),         \
      (program, index, name))                                                                      \
    X(void, linkProgram, (uint32_t program), (program))                                            \
    X(int32_t, getProgramParameter, (uint32_t program, uint32_t pname), (program, pname))          \
    X(std::optional<std::string>, getProgramInfoLog, (uint32_t program), (program))                \
    X(void, useProgram, (uint32_t program), (program))                                             \
    X(ActiveInfo, getActiveUniform, (uint32_t program, uint32_t index), (program, index))          \
    X(ActiveInfo, getActiveAttrib, (uint32_t program, uint32_t index), (program, index))           \
    X(int32_t, getUniformLocation, (uint32_t program, std::string_view name), (program, name))     \
    X(int32_t, getAttribLocation, (uint32_t program, std::string_view name), (program, name))      \
    /* Uniforms */                                                                                 \
    X(void, uniform1i, (int32_t location, int32_t x), (location, x))                               \
    X(void, uniform1ui, (int32_t location, uint32_t x), (location, x))                             \
    X(void, uniform1f, (int32_t location, double x), (location, x))                                \
    X(void, uniform2f, (int32_t location, double x, double y), (location, x, y))                   \
    X(void, uniform3f, (int32_t location, double x, double y, double z), (location, x, y, z))      \
    X(void, uniform4f, (int32_t location, double x, double y, double z, double w),                 \
      (location, x, y, z, w))                                                                      \
    X(void, uniform1fv, (int32_t location, const GlFloats& values), (location, values))            \
    X(void, uniform2fv, (int32_t location, const GlFloats& values), (location, values))            \
    X(void, uniform3fv, (int32_t location, const GlFloats& values), (location, values))            \
    X(void, uniform4fv, (int32_t location, const GlFloats& values), (location, values))            \
    X(void, uniform1iv, (int32_t location, const GlInts& values), (location, values))              \
    X(void, uniform2iv, (int32_t location, int32_t count, const GlInts& values),                   \
      (location, count, values))                                                                   \
    X(void, uniform3iv, (int32_t location, const GlInts& values), (location, values))              \
    X(void, uniform4iv, (int32_t location, const GlInts& values), (location, values))              \
    X(void, uniform1uiv, (int32_t location, const GlUints& values), (location, values))            \
    X(void, uniform2uiv, (int32_t location, const GlUints& values), (location, values))            \
    X(void, uniform3uiv, (int32_t location, const GlUints& values), (location, values))            \
    X(void, uniform4uiv, (int32_t location, const GlUints& values), (location, values))            \
    X(void, uniformMatrix2fv, (int32_t location, bool transpose, const GlFloats& values),          \
      (location, transpose, values))                                                               \
    X(void, uniformMatrix3fv, (int32_t location, bool transpose, const GlFloats& values),          \
      (location, transpose, values))                                                               \
    X(void, uniformMatrix4fv, (int32_t location, bool transpose, const GlFloats& values),          \
      (location, transpose, values))                                                               \
    /* Queries */                                                                                  \
    X(int32_t, getParameter, (uint32_t pname), (pname))                                            \
    X(std::vector<std::string>, getExtension, (std::string_view name), (name))                     \
    X(uint32_t, getError, (), ())

class GlContext : public kit::Object, public OpenGL30Constant {
public:
    ~GlContext() override = default;

#define ZGL_DECLARE_OPERATION(ret, name, params, args) virtual ret name params = 0;
    ZGL_CONTEXT_OPERATIONS(ZGL_DECLARE_OPERATION)
#undef ZGL_DECLARE_OPERATION

    // While on, the context may hold back the calls that each draw of a list sends (single uniform
    // values and matrices, vertex-array binds, draws) and send them in runs: before any other
    // operation, when its room is full, and when turned off. GL sees every call in the order it
    // was made. A context that holds nothing ignores it. Answers whether draws were held before,
    // so that the caller can put that back (DrawsHeld).
    virtual bool holdDraws(bool) {
        return false;
    }
};

// Draws held or not for a scope, and put back as they were however the scope ends: a list holds
// its draws, a user hook called within it runs with nothing held (its own GL calls see every
// draw before it), and a render nested in the hook leaves the list holding again after it.
class DrawsHeld {
public:
    DrawsHeld(GlContext& gl, bool on) : gl_(gl), before_(gl.holdDraws(on)) {}
    ~DrawsHeld() { gl_.holdDraws(before_); }
    DrawsHeld(const DrawsHeld&) = delete;
    DrawsHeld& operator=(const DrawsHeld&) = delete;

private:
    GlContext& gl_;
    bool before_;
};

} // namespace zgl
