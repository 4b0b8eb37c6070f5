#pragma once
// The headless back end: a desktop GL 4.5 core context on an EGL surfaceless display (Mesa's
// software rasteriser when LIBGL_ALWAYS_SOFTWARE is set), with no default framebuffer unless a
// pbuffer is asked for; the view's texture is an RGBA8 texture of the context. Owns its context and
// texture and releases both when destroyed. Making it and destroying it leave the calling thread's
// current context as they found it (unless that was this one).
#include "gl/plugin/GlBackend.h"

namespace zgl {

class HeadlessGlBackend : public GlBackend {
public:
    struct Options {
        // A pbuffer of this size (RGBA8, depth 24, stencil 8) made current with the context gives
        // it a default framebuffer; 0 makes the context surfaceless.
        int pbufferWidth = 0;
        int pbufferHeight = 0;
        // A debug context, whose debug output reports every GL error with the driver's text.
        bool debug = false;
    };

    // Throws kit::StateError naming the EGL or GL step that failed.
    HeadlessGlBackend(int width, int height) : HeadlessGlBackend(width, height, Options()) {}
    HeadlessGlBackend(int width, int height, const Options& options);
    ~HeadlessGlBackend() override;
    HeadlessGlBackend(const HeadlessGlBackend&) = delete;
    HeadlessGlBackend& operator=(const HeadlessGlBackend&) = delete;

    static GlBackendFactory factory();

    bool makeCurrent() override;
    std::uint32_t texture() const override { return texture_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int glMajorVersion() const override { return 4; }
    int glMinorVersion() const override { return 5; }
    // Copies the source's level 0 into the view's texture; the source must be a 2D texture of the
    // same size and internal format.
    void updateTexture(std::uint32_t source) override;

    // The EGL context, as an opaque handle (for tests and diagnostics).
    void* context() const { return context_; }

private:
    int width_;
    int height_;
    void* context_ = nullptr;
    void* surface_ = nullptr; // the pbuffer, or none
    std::uint32_t texture_ = 0;
};

} // namespace zgl
