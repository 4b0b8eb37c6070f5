#include "lib3d/math/Box3.h"

#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"

#include <array>

namespace lib3d::math {

Box3& Box3::applyMatrix4(const Matrix4& m) {
    if (isEmpty()) {
        return *this;
    }
    // The corners live on the stack: nothing is shared between calls, so the operation is
    // reentrant.
    std::array<Vector3, 8> points{Vector3(min.x, min.y, min.z), Vector3(min.x, min.y, max.z),
                                  Vector3(min.x, max.y, min.z), Vector3(min.x, max.y, max.z),
                                  Vector3(max.x, min.y, min.z), Vector3(max.x, min.y, max.z),
                                  Vector3(max.x, max.y, min.z), Vector3(max.x, max.y, max.z)};
    for (Vector3& p : points) {
        p.applyMatrix4(m);
    }
    return setFromPoints(points);
}

kit::List Box3::toJSON() const {
    return {kit::List{min.x, min.y, min.z}, kit::List{max.x, max.y, max.z}};
}
} // namespace lib3d::math
