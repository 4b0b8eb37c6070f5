/*
 * Keeps a node's view matrix in step with its world matrix and guards values that may be unset.
 * Both world updates run the node's own update first, then invert the matrix it leaves. Reading an
 * unset value throws instead of returning a default.
 */
#include "lib3d/cameras/Camera.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"

namespace lib3d {

Camera::Camera() {
    type = "Camera";
    setKind(NodeKind::Camera);
    addTag(OwnWorldUpdateTag);
}

// The message joins the node's type and the value's name, so a plain camera without a fov reports
// "Camera.fov is not set".
double Camera::read(const std::optional<double>& v, const char* name) const {
    if (!v) {
        throw kit::StateError(type + "." + name + " is not set");
    }
    return *v;
}

const Vector4& Camera::viewport() const {
    if (!viewport_) {
        throw kit::StateError(type + ".viewport is not set");
    }
    return *viewport_;
}

void Camera::updateMatrixWorld(bool force) {
    Object3D::updateMatrixWorld(force);
    matrixWorldInverse.copy(matrixWorld).invert();
}

void Camera::updateWorldMatrix(bool updateParents, bool updateChildren) {
    Object3D::updateWorldMatrix(updateParents, updateChildren);
    matrixWorldInverse.copy(matrixWorld).invert();
}

void Camera::updateProjectionMatrix() {
    kit::console::log(" Camera.updateProjectionMatrix ");
}

Object3D& Camera::copy(const Object3D& source, bool recursive) {
    // The cast comes before any write, so a source that is not a camera leaves this one unchanged.
    const auto* camera = as<Camera>(&source);
    if (camera == nullptr) {
        throw kit::TypeError("Camera.copy source type: " + source.type + " is not a camera");
    }
    Object3D::copy(source, recursive);
    matrixWorldInverse.copy(camera->matrixWorldInverse);
    projectionMatrix.copy(camera->projectionMatrix);
    projectionMatrixInverse.copy(camera->projectionMatrixInverse);
    return *this;
}

Object3D::Ptr Camera::clone(bool /*recursive*/) const {
    auto result = std::make_shared<Camera>();
    result->Camera::copy(*this);
    return result;
}

// Both matrices are used as stored, so they must be current before the call.
Vector3& unproject(Vector3& v, const Camera& camera) {
    return v.applyMatrix4(camera.projectionMatrixInverse).applyMatrix4(camera.matrixWorld);
}

} // namespace lib3d
