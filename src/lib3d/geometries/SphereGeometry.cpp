/*
 * Stores the seven arguments as parameters, then builds the sphere and copies its index and
 * attributes into the geometry. The parameters hold what was asked for, not what was used: a
 * widthSegments of 1 is stored as 1 although the mesh has 3 columns.
 */
#include "lib3d/geometries/SphereGeometry.h"

#include "lib3d/geometries/detail/ShapeAttributes.h"

namespace lib3d {

SphereGeometry::SphereGeometry(double radius, double widthSegments, double heightSegments,
                               double phiStart, double phiLength, double thetaStart,
                               double thetaLength) {
    type = "SphereGeometry";
    kit::Map p;
    p.set("radius", shape::parameterValue(radius));
    p.set("widthSegments", shape::parameterValue(widthSegments));
    p.set("heightSegments", shape::parameterValue(heightSegments));
    p.set("phiStart", shape::parameterValue(phiStart));
    p.set("phiLength", shape::parameterValue(phiLength));
    p.set("thetaStart", shape::parameterValue(thetaStart));
    p.set("thetaLength", shape::parameterValue(thetaLength));
    parameters = std::move(p);
    // With the defaults this gives 33 x 17 = 561 vertices and 960 triangles.
    shape::applyShape(*this, shape::buildSphere(radius, widthSegments, heightSegments, phiStart,
                                                phiLength, thetaStart, thetaLength));
}

} // namespace lib3d
