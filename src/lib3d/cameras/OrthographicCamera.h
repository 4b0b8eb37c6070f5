#pragma once
// OrthographicCamera: a camera with a box-shaped view volume (the directional shadows' cameras, a
// model's orthographic cameras).
#include "lib3d/cameras/Camera.h"

namespace lib3d {

class OrthographicCamera : public Camera {
public:
    static constexpr NodeKind ownKind = NodeKind::OrthographicCamera;
    explicit OrthographicCamera(double left = -1, double right = 1, double top = 1,
                                double bottom = -1, double near = 0.1, double far = 2000);

    void updateProjectionMatrix() override;

    // The camera copy, then the box (left, right, top, bottom, near, far) and zoom; the projection
    // is not recomputed: the copied matrices already match. `source` must be an orthographic
    // camera (TypeError otherwise).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
