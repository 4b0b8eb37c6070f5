/*
 * Stores the requested sizes and segment counts as parameters, then builds the grid and copies it
 * into the geometry in one step. No draw group is added, since a plane is a single surface.
 */
#include "lib3d/geometries/PlaneGeometry.h"

#include "lib3d/geometries/detail/ShapeAttributes.h"

namespace lib3d {

PlaneGeometry::PlaneGeometry(double width, double height, double widthSegments,
                             double heightSegments) {
    type = "PlaneGeometry";
    kit::Map p;
    p.set("width", shape::parameterValue(width));
    p.set("height", shape::parameterValue(height));
    p.set("widthSegments", shape::parameterValue(widthSegments));
    p.set("heightSegments", shape::parameterValue(heightSegments));
    parameters = std::move(p);
    shape::applyShape(*this, shape::buildPlane(width, height, widthSegments, heightSegments));
}

} // namespace lib3d
