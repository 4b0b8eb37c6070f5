#include "lib3d/renderers/webgl/WebGLCubeUVMaps.h"

#include "lib3d/core/Constants.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>

namespace lib3d {

std::shared_ptr<Texture> WebGLCubeUVMaps::get(const std::shared_ptr<Texture>& texture) {
    if (!texture) {
        return nullptr;
    }
    const std::optional<int> mapping = texture->mapping;
    const bool isEquirect = mapping == EquirectangularReflectionMapping ||
                            mapping == EquirectangularRefractionMapping;
    const bool isCube = mapping == CubeReflectionMapping || mapping == CubeRefractionMapping;
    if (!isEquirect && !isCube) {
        return texture;
    }
    std::shared_ptr<WebGLRenderTarget>* stored = targets.get(texture);
    if (texture->isRenderTargetTexture && texture->needsPMREMUpdate) {
        texture->needsPMREMUpdate = false;
        std::shared_ptr<WebGLRenderTarget> previous = stored ? *stored : nullptr;
        std::shared_ptr<WebGLRenderTarget> target =
                ensureGenerator()._fromTexture(texture, std::move(previous));
        targets.set(texture, target);
        return target->texture;
    }
    if (stored && *stored) {
        return (*stored)->texture;
    }
    const Source::Data& image = texture->image();
    bool ready = false;
    if (isEquirect) {
        const auto* single = std::get_if<std::shared_ptr<ImageElement>>(&image);
        ready = single && *single && (*single)->height >= 1;
    } else {
        const auto* list = std::get_if<ImageList>(&image);
        ready = list && isCubeTextureComplete(*list);
    }
    if (!ready) {
        return nullptr;
    }
    std::shared_ptr<WebGLRenderTarget> target = ensureGenerator()._fromTexture(texture, nullptr);
    targets.set(texture, target);
    texture->addEventListener("dispose", disposeListener());
    return target->texture;
}

bool WebGLCubeUVMaps::isCubeTextureComplete(const ImageList& images) {
    return images.size() == 6 &&
           std::all_of(images.begin(), images.end(), [](const auto& image) { return image; });
}

PMREMGenerator& WebGLCubeUVMaps::ensureGenerator() {
    if (!generator) {
        generator = std::make_unique<PMREMGenerator>(renderer);
    }
    return *generator;
}

Listener WebGLCubeUVMaps::disposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLCubeUVMaps::onTextureDispose>(self);
    }
    return Listener::bind<&WebGLCubeUVMaps::onTextureDispose>(this);
}

void WebGLCubeUVMaps::onTextureDispose(Event& event) {
    if (event.target == nullptr) {
        return;
    }
    auto texture = std::dynamic_pointer_cast<Texture>(event.target->weak_from_this().lock());
    if (!texture) {
        return;
    }
    texture->removeEventListener("dispose", disposeListener());
    if (std::shared_ptr<WebGLRenderTarget>* stored = targets.get(texture); stored && *stored) {
        const std::shared_ptr<WebGLRenderTarget> target = *stored;
        targets.remove(texture);
        target->dispose();
    }
}

void WebGLCubeUVMaps::dispose() {
    targets.clear();
    if (generator) {
        generator->dispose();
        generator.reset();
    }
}

} // namespace lib3d
