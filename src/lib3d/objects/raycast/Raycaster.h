#pragma once
// Raycaster: finds where a world-space ray meets meshes (morphed and skinned as drawn), lines,
// point clouds and sprites, and returns the hits sorted by distance. A long-lived value: each query
// overwrites `ray` (and `camera` for setFromCamera) and returns a fresh list owned by the caller.
// The per-kind tests live with the kinds (their raycast overrides); they read this object's ray,
// limits, camera and params.
#include "kit/Value.h"
#include "lib3d/core/Intersection.h"
#include "lib3d/core/Layers.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Ray.h"

#include <limits>
#include <memory>
#include <vector>

namespace lib3d {

class Camera;
class Object3D;

class Raycaster {
public:
    Raycaster();

    Ray ray;
    // Hits nearer than `near` or farther than `far` from the ray's origin are dropped.
    double near = 0;
    double far = std::numeric_limits<double>::infinity();
    Layers layers;
    // Per kind settings: "Mesh" {}, "Line" {"threshold": 1}, "LOD" {}, "Points" {"threshold": 1},
    // "Sprite" {}. Only the line test reads its threshold.
    kit::Map params;

    // The camera of the last setFromCamera; kit::StateError before the first.
    const Camera& camera() const;
    bool hasCamera() const { return camera_ != nullptr; }

    // Copies both vectors into `ray`; the direction is not normalised.
    void set(const Vector3& origin, const Vector3& direction);
    // A ray from the camera's world position through `coords` (normalised device coordinates, +1 at
    // the right and top), and remembers the camera for the sprite test.
    void setFromCamera(const Vector2& coords, std::shared_ptr<Camera> camera);

    // The hits on the listed nodes (and, with `recursive`, their descendants) in ascending
    // distance; hits at equal distances keep the order they were found in, and NaN distances come
    // last.
    std::vector<Intersection>
    intersectObjects(const std::vector<std::shared_ptr<Object3D>>& objects, bool recursive);
    // 1 when a.distance - b.distance >= 0, else -1.
    static int ascSort(const Intersection& a, const Intersection& b);
    // The walk for one node: its own test when its layers share a bit with the caster's, then (with
    // `recursive`) its children's, whatever the parent's layers and visibility.
    void intersectObject4(Object3D& object, Raycaster& raycaster,
                          std::vector<Intersection>& intersects, bool recursive);

private:
    std::shared_ptr<Camera> camera_;
};

} // namespace lib3d
