/*
 * Keeps the table from source textures to their converted targets and ties a target's disposal to
 * its source's through an event listener. store adds that listener on request, and
 * onTextureDispose undoes both the listener and the entry.
 */
#include "lib3d/renderers/webgl/WebGLEnvMapTargets.h"

#include "lib3d/textures/Texture.h"

namespace lib3d {

std::shared_ptr<Texture> eventTexture(Event& event) {
    if (event.target == nullptr) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Texture>(event.target->weak_from_this().lock());
}

std::shared_ptr<WebGLRenderTarget>
WebGLEnvMapTargets::stored(const std::shared_ptr<Texture>& source) {
    std::shared_ptr<WebGLRenderTarget>* entry = targets.get(source);
    return entry ? *entry : nullptr;
}

void WebGLEnvMapTargets::store(const std::shared_ptr<Texture>& source,
                               std::shared_ptr<WebGLRenderTarget> target, bool listen) {
    targets.set(source, std::move(target));
    if (listen) {
        source->addEventListener("dispose", disposeListener());
    }
}

// Adding and removing both build the listener here, so the two bind the same object.
Listener WebGLEnvMapTargets::disposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLEnvMapTargets::onTextureDispose>(self);
    }
    return Listener::bind<&WebGLEnvMapTargets::onTextureDispose>(this);
}

void WebGLEnvMapTargets::onTextureDispose(Event& event) {
    const std::shared_ptr<Texture> texture = eventTexture(event);
    if (!texture) {
        return;
    }
    texture->removeEventListener("dispose", disposeListener());
    // This local pointer keeps the target alive once its entry is removed, so it can still be
    // disposed.
    if (const std::shared_ptr<WebGLRenderTarget> target = stored(texture)) {
        targets.remove(texture);
        target->dispose();
    }
}

} // namespace lib3d
