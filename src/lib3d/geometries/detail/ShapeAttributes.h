#pragma once
// Hands computed shape data to a geometry: the index first, then "position", "normal" and "uv".
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/geometries/detail/ShapeBuilder.h"

namespace lib3d::shape {

void applyShape(BufferGeometry& geometry, const ShapeData& shape);

} // namespace lib3d::shape

namespace lib3d::shape {

// A constructor argument as the parameters map keeps it: whole numbers as integers (callers pass
// segment counts and sizes as integer literals), others as reals.
kit::Value parameterValue(double v);

} // namespace lib3d::shape
