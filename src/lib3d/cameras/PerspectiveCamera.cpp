/*
 * Derives a symmetric view frustum, and the inverse of its matrix, from a vertical angle, an
 * aspect ratio and a zoom. The constructor sets all four inputs before it computes the matrices
 * once.
 */
#include "lib3d/cameras/PerspectiveCamera.h"

#include "kit/Errors.h"
#include "lib3d/math/MathUtils.h"

#include <cmath>

namespace lib3d {

PerspectiveCamera::PerspectiveCamera(double fov, double aspect, double near, double far) {
    type = "PerspectiveCamera";
    setKind(NodeKind::PerspectiveCamera);
    setFov(fov);
    setAspect(aspect);
    setNear(near);
    setFar(far);
    updateProjectionMatrix();
}

void PerspectiveCamera::updateProjectionMatrix() {
    const double n = near();
    // Half the view height on the near plane. With fov 90, near 0.1 and zoom 1, top is 0.1, and
    // aspect 1 gives -0.1 to 0.1 both ways; zoom 2 halves that.
    const double top = n * std::tan(MathUtils::DEG2RAD * 0.5 * fov()) / zoom;
    const double height = 2 * top;
    const double width = aspect() * height;
    const double left = -0.5 * width;
    projectionMatrix.makePerspective(left, left + width, top, top - height, n, far());
    projectionMatrixInverse.copy(projectionMatrix).invert();
}

Object3D& PerspectiveCamera::copy(const Object3D& source, bool recursive) {
    const auto* camera = as<PerspectiveCamera>(&source);
    // Tested before Camera::copy runs, so a wrong source changes nothing here.
    if (camera == nullptr) {
        throw kit::TypeError("PerspectiveCamera.copy source type: " + source.type +
                             " is not a perspective camera");
    }
    Camera::copy(source, recursive);
    setFov(camera->fov());
    setNear(camera->near());
    setFar(camera->far());
    setAspect(camera->aspect());
    zoom = 1;
    focus = 10;
    view.reset();
    filmGauge = 35;
    filmOffset = 0;
    return *this;
}

Object3D::Ptr PerspectiveCamera::clone(bool recursive) const {
    auto result = std::make_shared<PerspectiveCamera>();
    result->PerspectiveCamera::copy(*this, recursive);
    return result;
}

} // namespace lib3d
