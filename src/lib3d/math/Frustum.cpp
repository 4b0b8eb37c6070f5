/*
 * Extracts the six clip planes from a combined projection matrix and lists them for JSON.
 */
#include "lib3d/math/Frustum.h"

#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"

namespace lib3d::math {

Frustum& Frustum::setFromProjectionMatrix(const Matrix4& m) {
    const auto& f = m.elements;
    // e3, e7, e11 and e15 form the fourth row, which yields clip-space w.
    const double e0 = f[0], e1 = f[1], e2 = f[2], e3 = f[3];
    const double e4 = f[4], e5 = f[5], e6 = f[6], e7 = f[7];
    const double e8 = f[8], e9 = f[9], e10 = f[10], e11 = f[11];
    const double e12 = f[12], e13 = f[13], e14 = f[14], e15 = f[15];
    // A point is inside when x <= w, so row four minus row one is the right plane. The identity
    // gives (-1, 0, 0, 1), that is x <= 1. Normalising makes distances comparable with a sphere's
    // radius.
    planes[0].setComponents(e3 - e0, e7 - e4, e11 - e8, e15 - e12).normalize();
    planes[1].setComponents(e3 + e0, e7 + e4, e11 + e8, e15 + e12).normalize();
    planes[2].setComponents(e3 + e1, e7 + e5, e11 + e9, e15 + e13).normalize();
    planes[3].setComponents(e3 - e1, e7 - e5, e11 - e9, e15 - e13).normalize();
    planes[4].setComponents(e3 - e2, e7 - e6, e11 - e10, e15 - e14).normalize();
    planes[5].setComponents(e3 + e2, e7 + e6, e11 + e10, e15 + e14).normalize();
    return *this;
}

kit::List Frustum::toJSON() const {
    kit::List list;
    list.reserve(planes.size());
    for (const Plane& plane : planes) {
        list.emplace_back(plane.toJSON());
    }
    return list;
}

} // namespace lib3d::math
