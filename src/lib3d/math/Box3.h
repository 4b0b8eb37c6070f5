#pragma once
// An axis-aligned box: the bounding box of a geometry and the bounds the loaders compute. A plain
// value; the holder owns it and `clone` copies. A new box is empty: min at +Math::Infinity and max
// at -Math::Infinity (the largest finite double), so growing it by a point makes the box that
// point.
#include "kit/ValueFwd.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Vector3.h"

#include <string_view>

namespace lib3d::math {

class Matrix4;

struct Box3 {
    static constexpr std::string_view type = "Box3";

    Vector3 min{Math::Infinity, Math::Infinity, Math::Infinity};
    Vector3 max{-Math::Infinity, -Math::Infinity, -Math::Infinity};

    Box3() = default;

    Box3& set(const Vector3& newMin, const Vector3& newMax) {
        min.copy(newMin);
        max.copy(newMax);
        return *this;
    }
    Box3& copy(const Box3& box) {
        min.copy(box.min);
        max.copy(box.max);
        return *this;
    }
    Box3 clone() const { return *this; }

    Box3& makeEmpty() {
        min.set(Math::Infinity, Math::Infinity, Math::Infinity);
        max.set(-Math::Infinity, -Math::Infinity, -Math::Infinity);
        return *this;
    }
    // NaN corners do not count as empty: only an ordered max < min does.
    bool isEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }

    // Grows the box to hold the point, with the NaN and signed-zero rules of Vector3::min and max.
    Box3& expandByPoint(const Vector3& point) {
        min.min(point);
        max.max(point);
        return *this;
    }
    Box3& expandByVector(const Vector3& v) {
        min.sub(v);
        max.add(v);
        return *this;
    }
    // Any range of Vector3 (vector, array, span).
    template <class Points>
    Box3& setFromPoints(const Points& points) {
        makeEmpty();
        for (const Vector3& p : points) {
            expandByPoint(p);
        }
        return *this;
    }

    // The bounds of the eight transformed corners (each divided by its w); an empty box stays as it
    // is.
    Box3& applyMatrix4(const Matrix4& m);

    // (min + max) / 2, or (0, 0, 0) for an empty box.
    Vector3& getCenter(Vector3& target) const {
        if (isEmpty()) {
            return target.set(0, 0, 0);
        }
        return target.addVectors(min, max).multiplyScalar(0.5);
    }

    // [[min.x, min.y, min.z], [max.x, max.y, max.z]]
    kit::List toJSON() const;

    bool operator==(const Box3& b) const { return min == b.min && max == b.max; }
};

} // namespace lib3d::math
