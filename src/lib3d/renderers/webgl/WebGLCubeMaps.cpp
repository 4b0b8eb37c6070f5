/*
 * Converts equirectangular environment textures to cube textures by drawing them into a cube
 * render target, and passes other textures through. get looks in the inherited table first and
 * fills it after a conversion; the listener added with the entry takes it out when the source is
 * disposed.
 */
#include "lib3d/renderers/webgl/WebGLCubeMaps.h"

#include "lib3d/core/Constants.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>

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
    if (const std::shared_ptr<WebGLRenderTarget> converted = stored(texture)) {
        cube = converted->texture;
    } else {
        const std::shared_ptr<ImageElement> image = texture->source->image();
        if (!image || image->height < 1) {
            return nullptr;
        }
        // Half the height, but at least one texel: faces of size 0 make a framebuffer GL cannot
        // draw into.
        auto target = std::make_shared<WebGLCubeRenderTarget>(std::max(image->height / 2, 1));
        // An image height of 1024 gives faces of 512 texels; a height of 1 would halve to 0 and is
        // raised to 1.
        target->fromEquirectangularTexture(renderer, texture);
        cube = target->texture;
        // Stored after the drawing, so a conversion that throws leaves no entry behind.
        store(texture, std::move(target), true);
    }
    // Applied to stored textures too, because the source may have switched between reflection and
    // refraction since the conversion.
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

void WebGLCubeMaps::dispose() {
    targets.clear();
}

} // namespace lib3d
