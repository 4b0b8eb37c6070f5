#include "lib3d/objects/FrustumCulling.h"

#include "lib3d/core/BufferGeometry.h"
#include "lib3d/math/Frustum.h"

namespace lib3d {

namespace {

Sphere& scratchSphere() {
    static Sphere sphere;
    return sphere;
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
    Sphere& sphere = scratchSphere();
    sphere.copy(*geometry.boundingSphere).applyMatrix4(object.matrixWorld);
    return frustum.intersectsSphere(sphere);
}

bool intersectsSprite(const Frustum& frustum, const Object3D& sprite) {
    Sphere& sphere = scratchSphere();
    sphere.center.set(0, 0, 0);
    sphere.radius = 0.7071067811865476;
    sphere.applyMatrix4(sprite.matrixWorld);
    return frustum.intersectsSphere(sphere);
}

} // namespace lib3d
