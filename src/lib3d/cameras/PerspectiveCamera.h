#pragma once
// PerspectiveCamera: a camera with a vertical field of view in degrees. The world view, the spot
// and point shadows, the cube camera's faces and the effects' virtual cameras are of this kind.
#include "lib3d/cameras/Camera.h"

namespace lib3d {

class PerspectiveCamera : public Camera {
public:
    static constexpr NodeKind ownKind = NodeKind::PerspectiveCamera;
    explicit PerspectiveCamera(double fov = 50, double aspect = 1, double near = 0.1,
                               double far = 2000);

    void updateProjectionMatrix() override;

    // The camera copy, then fov, near, far and aspect; zoom, focus, view and the film values go
    // back to their fixed values. The projection is not recomputed: the copied matrices already
    // match. `source` must be a perspective camera (TypeError otherwise).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
