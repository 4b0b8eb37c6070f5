#include "lib3d/renderers/webgl/WebGLRenderStates.h"

#include "lib3d/core/Object3D.h"

namespace lib3d {

WebGLRenderState& WebGLRenderStates::get(const Object3D& scene, size_t renderCallDepth) {
    auto& states = states_[scene.id];
    if (states.empty() || renderCallDepth >= states.size()) {
        states.push_back(std::make_unique<WebGLRenderState>(extensions, capabilities));
        return *states.back();
    }
    return *states[renderCallDepth];
}

} // namespace lib3d
