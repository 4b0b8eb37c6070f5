/*
 * Passes the chosen clear colour and alpha to the GL state's colour buffer, then asks the renderer
 * to clear with its own auto-clear flags.
 */
#include "lib3d/renderers/webgl/WebGLBackground.h"

#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Scene.h"

namespace lib3d {

// Without an alpha channel the clear starts opaque (1), with one fully transparent (0).
WebGLBackground::WebGLBackground(WebGLRenderer& renderer, std::shared_ptr<WebGLState> state,
                                 bool alpha, bool premultipliedAlpha)
    : renderer(renderer), state(std::move(state)), premultipliedAlpha(premultipliedAlpha),
      clearAlpha(alpha ? 0 : 1) {}

void WebGLBackground::render(const WebGLRenderList&, const Object3D& scene) {
    const auto* asScene = as<Scene>(&scene);
    const math::Color* background = asScene ? asScene->background.get() : nullptr;
    bool forceClear = false;
    if (background) {
        setClear(*background, 1);
        // A scene colour forces the clear even with autoClear off; the three per-buffer flags are
        // still passed on unchanged.
        forceClear = true;
    } else {
        setClear(clearColor, clearAlpha);
    }
    if (renderer.autoClear || forceClear) {
        renderer.clear(renderer.autoClearColor, renderer.autoClearDepth, renderer.autoClearStencil);
    }
}

void WebGLBackground::setClear(const math::Color& color, double alpha) {
    state->buffers().color.setClear(color.r, color.g, color.b, alpha, premultipliedAlpha);
}

} // namespace lib3d
