#include "lib3d/renderers/webgl/WebGLCubeMaps.h"

#include "lib3d/core/Constants.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

std::shared_ptr<Texture> WebGLCubeMaps::get(const std::shared_ptr<Texture>& texture) {
    if (!texture || texture->isRenderTargetTexture) {
        return texture;
    }
    const std::optional<int> mapping = texture->mapping;
    if (mapping != EquirectangularReflectionMapping &&
        mapping != EquirectangularRefractionMapping) {
        return texture;
    }
    std::shared_ptr<Texture> cube;
    if (std::shared_ptr<WebGLCubeRenderTarget>* stored = targets.get(texture); stored && *stored) {
        cube = (*stored)->texture;
    } else {
        const std::shared_ptr<ImageElement> image = texture->source->image();
        if (!image || image->height < 1) {
            return nullptr;
        }
        auto target = std::make_shared<WebGLCubeRenderTarget>(image->height / 2);
        target->fromEquirectangularTexture(renderer, texture);
        targets.set(texture, target);
        texture->addEventListener("dispose", disposeListener());
        cube = target->texture;
    }
    return mapTextureMapping(cube, mapping);
}

std::shared_ptr<Texture> WebGLCubeMaps::mapTextureMapping(const std::shared_ptr<Texture>& texture,
                                                          std::optional<int> mapping) {
    if (mapping == EquirectangularReflectionMapping) {
        texture->mapping = CubeReflectionMapping;
    } else if (mapping == EquirectangularRefractionMapping) {
        texture->mapping = CubeRefractionMapping;
    }
    return texture;
}

Listener WebGLCubeMaps::disposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLCubeMaps::onTextureDispose>(self);
    }
    return Listener::bind<&WebGLCubeMaps::onTextureDispose>(this);
}

void WebGLCubeMaps::onTextureDispose(Event& event) {
    if (event.target == nullptr) {
        return;
    }
    auto texture = std::dynamic_pointer_cast<Texture>(event.target->weak_from_this().lock());
    if (!texture) {
        return;
    }
    texture->removeEventListener("dispose", disposeListener());
    if (std::shared_ptr<WebGLCubeRenderTarget>* stored = targets.get(texture); stored && *stored) {
        const std::shared_ptr<WebGLCubeRenderTarget> target = *stored;
        targets.remove(texture);
        target->dispose();
    }
}

void WebGLCubeMaps::dispose() {
    targets.clear();
}

} // namespace lib3d
