/*
 * Draws what lies behind a flat surface into a texture, seen from the viewer's own position. The
 * step copies the viewer's matrices into the refraction camera and changes only the near plane,
 * which is tilted onto the surface so that nothing in front of it is drawn. The checks come before
 * the texture matrix and the camera are written, so a refused step leaves the last good set in
 * place.
 */
#include "effects/Refractor.h"

#include "effects/EffectsState.h"
#include "effects/detail/SurfacePass.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/textures/Texture.h"

namespace effects {

namespace {

// Only a boolean true under that key counts; a missing entry or another type means an ordinary
// camera.
bool markedRefractor(const lib3d::Object3D& camera) {
    const kit::Value* mark = camera.userData().find("refractor");
    return mark != nullptr && mark->isBool() && mark->asBool();
}

} // namespace

Refractor::Refractor(std::shared_ptr<lib3d::BufferGeometry> geometry,
                     const RefractorOptions& options)
    : lib3d::Mesh(std::move(geometry)), clipBias_(options.clipBias),
      textureMatrix_(std::make_shared<lib3d::Matrix4>()) {
    type = "Refractor";
    refractionCamera = std::make_shared<lib3d::PerspectiveCamera>();
    // beforeRender writes this camera's world matrix directly and never sets its position or
    // rotation, so the local matrix must not be rebuilt from those.
    refractionCamera->matrixAutoUpdate = false;
    refractionCamera->userData().set("refractor", true);
    width = Effects::state().windowWidth;
    height = Effects::state().windowHeight;
    renderTarget =
            detail::surfaceTarget(options.textureWidth, options.textureHeight, options.multisample);

    const kit::Map& shader = options.shader ? *options.shader : Reflector::reflectorShader();
    kit::Map parameters;
    parameters.set("transparent", true);
    auto shaderMaterial = detail::surfaceMaterial(shader, std::move(parameters));
    detail::setUniformValue(
            *shaderMaterial, "color",
            kit::Value(std::make_shared<lib3d::Color>(lib3d::Color::fromHex(options.color))));
    detail::setUniformValue(*shaderMaterial, "tDiffuse", kit::Value(renderTarget->texture));
    detail::setUniformValue(*shaderMaterial, "textureMatrix", kit::Value(textureMatrix_));
    material = kit::Value(std::static_pointer_cast<lib3d::Material>(shaderMaterial));

    onBeforeRender() = [this](const lib3d::BeforeRenderArgs& args) { beforeRender(args); };
}

void Refractor::updateTextureMatrix(const lib3d::Camera& camera) {
    detail::textureMatrixOf(*textureMatrix_, camera.projectionMatrix, camera.matrixWorldInverse,
                            matrixWorld);
}

void Refractor::beforeRender(const lib3d::BeforeRenderArgs& args) {
    const detail::StepArgs step = detail::stepArgs(args);
    if (step.camera == nullptr || markedRefractor(*step.camera) || detail::insideSurfacePass() ||
        !detail::usableSurfaceMatrix(matrixWorld)) {
        return;
    }
    const lib3d::Camera& camera = *step.camera;

    // The negated test also stops on 0, a camera in the plane, and on NaN, which a plain >= 0
    // would let through.
    if (!(detail::surfaceView(matrixWorld, camera).facing() < 0)) {
        return;
    }

    // The plane's normal points away from the camera, into the space behind the surface.
    lib3d::Vector3 position;
    lib3d::Quaternion quaternion;
    lib3d::Vector3 scale;
    matrixWorld.decompose(position, quaternion, scale);
    // For an unrotated surface with the camera on its +z side this ends as (0, 0, -1), so the
    // points with smaller z are the ones kept.
    lib3d::Vector3 planeNormal(0, 0, 1);
    planeNormal.applyQuaternion(quaternion).normalize().negate();
    refractorPlane_.setFromNormalAndCoplanarPoint(planeNormal, position);

    lib3d::PerspectiveCamera& through = *refractionCamera;
    lib3d::Matrix4 viewMatrix = camera.matrixWorld;
    viewMatrix.invert();
    lib3d::Plane clipPlane = refractorPlane_;
    clipPlane.applyMatrix4(viewMatrix);
    lib3d::Matrix4 projection = camera.projectionMatrix;
    if (!detail::usableSurfaceMatrix(camera.matrixWorld) ||
        !detail::setObliqueNearPlane(projection, clipPlane, clipBias_)) {
        return;
    }

    // Uses the viewer's unmodified projection; the oblique one goes only to the refraction camera.
    updateTextureMatrix(camera);
    through.matrixWorld.copy(camera.matrixWorld);
    through.matrixWorldInverse.copy(viewMatrix);
    through.projectionMatrix.copy(projection);
    through.setFar(camera.far());

    detail::renderSurfacePass(step, *this, renderTarget, refractionCamera);
}

void Refractor::dispose() {
    detail::disposeSurface(*renderTarget, material.value());
}

} // namespace effects
