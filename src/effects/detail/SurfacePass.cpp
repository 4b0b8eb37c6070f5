/*
 * Renders the scene from a surface's own camera into a texture and supplies the matrix work around
 * that pass. surfaceView gives the geometry to place the camera, setObliqueNearPlane cuts away
 * what lies on the wrong side of the surface, and textureMatrixOf maps the surface's points into
 * the resulting picture. stepArgs turns the render arguments into what the pass takes. A flag in
 * the effects state marks a running pass, and insideSurfacePass lets a nested step see it and stay
 * out.
 */
#include "effects/detail/SurfacePass.h"

#include "effects/EffectsState.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <algorithm>
#include <cmath>

namespace effects::detail {

namespace {

double sign(double v) {
    return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

} // namespace

const lib3d::Matrix4& clipToTexture() {
    static const lib3d::Matrix4 m = [] {
        lib3d::Matrix4 b;
        // Clip x of -1 becomes 0 and 1 becomes 1 when w is 1. The offsets sit in the w column, so
        // the result is still right after the division: x = 2 with w = 2 gives 2, and 2 / 2 is 1.
        b.set(0.5, 0, 0, 0.5, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0, 1);
        return b;
    }();
    return m;
}

void textureMatrixOf(lib3d::Matrix4& out, const lib3d::Matrix4& projection,
                     const lib3d::Matrix4& view, const lib3d::Matrix4& world) {
    // Each multiply appends on the right, so a point meets world first and the texture mapping
    // last.
    out.copy(clipToTexture()).multiply(projection).multiply(view).multiply(world);
}

void renderSurfacePass(const StepArgs& step, lib3d::Object3D& surface,
                       const std::shared_ptr<lib3d::RenderTarget>& target,
                       const std::shared_ptr<lib3d::Camera>& camera) {
    // Without a renderer or a scene the pass is skipped silently and the target keeps its old
    // content.
    if (step.renderer != nullptr && step.scene) {
        renderSurfacePass(*step.renderer, surface, target, step.scene, camera);
    }
}

void disposeSurface(lib3d::RenderTarget& target, const kit::Value& material) {
    target.dispose();
    if (auto m = material.get<lib3d::Material>()) {
        m->dispose();
    }
}

bool usableSurfaceMatrix(const lib3d::Matrix4& m) {
    for (float e : m.elements) {
        if (!std::isfinite(e)) {
            return false;
        }
    }
    // A surface scaled to 0 along one axis has finite elements but a determinant of 0, so it is
    // caught only here.
    const double d = m.determinant();
    return d != 0 && std::isfinite(d);
}

bool setObliqueNearPlane(lib3d::Matrix4& projection, const lib3d::Plane& viewPlane,
                         double clipBias) {
    auto& e = projection.elements;
    double c[4] = {viewPlane.normal.x, viewPlane.normal.y, viewPlane.normal.z, viewPlane.constant};
    // q is the view-space corner of the far plane opposite the clip plane, found by undoing the
    // projection for (sign x, sign y, 1, 1). The shortcut holds for a perspective projection,
    // whose last row is (0, 0, -1, 0).
    const double q[4] = {(sign(c[0]) + e[8]) / e[0], (sign(c[1]) + e[9]) / e[5], -1.0,
                         (1.0 + e[10]) / e[14]};
    const double divisor = c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3];
    if (divisor == 0 || !std::isfinite(divisor)) {
        return false;
    }
    // The scale makes the new far plane pass through q. With e[10] = -2 and e[14] = -3 (near 1,
    // far 3) and the plane (0, 0, -1, -2), the divisor is 1/3 and the scale 6. Without bias e[10]
    // becomes -5 and e[14] -12, so z = -2 maps to depth -1 and z = -3 still maps to 1.
    for (double& v : c) {
        v *= 2.0 / divisor;
        if (!std::isfinite(v)) {
            return false;
        }
    }
    // Elements are stored by column, so these four form the third row. They are written only after
    // the checks, which is what leaves the projection untouched on a false return.
    e[2] = static_cast<float>(c[0]);
    e[6] = static_cast<float>(c[1]);
    e[10] = static_cast<float>(c[2] + 1.0 - clipBias);
    e[14] = static_cast<float>(c[3]);
    return true;
}

SurfaceView surfaceView(const lib3d::Matrix4& world, const lib3d::Camera& camera) {
    SurfaceView v;
    v.position.setFromMatrixPosition(world);
    lib3d::Matrix4 rotation;
    // Dropping the scale keeps the normal at unit length. Both world matrices are read as they
    // stand, so they must be up to date before the call.
    rotation.extractRotation(world);
    v.normal.set(0, 0, 1).applyMatrix4(rotation);
    v.camera.setFromMatrixPosition(camera.matrixWorld);
    v.view.subVectors(v.position, v.camera);
    return v;
}

std::shared_ptr<lib3d::WebGLRenderTarget> surfaceTarget(int width, int height, int samples) {
    auto options = std::make_shared<lib3d::WebGLRenderTargetOptions>();
    options->samples = std::max(samples, 0);
    options->type = lib3d::HalfFloatType;
    return std::make_shared<lib3d::WebGLRenderTarget>(width, height, std::move(options));
}

std::shared_ptr<lib3d::ShaderMaterial> surfaceMaterial(const kit::Map& shader,
                                                       kit::Map parameters) {
    // The description's entries win over the same keys in parameters; a key it lacks leaves the
    // parameter as it was.
    for (const char* key : {"uniforms", "vertexShader", "fragmentShader"}) {
        if (const kit::Value* v = shader.find(key)) {
            parameters.set(key, *v);
        }
    }
    auto material = std::make_shared<lib3d::ShaderMaterial>(parameters);
    // The description's records stay the description's.
    material->uniforms = lib3d::cloneUniforms(material->uniforms);
    return material;
}

void setUniformValue(lib3d::Material& material, const std::string& name, kit::Value value) {
    // An existing record is changed in place, so whoever holds that record sees the new value.
    if (const auto* record = material.uniforms.find(name); record && *record) {
        (*record)->value = std::move(value);
    } else {
        material.uniforms.set(name, lib3d::Uniform::of(std::move(value)));
    }
}

StepArgs stepArgs(const lib3d::BeforeRenderArgs& args) {
    StepArgs out;
    out.renderer = dynamic_cast<lib3d::WebGLRenderer*>(args.renderer);
    if (args.scene != nullptr) {
        // A scene that no shared_ptr owns gives null here, and the pass is then skipped.
        out.scene = std::static_pointer_cast<lib3d::Object3D>(args.scene->weak_from_this().lock());
    }
    out.camera = lib3d::as<lib3d::Camera>(args.camera);
    return out;
}

bool insideSurfacePass() {
    return Effects::state().surfacePassRunning;
}

void renderSurfacePass(lib3d::WebGLRenderer& renderer, lib3d::Object3D& surface,
                       const std::shared_ptr<lib3d::RenderTarget>& target,
                       const std::shared_ptr<lib3d::Object3D>& scene,
                       const std::shared_ptr<lib3d::Camera>& camera) {
    // The old values are captured before anything changes, and the destructor puts them back even
    // when render throws. The viewport follows the target, so that switching targets cannot leave
    // another viewport in force.
    struct Restore {
        lib3d::WebGLRenderer& renderer;
        lib3d::Object3D& surface;
        std::shared_ptr<lib3d::RenderTarget> previousTarget;
        bool shadowAutoUpdate;
        lib3d::Vector4 viewport;
        bool visible;
        ~Restore() {
            renderer.shadowMap->autoUpdate = shadowAutoUpdate;
            renderer.setRenderTarget(previousTarget);
            renderer.state->viewport(viewport);
            surface.visible = visible;
            Effects::state().surfacePassRunning = false;
        }
    } restore{renderer,
              surface,
              renderer.getRenderTarget(),
              renderer.shadowMap->autoUpdate,
              renderer.state->currentViewport,
              surface.visible};

    Effects::state().surfacePassRunning = true;
    // A visible surface would draw itself into the very texture it samples.
    surface.visible = false;
    renderer.shadowMap->autoUpdate = false;
    renderer.setRenderTarget(target);
    // A depth clear has no effect while depth writes are masked off, and an earlier material may
    // have left them so.
    renderer.state->buffers().depth.setMask(true);
    if (!renderer.autoClear) {
        renderer.clear();
    }
    renderer.render(scene, camera);
}

} // namespace effects::detail
