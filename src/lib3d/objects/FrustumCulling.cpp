#include "lib3d/objects/FrustumCulling.h"

#include "lib3d/core/BufferGeometry.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/Matrix4.h"

#include <cmath>

namespace lib3d {

namespace {

// The centre in world space, as Vector3::applyMatrix4 gives it. For an affine matrix and a finite
// centre the divisor is exactly 1, and the division (long on the path to the plane tests) is
// left out.
math::Vector3 worldCentre(const math::Vector3& c, const math::Matrix4& m) {
    const float* e = m.elements.data();
    if (e[3] == 0 && e[7] == 0 && e[11] == 0 && e[15] == 1 && std::isfinite(c.x) &&
        std::isfinite(c.y) && std::isfinite(c.z)) {
        const double vx = c.x, vy = c.y, vz = c.z;
        return {double(e[0]) * vx + double(e[4]) * vy + double(e[8]) * vz + double(e[12]),
                double(e[1]) * vx + double(e[5]) * vy + double(e[9]) * vz + double(e[13]),
                double(e[2]) * vx + double(e[6]) * vy + double(e[10]) * vz + double(e[14])};
    }
    math::Vector3 centre = c;
    centre.applyMatrix4(m);
    return centre;
}

} // namespace

bool intersectsObject(const Frustum& frustum, Object3D& object) {
    if (!object.geometry) {
        return false;
    }
    BufferGeometry& geometry = *object.geometry;
    if (!geometry.boundingSphere) {
        geometry.computeBoundingSphere();
    }
    // A geometry without a position attribute gets no sphere; nothing of it can be seen.
    if (!geometry.boundingSphere) {
        return false;
    }
    const Sphere& local = *geometry.boundingSphere;
    return frustum.intersectsSphere(Sphere(worldCentre(local.center, object.matrixWorld),
                                           local.radius * object.matrixWorld.getMaxScaleOnAxis()));
}

bool intersectsSprite(const Frustum& frustum, const Object3D& sprite) {
    Sphere sphere(math::Vector3(0, 0, 0), 0.7071067811865476);
    sphere.applyMatrix4(sprite.matrixWorld);
    return frustum.intersectsSphere(sphere);
}

} // namespace lib3d
