/*
 * Converts the angles to and from lists, and derives them from a rotation matrix. The list
 * functions carry the order as its position in the table, through orderIndex and orderAt.
 * setFromQuaternion builds a matrix and hands it to setFromRotationMatrix, where one branch per
 * order picks the entries to use. fromArray ends by running the change callback; the matrix and
 * quaternion paths leave it out.
 */
#include "lib3d/math/Euler.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/detail/Args.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lib3d::math {

namespace {
// v limited to [-1, 1]; NaN stays NaN.
inline double clampUnit(double v) {
    // Rounding can leave an entry such as 1.0000001 in a rotation matrix, and asin would turn that
    // into NaN.
    return v < -1 ? -1 : v > 1 ? 1 : v;
}
} // namespace

int64_t Euler::orderIndex(std::string_view order) {
    for (size_t i = 0; i < orders.size(); ++i) {
        if (orders[i] == order) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

std::string_view Euler::orderAt(int64_t index) {
    // The sign is tested before the cast, because a negative index would become a huge size_t.
    if (index < 0 || index >= static_cast<int64_t>(orders.size())) {
        throw kit::RangeError("RangeError: index " + kit::numberText(index) + " out of range 0..5");
    }
    return orders[static_cast<size_t>(index)];
}

Euler& Euler::fromArray(const kit::List& list) {
    detail::checkList(list, 0, 3);
    // The three angles and the order are read before the first store, so a wrong element or an
    // order index outside the table throws with the old values intact.
    const double nx = detail::listNumber(list, 0);
    const double ny = detail::listNumber(list, 1);
    const double nz = detail::listNumber(list, 2);
    const std::string_view order = list.size() > 3
                                           ? orderAt(kit::toInt(detail::listNumber(list, 3)))
                                           : std::string_view(order_);
    x_ = nx;
    y_ = ny;
    z_ = nz;
    order_ = order;
    changed();
    return *this;
}

kit::List Euler::toArray(std::nullptr_t, size_t offset) const {
    kit::List list(detail::grownLength(offset, 4), kit::Value(0));
    return toArray(list, offset);
}

kit::List& Euler::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 4);
    list[offset] = x_;
    list[offset + 1] = y_;
    list[offset + 2] = z_;
    // A text outside the table is written as -1, which fromArray refuses with a RangeError.
    list[offset + 3] = orderIndex(order_);
    return list;
}

kit::List Euler::toJSON() const {
    return {x_, y_, z_, orderIndex(order_)};
}

Euler& Euler::setFromRotationMatrix(const Matrix4& m) {
    // Copied first: the stored order is assigned again below.
    const std::string order = order_;
    return setFromRotationMatrix(m, order);
}

Euler& Euler::setFromRotationMatrix(const Matrix4& m, std::string_view order) {
    const float* e = m.elements.data();
    // The elements are column-major, so row 1 is e[0], e[4], e[8]; e[3], e[7] and the last column
    // play no part.
    const double m11 = e[0], m12 = e[4], m13 = e[8];
    const double m21 = e[1], m22 = e[5], m23 = e[9];
    const double m31 = e[2], m32 = e[6], m33 = e[10];
    // The general case needs the arcsine entry clearly inside (-1, 1); NaN takes the degenerate
    // case.
    const auto general = [](double entry) { return std::fabs(entry) < 0.9999999; };
    // Here m13 is sin(y), while -m23 and m33 are sin(x) and cos(x), both times cos(y). atan2 needs
    // only their ratio, so cos(y) cancels. The other branches follow the same pattern with their
    // own entries and signs.
    if (order == "XYZ") {
        y_ = std::asin(clampUnit(m13));
        if (general(m13)) {
            x_ = std::atan2(-m23, m33);
            z_ = std::atan2(-m12, m11);
        } else {
            // With cos(y) near 0 the x and z turns share one axis and only their combination is
            // known, so z is fixed at 0 and x takes it all. A quarter turn about y has m13 = 1,
            // m32 = 0, m22 = 1, giving y = pi/2, x = 0, z = 0.
            x_ = std::atan2(m32, m22);
            z_ = 0;
        }
    } else if (order == "YXZ") {
        // The entry holds -sin(x) in this order, hence the negation; ZYX and XZY negate theirs
        // likewise.
        x_ = std::asin(-clampUnit(m23));
        if (general(m23)) {
            y_ = std::atan2(m13, m33);
            z_ = std::atan2(m21, m22);
        } else {
            y_ = std::atan2(-m31, m11);
            z_ = 0;
        }
    } else if (order == "ZXY") {
        x_ = std::asin(clampUnit(m32));
        if (general(m32)) {
            y_ = std::atan2(-m31, m33);
            z_ = std::atan2(-m12, m22);
        } else {
            y_ = 0;
            z_ = std::atan2(m21, m11);
        }
    } else if (order == "ZYX") {
        y_ = std::asin(-clampUnit(m31));
        if (general(m31)) {
            x_ = std::atan2(m32, m33);
            z_ = std::atan2(m21, m11);
        } else {
            x_ = 0;
            z_ = std::atan2(-m12, m22);
        }
    } else if (order == "YZX") {
        z_ = std::asin(clampUnit(m21));
        if (general(m21)) {
            x_ = std::atan2(-m23, m22);
            y_ = std::atan2(-m31, m11);
        } else {
            x_ = 0;
            y_ = std::atan2(m13, m33);
        }
    } else if (order == "XZY") {
        z_ = std::asin(-clampUnit(m12));
        if (general(m12)) {
            x_ = std::atan2(m32, m22);
            y_ = std::atan2(m13, m11);
        } else {
            x_ = std::atan2(-m23, m33);
            y_ = 0;
        }
    } else {
        kit::console::log("LIB3D.Euler: .setFromRotationMatrix() encountered an unknown order: " +
                          std::string(order));
    }
    // Reached for an unknown order too: the angles stay, but the order is still replaced.
    order_ = order;
    return *this;
}

Euler& Euler::setFromQuaternion(const Quaternion& q) {
    // A local matrix instead of a shared scratch one: no allocation, and safe to nest.
    Matrix4 m;
    m.makeRotationFromQuaternion(q);
    return setFromRotationMatrix(m);
}
} // namespace lib3d::math
