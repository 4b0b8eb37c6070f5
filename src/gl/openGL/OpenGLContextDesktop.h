#pragma once
// How to make one: after the GL context is current on the calling thread, call getContext() (it
// also settles the desktop GL defaults below). Over the system GL library it needs no arguments; a
// test hands in its own GlEntryPoints. The constructor alone touches no GL, and every entry point
// binds at its first use.
//
// OpenGLContextDesktop: the GL context object through which the whole system draws, over desktop
// OpenGL 4.5 core. Each operation converts its arguments to what the entry point expects and makes
// one GL call (or none, where said). It caches no GL state, but while draws are held (holdDraws) it
// keeps the draws' calls back, and every other operation sends them first: so all callers on the GL
// thread share one instance, the only one over its GL context (a second one, or a raw GL call,
// would reach GL before the calls held here). Memory handed to GL is checked against the length of
// the array or list it comes from (kit::RangeError instead of a read past the end); temporaries
// live on the stack or in the argument views and end with the call.
#include "gl/openGL/GlContext.h"
#include "gl/openGL/GlEntryPoints.h"
#include "kit/Value.h"

#include <array>
#include <initializer_list>
#include <memory>

namespace zgl {

class OpenGLContextDesktop : public GlContext {
public:
    explicit OpenGLContextDesktop(
            std::shared_ptr<GlEntryPoints> entryPoints = GlEntryPoints::system());

#define ZGL_OVERRIDE_OPERATION(ret, name, params, args) ret name params override;
    ZGL_CONTEXT_OPERATIONS(ZGL_OVERRIDE_OPERATION)
#undef ZGL_OVERRIDE_OPERATION

    // Internal routine of getExtension: one glGetIntegerv, the first integer.
    int32_t getIntegerv(uint32_t pname);

    // A list's draws reach GL through one driver call after another, each of which sweeps the
    // instruction cache: with the renderer's own work between two of them, each evicted the
    // other's code at every draw. Held, a run of draws' calls goes to GL in one stretch, and the
    // renderer's work for the run in another.
    bool holdDraws(bool on) override;

    GlEntryPoints& entryPoints() {
        return *gl();
    }

private:
    enum class Held : uint8_t {
        uniform1f,
        uniform2f,
        uniform3f,
        uniform4f,
        uniformMatrix3fv,
        uniformMatrix4fv,
        bindVertexArray,
        drawArrays,
        drawElements
    };
    // One held call with its arguments; values are copied, so the caller's memory may change.
    struct HeldCall {
        Held operation;
        bool transpose; // of a matrix
        int32_t at;     // a uniform location, a vertex array, or drawArrays' first vertex
        uint32_t mode;  // of a draw
        int32_t count;  // of a draw
        uint32_t type;  // of drawElements' indices
        int64_t offset; // of drawElements' indices
        float values[16];
    };
    // Room for a run of draws' calls (24 KB): sent when full. 64 did about as well, 16 clearly
    // worse.
    static constexpr size_t kHeldRoom = 256;

    // The slot for a call of the operation while draws are held, else null.
    HeldCall* hold(Held operation);
    void holdFloats(Held operation, int32_t location, std::initializer_list<double> values);
    // Whether the values, one matrix of `size` floats, were held.
    bool holdMatrix(Held operation, int32_t location, bool transpose, const GlFloats& values,
                    int64_t size);
    void sendHeld();
    // The entry points, after the held calls: every operation that is not held goes through here,
    // so GL sees all calls in the order they were made.
    GlEntryPoints* gl() {
        if (heldCount_ != 0) {
            sendHeld();
        }
        return gl_;
    }

    // Bytes that an upload of width x height x depth pixels of format and type reads from client
    // memory under the current unpack state; 0 when a size is not positive.
    int64_t uploadBytes(const char* operation, int32_t width, int32_t height, int32_t depth,
                        uint32_t format, uint32_t type, bool threeD);
    void checkPixels(const char* operation, const GlPixels& pixels, int32_t width, int32_t height,
                     int32_t depth, uint32_t format, uint32_t type, bool threeD);

    std::shared_ptr<GlEntryPoints> owner_;
    GlEntryPoints* gl_;
    bool holding_ = false;
    size_t heldCount_ = 0;
    std::array<HeldCall, kHeldRoom> held_{};
};

// Makes the context for the GL context current on this thread and settles the desktop defaults
// once: program point size (shaders write gl_PointSize) and seamless cube-map filtering. `options`
// is looked at for nothing; its "gl" entry is the library holder of the bring-up.
std::shared_ptr<OpenGLContextDesktop>
getContext(const kit::Map& options = {},
           std::shared_ptr<GlEntryPoints> entryPoints = GlEntryPoints::system());

} // namespace zgl
