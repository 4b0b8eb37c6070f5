/*
 * Computes a triangle's normal, a point's corner weights and the texture coordinate those weights
 * give. getUV builds on getBarycoord; getNormal stands alone.
 */
#include "lib3d/math/Triangle.h"

#include <cmath>

namespace lib3d::math {

Vector3& Triangle::getNormal(const Vector3& a, const Vector3& b, const Vector3& c,
                             Vector3& target) {
    Vector3 ab;
    // target receives c - b before a and b are read for the second edge, so it must not be the
    // same object as either.
    target.subVectors(c, b).cross(ab.subVectors(a, b));
    const double lengthSq = target.dot(target);
    if (lengthSq > 0) {
        return target.multiplyScalar(1 / std::sqrt(lengthSq));
    }
    return target.set(0, 0, 0);
}

Vector3& Triangle::getBarycoord(const Vector3& point, const Vector3& a, const Vector3& b,
                                const Vector3& c, Vector3& target) {
    Vector3 d0, d1, d2;
    d0.subVectors(c, a);
    d1.subVectors(b, a);
    d2.subVectors(point, a);
    const double dot00 = d0.dot(d0);
    const double dot01 = d0.dot(d1);
    const double dot02 = d0.dot(d2);
    const double dot11 = d1.dot(d1);
    const double dot12 = d1.dot(d2);
    const double denom = dot00 * dot11 - dot01 * dot01;
    if (denom == 0) {
        return target.set(-2, -1, -1);
    }
    const double inverse = 1 / denom;
    const double u = (dot11 * dot02 - dot01 * dot12) * inverse;
    const double v = (dot00 * dot12 - dot01 * dot02) * inverse;
    // u belongs to c and v to b, hence the swapped order. With a (0, 0, 0), b (1, 0, 0), c (0, 1,
    // 0) and point (0.25, 0.5, 0), u is 0.5 and v 0.25, giving (0.25, 0.25, 0.5).
    return target.set(1 - u - v, v, u);
}

Vector2& Triangle::getUV(const Vector3& point, const Vector3& p1, const Vector3& p2,
                         const Vector3& p3, const Vector2& uv1, const Vector2& uv2,
                         const Vector2& uv3, Vector2& target) {
    Vector3 weights;
    getBarycoord(point, p1, p2, p3, weights);
    // The sum starts from zero, so target must not be one of the three input coordinates.
    target.set(0, 0);
    target.addScaledVector(uv1, weights.x);
    target.addScaledVector(uv2, weights.y);
    target.addScaledVector(uv3, weights.z);
    return target;
}

} // namespace lib3d::math
