#pragma once
// WebGLCubeMaps: the renderer's cache of cube maps made from equirectangular environment images.
// Every material kind outside the standard family samples its environment as a cube texture, so
// an equirectangular texture is drawn once into a cube render target and the target's cube texture
// is handed out instead. Entries never keep their source alive; disposing the source disposes its
// cube target. UI thread only.
#include "lib3d/renderers/webgl/WebGLEnvMapTargets.h"

#include <memory>
#include <optional>

namespace lib3d {

class Texture;
class WebGLRenderer;

class WebGLCubeMaps : public WebGLEnvMapTargets {
public:
    explicit WebGLCubeMaps(WebGLRenderer& renderer) : renderer(renderer) {}

    // The texture to sample for an environment map: null for null, render-target textures and
    // textures not in an equirectangular mapping unchanged, otherwise the cube texture converted
    // from it (made on first use), with its mapping following the source's. Null while the source
    // image has not arrived (nothing is stored, so a later call tries again).
    std::shared_ptr<Texture> get(const std::shared_ptr<Texture>& texture) override;
    // Equirectangular reflection (303) becomes cube reflection (301), refraction (304) cube
    // refraction (302); any other mapping leaves the texture alone. Returns the texture.
    static std::shared_ptr<Texture> mapTextureMapping(const std::shared_ptr<Texture>& texture,
                                                      std::optional<int> mapping);
    // Forgets every converted target (they are not disposed).
    void dispose();

    WebGLRenderer& renderer;
};

} // namespace lib3d
