#pragma once
// BoxGeometry: an axis-aligned box centred on the origin, six faces of gridded quads, each face one
// draw group (material index 0 to 5 in the order +X, -X, +Y, -Y, +Z, -Z). Built once by the
// constructor; held by shared_ptr like any geometry.
#include "lib3d/core/BufferGeometry.h"

#include <cstdint>

namespace lib3d {

class BoxGeometry : public BufferGeometry {
public:
    BoxGeometry(double width, double height, double depth, double widthSegments = 1,
                double heightSegments = 1, double depthSegments = 1);

    // Left at their final values by the construction: index entries and vertices written.
    int64_t groupStart = 0;
    int64_t numberOfVertices = 0;
};

} // namespace lib3d
