#pragma once
// CubeCamera: six perspective cameras (90 degrees, aspect 1) that render a scene into the six faces
// of a cube render target. The face cameras are its children; the render target is shared with
// whoever made it.
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/textures/RenderTarget.h"

#include <array>
#include <memory>

namespace lib3d {

class CubeCamera : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::CubeCamera;
    // With a target that is not a cube render target, prints one line and makes no face cameras.
    CubeCamera(double near, double far, std::shared_ptr<RenderTarget> renderTarget);

    std::shared_ptr<RenderTarget> renderTarget;
    double fov = 90;
    double aspect = 1;

    // The face cameras, in the order of the cube faces (+X, -X, +Y, -Y, +Z, -Z). Reading one that
    // construction did not make throws kit::StateError.
    const std::shared_ptr<PerspectiveCamera>& cameraPX() const { return face(0); }
    const std::shared_ptr<PerspectiveCamera>& cameraNX() const { return face(1); }
    const std::shared_ptr<PerspectiveCamera>& cameraPY() const { return face(2); }
    const std::shared_ptr<PerspectiveCamera>& cameraNY() const { return face(3); }
    const std::shared_ptr<PerspectiveCamera>& cameraPZ() const { return face(4); }
    const std::shared_ptr<PerspectiveCamera>& cameraNZ() const { return face(5); }
    const std::shared_ptr<PerspectiveCamera>& face(int index) const;

    // Renders `scene` into the six faces and leaves the renderer's target, tone mapping and XR
    // switch as it found them; mipmaps, when wanted, are built once, after the last face. Then
    // flags the target texture for its prefiltered update. kit::StateError without face cameras or
    // without a target texture.
    void update(RendererServices& renderer, const std::shared_ptr<Object3D>& scene);

private:
    std::array<std::shared_ptr<PerspectiveCamera>, 6> faces_;
};

} // namespace lib3d
