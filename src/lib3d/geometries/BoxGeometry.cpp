/*
 * Records the constructor's arguments, has shape::buildBox compute the whole mesh, then hands the
 * lists to the geometry. The parameters keep the sizes and segment counts as asked for, before any
 * rounding to whole cells.
 */
#include "lib3d/geometries/BoxGeometry.h"

#include "lib3d/geometries/detail/ShapeAttributes.h"

namespace lib3d {

BoxGeometry::BoxGeometry(double width, double height, double depth, double widthSegments,
                         double heightSegments, double depthSegments) {
    type = "BoxGeometry";
    kit::Map p;
    p.set("width", shape::parameterValue(width));
    p.set("height", shape::parameterValue(height));
    p.set("depth", shape::parameterValue(depth));
    p.set("widthSegments", shape::parameterValue(widthSegments));
    p.set("heightSegments", shape::parameterValue(heightSegments));
    p.set("depthSegments", shape::parameterValue(depthSegments));
    parameters = std::move(p);

    const auto shape =
            shape::buildBox(width, height, depth, widthSegments, heightSegments, depthSegments);
    shape::applyShape(*this, shape);
    // applyShape passes on only the index and the vertex attributes, so the six face groups are
    // added here; without them the faces could not take separate materials.
    for (const auto& group : shape.groups) {
        addGroup(group.start, group.count, group.materialIndex);
    }
    groupStart = shape.groupStart;
    numberOfVertices = shape.numberOfVertices;
}

} // namespace lib3d
