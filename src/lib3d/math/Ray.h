#pragma once
// A half-line for picking and hit tests. The ray caster holds one in world space; each object's ray
// cast copies it into the object's own space. A plain value owning its origin and direction
// (assumed of unit length); the queries allocate nothing and report a miss as null or false, never
// by throwing.
#include "kit/ValueFwd.h"
#include "lib3d/math/Vector3.h"

#include <string_view>

namespace lib3d::math {

class Matrix4;
struct Box3;
struct Sphere;

struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, -1};

    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) : origin(origin), direction(direction) {}

    Ray& set(const Vector3& newOrigin, const Vector3& newDirection) {
        origin.copy(newOrigin);
        direction.copy(newDirection);
        return *this;
    }
    Ray& copy(const Ray& ray) {
        origin.copy(ray.origin);
        direction.copy(ray.direction);
        return *this;
    }
    Ray clone() const { return *this; }

    // The origin as a point (divided by w), the direction as a direction (upper 3x3, renormalised).
    Ray& applyMatrix4(const Matrix4& m);

    // direction * t + origin.
    Vector3& at(double t, Vector3& target) const {
        return target.copy(direction).multiplyScalar(t).add(origin);
    }
    // The point of the ray nearest to `point`: the origin when the point lies behind it.
    Vector3& closestPointToPoint(const Vector3& point, Vector3& target) const;
    double distanceSqToPoint(const Vector3& point) const;
    // Squared distance between the ray and the segment start..end; writes both closest points. A
    // segment of zero length gives NaN.
    double distanceSqToSegment(const Vector3& start, const Vector3& end, Vector3& pointOnRay,
                               Vector3& pointOnSegment) const;

    // distanceSqToPoint(center) <= radius squared (so a negative radius counts as its absolute
    // value).
    bool intersectsSphere(const Sphere& sphere) const;
    // The entry point into the box, or the exit point when the origin is inside; null on a miss.
    Vector3* intersectBox(const Box3& box, Vector3& target) const;
    bool intersectsBox(const Box3& box) const;
    // The hit point on the triangle a, b, c, or null. No tolerance: a ray through an edge or corner
    // hits. With backfaceCulling, a triangle whose corners run clockwise as seen from the ray is
    // missed.
    Vector3* intersectTriangle(const Vector3& a, const Vector3& b, const Vector3& c,
                               bool backfaceCulling, Vector3& target) const;

    bool operator==(const Ray& r) const { return origin == r.origin && direction == r.direction; }
};

// Inline: it runs once per candidate triangle of a picked mesh.
inline Vector3* Ray::intersectTriangle(const Vector3& a, const Vector3& b, const Vector3& c,
                                       bool backfaceCulling, Vector3& target) const {
    Vector3 edge1, edge2, normal, diff;
    edge1.subVectors(b, a);
    edge2.subVectors(c, a);
    normal.crossVectors(edge1, edge2);

    double DdN = direction.dot(normal);
    double sign;
    if (DdN > 0) {
        if (backfaceCulling) {
            return nullptr;
        }
        sign = 1;
    } else if (DdN < 0) {
        sign = -1;
        DdN = -DdN;
    } else {
        // Parallel to the plane, or NaN.
        return nullptr;
    }

    diff.subVectors(origin, a);
    const double DdQxE2 = sign * direction.dot(edge2.crossVectors(diff, edge2));
    if (DdQxE2 < 0) {
        return nullptr;
    }
    const double DdE1xQ = sign * direction.dot(edge1.cross(diff));
    if (DdE1xQ < 0) {
        return nullptr;
    }
    if (DdQxE2 + DdE1xQ > DdN) {
        return nullptr;
    }
    const double QdN = -sign * diff.dot(normal);
    if (QdN < 0) {
        return nullptr;
    }
    return &at(QdN / DdN, target);
}

} // namespace lib3d::math
