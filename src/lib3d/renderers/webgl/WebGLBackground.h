#pragma once
// WebGLBackground: prepares the target before a scene is drawn. The clear colour is the scene's
// background colour, or the background's own clear colour when the scene has none; the target is
// cleared when the renderer clears automatically or the scene has a background colour. Backgrounds
// are plain colours. Owned by the renderer, which it refers to without owning.
#include "lib3d/math/Color.h"

#include <memory>

namespace lib3d {

class Object3D;
class WebGLRenderList;
class WebGLRenderer;
class WebGLState;

class WebGLBackground {
public:
    WebGLBackground(WebGLRenderer& renderer, std::shared_ptr<WebGLState> state, bool alpha,
                    bool premultipliedAlpha);

    // The render list is not consulted; an object that is not a Scene has no background.
    void render(const WebGLRenderList& renderList, const Object3D& scene);
    void setClear(const math::Color& color, double alpha);

    WebGLRenderer& renderer;
    std::shared_ptr<WebGLState> state;
    bool premultipliedAlpha;
    math::Color clearColor{0, 0, 0};
    double clearAlpha;
};

} // namespace lib3d
