/*
 * Answers distance and hit queries for a ray held as an origin and a unit direction.
 * closestPointToPoint projects a point onto the ray, distanceSqToPoint measures to that
 * projection, and intersectsSphere compares the result with the squared radius.
 * distanceSqToSegment minimises over one parameter along the ray and one along the segment. The
 * box test narrows a parameter interval axis by axis through slab, then turns one end of it into a
 * point.
 */
#include "lib3d/math/Ray.h"

#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/MinMax.h"

#include <cmath>

namespace lib3d::math {

namespace {

// The slab of one axis: entry and exit parameters, ordered by the sign of 1 / direction.
void slab(double boxMin, double boxMax, double origin, double direction, double& tNear,
          double& tFar) {
    // A zero direction gives an infinity with the sign of the zero, so -0 takes the swapped
    // branch. For a box side from 1 to 3, origin 5 and direction -1, the inverse is -1, tNear is 2
    // and tFar is 4.
    const double inverse = 1 / direction;
    if (inverse >= 0) {
        tNear = (boxMin - origin) * inverse;
        tFar = (boxMax - origin) * inverse;
    } else {
        tNear = (boxMax - origin) * inverse;
        tFar = (boxMin - origin) * inverse;
    }
}

} // namespace

Ray& Ray::applyMatrix4(const Matrix4& m) {
    origin.applyMatrix4(m);
    // The renormalised direction keeps the unit length the distance queries rely on, so under a
    // scaling matrix a ray parameter from before the call no longer marks the same point.
    direction.transformDirection(m);
    return *this;
}

Vector3& Ray::closestPointToPoint(const Vector3& point, Vector3& target) const {
    // target first serves as scratch for point - origin, so it must not be this ray's own origin
    // or direction, which are read again below.
    target.subVectors(point, origin);
    const double d = target.dot(direction);
    if (d < 0) {
        return target.copy(origin);
    }
    return target.copy(direction).multiplyScalar(d).add(origin);
}

double Ray::distanceSqToPoint(const Vector3& point) const {
    Vector3 closest;
    closestPointToPoint(point, closest);
    const double dx = closest.x - point.x, dy = closest.y - point.y, dz = closest.z - point.z;
    return dx * dx + dy * dy + dz * dz;
}

double Ray::distanceSqToSegment(const Vector3& start, const Vector3& end, Vector3& pointOnRay,
                                Vector3& pointOnSegment) const {
    Vector3 segCenter, segDir, diff;
    segCenter.addVectors(start, end).multiplyScalar(0.5);
    segDir.subVectors(end, start).normalize();
    diff.subVectors(origin, segCenter);

    const double segExtent = start.distanceTo(end) * 0.5;
    const double a01 = -direction.dot(segDir);
    const double b0 = diff.dot(direction);
    const double b1 = -diff.dot(segDir);
    const double c = diff.dot(diff);
    // With unit directions a01 is minus the cosine of the angle between ray and segment, so det is
    // the squared sine: 1 when perpendicular, 0 when parallel.
    const double det = std::fabs(1 - a01 * a01);
    // The segment parameter clamped to the segment, for the cases where the ray parameter is
    // pinned.
    const auto clampedS1 = [&] { return detail::minOf(detail::maxOf(-segExtent, -b1), segExtent); };

    double s0, s1, sqrDist;
    if (det > 0) {
        // Both parameters are still multiplied by det here, which is why s1 is compared with
        // extDet and not segExtent; only the branch where both stay in range has to divide.
        s0 = a01 * b1 - b0;
        s1 = a01 * b0 - b1;
        const double extDet = segExtent * det;
        // Ordered so that a NaN s1 falls into the "above extDet" branches and a NaN s0 into "below
        // 0".
        if (s0 >= 0) {
            if (s1 < -extDet) {
                s1 = -segExtent;
                s0 = detail::maxOf(0.0, -(a01 * s1 + b0));
                // With s1 fixed, the best s0 is -(a01 * s1 + b0), which reduces all terms in s0 to
                // -s0 * s0. The formula also holds when s0 is clamped to 0, since those terms then
                // vanish.
                sqrDist = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
            } else if (s1 <= extDet) {
                const double inverseDet = 1 / det;
                s0 *= inverseDet;
                s1 *= inverseDet;
                sqrDist = s0 * (s0 + a01 * s1 + 2 * b0) + s1 * (a01 * s0 + s1 + 2 * b1) + c;
            } else {
                s1 = segExtent;
                s0 = detail::maxOf(0.0, -(a01 * s1 + b0));
                sqrDist = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
            }
        } else {
            if (s1 <= -extDet) {
                s0 = detail::maxOf(0.0, -(-a01 * segExtent + b0));
                // A positive s0 means the segment end is nearest to a point ahead on the ray.
                // Otherwise the ray's origin is the nearest point, and s1 is chosen again for it.
                s1 = s0 > 0 ? -segExtent : clampedS1();
                sqrDist = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
            } else if (s1 <= extDet) {
                s0 = 0;
                s1 = clampedS1();
                sqrDist = s1 * (s1 + 2 * b1) + c;
            } else {
                s0 = detail::maxOf(0.0, -(a01 * segExtent + b0));
                s1 = s0 > 0 ? segExtent : clampedS1();
                sqrDist = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
            }
        }
    } else {
        // Parallel: pin the segment end that lies further along the ray.
        s1 = a01 > 0 ? -segExtent : segExtent;
        s0 = detail::maxOf(0.0, -(a01 * s1 + b0));
        sqrDist = -s0 * s0 + s1 * (s1 + 2 * b1) + c;
    }
    pointOnRay.copy(direction).multiplyScalar(s0).add(origin);
    pointOnSegment.copy(segDir).multiplyScalar(s1).add(segCenter);
    return sqrDist;
}

bool Ray::intersectsSphere(const Sphere& sphere) const {
    return distanceSqToPoint(sphere.center) <= sphere.radius * sphere.radius;
}

Vector3* Ray::intersectBox(const Box3& box, Vector3& target) const {
    double tmin, tmax, tymin, tymax, tzmin, tzmax;
    slab(box.min.x, box.max.x, origin.x, direction.x, tmin, tmax);
    slab(box.min.y, box.max.y, origin.y, direction.y, tymin, tymax);
    if (tmin > tymax || tymin > tmax) {
        return nullptr;
    }
    // A zero direction component makes 0 * infinity = NaN on a face it grazes; the other axes then
    // decide.
    if (tymin > tmin || std::isnan(tmin)) {
        tmin = tymin;
    }
    if (tymax < tmax || std::isnan(tmax)) {
        tmax = tymax;
    }
    slab(box.min.z, box.max.z, origin.z, direction.z, tzmin, tzmax);
    if (tmin > tzmax || tzmin > tmax) {
        return nullptr;
    }
    if (tzmin > tmin || std::isnan(tmin)) {
        tmin = tzmin;
    }
    if (tzmax < tmax || std::isnan(tmax)) {
        tmax = tzmax;
    }
    // A negative exit puts the whole box behind the origin. An interval of -4 to -2 is a miss,
    // while -1 to 3 starts inside the box and yields the point at 3.
    if (tmax < 0) {
        return nullptr;
    }
    return &at(tmin >= 0 ? tmin : tmax, target);
}

bool Ray::intersectsBox(const Box3& box) const {
    Vector3 unused;
    return intersectBox(box, unused) != nullptr;
}

} // namespace lib3d::math
