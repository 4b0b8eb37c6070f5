#pragma once
// SphereGeometry: a sphere (or a band of one) centred on the origin with its poles on the Y axis. A
// negative radius turns the triangles to face the centre (the sky dome); the normals still point
// away from it. Built once by the constructor; held by shared_ptr like any geometry.
#include "lib3d/core/BufferGeometry.h"

#include <numbers>

namespace lib3d {

class SphereGeometry : public BufferGeometry {
public:
    // At least 3 segments around and 2 from pole to pole are used, whatever is asked.
    SphereGeometry(double radius = 1, double widthSegments = 32, double heightSegments = 16,
                   double phiStart = 0, double phiLength = 2 * std::numbers::pi,
                   double thetaStart = 0, double thetaLength = std::numbers::pi);
};

} // namespace lib3d
