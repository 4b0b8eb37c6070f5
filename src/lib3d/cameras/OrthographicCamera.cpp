#include "lib3d/cameras/OrthographicCamera.h"

namespace lib3d {

OrthographicCamera::OrthographicCamera(double left, double right, double top, double bottom,
                                       double near, double far) {
    type = "OrthographicCamera";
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
    const double dx = (right() - left()) / (2 * zoom);
    const double dy = (top() - bottom()) / (2 * zoom);
    const double cx = (right() + left()) / 2;
    const double cy = (top() + bottom()) / 2;
    projectionMatrix.makeOrthographic(cx - dx, cx + dx, cy + dy, cy - dy, near(), far());
    projectionMatrixInverse.copy(projectionMatrix).invert();
}

} // namespace lib3d
