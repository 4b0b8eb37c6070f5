#include "lib3d/math/Euler.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/detail/Args.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

namespace lib3d::math {

namespace {
// v limited to [-1, 1]; NaN stays NaN.
inline double clampUnit(double v) {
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

int64_t Euler::checkedOrderIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(orders.size())) {
        throw kit::RangeError("RangeError: index " + kit::numberText(index) + " out of range 0..5");
    }
    return index;
}

namespace {
const std::array<std::string, 6>& orderTexts() {
    static const std::array<std::string, 6> texts = {"XYZ", "YZX", "ZXY", "XZY", "YXZ", "ZYX"};
    return texts;
}
// Texts of orders outside the table, each kept once for the process (the set never moves them).
const std::string* internOrder(std::string_view order) {
    static std::set<std::string, std::less<>> texts;
    auto it = texts.find(order);
    if (it == texts.end()) {
        it = texts.emplace(order).first;
    }
    return &*it;
}
} // namespace

const std::string& Euler::order() const {
    return order_ == Order::Other ? *other_ : orderTexts()[static_cast<size_t>(order_)];
}

void Euler::assignOrder(std::string_view order) {
    const int64_t index = orderIndex(order);
    if (index >= 0) {
        order_ = static_cast<Order>(index);
        other_ = nullptr;
    } else {
        order_ = Order::Other;
        other_ = internOrder(order);
    }
}

Euler& Euler::fromArray(const kit::List& list) {
    detail::checkList(list, 0, 3);
    const double nx = detail::listNumber(list, 0);
    const double ny = detail::listNumber(list, 1);
    const double nz = detail::listNumber(list, 2);
    const int64_t order =
            list.size() > 3 ? checkedOrderIndex(kit::toInt(detail::listNumber(list, 3))) : -1;
    storeAngles(nx, ny, nz, order);
    changed();
    return *this;
}

kit::List Euler::toArray(std::nullptr_t, size_t offset) const {
    kit::List list(detail::grownLength(offset, 4), kit::Value(0));
    return toArray(list, offset);
}

kit::List& Euler::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 4);
    list[offset] = x();
    list[offset + 1] = y_;
    list[offset + 2] = z_;
    list[offset + 3] = orderPosition();
    return list;
}

kit::List Euler::toJSON() const {
    return {x(), y_, z_, orderPosition()};
}

Euler& Euler::setFromRotationMatrix(const Matrix4& m) {
    return fromRotationMatrix(m, order_, other_);
}

Euler& Euler::setFromRotationMatrix(const Matrix4& m, std::string_view order) {
    const int64_t index = orderIndex(order);
    if (index >= 0) {
        return fromRotationMatrix(m, static_cast<Order>(index), nullptr);
    }
    return fromRotationMatrix(m, Order::Other, internOrder(order));
}

Euler& Euler::fromRotationMatrix(const Matrix4& m, Order order, const std::string* other) {
    const float* e = m.elements.data();
    const double m11 = e[0], m12 = e[4], m13 = e[8];
    const double m21 = e[1], m22 = e[5], m23 = e[9];
    const double m31 = e[2], m32 = e[6], m33 = e[10];
    // The general case needs the arcsine entry clearly inside (-1, 1); NaN takes the degenerate
    // case.
    const auto general = [](double entry) { return std::fabs(entry) < 0.9999999; };
    // Every case below sets all three.
    double x = 0, y = 0, z = 0;
    switch (order) {
        case Order::XYZ:
            y = std::asin(clampUnit(m13));
            if (general(m13)) {
                x = std::atan2(-m23, m33);
                z = std::atan2(-m12, m11);
            } else {
                x = std::atan2(m32, m22);
                z = 0;
            }
            break;
        case Order::YXZ:
            x = std::asin(-clampUnit(m23));
            if (general(m23)) {
                y = std::atan2(m13, m33);
                z = std::atan2(m21, m22);
            } else {
                y = std::atan2(-m31, m11);
                z = 0;
            }
            break;
        case Order::ZXY:
            x = std::asin(clampUnit(m32));
            if (general(m32)) {
                y = std::atan2(-m31, m33);
                z = std::atan2(-m12, m22);
            } else {
                y = 0;
                z = std::atan2(m21, m11);
            }
            break;
        case Order::ZYX:
            y = std::asin(-clampUnit(m31));
            if (general(m31)) {
                x = std::atan2(m32, m33);
                z = std::atan2(m21, m11);
            } else {
                x = 0;
                z = std::atan2(-m12, m22);
            }
            break;
        case Order::YZX:
            z = std::asin(clampUnit(m21));
            if (general(m21)) {
                x = std::atan2(-m23, m22);
                y = std::atan2(-m31, m11);
            } else {
                x = 0;
                y = std::atan2(m13, m33);
            }
            break;
        case Order::XZY:
            z = std::asin(-clampUnit(m12));
            if (general(m12)) {
                x = std::atan2(m32, m22);
                y = std::atan2(m13, m11);
            } else {
                x = std::atan2(-m23, m33);
                y = 0;
            }
            break;
        case Order::Other:
            // The angles are kept, so they must be current.
            bringCurrent();
            kit::console::log(
                    "LIB3D.Euler: .setFromRotationMatrix() encountered an unknown order: " +
                    *other);
            order_ = order;
            other_ = other;
            return *this;
    }
    storeAngles(x, y, z, static_cast<int64_t>(order));
    return *this;
}

Euler& Euler::setFromQuaternion(const Quaternion& q) {
    // A local matrix instead of a shared scratch one: no allocation, and safe to nest.
    Matrix4 m;
    m.makeRotationFromQuaternion(q);
    return setFromRotationMatrix(m);
}
} // namespace lib3d::math
