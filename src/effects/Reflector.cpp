/*
 * Renders the scene from behind a flat mirror and shows the picture on the mirror's surface. The
 * constructor ties a render target, a reflection camera and a shader material together and
 * installs the step that runs before the mesh is drawn. That step mirrors the viewing camera
 * across the plane, works out the matrix that maps surface points into the picture, moves the near
 * plane onto the mirror and then runs the extra pass.
 */
#include "effects/Reflector.h"

#include "effects/EffectsState.h"
#include "effects/detail/SurfacePass.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/textures/Texture.h"

namespace effects {

namespace {

// The projected point is passed on undivided and the fragment shader divides by w for each pixel;
// dividing here would distort the image, since perspective is not linear across a triangle.
const char* const vertexShader = R"(uniform mat4 textureMatrix;
varying vec4 vProjected;

#include <common>
#include <logdepthbuf_pars_vertex>

void main() {
	vProjected = textureMatrix * vec4( position, 1.0 );
	gl_Position = projectionMatrix * modelViewMatrix * vec4( position, 1.0 );
	#include <logdepthbuf_vertex>
})";

// Per channel: 2bc for a dark base, 1 - 2(1 - b)(1 - c) for a light one.
const char* const fragmentShader = R"(uniform vec3 color;
uniform sampler2D tDiffuse;
varying vec4 vProjected;

#include <logdepthbuf_pars_fragment>

vec3 overlay( vec3 base, vec3 tint ) {
	vec3 dark = 2.0 * base * tint;
	vec3 light = 1.0 - 2.0 * ( 1.0 - base ) * ( 1.0 - tint );
	return mix( light, dark, vec3( lessThan( base, vec3( 0.5 ) ) ) );
}

void main() {
	#include <logdepthbuf_fragment>
	// Points in view have w > 0; only the eye itself has w = 0.
	vec2 coord = vProjected.w != 0.0 ? vProjected.xy / vProjected.w : vec2( 0.5 );
	vec4 base = texture2D( tDiffuse, coord );
	gl_FragColor = vec4( overlay( base.rgb, color ), 1.0 );
	#include <tonemapping_fragment>
	#include <colorspace_fragment>
})";

kit::Map buildShader() {
    kit::Map uniforms;
    // The values start empty; a material built from this map needs all three set, as the
    // constructor does.
    for (const char* name : {"color", "tDiffuse", "textureMatrix"}) {
        uniforms.set(name, kit::Value(lib3d::Uniform::of({})));
    }
    kit::Map map;
    map.set("name", std::string("ReflectorShader"));
    map.set("uniforms", kit::Value(std::move(uniforms)));
    map.set("vertexShader", std::string(vertexShader));
    map.set("fragmentShader", std::string(fragmentShader));
    return map;
}

} // namespace

const kit::Map& Reflector::reflectorShader() {
    auto& s = Effects::state().reflectorShader;
    if (!s) {
        s = buildShader();
    }
    return *s;
}

Reflector::Reflector(std::shared_ptr<lib3d::BufferGeometry> geometry,
                     const ReflectorOptions& options)
    : lib3d::Mesh(std::move(geometry)), clipBias_(options.clipBias),
      textureMatrix_(std::make_shared<lib3d::Matrix4>()) {
    type = "Reflector";
    reflectionCamera = std::make_shared<lib3d::PerspectiveCamera>();
    renderTarget =
            detail::surfaceTarget(options.textureWidth, options.textureHeight, options.multisample);

    const kit::Map& shader = options.shader ? *options.shader : reflectorShader();
    const kit::Value* name = shader.find("name");
    kit::Map parameters;
    parameters.set("name",
                   name && name->isString() ? *name : kit::Value(std::string("unspecified")));
    auto shaderMaterial = detail::surfaceMaterial(shader, std::move(parameters));
    detail::setUniformValue(*shaderMaterial, "tDiffuse", kit::Value(renderTarget->texture));
    detail::setUniformValue(
            *shaderMaterial, "color",
            kit::Value(std::make_shared<lib3d::Color>(lib3d::Color::fromHex(options.color))));
    // Shares the matrix object itself, so beforeRender copies new numbers into it and must not
    // replace the pointer.
    detail::setUniformValue(*shaderMaterial, "textureMatrix", kit::Value(textureMatrix_));
    material = kit::Value(std::static_pointer_cast<lib3d::Material>(shaderMaterial));

    // The callback holds a bare this, so the mirror must outlive any render that can call it.
    onBeforeRender() = [this](const lib3d::BeforeRenderArgs& args) { beforeRender(args); };
}

