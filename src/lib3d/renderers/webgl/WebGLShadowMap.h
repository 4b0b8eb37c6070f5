#pragma once
// WebGLShadowMap: the renderer's shadow pass. Each render call hands it the lights that cast
// shadows; for each it draws every visible shadow-casting mesh, line and point cloud its shadow
// camera sees into the light's shadow map (RGBA-packed depth, or distance for point lights, whose
// six faces lie on a 4 x 2 grid of tiles), made on first use and owned by the light's shadow. One
// depth and one distance material serve every draw, their settings overwritten per draw. With
// variance shadows a directional or spot light's depth map is then blurred into (mean, deviation)
// pairs, vertically into the shadow's second map and horizontally back. The pass
// selects its own targets and selects the caller's again afterwards, also when a draw throws.
// Owned by the renderer, which it refers to without owning.
#include "kit/Value.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector4.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace lib3d {

class BufferGeometry;
class Camera;
class Light;
class LightShadow;
class Material;
class Mesh;
class MeshDepthMaterial;
class MeshDistanceMaterial;
class Object3D;
class ShaderMaterial;
class WebGLCapabilities;
class WebGLObjects;
class WebGLRenderer;

class WebGLShadowMap {
public:
    WebGLShadowMap(WebGLRenderer& renderer, std::shared_ptr<WebGLObjects> objects,
                   std::shared_ptr<WebGLCapabilities> capabilities);
    ~WebGLShadowMap();
    WebGLShadowMap(const WebGLShadowMap&) = delete;
    WebGLShadowMap& operator=(const WebGLShadowMap&) = delete;

    // Draws the shadow maps of `shadowLights` for a frame of `scene` seen by `camera` (whose
    // layers decide what casts).
    void render(const std::vector<std::shared_ptr<Light>>& shadowLights, Object3D& scene,
                const Camera& camera);
    // Draws `object` and its children into the current map from `shadowCamera`.
    void renderObject(Object3D& object, const Camera& camera,
                      const std::shared_ptr<Camera>& shadowCamera, const Light& light);
    // The shared depth (or, for a point light, distance) material set up for one draw of
    // `material`.
    std::shared_ptr<Material> getDepthMaterial(const Object3D& object, const Material& material,
                                               const Light& light, double shadowCameraNear,
                                               double shadowCameraFar);
    // "needsUpdate" takes a bool; any other name or kind is a kit::TypeError.
    void setProperty(std::string_view name, const kit::Value& value);

    math::Frustum _cullFrustum;
    math::Vector2 _targetSize{0, 0};
    math::Vector2 _tileSize{0, 0};
    math::Vector4 _tileViewport{0, 0, 0, 1};
    // Material side to the side drawn: front and back swap, double stays.
    static constexpr std::array<int, 3> _shadowSideMap{1, 0, 2};
    std::shared_ptr<MeshDepthMaterial> _depthMaterial;
    std::shared_ptr<MeshDistanceMaterial> _distanceMaterial;
    // The variance blur pair and the triangle they are drawn on (variance shadows only).
    std::shared_ptr<ShaderMaterial> _vsmVerticalMaterial;
    std::shared_ptr<ShaderMaterial> _vsmHorizontalMaterial;
    std::shared_ptr<BufferGeometry> _fullScreenTriangle;
    std::shared_ptr<Mesh> _fullScreenMesh;

    bool enabled = false;
    bool autoUpdate = true;
    bool needsUpdate = false;
    // PCF unless set: VSMShadowMap adds the variance blur.
    int type = 1;
    WebGLShadowMap& scope;
    WebGLRenderer& renderer;
    std::shared_ptr<WebGLObjects> objects;
    std::shared_ptr<WebGLCapabilities> capabilities;
    int _maxTextureSize = 0;

private:
    // Blurs the packed depth of `shadow.map` into (mean, deviation) pairs, through
    // `shadow.secondMap` (made here at the map's size on first use) and back.
    void vsmPass(LightShadow& shadow, const std::shared_ptr<Camera>& camera);
};

} // namespace lib3d
