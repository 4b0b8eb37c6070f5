/*
 * Finds the render state of a scene and call depth, making a missing one with the shared
 * extensions and capabilities.
 */
#include "lib3d/renderers/webgl/WebGLRenderStates.h"

#include "lib3d/core/Object3D.h"

namespace lib3d {

WebGLRenderState& WebGLRenderStates::get(const Object3D& scene, size_t renderCallDepth) {
    return states_.get(scene, renderCallDepth, [this] {
        return std::make_unique<WebGLRenderState>(extensions, capabilities);
    });
}

} // namespace lib3d
