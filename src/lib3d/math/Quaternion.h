#pragma once
// A rotation as a quaternion (x, y, z, w), the identity (0, 0, 0, 1) when new. The scene node keeps
// one beside its Euler `rotation` and keeps the two in step through the change callback, which runs
// once after every setter and set-operation (never after a read). The callback is a plain function
// with an object's address as context, which the owner installs; copy-construction and clone never
// carry it over, and assignment behaves like `copy` (the receiver keeps its own callback and runs
// it once). No operation normalises, except slerpFlat's linear fallback.
//
// An owner may also mark the components stale (the scene node derives them from written Euler
// angles only when they are next used): every read, and every write that keeps some of the old
// components, first calls the owner's hook to refresh them; a write of all four clears the mark.
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/ChangeHooks.h"
#include "lib3d/math/detail/Lists.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

namespace lib3d::math {

class Euler;
class Matrix4;
struct Vector3;

class Quaternion : public detail::ChangeHooks {
public:
    static constexpr std::string_view type = "Quaternion";

    Quaternion() = default;
    Quaternion(double x, double y, double z, double w) : x_(x), y_(y), z_(z), w_(w) {}
    Quaternion(const Quaternion& q) : ChangeHooks(), x_(q.x()), y_(q.y_), z_(q.z_), w_(q.w_) {}
    Quaternion& operator=(const Quaternion& q) { return copy(q); }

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
    double w() const {
        bringCurrent();
        return w_;
    }
    // Each stores the component, then runs the callback.
    Quaternion& setX(double v) {
        bringCurrent();
        x_ = v;
        changed();
        return *this;
    }
    Quaternion& setY(double v) {
        bringCurrent();
        y_ = v;
        changed();
        return *this;
    }
    Quaternion& setZ(double v) {
        bringCurrent();
        z_ = v;
        changed();
        return *this;
    }
    Quaternion& setW(double v) {
        bringCurrent();
        w_ = v;
        changed();
        return *this;
    }

    Quaternion& copy(const Quaternion& q) {
        // Current before any component is read: arguments are read in no set order.
        q.bringCurrent();
        store(q.x_, q.y_, q.z_, q.w_);
        changed();
        return *this;
    }
    // Same components, no callback.
    Quaternion clone() const {
        bringCurrent();
        return Quaternion(x_, y_, z_, w_);
    }

