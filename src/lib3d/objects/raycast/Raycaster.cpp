/*
 * Aims a world-space ray, walks the given nodes with it and sorts what they report. Each node's
 * own raycast override appends to one shared list, reading the ray, limits and camera from the
 * caster, so these must be set before a query. Aiming through a camera also stores that camera,
 * which setting the ray directly leaves as it was.
 */
#include "lib3d/objects/raycast/Raycaster.h"

#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Vector3.h"

#include <algorithm>
#include <cmath>

namespace lib3d {

Raycaster::Raycaster() {
    params.set("Mesh", kit::Map{});
    params.set("Line", kit::Map{{"threshold", 1}});
    params.set("LOD", kit::Map{});
    params.set("Points", kit::Map{{"threshold", 1}});
    params.set("Sprite", kit::Map{});
}

const Camera& Raycaster::camera() const {
    if (!camera_) {
        throw kit::StateError("Raycaster.camera is not set");
    }
    return *camera_;
}

void Raycaster::set(const Vector3& origin, const Vector3& direction) {
    ray.set(origin, direction);
}

void Raycaster::setFromCamera(const Vector2& coords, std::shared_ptr<Camera> camera) {
    if (!camera) {
        throw kit::ArgumentError("Raycaster.setFromCamera needs a camera");
    }
    ray.origin.setFromMatrixPosition(camera->matrixWorld);
    // Depth 0.5 picks a point inside the view volume; the direction runs from the camera's
    // position through that point once it is unprojected.
    Vector3 through(coords.x, coords.y, 0.5);
    unproject(through, *camera);
    ray.direction.copy(through).sub(ray.origin).normalize();
    // Moved last, since the steps above still read through the pointer.
    camera_ = std::move(camera);
}

int Raycaster::ascSort(const Intersection& a, const Intersection& b) {
    // Gives 1 for equal distances and never 0, and -1 when the difference is NaN, so it is no
    // valid ordering for std::stable_sort; the query uses its own comparison.
    return a.distance - b.distance >= 0 ? 1 : -1;
}

void Raycaster::intersectObject4(Object3D& object, Raycaster& raycaster,
                                 std::vector<Intersection>& intersects, bool recursive) {
    if (object.layers.test(raycaster.layers)) {
        object.raycast(raycaster, intersects);
    }
    if (recursive) {
        for (const auto& child : object.children()) {
            intersectObject4(*child, raycaster, intersects, true);
        }
    }
}

std::vector<Intersection>
Raycaster::intersectObjects(const std::vector<std::shared_ptr<Object3D>>& objects, bool recursive) {
    std::vector<Intersection> intersects;
    for (const auto& object : objects) {
        // Null entries in the list are passed over.
        if (object) {
            intersectObject4(*object, *this, intersects, recursive);
        }
    }
    // A strict weak ordering (NaN last) with a stable sort: equal distances keep the order found.
    std::stable_sort(intersects.begin(), intersects.end(),
                     [](const Intersection& a, const Intersection& b) {
                         // Tested first, so two NaN distances compare as equivalent in both
                         // directions.
                         if (std::isnan(a.distance)) {
                             return false;
                         }
                         if (std::isnan(b.distance)) {
                             return true;
                         }
                         return a.distance < b.distance;
                     });
    return intersects;
}

} // namespace lib3d
