#pragma once
// What the mirror and the refractor share: the matrix that maps clip space to the [0, 1] texture
// square, the oblique near plane that clips a pass at the surface's plane, the checks that skip a
// pass for a degenerate surface, the material made from a shader description, and the scene pass
// itself, which puts the renderer back as it found it on every exit.
#include "kit/Value.h"
#include "lib3d/core/Lib3dMath.h"

#include <memory>

namespace lib3d {
class Camera;
class Material;
class Object3D;
class RenderTarget;
class ShaderMaterial;
class WebGLRenderer;
class WebGLRenderTarget;
struct BeforeRenderArgs;
} // namespace lib3d

namespace effects::detail {

// Rows (0.5, 0, 0, 0.5), (0, 0.5, 0, 0.5), (0, 0, 0.5, 0.5), (0, 0, 0, 1).
const lib3d::Matrix4& clipToTexture();

// out = clipToTexture × projection × view × world: the world's local points in the camera's
// [0, 1] texture square.
void textureMatrixOf(lib3d::Matrix4& out, const lib3d::Matrix4& projection,
                     const lib3d::Matrix4& view, const lib3d::Matrix4& world);

// Disposes the surface's target, then its material when it has one.
void disposeSurface(lib3d::RenderTarget& target, const kit::Value& material);

// True when every element is finite and the matrix has an inverse.
bool usableSurfaceMatrix(const lib3d::Matrix4& m);

// Replaces the projection's near plane by `viewPlane` (a plane in the camera's view space), moved
// by clipBias. False, with the projection unchanged, when the plane cannot be used (its divisor
// is 0 or not finite).
bool setObliqueNearPlane(lib3d::Matrix4& projection, const lib3d::Plane& viewPlane,
                         double clipBias);

// The surface seen from a camera: the surface's world position, the unit normal of its local +z
// axis, the camera's position and the vector from the camera to the surface. facing() is below 0
// for a camera on the front side, 0 in the plane.
struct SurfaceView {
    lib3d::Vector3 position;
    lib3d::Vector3 normal;
    lib3d::Vector3 camera;
    lib3d::Vector3 view;
    double facing() const { return view.dot(normal); }
};
SurfaceView surfaceView(const lib3d::Matrix4& world, const lib3d::Camera& camera);

// The render target of a surface: width x height, half-float, `samples` (at least 0) samples.
std::shared_ptr<lib3d::WebGLRenderTarget> surfaceTarget(int width, int height, int samples);

// A material from a shader description ("name", "uniforms", "vertexShader", "fragmentShader"):
// its uniforms are clones of the description's, so every surface has its own records.
std::shared_ptr<lib3d::ShaderMaterial> surfaceMaterial(const kit::Map& shader, kit::Map parameters);

// Sets the value of the material's uniform record `name`, adding the record when it has none.
void setUniformValue(lib3d::Material& material, const std::string& name, kit::Value value);

// What a step gets from its named arguments: the renderer (null when none or another kind), the
// scene as a shared node (null when none) and the camera (null when none).
struct StepArgs {
    lib3d::WebGLRenderer* renderer = nullptr;
    std::shared_ptr<lib3d::Object3D> scene;
    lib3d::Camera* camera = nullptr;
};
StepArgs stepArgs(const lib3d::BeforeRenderArgs& args);

// One scene pass of a surface into its target: hides the surface, switches the shadow maps'
// updates off, selects the target (writable depth, a clear when the renderer does not clear by
// itself) and renders. The surface's visibility, the previous target, the shadow switch, the
// viewport and the pass flag are put back on every exit, an exception included.
void renderSurfacePass(lib3d::WebGLRenderer& renderer, lib3d::Object3D& surface,
                       const std::shared_ptr<lib3d::RenderTarget>& target,
                       const std::shared_ptr<lib3d::Object3D>& scene,
                       const std::shared_ptr<lib3d::Camera>& camera);

// The pass of a step that got this far, when it has a renderer and a scene.
void renderSurfacePass(const StepArgs& step, lib3d::Object3D& surface,
                       const std::shared_ptr<lib3d::RenderTarget>& target,
                       const std::shared_ptr<lib3d::Camera>& camera);

// True while a surface pass renders: a step reached then must do nothing.
bool insideSurfacePass();

} // namespace effects::detail
