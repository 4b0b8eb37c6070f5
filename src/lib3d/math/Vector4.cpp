/*
 * Holds the four-component vector's length, rounding, indexed access, matrix transform and
 * untyped-list conversions. Components are Scalars of integer or real kind: length and the matrix
 * transform work in doubles, while the list methods pass elements through Scalar's own
 * conversions.
 */
#include "lib3d/math/Vector4.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"

#include <cmath>
#include <string>

namespace lib3d::math {

double Vector4::length() const {
    // Components become doubles before squaring, so the sum is not formed in integer arithmetic.
    const double a = x.toDouble(), b = y.toDouble(), c = z.toDouble(), d = w.toDouble();
    return std::sqrt(a * a + b * b + c * c + d * d);
}

Vector4& Vector4::floor() {
    x = x.floor();
    y = y.floor();
    z = z.floor();
    w = w.floor();
    return *this;
}

Scalar Vector4::getComponent(int64_t index) const {
    switch (index) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        case 3:
            return w;
        default:
            throw kit::RangeError("index is out of range: " + kit::numberText(index));
    }
}

Vector4& Vector4::applyMatrix4(const Matrix4& m) {
    const float* e = m.elements.data();
    // Each row needs all four old components, so they are copied before x is overwritten.
    const double vx = x.toDouble(), vy = y.toDouble(), vz = z.toDouble(), vw = w.toDouble();
    x = double(e[0]) * vx + double(e[4]) * vy + double(e[8]) * vz + double(e[12]) * vw;
    y = double(e[1]) * vx + double(e[5]) * vy + double(e[9]) * vz + double(e[13]) * vw;
    z = double(e[2]) * vx + double(e[6]) * vy + double(e[10]) * vz + double(e[14]) * vw;
    w = double(e[3]) * vx + double(e[7]) * vy + double(e[11]) * vz + double(e[15]) * vw;
    return *this;
}

Vector4& Vector4::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 4);
    // All four elements are converted before set stores any, so an element that fails to convert
    // leaves the vector as it was.
    const Scalar nx = Scalar::fromValue(list[offset]);
    const Scalar ny = Scalar::fromValue(list[offset + 1]);
    const Scalar nz = Scalar::fromValue(list[offset + 2]);
    return set(nx, ny, nz, Scalar::fromValue(list[offset + 3]));
}

kit::List& Vector4::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 4);
    // Goes through toValue, whereas the template toArray in the header writes plain doubles.
    list[offset] = x.toValue();
    list[offset + 1] = y.toValue();
    list[offset + 2] = z.toValue();
    list[offset + 3] = w.toValue();
    return list;
}

kit::List Vector4::toJSON() const {
    return {x.toValue(), y.toValue(), z.toValue(), w.toValue()};
}

} // namespace lib3d::math
