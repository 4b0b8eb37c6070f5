#pragma once
// Plain number lists of the built-in shapes, computed once per geometry before they are copied into
// native float arrays. Kept apart from the geometry classes so the vertex order can be checked on
// its own.
#include <cstdint>
#include <vector>

namespace lib3d::shape {

struct ShapeGroup {
    int64_t start = 0;
    int64_t count = 0;
    int64_t materialIndex = 0;
};

struct ShapeData {
    std::vector<int64_t> indices;
    std::vector<double> positions; // 3 per vertex
    std::vector<double> normals;   // 3 per vertex
    std::vector<double> uvs;       // 2 per vertex
    std::vector<ShapeGroup> groups;
    int64_t groupStart = 0;       // index entries written so far (box only)
    int64_t numberOfVertices = 0; // vertices written so far (box only)
};

ShapeData buildPlane(double width, double height, double widthSegments, double heightSegments);

ShapeData buildBox(double width, double height, double depth, double widthSegments,
                   double heightSegments, double depthSegments);

ShapeData buildSphere(double radius, double widthSegments, double heightSegments, double phiStart,
                      double phiLength, double thetaStart, double thetaLength);

} // namespace lib3d::shape
