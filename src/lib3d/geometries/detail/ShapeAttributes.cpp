/*
 * Turns the builders' lists of doubles into 32-bit float attributes and sets them on a geometry,
 * and converts constructor arguments to the values kept as parameters.
 */
#include "lib3d/geometries/detail/ShapeAttributes.h"

#include "gl/native_array/NativeArray.h"

#include <cmath>
#include <span>

namespace lib3d::shape {

namespace {

std::shared_ptr<Float32BufferAttribute> floatAttribute(const std::vector<double>& values,
                                                       int64_t itemSize) {
    auto array = zgl::Float32Array::from(std::span<const double>(values.data(), values.size()));
    return std::make_shared<Float32BufferAttribute>(std::move(array), itemSize);
}

} // namespace

// The indices pass through double, which holds whole numbers exactly up to 2^53. Existing
// attributes under these three names are the ones replaced.
void applyShape(BufferGeometry& geometry, const ShapeData& shape) {
    std::vector<double> index(shape.indices.begin(), shape.indices.end());
    geometry.setIndex(index);
    geometry.setAttribute("position", floatAttribute(shape.positions, 3));
    geometry.setAttribute("normal", floatAttribute(shape.normals, 3));
    geometry.setAttribute("uv", floatAttribute(shape.uvs, 2));
}

} // namespace lib3d::shape

namespace lib3d::shape {

// 2.0 becomes the integer 2, while 0.5, NaN and infinities stay reals.
kit::Value parameterValue(double v) {
    // The range check keeps the conversion defined; larger whole numbers stay reals.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
        return kit::Value(static_cast<int64_t>(v));
    }
    return kit::Value(v);
}

} // namespace lib3d::shape
