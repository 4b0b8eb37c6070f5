#pragma once
// WebGLCubeUVMaps: the renderer's cache of prefiltered (cube-UV) environment textures, which the
// standard material family samples. Cube and equirectangular sources are drawn once by the
// generator it owns (made on first need); a cube render target's texture is drawn again into its
// existing cube-UV target each time a cube camera flags it for prefiltering. Entries never keep
// their source alive; disposing an ordinary source disposes its cube-UV target. UI thread only.
#include "lib3d/renderers/extras/PMREMGenerator.h"
#include "lib3d/renderers/webgl/WebGLEnvMapTargets.h"
#include "lib3d/textures/Source.h"

#include <memory>

namespace lib3d {

class Texture;
class WebGLRenderer;

class WebGLCubeUVMaps : public WebGLEnvMapTargets {
public:
    explicit WebGLCubeUVMaps(WebGLRenderer& renderer) : renderer(renderer) {}

    // The texture to sample: null for null; a texture in neither a cube nor an equirectangular
    // mapping unchanged; otherwise its cube-UV texture (drawn on first use, or again when a cube
    // camera has just drawn the source). Null while the source is not ready: no image, no height,
    // or fewer than six cube faces (nothing is stored, so a later call tries again).
    std::shared_ptr<Texture> get(const std::shared_ptr<Texture>& texture) override;
    // Six face images, none null.
    static bool isCubeTextureComplete(const ImageList& images);
    // Forgets every target (they are not disposed) and disposes the generator.
    void dispose();

    WebGLRenderer& renderer;
    std::unique_ptr<PMREMGenerator> generator;

private:
    PMREMGenerator& ensureGenerator();
};

} // namespace lib3d
