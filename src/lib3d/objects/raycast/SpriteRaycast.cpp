// Ray test of Sprite: the camera-facing quad as the last picking camera sees it, as two triangles
// in world space. Without a camera (no setFromCamera yet) a sprite has no orientation to test and
// is not hit.
#include "lib3d/cameras/Camera.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/objects/raycast/RaycastHelpers.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <cmath>

namespace lib3d {

void Sprite::raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) {
    const auto spriteMaterial = material.get<Material>();
    // The camera is checked before it is fetched, because camera() throws when none is set.
    if (!raycaster.hasCamera() || !spriteMaterial) {
        return;
    }
    const Camera& camera = raycaster.camera();

    Vector3 worldScale;
    worldScale.setFromMatrixScale(matrixWorld);
    const Matrix4 viewWorldMatrix = camera.matrixWorld;
    // This overwrites the sprite's stored model-view matrix with one for the picking camera; its
    // translation is the sprite's position in view space.
    modelViewMatrix().multiplyMatrices(camera.matrixWorldInverse, matrixWorld);
    Vector3 mvPosition;
    mvPosition.setFromMatrixPosition(modelViewMatrix());
    if (camera.kind() == NodeKind::PerspectiveCamera && !spriteMaterial->sizeAttenuation) {
        // View-space z is negative in front of the camera, so a sprite at z -10 is scaled by 10,
        // which cancels the shrinking by perspective.
        worldScale.multiplyScalar(-mvPosition.z);
    }
    std::optional<std::pair<double, double>> sinCos;
    if (spriteMaterial->rotation != 0) {
        sinCos = std::make_pair(std::sin(spriteMaterial->rotation),
                                std::cos(spriteMaterial->rotation));
    }

    // Lower left, lower right and upper right. The diagonal from vA to vC is shared by both
    // triangles.
    Vector3 vA(-0.5, -0.5, 0), vB(0.5, -0.5, 0), vC(0.5, 0.5, 0);
    transformVertex(vA, mvPosition, center, worldScale, viewWorldMatrix, sinCos);
    transformVertex(vB, mvPosition, center, worldScale, viewWorldMatrix, sinCos);
    transformVertex(vC, mvPosition, center, worldScale, viewWorldMatrix, sinCos);

    Vector3 point;
    if (raycaster.ray.intersectTriangle(vA, vB, vC, false, point) == nullptr) {
        // vB becomes the upper left corner for the second triangle. It is set afresh in quad units
        // because the transform above left it in world space.
        vB.set(-0.5, 0.5, 0);
        transformVertex(vB, mvPosition, center, worldScale, viewWorldMatrix, sinCos);
        if (raycaster.ray.intersectTriangle(vA, vC, vB, false, point) == nullptr) {
            return;
        }
    }
    // The corners were already in world space, so the hit point needs no further transform.
    const double distance = raycaster.ray.origin.distanceTo(point);
    if (distance < raycaster.near || distance > raycaster.far) {
        return;
    }
    Intersection hit;
    hit.distance = distance;
    hit.point = point;
    hit.object = this;
    intersects.push_back(hit);
}

} // namespace lib3d
