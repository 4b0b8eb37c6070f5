/*
 * Rebuilds hit records from keyed maps and guards access to the optional index. In both fromJSON
 * functions a key that holds an absent value counts as a missing key, so the field keeps its
 * default.
 */
#include "lib3d/core/Intersection.h"

#include "kit/Errors.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Vector3.h"

namespace lib3d {

Face Face::fromJSON(const kit::Map& map) {
    Face face;
    if (const auto* normal = map.find("normal"); normal && !normal->isAbsent()) {
        face.normal = *normal->as<Vector3>();
    }
    return face;
}

// Where the kind of hit is not known, ask hasIndex() first.
int64_t Intersection::index() const {
    if (!index_) {
        throw kit::StateError("Intersection.index is not set");
    }
    return *index_;
}

Intersection Intersection::fromJSON(const kit::Map& map) {
    Intersection hit;
    if (const auto* v = map.find("distance"); v && !v->isAbsent()) {
        hit.distance = v->asDouble();
    }
    if (const auto* v = map.find("point"); v && !v->isAbsent()) {
        hit.point = *v->as<Vector3>();
    }
    if (const auto* v = map.find("index"); v && !v->isAbsent()) {
        hit.index_ = v->asInt();
    }
    if (const auto* v = map.find("face"); v && !v->isAbsent()) {
        hit.face = *v->as<Face>();
    }
    if (const auto* v = map.find("object"); v && !v->isAbsent()) {
        // Keeps only the raw pointer, so the record does not extend the node's life.
        hit.object = v->as<Object3D>().get();
    }
    return hit;
}

} // namespace lib3d
