#pragma once
// A rotation as three angles in radians about x, y and z, applied in an order ("XYZ" by default,
// one of the six of `orders`). The scene node keeps one as its `rotation` beside its quaternion;
// the change callback runs once after every setter (setFromRotationMatrix and setFromQuaternion
// never run it, so the node's two callbacks do not call each other back). The callback is a plain
// function with an object's address as its context; copy construction and clone never carry it
// over, and assignment copies the angles and order and runs the receiver's own callback once.
//
// An owner may also mark the angles stale (the scene node derives them from a written quaternion
// only when they are next used): every read, and every write that keeps some of the old values,
// first calls the owner's hook to refresh them; a write of every angle and the order clears the
// mark. The order is kept as its position in `orders`, and an order outside the table as its text.
#include "kit/Checked.h"
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/ChangeHooks.h"
#include "lib3d/math/detail/Lists.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lib3d::math {

class Matrix4;
class Quaternion;

class Euler : public detail::ChangeHooks {
public:
    static constexpr std::string_view type = "Euler";

    // The order table; the array and JSON forms carry an order as its position here.
    static constexpr std::array<std::string_view, 6> orders = {"XYZ", "YZX", "ZXY",
                                                               "XZY", "YXZ", "ZYX"};
    // The position of order in `orders`, -1 when it is not there.
    static int64_t orderIndex(std::string_view order);

    // The positions of the order table; Other stands for a text outside it.
    enum class Order : uint8_t { XYZ, YZX, ZXY, XZY, YXZ, ZYX, Other };

    Euler() = default;
    Euler(double x, double y, double z, std::string_view order = "XYZ") : x_(x), y_(y), z_(z) {
        assignOrder(order);
    }
    Euler(double x, double y, double z, Order order) : x_(x), y_(y), z_(z), order_(order) {}
    Euler(const Euler& e)
        : ChangeHooks(), x_(e.x()), y_(e.y()), z_(e.z()), other_(e.other_), order_(e.order_) {}
    Euler& operator=(const Euler& e) {
        const double x = e.x(), y = e.y(), z = e.z();
        x_ = x;
        y_ = y;
        z_ = z;
        order_ = e.order_;
        other_ = e.other_;
        markStale(false);
        changed();
        return *this;
    }

    double x() const {
        bringCurrent();
        return x_;
    }
    double y() const {
        bringCurrent();
        return y_;
    }
    double z() const {
        bringCurrent();
        return z_;
    }
    // The order's text (one of `orders`, or the text that was set).
    const std::string& order() const;
    Order orderKind() const { return order_; }
    // Each stores the field, then runs the callback.
    Euler& setX(double v) {
        bringCurrent();
        x_ = v;
        changed();
        return *this;
    }
    Euler& setY(double v) {
        bringCurrent();
        y_ = v;
        changed();
        return *this;
    }
    Euler& setZ(double v) {
        bringCurrent();
        z_ = v;
        changed();
        return *this;
    }
    Euler& setOrder(std::string_view v) {
        bringCurrent();
        assignOrder(v);
        changed();
        return *this;
    }

    // Same angles and order, no callback.
    Euler clone() const {
        Euler e(x(), y(), z(), order_);
        e.other_ = other_;
        return e;
    }

    // x, y, z from list[0..2]; a fourth element, truncated to an integer, picks the order from
    // `orders` (RangeError outside 0..5, UnsupportedError for NaN or infinity). RangeError for
    // fewer than three elements. Runs the callback once, at the end.
    template <class List>
    Euler& fromArray(const List& list) {
        detail::checkList(list, 0, 3);
        const int64_t n = detail::listSize(list);
        const int64_t order =
                n > 3 ? checkedOrderIndex(kit::toInt(static_cast<double>(list[3]))) : -1;
        const double x = static_cast<double>(list[0]);
        const double y = static_cast<double>(list[1]);
        const double z = static_cast<double>(list[2]);
        storeAngles(x, y, z, order);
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
        list[offset] = x();
        list[offset + 1] = y_;
        list[offset + 2] = z_;
        list[offset + 3] = static_cast<double>(orderPosition());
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
        return x() == e.x() && y_ == e.y_ && z_ == e.z_ && order_ == e.order_ && other_ == e.other_;
    }

private:
    // index itself when it is a position of the order table; RangeError otherwise.
    static int64_t checkedOrderIndex(int64_t index);
    // The position of the order in `orders`, -1 for a text outside it.
    int64_t orderPosition() const {
        return order_ == Order::Other ? -1 : static_cast<int64_t>(order_);
    }
    void assignOrder(std::string_view order);
    // Sets every angle and, when order is a table position (not -1), the order; the values are
    // current from here on.
    void storeAngles(double x, double y, double z, int64_t order) {
        x_ = x;
        y_ = y;
        z_ = z;
        if (order >= 0) {
            order_ = static_cast<Order>(order);
            other_ = nullptr;
        }
        markStale(false);
    }
    Euler& fromRotationMatrix(const Matrix4& m, Order order, const std::string* other);
    double x_ = 0;
    double y_ = 0;
    double z_ = 0;
    // The text of an order outside the table (kept once per distinct text); null otherwise.
    const std::string* other_ = nullptr;
    Order order_ = Order::XYZ;
};

} // namespace lib3d::math
