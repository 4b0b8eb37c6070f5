#pragma once
// What the scene model asks of the renderer: the cube camera draws its six faces through it and a
// light shadow releases its shadow map. The renderer implements these interfaces; tests drive the
// scene model with fakes.
#include <memory>

namespace lib3d {

class Object3D;
class Camera;
class RenderTarget;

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
