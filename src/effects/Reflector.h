#pragma once
// A flat mirror: a mesh whose before-render step renders the scene once more, from the mirror image
// of the viewing camera, into a texture of its own, which its shader projects back onto the
// surface overlay-blended with a colour. The mirror's plane is its geometry's local z = 0, facing
// local +z. It works added to a scene (the renderer runs the step before drawing it) or driven by
// an owner (the flowing water) that copies its world matrix in and runs the step itself.
//
// Ownership: the mirror owns its render target, material and reflection camera; `dispose` frees
// the target and the material.
#include "kit/Value.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/objects/Mesh.h"

#include <memory>
#include <optional>

namespace lib3d {
class Camera;
class PerspectiveCamera;
class WebGLRenderTarget;
} // namespace lib3d

namespace effects {

struct ReflectorOptions {
    // Blended over the mirrored image, 0xRRGGBB.
    int color = 0x7f7f7f;
    int textureWidth = 512;
    int textureHeight = 512;
    // Moves the oblique near plane off the mirror plane.
    double clipBias = 0;
    // A map with "name", "uniforms", "vertexShader" and "fragmentShader"; none: the mirror's own.
    std::optional<kit::Map> shader{};
    int multisample = 4;
};

class Reflector : public lib3d::Mesh {
public:
    explicit Reflector(std::shared_ptr<lib3d::BufferGeometry> geometry,
                       const ReflectorOptions& options = {});

    // The mirror's shader description ("ReflectorShader"), made on first use and kept in the
    // effects state; also the refractor's default.
    static const kit::Map& reflectorShader();

    // The before-render step (also installed as onBeforeRender). Without a renderer the camera and
    // the texture matrix are still updated. No pass for a camera behind the mirror, a degenerate
    // mirror matrix or a step reached inside another surface's pass: the texture keeps its image.
    void beforeRender(const lib3d::BeforeRenderArgs& args);

    std::shared_ptr<lib3d::WebGLRenderTarget> getRenderTarget() const { return renderTarget; }
    // Frees the render target, then the material.
    void dispose() override;

    // Maps the mirror's local points to the reflection's texture square; the material's
    // "textureMatrix".
    const lib3d::Matrix4& textureMatrix() const { return *textureMatrix_; }

    std::shared_ptr<lib3d::WebGLRenderTarget> renderTarget;
    std::shared_ptr<lib3d::PerspectiveCamera> reflectionCamera;

private:
    double clipBias_;
    std::shared_ptr<lib3d::Matrix4> textureMatrix_;
    lib3d::Plane reflectorPlane_;
};

} // namespace effects
