#pragma once
// The records of one ray-casting hit. Plain values owned by the caller's hit list; `object` is a
// non-owning pointer to the node that was hit, valid while the caller keeps that node (its scene)
// alive.
#include "kit/Value.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Vector3.h"

#include <cstdint>
#include <optional>

namespace lib3d {

class Object3D;

// The hit triangle: its unit normal in the mesh's local space, from the morphed and skinned
// vertices; (0, 0, 0) for a degenerate triangle.
struct Face {
    Vector3 normal;

    // "normal" from the map (a Vector3 value); a missing one leaves (0, 0, 0).
    static Face fromJSON(const kit::Map& map);
};

class Intersection {
public:
    // Distance from the ray's origin to `point`, in world units.
    double distance = 0;
    // The hit point in world space.
    Vector3 point;
    // The hit triangle of a mesh; none for lines, points and sprites.
    std::optional<Face> face;
    Object3D* object = nullptr;

    // Lines: the position of the segment's first vertex; points: the point's vertex number. Reading
    // it on a mesh or sprite hit, which has none, is a kit::StateError.
    int64_t index() const;
    bool hasIndex() const { return index_.has_value(); }
    void setIndex(int64_t value) { index_ = value; }

    // Built from the keys "distance", "point" (a Vector3 value), "index", "face" (a Face value) and
    // "object" (a node); each key present with a value sets its field, the others stay unset.
    static Intersection fromJSON(const kit::Map& map);

private:
    std::optional<int64_t> index_;
};

} // namespace lib3d
