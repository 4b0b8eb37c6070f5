#pragma once
// How to make one: after the GL context is current on the calling thread, call getContext() (it
// also settles the desktop GL defaults below). Over the system GL library it needs no arguments; a
// test hands in its own GlEntryPoints. The constructor alone touches no GL, and every entry point
// binds at its first use.
//
// OpenGLContextDesktop: the GL context object through which the whole system draws, over desktop
// OpenGL 4.5 core. Each operation converts its arguments to what the entry point expects and makes
// one GL call (or none, where said); it keeps no GL state and caches nothing, so all callers on the
// GL thread share one instance. Memory handed to GL is checked against the length of the array or
// list it comes from (kit::RangeError instead of a read past the end); temporaries live on the
// stack or in the argument views and end with the call.
#include "gl/openGL/GlContext.h"
#include "gl/openGL/GlEntryPoints.h"
#include "kit/Value.h"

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

    GlEntryPoints& entryPoints() {
        return *gl_;
    }

private:
    // Bytes that an upload of width x height x depth pixels of format and type reads from client
    // memory under the current unpack state; 0 when a size is not positive.
    int64_t uploadBytes(const char* operation, int32_t width, int32_t height, int32_t depth,
                        uint32_t format, uint32_t type, bool threeD);
    void checkPixels(const char* operation, const GlPixels& pixels, int32_t width, int32_t height,
                     int32_t depth, uint32_t format, uint32_t type, bool threeD);

    std::shared_ptr<GlEntryPoints> owner_;
    GlEntryPoints* gl_;
};

// Makes the context for the GL context current on this thread and settles the desktop defaults
// once: program point size (shaders write gl_PointSize) and seamless cube-map filtering. `options`
// is looked at for nothing; its "gl" entry is the library holder of the bring-up.
std::shared_ptr<OpenGLContextDesktop>
getContext(const kit::Map& options = {},
           std::shared_ptr<GlEntryPoints> entryPoints = GlEntryPoints::system());

} // namespace zgl
