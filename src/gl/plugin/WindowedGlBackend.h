#pragma once
// The windowed back end: the game window's own GL context, reached through a small surface
// interface that the window layer implements (so the GL library links no window system). The view
// shows the render target's own colour texture: updateTexture only remembers its name, so a frame
// is handed over with no copy, no second context and no sharing. Destroying the back end
// ("dispose") forgets the name and leaves the window's context alone: the window owns it.
#include "gl/plugin/GlBackend.h"

namespace zgl {

// What the back end needs of a window: its context made current, the drawable's size in pixels and
// the context's version and profile.
class GlSurface {
public:
    virtual ~GlSurface() = default;
    // False when the platform refuses.
    virtual bool makeCurrent() = 0;
    virtual int drawableWidth() const = 0;
    virtual int drawableHeight() const = 0;
    virtual int glMajorVersion() const = 0;
    virtual int glMinorVersion() const = 0;
    virtual bool coreProfile() const = 0;
};

class WindowedGlBackend : public GlBackend {
public:
    // kit::StateError unless the surface's context is GL 4.5 core or later. The surface must
    // outlive the back end.
    WindowedGlBackend(GlSurface& surface, int width, int height);
    ~WindowedGlBackend() override = default;

    // A factory over one surface (which must outlive every back end it makes).
    static GlBackendFactory factory(GlSurface& surface);

    bool makeCurrent() override { return surface_.makeCurrent(); }
    // The name last handed to updateTexture, 0 before.
    std::uint32_t texture() const override { return texture_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int glMajorVersion() const override { return surface_.glMajorVersion(); }
    int glMinorVersion() const override { return surface_.glMinorVersion(); }
    // Remembers the name; makes no GL call.
    void updateTexture(std::uint32_t source) override { texture_ = source; }

private:
    GlSurface& surface_;
    int width_;
    int height_;
    std::uint32_t texture_ = 0;
};

} // namespace zgl
