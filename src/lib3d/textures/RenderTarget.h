#pragma once
// The renderer's off-screen target, as the scene model holds it: the cube camera draws into one and
// a light shadow keeps its shadow map in one. It owns its colour texture, so it lives beside the
// textures.
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/math/Vector4.h"

#include <memory>

namespace lib3d {

class Texture;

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

} // namespace lib3d
