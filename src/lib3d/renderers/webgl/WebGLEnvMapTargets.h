#pragma once
// What the two environment-map caches share: the render target converted from each source texture,
// held without keeping the source alive, and the "dispose" listener that disposes a source's target
// with it.
#include "lib3d/core/WeakMap.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

#include <memory>

namespace lib3d {

class Event;
class Texture;

// The texture that fired `event`, or null when it was not a texture held by a shared owner.
std::shared_ptr<Texture> eventTexture(Event& event);

class WebGLEnvMapTargets : public EnvMapCache,
                           public std::enable_shared_from_this<WebGLEnvMapTargets> {
public:
    // The "dispose" listener of converted sources: the entry goes and its target is disposed.
    void onTextureDispose(Event& event);

    WeakMap<std::shared_ptr<WebGLRenderTarget>> targets;

protected:
    // The target stored for `source`, or null.
    std::shared_ptr<WebGLRenderTarget> stored(const std::shared_ptr<Texture>& source);
    // Stores `target` for `source`; with `listen`, its disposal follows the source's.
    void store(const std::shared_ptr<Texture>& source, std::shared_ptr<WebGLRenderTarget> target,
               bool listen);

private:
    Listener disposeListener();
};

} // namespace lib3d
