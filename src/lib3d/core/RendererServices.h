#pragma once
// What the scene model asks of the renderer: the cube camera draws its six faces through it and a
// light shadow releases its shadow map. The renderer implements these interfaces; tests drive the
// scene model with fakes.
#include "lib3d/core/EventDispatcher.h"

#include <memory>

namespace lib3d {

class Texture;
class Object3D;
class Camera;

// An off-screen target of the renderer. Shared (`shared_ptr`); the target owns its colour texture.
// The renderer frees its framebuffers on the "dispose" event that `dispose` fires.
class RenderTarget : public EventDispatcher {
public:
    RenderTarget() = default;
    explicit RenderTarget(std::shared_ptr<Texture> texture) : texture(std::move(texture)) {}
    ~RenderTarget() override = default;

    // The target's colour texture (a cube texture for a cube target); may be null.
    std::shared_ptr<Texture> texture;

    // True only for a cube render target (six square faces, a cube texture); the renderer's cube
    // target overrides it.
    virtual bool isCubeRenderTarget() const { return false; }

    // Fires a new "dispose" event, then disposes the colour texture when there is one. Calling it
    // again repeats both steps.
    virtual void dispose();
};

// The renderer as the scene model sees it. Not owned by the scene model: callers pass it in for the
// length of one call.
class RendererServices {
public:
    // The renderer's XR switch; always off in this system.
    struct XrManager {
        bool enabled = false;
    };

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
    XrManager xr;
};

} // namespace lib3d
