#pragma once
// What the scene model asks of the renderer: the cube camera draws its six faces through it and a
// light shadow releases its shadow map. The renderer implements these interfaces; tests drive the
// scene model with fakes.
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/math/Vector4.h"

#include <memory>

namespace lib3d {

class Texture;
class Object3D;
class Camera;

// An off-screen target of the renderer: its size, its colour texture, an optional depth buffer, its
// own viewport and scissor box (in pixels) and a sample count. Making one makes no GL object: the
// renderer builds them when the target is first selected and frees them on the "dispose" event that
// `dispose` fires. Shared (`shared_ptr`); the target owns its colour texture.
class RenderTarget : public EventDispatcher {
public:
    RenderTarget() = default;
    explicit RenderTarget(std::shared_ptr<Texture> texture) : texture(std::move(texture)) {}
    ~RenderTarget() override = default;

    int width = 0;
    int height = 0;
    int depth = 1;
    bool depthBuffer = true;
    // No target has a stencil attachment.
    bool stencilBuffer = false;
    // The target's colour texture (a cube texture for a cube target); may be null.
    std::shared_ptr<Texture> texture;
    math::Vector4 scissor{0, 0, 0, 0};
    bool scissorTest = false;
    math::Vector4 viewport{0, 0, 0, 0};

    // The multisample count, 0 for a single-sampled target. It takes effect when the renderer
    // first sets the target up, so setting it prints a reminder first (a multisample target
    // overrides this without one).
    int samples() const { return samples_; }
    virtual void setSamples(int value);

    // True only for a cube render target (six square faces, a cube texture); the renderer's cube
    // target overrides it.
    virtual bool isCubeRenderTarget() const { return false; }

    // Fires a new "dispose" event, then disposes the colour texture when there is one. Calling it
    // again repeats both steps.
    virtual void dispose();

protected:
    int samples_ = 0;
};

// The renderer as the scene model sees it. Not owned by the scene model: callers pass it in for the
// length of one call.
class RendererServices {
public:
    // The renderer's XR switch; always off in this system. The renderer's own manager derives
    // from it.
    struct XrManager {
        virtual ~XrManager() = default;
        bool enabled = false;
    };

    // A switch of its own (test renderers).
    RendererServices() : xr(ownXr_) {}
    // The renderer's switch, owned by the renderer (bound here, not used, before it is made).
    explicit RendererServices(XrManager& rendererXr) : xr(rendererXr) {}
    RendererServices(const RendererServices&) = delete;
    RendererServices& operator=(const RendererServices&) = delete;
    virtual ~RendererServices() = default;

    // The current render target, or null for the default framebuffer.
    virtual std::shared_ptr<RenderTarget> getRenderTarget() = 0;
    // Makes `target` current (null: the default framebuffer); for a cube target `activeCubeFace` (0
    // to 5: +X, -X, +Y, -Y, +Z, -Z) picks the face.
    virtual void setRenderTarget(std::shared_ptr<RenderTarget> target, int activeCubeFace = 0,
                                 int activeMipmapLevel = 0) = 0;
    // Draws `scene` as seen from `camera` into the current render target.
    virtual void render(const std::shared_ptr<Object3D>& scene,
                        const std::shared_ptr<Camera>& camera) = 0;

    // Tone-mapping constant; 0 (none) by default.
    int toneMapping = 0;
    XrManager& xr;

private:
    XrManager ownXr_;
};

} // namespace lib3d
