#pragma once
// LightShadow: how a light's shadow map is drawn: the camera it is drawn from, the map's size and
// render target, and the matrices that map world positions into it. A light owns its shadow
// (shared_ptr); the shadow owns its camera and its render targets, which it releases on dispose.
#include "kit/Value.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/textures/RenderTarget.h"

#include <memory>
#include <optional>
#include <vector>

namespace lib3d {

class Light;

class LightShadow : public kit::Object {
public:
    explicit LightShadow(std::shared_ptr<Camera> camera);
    ~LightShadow() override = default;

    std::shared_ptr<Camera> camera;
    double bias = 0;
    double normalBias = 0;
    double radius = 1;
    int64_t blurSamples = 8;
    // Texels of one viewport; the renderer lowers a component that would exceed the GL limit.
    Vector2 mapSize{512, 512};
    // Made by the renderer's first shadow pass that needs it.
    std::shared_ptr<RenderTarget> map;
    std::shared_ptr<RenderTarget> secondMap;
    Matrix4 shadowMatrix;
    bool needsUpdate = false;
    Frustum frustum;
    // Viewports across and down the map.
    Vector2 frameExtent{1, 1};
    int64_t viewportCount = 1;
    // (x, y, width, height) in units of mapSize.
    std::vector<Vector4> viewports{Vector4(0, 0, 1, 1)};

    // Aims the camera from the light at its target and refreshes frustum and shadowMatrix (which
    // maps world positions to texture coordinates). The scene's world matrices must be current.
    // kit::StateError when the shadow has no camera or the light no target.
    virtual void updateMatrices(const Light& light, int64_t viewportIndex = 0);

    // A new copy of the source's camera (perspective stays perspective, other kinds become a plain
    // Camera), bias, radius and mapSize. Nothing else.
    LightShadow& copy(const LightShadow& source);
    // A plain single-viewport shadow copied from this one, whatever this one's kind.
    std::shared_ptr<LightShadow> clone() const;

    // Releases map and secondMap when present; the fields keep their values.
    void dispose();

protected:
    Camera& requireCamera() const;
    // The far plane for the light's range: a positive distance, else the camera's own far (the one
    // it had before a distance took over), so that a distance of 0 (no cut-off) or one set back to
    // none never leaves a far of 0 or a stale range behind.
    double rangeFar(const Light& light, const Camera& shadowCamera);

    // The camera's far from before a distance replaced it (none while no distance applies), and
    // the camera it belongs to.
    std::optional<double> ownFar_;
    std::weak_ptr<Camera> ownFarCamera_;
    // Working values of the last update.
    Matrix4 projScreenMatrix_;
    Vector3 lightPositionWorld_;
    Vector3 lookTarget_;
};

// The shadow of a directional light: a 10 x 10 orthographic view volume.
class DirectionalLightShadow : public LightShadow {
public:
    DirectionalLightShadow();
};

// The shadow of a spot light: a perspective camera refitted to the cone when the cone changes.
class SpotLightShadow : public LightShadow {
public:
    SpotLightShadow();

    // Factor on the field of view.
    double focus = 1;

    void updateMatrices(const Light& light, int64_t viewportIndex = 0) override;
};

// The shadow of a point light: six 90-degree faces laid out 4 x 2 in one map.
class PointLightShadow : public LightShadow {
public:
    PointLightShadow();

    // Viewport index 0 to 5 (kit::RangeError otherwise).
    void updateMatrices(const Light& light, int64_t viewportIndex = 0) override;

private:
    static const std::vector<Vector3>& cubeDirections();
    static const std::vector<Vector3>& cubeUps();
};

} // namespace lib3d
