#pragma once
// The lights of one render call: the lights and shadow-casting lights met by the graph walk, and
// the WebGLLights that turns them into uniform values. Cached per scene and render-call
// depth like the render lists, so a nested call keeps the outer call's lights intact.
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLSceneEntries.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d {

class Camera;
class Light;
class Object3D;
class WebGLCapabilities;
class WebGLExtensions;

// What the shadow pass and program choice read of a render state: its light values and its
// shadow casters (the render state's own list, not a copy).
struct RenderState {
    WebGLLights& lights;
    std::vector<std::shared_ptr<Light>>& shadowCasters;
};

class WebGLRenderState {
public:
    WebGLRenderState(std::shared_ptr<WebGLExtensions> extensions,
                     std::shared_ptr<WebGLCapabilities> capabilities)
        : lights(capabilities), extensions(std::move(extensions)),
          capabilities(std::move(capabilities)) {}

    void init() {
        lightObjects.clear();
        shadowCasters.clear();
    }
    void pushLight(std::shared_ptr<Light> light) { lightObjects.push_back(std::move(light)); }
    void pushShadow(std::shared_ptr<Light> light) { shadowCasters.push_back(std::move(light)); }
    void setupLights(const LightCountSteps& steps) {
        lights.countSteps = steps;
        lights.setup(lightObjects);
    }
    void setupLightsView(const Camera& camera) { lights.setupView(lightObjects, camera); }
    RenderState state() { return {lights, shadowCasters}; }

    WebGLLights lights;
    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::vector<std::shared_ptr<Light>> lightObjects;
    std::vector<std::shared_ptr<Light>> shadowCasters;
};

class WebGLRenderStates {
public:
    WebGLRenderStates(std::shared_ptr<WebGLExtensions> extensions,
                      std::shared_ptr<WebGLCapabilities> capabilities)
        : extensions(std::move(extensions)), capabilities(std::move(capabilities)) {}

    // As WebGLRenderLists::get: the first request for a scene makes its state at position 0.
    WebGLRenderState& get(const Object3D& scene, size_t renderCallDepth = 0);
    void dispose() { states_.clear(); }
    // The scenes that have states.
    size_t size() { return states_.size(); }

    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLCapabilities> capabilities;

private:
    WebGLSceneEntries<WebGLRenderState> states_;
};

} // namespace lib3d
