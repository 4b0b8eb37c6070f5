#pragma once
// A rotation as three angles in radians about x, y and z, applied in an order ("XYZ" by default,
// one of the six of `orders`). The scene node keeps one as its `rotation` beside its quaternion;
// the change callback runs once after every setter (setFromRotationMatrix and setFromQuaternion
// never run it, so the node's two callbacks do not call each other back). The callback is a plain
// function with a context pointer; copy construction and clone never carry it over, and assignment
// copies the angles and order and runs the receiver's own callback once.
#include "kit/Checked.h"
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/Lists.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lib3d::math {

class Matrix4;
class Quaternion;

class Euler {
public:
    static constexpr std::string_view type = "Euler";
    using ChangeCallback = void (*)(void* context);

    // The order table; the array and JSON forms carry an order as its position here.
    static constexpr std::array<std::string_view, 6> orders = {"XYZ", "YZX", "ZXY",
                                                               "XZY", "YXZ", "ZYX"};
    // The position of order in `orders`, -1 when it is not there.
    static int64_t orderIndex(std::string_view order);

    Euler() = default;
    Euler(double x, double y, double z, std::string_view order = "XYZ")
        : x_(x), y_(y), z_(z), order_(order) {}
    Euler(const Euler& e) : x_(e.x_), y_(e.y_), z_(e.z_), order_(e.order_) {}
    Euler& operator=(const Euler& e) {
        x_ = e.x_;
        y_ = e.y_;
        z_ = e.z_;
        order_ = e.order_;
        changed();
        return *this;
    }

    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    const std::string& order() const { return order_; }
    // Each stores the field, then runs the callback.
    Euler& setX(double v) {
        x_ = v;
        changed();
        return *this;
    }
    Euler& setY(double v) {
        y_ = v;
        changed();
        return *this;
    }
    Euler& setZ(double v) {
        z_ = v;
        changed();
        return *this;
    }
    Euler& setOrder(std::string_view v) {
        order_ = v;
        changed();
        return *this;
    }

    // Replaces the change callback (null: do nothing).
    void onChange(ChangeCallback callback, void* context) {
        callback_ = callback;
        context_ = context;
    }

    // Same angles and order, no callback.
    Euler clone() const { return Euler(x_, y_, z_, order_); }

    // x, y, z from list[0..2]; a fourth element, truncated to an integer, picks the order from
    // `orders` (RangeError outside 0..5, UnsupportedError for NaN or infinity). RangeError for
    // fewer than three elements. Runs the callback once, at the end.
    template <class List>
    Euler& fromArray(const List& list) {
        detail::checkList(list, 0, 3);
        const int64_t n = detail::listSize(list);
        const std::string_view order = n > 3 ? orderAt(kit::toInt(static_cast<double>(list[3])))
                                             : std::string_view(order_);
        x_ = static_cast<double>(list[0]);
        y_ = static_cast<double>(list[1]);
        z_ = static_cast<double>(list[2]);
        order_ = order;
        changed();
        return *this;
    }
    // Elements must be numbers (TypeError otherwise).
    Euler& fromArray(const kit::List& list);

    // A new list of offset + 4 elements, zero before offset, then x, y, z and the order's position.
    kit::List toArray(std::nullptr_t = nullptr, size_t offset = 0) const;
    // Writes list[offset .. offset + 3]; RangeError (nothing written) when the list is too short.
    kit::List& toArray(kit::List& list, size_t offset = 0) const;
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 4);
        list[offset] = x_;
        list[offset + 1] = y_;
        list[offset + 2] = z_;
        list[offset + 3] = static_cast<double>(orderIndex(order_));
        return list;
    }
    // [x, y, z, position of the order].
    kit::List toJSON() const;

    // Angles of the rotation in the upper-left 3x3 of m (a pure rotation) in the given order, or
    // the current one; the order is stored. An unknown order prints a console line and keeps the
    // angles. Never runs the callback.
    Euler& setFromRotationMatrix(const Matrix4& m);
    Euler& setFromRotationMatrix(const Matrix4& m, std::string_view order);
    // Through the rotation matrix of q (not normalised) in the current order. Never runs the
    // callback.
    Euler& setFromQuaternion(const Quaternion& q);

    bool operator==(const Euler& e) const {
        return x_ == e.x_ && y_ == e.y_ && z_ == e.z_ && order_ == e.order_;
    }

private:
    static std::string_view orderAt(int64_t index);
    void changed() {
        if (callback_) {
            callback_(context_);
        }
    }

    double x_ = 0;
    double y_ = 0;
    double z_ = 0;
    std::string order_ = "XYZ";
    ChangeCallback callback_ = nullptr;
    void* context_ = nullptr;
};

} // namespace lib3d::math
