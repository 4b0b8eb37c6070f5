/*
 * Turns a view box and a zoom into a projection matrix and its inverse. The constructor fills in
 * the whole box before it computes the matrices once, and clone() builds a default camera that
 * copy() then overwrites.
 */
#include "lib3d/cameras/OrthographicCamera.h"

#include "kit/Errors.h"

namespace lib3d {

OrthographicCamera::OrthographicCamera(double left, double right, double top, double bottom,
                                       double near, double far) {
    type = "OrthographicCamera";
    setKind(NodeKind::OrthographicCamera);
    zoom = 1;
    view.reset();
    setLeft(left);
    setRight(right);
    setTop(top);
    setBottom(bottom);
    setNear(near);
    setFar(far);
    updateProjectionMatrix();
}

void OrthographicCamera::updateProjectionMatrix() {
    // Zoom shrinks the half extents about the centre of the box, which stays put: left 0, right 4
    // and zoom 2 give dx = 1 and cx = 2, so the matrix spans 1 to 3.
    const double dx = (right() - left()) / (2 * zoom);
    const double dy = (top() - bottom()) / (2 * zoom);
    const double cx = (right() + left()) / 2;
    const double cy = (top() + bottom()) / 2;
    projectionMatrix.makeOrthographic(cx - dx, cx + dx, cy + dy, cy - dy, near(), far());
    projectionMatrixInverse.copy(projectionMatrix).invert();
}

Object3D& OrthographicCamera::copy(const Object3D& source, bool recursive) {
    const auto* camera = as<OrthographicCamera>(&source);
    // Tested before anything is copied, so a wrong source leaves this camera unchanged.
    if (camera == nullptr) {
        throw kit::TypeError("OrthographicCamera.copy source type: " + source.type +
                             " is not an orthographic camera");
    }
    Camera::copy(source, recursive);
    setLeft(camera->left());
    setRight(camera->right());
    setTop(camera->top());
    setBottom(camera->bottom());
    setNear(camera->near());
    setFar(camera->far());
    zoom = camera->zoom;
    view = camera->view;
    return *this;
}

Object3D::Ptr OrthographicCamera::clone(bool recursive) const {
    auto result = std::make_shared<OrthographicCamera>();
    result->OrthographicCamera::copy(*this, recursive);
    return result;
}

} // namespace lib3d