    template <class List>
    Quaternion& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 4);
        store(static_cast<double>(list[offset]), static_cast<double>(list[offset + 1]),
              static_cast<double>(list[offset + 2]), static_cast<double>(list[offset + 3]));
        changed();
        return *this;
    }
    // Elements must be numbers (TypeError otherwise).
    Quaternion& fromArray(const kit::List& list, size_t offset = 0);
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 4);
        list[offset] = x();
        list[offset + 1] = y_;
        list[offset + 2] = z_;
        list[offset + 3] = w_;
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;
    kit::List toJSON() const;

    double length() const {
        bringCurrent();
        return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_ + w_ * w_);
    }

    // The rotation of the Euler angles in the Euler's order; the callback runs only when update is
    // true. An unknown order prints a console line and keeps the components.
    Quaternion& setFromEuler(const Euler& euler, bool update = false);
    // The axis is taken to be of unit length.
    Quaternion& setFromAxisAngle(const Vector3& axis, double angle);
    // The upper-left 3x3 of m, which must be a pure rotation.
    Quaternion& setFromRotationMatrix(const Matrix4& m);
    // All eight inputs are read before the first write, so a or b may be this quaternion.
    Quaternion& multiplyQuaternions(const Quaternion& a, const Quaternion& b);
    Quaternion& multiply(const Quaternion& q) { return multiplyQuaternions(*this, q); }
    Quaternion& premultiply(const Quaternion& q) { return multiplyQuaternions(q, *this); }
    Quaternion& conjugate() {
        bringCurrent();
        x_ *= -1;
        y_ *= -1;
        z_ *= -1;
        changed();
        return *this;
    }

    // Spherical interpolation of the quaternions at src0[srcOffset0 ..] and src1[srcOffset1 ..]
    // into dst[dstOffset ..]. All eight inputs are read before anything is written, so dst may
    // overlap a source. RangeError (nothing written) when a list is too short.
    template <class Dst, class Src0, class Src1>
    static void slerpFlat(Dst& dst, size_t dstOffset, const Src0& src0, size_t srcOffset0,
                          const Src1& src1, size_t srcOffset1, double t) {
        detail::checkList(dst, dstOffset, 4);
        detail::checkList(src0, srcOffset0, 4);
        detail::checkList(src1, srcOffset1, 4);
        double q[4] = {static_cast<double>(src0[srcOffset0]),
                       static_cast<double>(src0[srcOffset0 + 1]),
                       static_cast<double>(src0[srcOffset0 + 2]),
                       static_cast<double>(src0[srcOffset0 + 3])};
        const double r[4] = {static_cast<double>(src1[srcOffset1]),
                             static_cast<double>(src1[srcOffset1 + 1]),
                             static_cast<double>(src1[srcOffset1 + 2]),
                             static_cast<double>(src1[srcOffset1 + 3])};
        slerpValues(q, r, t);
        dst[dstOffset] = q[0];
        dst[dstOffset + 1] = q[1];
        dst[dstOffset + 2] = q[2];
        dst[dstOffset + 3] = q[3];
    }
    // The product src0 x src1 of the quaternions in the lists into dst[dstOffset ..]; dst may
    // overlap either source. Returns dst.
    template <class Dst, class Src0, class Src1>
    static Dst& multiplyQuaternionsFlat(Dst& dst, size_t dstOffset, const Src0& src0,
                                        size_t srcOffset0, const Src1& src1, size_t srcOffset1) {
        detail::checkList(dst, dstOffset, 4);
        detail::checkList(src0, srcOffset0, 4);
        detail::checkList(src1, srcOffset1, 4);
        const double ax = static_cast<double>(src0[srcOffset0]);
        const double ay = static_cast<double>(src0[srcOffset0 + 1]);
        const double az = static_cast<double>(src0[srcOffset0 + 2]);
        const double aw = static_cast<double>(src0[srcOffset0 + 3]);
        const double bx = static_cast<double>(src1[srcOffset1]);
        const double by = static_cast<double>(src1[srcOffset1 + 1]);
        const double bz = static_cast<double>(src1[srcOffset1 + 2]);
        const double bw = static_cast<double>(src1[srcOffset1 + 3]);
        dst[dstOffset] = ax * bw + aw * bx + ay * bz - az * by;
        dst[dstOffset + 1] = ay * bw + aw * by + az * bx - ax * bz;
        dst[dstOffset + 2] = az * bw + aw * bz + ax * by - ay * bx;
        dst[dstOffset + 3] = aw * bw - ax * bx - ay * by - az * bz;
        return dst;
    }
    // The slerpFlat arithmetic on plain values: q becomes the interpolation from q to r at t.
    static void slerpValues(double q[4], const double r[4], double t);

    // Component equality for tests (the callbacks are not compared).
    bool operator==(const Quaternion& q) const {
        return x() == q.x() && y_ == q.y_ && z_ == q.z_ && w_ == q.w_;
    }

private:
    friend class Matrix4;
    // Sets all four without running the callback; they are current from here on.
    void store(double x, double y, double z, double w) {
        x_ = x;
        y_ = y;
        z_ = z;
        w_ = w;
        markStale(false);
    }

    double x_ = 0;
    double y_ = 0;
    double z_ = 0;
    double w_ = 1;
};

// Inline: the animation mixer calls it for every quaternion track every frame.
inline void Quaternion::slerpValues(double q[4], const double r[4], double t) {
    const double x0 = q[0], y0 = q[1], z0 = q[2], w0 = q[3];
    const double x1 = r[0], y1 = r[1], z1 = r[2], w1 = r[3];
    if (t == 0) {
        return;
    }
    if (t == 1) {
        q[0] = x1;
        q[1] = y1;
        q[2] = z1;
        q[3] = w1;
        return;
    }
    if (w0 == w1 && x0 == x1 && y0 == y1 && z0 == z1) {
        return;
    }
    double s = 1 - t;
    const double cos = x0 * x1 + y0 * y1 + z0 * z1 + w0 * w1;
    const double dir = cos >= 0 ? 1 : -1;
    const double sqrSin = 1 - cos * cos;
    // The smallest positive double: in effect, whenever sqrSin is positive.
    if (sqrSin > std::numeric_limits<double>::denorm_min()) {
        const double sin = std::sqrt(sqrSin);
        const double len = std::atan2(sin, cos * dir);
        s = std::sin(s * len) / sin;
        t = std::sin(t * len) / sin;
    }
    const double tDir = t * dir;
    double x = x0 * s + x1 * tDir;
    double y = y0 * s + y1 * tDir;
    double z = z0 * s + z1 * tDir;
    double w = w0 * s + w1 * tDir;
    // Linear interpolation leaves the result shorter than unit length: normalise it.
    if (s == 1 - t) {
        const double f = 1 / std::sqrt(x * x + y * y + z * z + w * w);
        x *= f;
        y *= f;
        z *= f;
        w *= f;
    }
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
}

} // namespace lib3d::math