void Reflector::beforeRender(const lib3d::BeforeRenderArgs& args) {
    const detail::StepArgs step = detail::stepArgs(args);
    if (step.camera == nullptr || detail::insideSurfacePass() ||
        !detail::usableSurfaceMatrix(matrixWorld)) {
        return;
    }
    const lib3d::Camera& camera = *step.camera;

    const detail::SurfaceView surface = detail::surfaceView(matrixWorld, camera);
    // The view vector runs from the camera to the mirror, so a positive value means the camera is
    // behind it.
    if (surface.facing() > 0) {
        return;
    }
    const lib3d::Vector3& mirrorPosition = surface.position;
    const lib3d::Vector3& normal = surface.normal;
    const lib3d::Vector3& cameraPosition = surface.camera;
    lib3d::Vector3 view = surface.view;
    // Reflecting and negating gives the mirrored eye's offset from the mirror: with the mirror at
    // the origin facing +z and the camera at (1, 0, 5), the view (-1, 0, -5) becomes (-1, 0, 5),
    // then (1, 0, -5).
    view.reflect(normal).negate().add(mirrorPosition);

    lib3d::Matrix4 rotation;
    rotation.extractRotation(camera.matrixWorld);
    // A point one unit ahead of the camera, mirrored the same way as the eye, gives the reflection
    // camera its aim.
    lib3d::Vector3 lookAtPosition(0, 0, -1);
    lookAtPosition.applyMatrix4(rotation).add(cameraPosition);
    lib3d::Vector3 target;
    target.subVectors(mirrorPosition, lookAtPosition).reflect(normal).negate().add(mirrorPosition);

    lib3d::PerspectiveCamera& mirrored = *reflectionCamera;
    mirrored.position().copy(view);
    // Position and up direction must be set before lookAt, which builds the orientation from them.
    mirrored.upDirection().set(0, 1, 0).applyMatrix4(rotation).reflect(normal);
    mirrored.lookAt(target);
    mirrored.setFar(camera.far());
    // Refreshes matrixWorldInverse, which the texture matrix and the clip plane below both read.
    mirrored.updateMatrixWorld();
    mirrored.projectionMatrix.copy(camera.projectionMatrix);

    // Kept in a local until the checks below pass, so a skipped pass leaves the old matrix with
    // the old image it belongs to.
    lib3d::Matrix4 textureMatrix;
    detail::textureMatrixOf(textureMatrix, mirrored.projectionMatrix, mirrored.matrixWorldInverse,
                            matrixWorld);

    // Everything between the mirror plane and the mirrored eye is clipped away.
    reflectorPlane_.setFromNormalAndCoplanarPoint(normal, mirrorPosition);
    lib3d::Plane clipPlane = reflectorPlane_;
    clipPlane.applyMatrix4(mirrored.matrixWorldInverse);
    lib3d::Matrix4 projection = mirrored.projectionMatrix;
    if (!detail::usableSurfaceMatrix(mirrored.matrixWorld) ||
        !detail::setObliqueNearPlane(projection, clipPlane, clipBias_)) {
        return;
    }
    textureMatrix_->copy(textureMatrix);
    mirrored.projectionMatrix.copy(projection);

    detail::renderSurfacePass(step, *this, renderTarget, reflectionCamera);
}

void Reflector::dispose() {
    detail::disposeSurface(*renderTarget, material.value());
}

} // namespace effects
