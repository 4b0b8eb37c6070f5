#pragma once
// A flat see-through surface: a mesh whose before-render step renders what lies behind its plane,
// seen from the viewing camera with everything in front of the plane clipped away, into a texture
// of its own, which its shader projects back onto the surface. The plane is the geometry's local
// z = 0, its front facing local +z; only a camera on the front side starts a pass. It works added
// to a scene or driven by an owner (the flowing water) that copies its world matrix in.
//
// Ownership: the refractor owns its render target, material and refraction camera; `dispose`
// frees the target and the material.
#include "effects/Reflector.h"

namespace effects {

// The same keys and defaults as the mirror's.
using RefractorOptions = ReflectorOptions;

class Refractor : public lib3d::Mesh {
public:
    explicit Refractor(std::shared_ptr<lib3d::BufferGeometry> geometry,
                       const RefractorOptions& options = {});

    // The before-render step (also installed as onBeforeRender). No pass for a camera marked
    // "refractor", a camera on the back side or in the plane, a degenerate surface matrix or a
    // step reached inside another surface's pass: the texture keeps its image.
    void beforeRender(const lib3d::BeforeRenderArgs& args);

    std::shared_ptr<lib3d::WebGLRenderTarget> getRenderTarget() const { return renderTarget; }
    // Frees the render target, then the material.
    void dispose() override;

    const lib3d::Matrix4& textureMatrix() const { return *textureMatrix_; }

    std::shared_ptr<lib3d::WebGLRenderTarget> renderTarget;
    std::shared_ptr<lib3d::PerspectiveCamera> refractionCamera;
    // The window's size in physical pixels when the refractor was made (the effects state's);
    // passes restore the viewport they found, whatever these say.
    double width = 0;
    double height = 0;

private:
    // The texture matrix of the viewing camera.
    void updateTextureMatrix(const lib3d::Camera& camera);

    double clipBias_;
    std::shared_ptr<lib3d::Matrix4> textureMatrix_;
    lib3d::Plane refractorPlane_;
};

} // namespace effects
