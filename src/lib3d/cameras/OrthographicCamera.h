#pragma once
// OrthographicCamera: a camera with a box-shaped view volume (the directional shadows' cameras). It
// has no copy or clone of its own: a clone is a plain Camera.
#include "lib3d/cameras/Camera.h"

namespace lib3d {

class OrthographicCamera : public Camera {
public:
    explicit OrthographicCamera(double left = -1, double right = 1, double top = 1,
                                double bottom = -1, double near = 0.1, double far = 2000);

    void updateProjectionMatrix() override;
};

} // namespace lib3d
