/*
 * Expands one list of GL functions into what a late-bound call needs: an Id, a typed pointer slot,
 * and an inline wrapper with the GL function's own name. The wrapper calls through its slot when
 * that is filled; otherwise it goes through bind(), which fills the slot and returns the address
 * for that same call. Since the Id, the slot, the wrapper and the name string come from the same
 * row, they cannot drift apart, and a new GL function needs one new X row and no other edit here.
 */
#pragma once
// The GL entry points that the context object calls, generated from one table. A GlEntryPoints owns
// one table of function pointers over the system GL library: each entry point is bound at its first
// call (the library's exported symbol, else the driver resolver) and kept for the table's life; an
// entry point that is never called is never looked up. The process-wide table (system()) serves
// every context of the game; tests make their own over a fake loader. Only the thread on which the
// GL context is current calls it; nothing is locked.
#include "gl/platform/NativeLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zgl {

// X(result, GL name, (parameters), (arguments)). Parameter types are the exact C types of the GL
// prototypes (GLenum and GLuint are uint32_t, GLint and GLsizei int32_t, GLboolean uint8_t,
// GLsizeiptr and GLintptr int64_t); GlEntryPointsCheck.cpp holds them against the system headers.
#define ZGL_ENTRY_POINTS(X)                                                                        \
    X(void, glActiveTexture, (uint32_t texture), (texture))                                        \
    X(void, glAttachShader, (uint32_t program, uint32_t shader), (program, shader))                \
    X(void, glBindAttribLocation, (uint32_t program, uint32_t index, const char* name),            \
      (program, index, name))                                                                      \
    X(void, glBindBuffer, (uint32_t target, uint32_t buffer), (target, buffer))                    \
    X(void, glBindFramebuffer, (uint32_t target, uint32_t framebuffer), (target, framebuffer))     \
    X(void, glBindRenderbuffer, (uint32_t target, uint32_t renderbuffer), (target, renderbuffer))  \
    X(void, glBindTexture, (uint32_t target, uint32_t texture), (target, texture))                 \
    X(void, glBindVertexArray, (uint32_t array), (array))                                          \
    X(void, glBlendEquation, (uint32_t mode), (mode))                                              \
    X(void, glBlendEquationSeparate, (uint32_t modeRGB, uint32_t modeAlpha), (modeRGB, modeAlpha)) \
    X(void, glBlendFunc, (uint32_t sfactor, uint32_t dfactor), (sfactor, dfactor))                 \
    X(void, glBlendFuncSeparate,                                                                   \
      (uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha),                    \
      (srcRGB, dstRGB, srcAlpha, dstAlpha))                                                        \
    X(void, glBlitFramebuffer,                                                                     \
      (int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0,   \
       int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter),                              \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                      \
    X(void, glBufferData, (uint32_t target, int64_t size, const void* data, uint32_t usage),       \
      (target, size, data, usage))                                                                 \
    X(void, glBufferSubData, (uint32_t target, int64_t offset, int64_t size, const void* data),    \
      (target, offset, size, data))                                                                \
    X(void, glClear, (uint32_t mask), (mask))                                                      \
    X(void, glClearColor, (float red, float green, float blue, float alpha),                       \
      (red, green, blue, alpha))                                                                   \
    X(void, glClearDepthf, (float depth), (depth))                                                 \
    X(void, glClearStencil, (int32_t s), (s))                                                      \
    X(void, glStencilFunc, (uint32_t func, int32_t ref, uint32_t mask), (func, ref, mask))         \
    X(void, glStencilMask, (uint32_t mask), (mask))                                                \
    X(void, glStencilOp, (uint32_t fail, uint32_t zfail, uint32_t zpass), (fail, zfail, zpass))    \
    X(void, glColorMask, (uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha),                \
      (red, green, blue, alpha))                                                                   \
    X(void, glCompileShader, (uint32_t shader), (shader))                                          \
    X(uint32_t, glCreateProgram, (), ())                                                           \
    X(uint32_t, glCreateShader, (uint32_t type), (type))                                           \
    X(void, glCullFace, (uint32_t mode), (mode))                                                   \
    X(void, glDeleteBuffers, (int32_t n, const uint32_t* buffers), (n, buffers))                   \
    X(void, glDeleteFramebuffers, (int32_t n, const uint32_t* framebuffers), (n, framebuffers))    \
    X(void, glDeleteProgram, (uint32_t program), (program))                                        \
    X(void, glDeleteRenderbuffers, (int32_t n, const uint32_t* renderbuffers), (n, renderbuffers)) \
    X(void, glDeleteShader, (uint32_t shader), (shader))                                           \
    X(void, glDeleteTextures, (int32_t n, const uint32_t* textures), (n, textures))                \
    X(void, glDeleteVertexArrays, (int32_t n, const uint32_t* arrays), (n, arrays))                \
    X(void, glDepthFunc, (uint32_t func), (func))                                                  \
    X(void, glDepthMask, (uint8_t flag), (flag))                                                   \
    X(void, glDisable, (uint32_t cap), (cap))                                                      \
    X(void, glDisableVertexAttribArray, (uint32_t index), (index))                                 \
    X(void, glDrawArrays, (uint32_t mode, int32_t first, int32_t count), (mode, first, count))     \
    X(void, glDrawBuffers, (int32_t n, const uint32_t* bufs), (n, bufs))                           \
    X(void, glDrawElements, (uint32_t mode, int32_t count, uint32_t type, const void* indices),    \
      (mode, count, type, indices))                                                                \
    X(void, glEnable, (uint32_t cap), (cap))                                                       \
    X(void, glEnableVertexAttribArray, (uint32_t index), (index))                                  \
    X(void, glFlush, (), ())                                                                       \
    X(void, glFramebufferRenderbuffer,                                                             \
      (uint32_t target, uint32_t attachment, uint32_t renderbuffertarget, uint32_t renderbuffer),  \
      (target, attachment, renderbuffertarget, renderbuffer))                                      \
    X(void, glFramebufferTexture2D,                                                                \
      (uint32_t target, uint32_t attachment, uint32_t textarget, uint32_t texture, int32_t level), \
      (target, attachment, textarget, texture, level))                                             \
    X(void, glFrontFace, (uint32_t mode), (mode))                                                  \
    X(void, glGenBuffers, (int32_t n, uint32_t * buffers), (n, buffers))                           \
    X(void, glGenFramebuffers, (int32_t n, uint32_t * framebuffers), (n, framebuffers))            \
    X(void, glGenRenderbuffers, (int32_t n, uint32_t * renderbuffers), (n, renderbuffers))         \
    X(void, glGenTextures, (int32_t n, uint32_t * textures), (n, textures))                        \
    X(void, glGenVertexArrays, (int32_t n, uint32_t * arrays), (n, arrays))                        \
    X(void, glGenerateMipmap, (uint32_t target), (target))                                         \
    X(void, glGetActiveAttrib,                                                                     \
      (uint32_t program, uint32_t index, int32_t bufSize, int32_t * length, int32_t * size,        \
       uint32_t * type, char* name),                                                               \
      (program, index, bufSize, length, size, type, name))                                         \
    X(void, glGetActiveUniform,                                                                    \
      (uint32_t program, uint32_t index, int32_t bufSize, int32_t * length, int32_t * size,        \
       uint32_t * type, char* name),                                                               \
      (program, index, bufSize, length, size, type, name))                                         \
    X(int32_t, glGetAttribLocation, (uint32_t program, const char* name), (program, name))         \
    X(uint32_t, glGetError, (), ())                                                                \
    X(void, glGetIntegerv, (uint32_t pname, int32_t * data), (pname, data))                        \
    X(void, glGetProgramInfoLog,                                                                   \
      (uint32_t program, int32_t bufSize, int32_t * length, char* infoLog),                        \
      (program, bufSize, length, infoLog))                                                         \
    X(void, glGetProgramiv, (uint32_t program, uint32_t pname, int32_t * params),                  \
      (program, pname, params))                                                                    \
    X(void, glGetShaderInfoLog,                                                                    \
      (uint32_t shader, int32_t bufSize, int32_t * length, char* infoLog),                         \
      (shader, bufSize, length, infoLog))                                                          \
    X(void, glGetShaderiv, (uint32_t shader, uint32_t pname, int32_t * params),                    \
      (shader, pname, params))                                                                     \
    X(const uint8_t*, glGetStringi, (uint32_t name, uint32_t index), (name, index))                \
    X(int32_t, glGetUniformLocation, (uint32_t program, const char* name), (program, name))        \
    X(void, glLineWidth, (float width), (width))                                                   \
    X(void, glLinkProgram, (uint32_t program), (program))                                          \
    X(void, glPixelStorei, (uint32_t pname, int32_t param), (pname, param))                        \
    X(void, glPolygonOffset, (float factor, float units), (factor, units))                         \
    X(void, glRenderbufferStorage,                                                                 \
      (uint32_t target, uint32_t internalformat, int32_t width, int32_t height),                   \
      (target, internalformat, width, height))                                                     \
    X(void, glRenderbufferStorageMultisample,                                                      \
      (uint32_t target, int32_t samples, uint32_t internalformat, int32_t width, int32_t height),  \
      (target, samples, internalformat, width, height))                                            \
    X(void, glScissor, (int32_t x, int32_t y, int32_t width, int32_t height),                      \
      (x, y, width, height))                                                                       \
    X(void, glShaderSource,                                                                        \
      (uint32_t shader, int32_t count, const char* const* string, const int32_t* length),          \
      (shader, count, string, length))                                                             \
    X(void, glTexImage2D,                                                                          \
      (uint32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,      \
       int32_t border, uint32_t format, uint32_t type, const void* pixels),                        \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexImage3D,                                                                          \
      (uint32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,      \
       int32_t depth, int32_t border, uint32_t format, uint32_t type, const void* pixels),         \
      (target, level, internalformat, width, height, depth, border, format, type, pixels))         \
    X(void, glTexParameterf, (uint32_t target, uint32_t pname, float param),                       \
      (target, pname, param))                                                                      \
    X(void, glTexParameteri, (uint32_t target, uint32_t pname, int32_t param),                     \
      (target, pname, param))                                                                      \
    X(void, glTexStorage2D,                                                                        \
      (uint32_t target, int32_t levels, uint32_t internalformat, int32_t width, int32_t height),   \
      (target, levels, internalformat, width, height))                                             \
    X(void, glTexStorage3D,                                                                        \
      (uint32_t target, int32_t levels, uint32_t internalformat, int32_t width, int32_t height,    \
       int32_t depth),                                                                             \
      (target, levels, internalformat, width, height, depth))                                      \
    X(void, glTexSubImage2D,                                                                       \
      (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t width,            \
       int32_t height, uint32_t format, uint32_t type, const void* pixels),                        \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glTexSubImage3D,                                                                       \
      (uint32_t target, int32_t level, int32_t xoffset, int32_t yoffset, int32_t zoffset,          \
       int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,               \
       const void* pixels),                                                                        \
      (target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels))      \
    X(void, glUniform1f, (int32_t location, float v0), (location, v0))                             \
    X(void, glUniform1fv, (int32_t location, int32_t count, const float* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform1i, (int32_t location, int32_t v0), (location, v0))                           \
    X(void, glUniform1iv, (int32_t location, int32_t count, const int32_t* value),                 \
      (location, count, value))                                                                    \
    X(void, glUniform1ui, (int32_t location, uint32_t v0), (location, v0))                         \
    X(void, glUniform1uiv, (int32_t location, int32_t count, const uint32_t* value),               \
      (location, count, value))                                                                    \
    X(void, glUniform2f, (int32_t location, float v0, float v1), (location, v0, v1))               \
    X(void, glUniform2fv, (int32_t location, int32_t count, const float* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform2iv, (int32_t location, int32_t count, const int32_t* value),                 \
      (location, count, value))                                                                    \
    X(void, glUniform2uiv, (int32_t location, int32_t count, const uint32_t* value),               \
      (location, count, value))                                                                    \
    X(void, glUniform3f, (int32_t location, float v0, float v1, float v2), (location, v0, v1, v2)) \
    X(void, glUniform3fv, (int32_t location, int32_t count, const float* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform3iv, (int32_t location, int32_t count, const int32_t* value),                 \
      (location, count, value))                                                                    \
    X(void, glUniform3uiv, (int32_t location, int32_t count, const uint32_t* value),               \
      (location, count, value))                                                                    \
    X(void, glUniform4f, (int32_t location, float v0, float v1, float v2, float v3),               \
      (location, v0, v1, v2, v3))                                                                  \
    X(void, glUniform4fv, (int32_t location, int32_t count, const float* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform4iv, (int32_t location, int32_t count, const int32_t* value),                 \
      (location, count, value))                                                                    \
    X(void, glUniform4uiv, (int32_t location, int32_t count, const uint32_t* value),               \
      (location, count, value))                                                                    \
    X(void, glUniformMatrix2fv,                                                                    \
      (int32_t location, int32_t count, uint8_t transpose, const float* value),                    \
      (location, count, transpose, value))                                                         \
    X(void, glUniformMatrix3fv,                                                                    \
      (int32_t location, int32_t count, uint8_t transpose, const float* value),                    \
      (location, count, transpose, value))                                                         \
    X(void, glUniformMatrix4fv,                                                                    \
      (int32_t location, int32_t count, uint8_t transpose, const float* value),                    \
      (location, count, transpose, value))                                                         \
    X(void, glUseProgram, (uint32_t program), (program))                                           \
    X(void, glVertexAttrib1fv, (uint32_t index, const float* v), (index, v))                       \
    X(void, glVertexAttrib2fv, (uint32_t index, const float* v), (index, v))                       \
    X(void, glVertexAttrib3fv, (uint32_t index, const float* v), (index, v))                       \
    X(void, glVertexAttrib4fv, (uint32_t index, const float* v), (index, v))                       \
    X(void, glVertexAttribDivisor, (uint32_t index, uint32_t divisor), (index, divisor))           \
    X(void, glVertexAttribIPointer,                                                                \
      (uint32_t index, int32_t size, uint32_t type, int32_t stride, const void* pointer),          \
      (index, size, type, stride, pointer))                                                        \
    X(void, glVertexAttribPointer,                                                                 \
      (uint32_t index, int32_t size, uint32_t type, uint8_t normalized, int32_t stride,            \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))                                            \
    X(void, glViewport, (int32_t x, int32_t y, int32_t width, int32_t height),                     \
      (x, y, width, height))

// The library names and the resolver this platform binds through.
inline constexpr const char* kGlLibraryName = "libOpenGL.so.0";
// Opened for its resolver alone: GL names are looked up as symbols in kGlLibraryName, not in this
// library. It is still required, because loadLibrary() throws when it cannot be opened, even if
// the GL library exports every function that will be called.
inline constexpr const char* kResolverLibraryName = "libEGL.so.1";
// loadLibrary() casts the symbol of this name to a function that takes a C string and returns an
// address, so a replacement must have that shape. EGL allows its resolver to return a non-null
// address for a function the current context does not support. A bound entry point is therefore no
// proof that the feature exists; kit::UnsupportedError covers address 0 and nothing more.
inline constexpr const char* kResolverName = "eglGetProcAddress";

// Each row is in one of three states, held in its slot and its bound_ flag. Slot null and flag
// false means not looked up yet; slot filled and flag true means ready to call; slot null and flag
// true means looked up and not found. bind() makes the move out of the first state, and no method
// here moves a row back. Two tables share no slots or flags, so a function bound in one is still
// unbound in the other.
class GlEntryPoints {
public:
    // Indices of the entry points, in table order.
    enum class Id : int {
// Keeps just the name of a row, so the rows number themselves from 0: glActiveTexture is 0,
// glAttachShader 1, glBindAttribLocation 2. A row inserted in the middle shifts the numbers after
// it, so an Id's number should not be kept anywhere that outlives one build. The enum has to be
// scoped: its enumerators have the same names as the member functions below, and Id::glClear and
// glClear() can exist side by side only because of that.
#define ZGL_ENTRY_ID(ret, name, params, args) name,
        // Each expanded row brings its own trailing comma, so count can follow directly and takes
        // the number of rows: three rows would be 0, 1 and 2, and count 3. It has to stay last for
        // that to hold. It stands for no GL function, and the switch in bind() gives it an empty
        // case.
        ZGL_ENTRY_POINTS(ZGL_ENTRY_ID)
#undef ZGL_ENTRY_ID
                count
    };
    // Sizes bound_ and is compared at compile time with the length of the name array. Valid
    // indices run from 0 to kCount - 1, so Id::count itself must not be passed to name(),
    // isBound() or bind(), where it would index one past the end.
    static constexpr int kCount = static_cast<int>(Id::count);

    // Binds through `loader`; opens nothing until the first call.
    explicit GlEntryPoints(std::shared_ptr<NativeLibraryLoader> loader);
    // A table is shared by pointer, as system() does, and not duplicated: a copy would take over
    // the slots filled so far and from then on bind the rest separately. Declaring this also
    // suppresses the implicit move, so a table stays at one address for its whole life.
    // OpenGLContextDesktop relies on that, since it keeps a raw pointer to the table beside its
    // shared one.
    GlEntryPoints(const GlEntryPoints&) = delete;
    GlEntryPoints& operator=(const GlEntryPoints&) = delete;

    // The process-wide table over the platform's dynamic loader.
    static const std::shared_ptr<GlEntryPoints>& system();

    // The GL name of an entry point ("glBindBuffer").
    static const char* name(Id id);

    // The entry points. The first call of each binds it; a failed binding throws and leaves it
    // unbound, so the next call tries again. An entry point that resolved to address 0 is never
    // called: every call throws kit::UnsupportedError naming it.
#define ZGL_ENTRY_CALL(ret, name, params, args)                                                    \
    ret name params {                                                                              \
        auto fn = name##_;                                                                         \
        if (fn == nullptr) [[unlikely]] {                                                          \
            fn = reinterpret_cast<decltype(fn)>(bind(Id::name));                                   \
        }                                                                                          \
        return fn args;                                                                            \
    }
    // For the glClear row this gives void glClear(uint32_t mask), which copies glClear_ to fn,
    // tests it, and ends in return fn(mask). Returning the result of a void call is legal in a
    // void function, so one macro serves both kinds of row. After the first call the cost is one
    // load and one test. On the slow path fn takes the address from bind() instead of rereading
    // the slot; bind() throws instead of returning null, so the call at the end has a real target.
    ZGL_ENTRY_POINTS(ZGL_ENTRY_CALL)
#undef ZGL_ENTRY_CALL

    // `loadLibrary`: opens the GL library and keeps the driver resolver; the first binding runs it.
    // Throws kit::StateError with "failed to load OpenGL library <name>" or "failed to loookup
    // <resolver> function"; after a failure nothing is kept.
    void loadLibrary();
    // `loadFunction`: the library's exported symbol `name`, else loadDynamicFunction(name).
    void* loadFunction(const char* name);
    // `loadDynamicFunction`: the resolver's address for `name`; 0 while no resolver is kept.
    void* loadDynamicFunction(const char* name);

    // Tells whether the lookup has been done, not whether the function exists. It is false before
    // the first call even when the library has the function, and true after a lookup that found
    // nothing. Asking does not start a lookup, so it cannot serve as a feature test.
    bool isBound(Id id) const {
        // Scoped enumerators do not convert to int by themselves, hence the cast; the index is not
        // range-checked.
        return bound_[static_cast<int>(id)];
    }

private:
    // Slow path of a first call: looks the entry point up and stores it; throws for address 0.
    void* bind(Id id);

    // Kept for the life of the table because opening is put off to the first call, and is tried
    // again by later calls while it keeps failing. loadLibrary() dereferences it without a test,
    // so it must not be null by the time an entry point is called.
    std::shared_ptr<NativeLibraryLoader> loader_;
    // Null until loadLibrary() has gone through completely, and bind() uses exactly that as its
    // test for whether to run it. The slots hold plain addresses, which own nothing, so the table
    // keeps this reference for as long as it keeps the slots.
    std::shared_ptr<NativeLibrary> library_;
    // Not read again after loadLibrary() stores it. It is held because resolver_ is a bare address
    // taken from this library and keeps nothing alive by itself. Dropping the member as unused
    // would leave resolver_ with no owner behind it.
    std::shared_ptr<NativeLibrary> resolverLibrary_;
    // Set together with the two libraries, so either all three are present or none is. While it is
    // null, loadDynamicFunction() answers null instead of calling through it, which makes
    // loadFunction() harmless to call before loadLibrary(): it returns null for any name. The
    // return type is a bare address because one resolver serves functions of every signature; the
    // slot's own type is restored when bind() stores it.
    void* (*resolver_)(const char*) = nullptr;
    // Needed beside the slots because a null slot alone cannot tell "not looked up" from "not
    // found". Take a driver without glTexStorage3D: the first call looks it up, sets the flag and
    // throws; the second finds the flag set and throws again without a lookup. The empty braces
    // start every flag as false.
    bool bound_[kCount] = {};

// The glClear row becomes void(*glClear_)(uint32_t mask) = nullptr. The underscore keeps the slot
// apart from the wrapper of the same name. The null initializer is essential: the wrapper reads
// the slot before anything has written it, and an indeterminate value could pass for a bound
// address.
#define ZGL_ENTRY_SLOT(ret, name, params, args) ret(*name##_) params = nullptr;
    // These types decide how arguments are passed to the driver. bind() casts an untyped address
    // to whatever type the slot has, so a wrong parameter type in a row would compile here and
    // pass arguments at the wrong width. The comparison with the prototypes in
    // GlEntryPointsCheck.cpp is what catches it, and it covers new rows by itself because it
    // expands the same list.
    ZGL_ENTRY_POINTS(ZGL_ENTRY_SLOT)
#undef ZGL_ENTRY_SLOT
};

} // namespace zgl
