/*
 * Hands out prefiltered versions of environment textures, drawn by a generator that is made when
 * first needed. get has two drawing paths: a flagged render-target texture is redrawn into its
 * stored target, while another source is drawn once its images are ready and is afterwards served
 * from the inherited table.
 */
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
    std::shared_ptr<WebGLRenderTarget> target = stored(texture);
    // Has to precede the check for a stored target, which would return the outdated drawing.
    // Clearing the flag lets the next call use the stored result.
    if (texture->isRenderTargetTexture && texture->needsPMREMUpdate) {
        texture->needsPMREMUpdate = false;
        // The stored target, null the first time, is handed over for reuse.
        target = ensureGenerator()._fromTexture(texture, std::move(target));
        std::shared_ptr<Texture> cubeUV = target->texture;
        store(texture, std::move(target), false);
        return cubeUV;
    }
    if (target) {
        return target->texture;
    }
    // Image data of the wrong shape, such as a single image under a cube mapping, counts as not
    // ready.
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
    target = ensureGenerator()._fromTexture(texture, nullptr);
    std::shared_ptr<Texture> cubeUV = target->texture;
    store(texture, std::move(target), true);
    return cubeUV;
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

void WebGLCubeUVMaps::dispose() {
    // With the table empty and the generator reset, a later get starts afresh with a new
    // generator.
    targets.clear();
    if (generator) {
        generator->dispose();
        generator.reset();
    }
}

} // namespace lib3d
