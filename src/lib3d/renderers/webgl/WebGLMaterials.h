#pragma once
// WebGLMaterials: writes a material's values, the scene's fog and a few renderer values into the
// material's uniforms map just before the renderer uploads it. Numbers and textures are stored in
// the records; colours, vectors and matrices are copied into the objects the records already hold,
// so a record never shares the material's own objects. Stateless; owned by the renderer.
#include "lib3d/materials/Uniform.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include <memory>

namespace lib3d {

class Fog;
class Material;
class RenderTarget;
class WebGLProperties;
class WebGLRenderer;

class WebGLMaterials {
public:
    WebGLMaterials(WebGLRenderer& renderer, std::shared_ptr<WebGLProperties> properties)
        : renderer(renderer), properties(std::move(properties)) {}

    void refreshFogUniforms(UniformRecords uniforms, const Fog& fog);
    // By the material's exact kind. `transmissionTarget` may be null (no transmission pass has
    // run: the transmission sampler records are left alone); `height` is the renderer's logical
    // height. kit::StateError when the map lacks a record a step writes, or a value the kind needs
    // (a points size, a sheen colour, a normal scale with a normal map) is missing.
    void refreshMaterialUniforms(UniformRecords uniforms, const std::shared_ptr<Material>& material,
                                 const std::shared_ptr<RenderTarget>& transmissionTarget,
                                 double pixelRatio, double height);

    void refreshUniformsCommon(UniformRecords uniforms, const std::shared_ptr<Material>& material);
    void refreshUniformsPhong(UniformRecords uniforms, const Material& material);
    void refreshUniformsStandard(UniformRecords uniforms, const Material& material);
    void refreshUniformsPhysical(UniformRecords uniforms, const Material& material,
                                 const std::shared_ptr<RenderTarget>& transmissionTarget);
    void refreshUniformsDistance(UniformRecords uniforms, const Material& material);
    void refreshUniformsLine(UniformRecords uniforms, const Material& material);
    void refreshUniformsPoints(UniformRecords uniforms, const Material& material, double pixelRatio,
                               double height);
    void refreshUniformsSprites(UniformRecords uniforms, const Material& material);

    WebGLRenderer& renderer;
    std::shared_ptr<WebGLProperties> properties;
};

} // namespace lib3d
