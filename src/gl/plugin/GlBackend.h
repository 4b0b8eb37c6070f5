#pragma once
// The seam between the plugin's native side and the GL context it hands to the game. A back end
// owns one GL context and the texture that the UI's texture view shows; the headless one renders
// off-screen for tests and tools, a windowed one (the game window's own context) plugs in the same
// way.
#include <cstdint>
#include <functional>
#include <memory>

namespace zgl {

class GlBackend {
public:
    virtual ~GlBackend() = default;

    // Makes the back end's context current on the calling thread; false when the platform refuses.
    virtual bool makeCurrent() = 0;
    // The GL name of the texture that the view shows.
    virtual std::uint32_t texture() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The version of the context's GL.
    virtual int glMajorVersion() const = 0;
    virtual int glMinorVersion() const = 0;
    // Makes the view's texture show the current contents of the GL texture `source` of the back
    // end's context, which must be current. Throws kit::Error when it cannot.
    virtual void updateTexture(std::uint32_t source) = 0;
};

// Makes a back end whose texture is width by height pixels. Throws kit::Error when it cannot.
using GlBackendFactory = std::function<std::unique_ptr<GlBackend>(int width, int height)>;

} // namespace zgl
