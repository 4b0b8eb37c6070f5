#include "gl/plugin/WindowedGlBackend.h"

#include "kit/Errors.h"

#include <string>

namespace zgl {

WindowedGlBackend::WindowedGlBackend(GlSurface& surface, int width, int height)
    : surface_(surface), width_(width), height_(height) {
    const int major = surface.glMajorVersion();
    const int minor = surface.glMinorVersion();
    // Every entry point the renderer uses is GL 4.5 core; an older or compatibility context would
    // fail later, at some draw, with a far less helpful message.
    if (major < 4 || (major == 4 && minor < 5) || !surface.coreProfile()) {
        throw kit::StateError("the window's GL context is " + std::to_string(major) + "." +
                              std::to_string(minor) + (surface.coreProfile() ? " core" : "") +
                              ", GL 4.5 core is needed");
    }
}

GlBackendFactory WindowedGlBackend::factory(GlSurface& surface) {
    return [&surface](int width, int height) -> std::unique_ptr<GlBackend> {
        return std::make_unique<WindowedGlBackend>(surface, width, height);
    };
}

} // namespace zgl
