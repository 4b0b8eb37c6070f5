#pragma once
// PlaneGeometry: a rectangle in the XY plane, centred on the origin and facing +Z, as a grid of
// quads whose first vertex row is at the top. Built once by the constructor; held by shared_ptr
// like any geometry.
#include "lib3d/core/BufferGeometry.h"

namespace lib3d {

class PlaneGeometry : public BufferGeometry {
public:
    PlaneGeometry(double width, double height, double widthSegments = 1, double heightSegments = 1);
};

} // namespace lib3d
