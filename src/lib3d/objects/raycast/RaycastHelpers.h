#pragma once
// The shared steps of the per-kind ray tests: reading vertices and index entries that may come from
// files (every read is bounds-checked and a bad one is reported, never performed), the triangle
// test by material side, and the sprite corner transform.
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Intersection.h"
#include "lib3d/math/MathFwd.h"
#include "lib3d/math/Ray.h"
#include "lib3d/objects/SkinnedMesh.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lib3d {

class Object3D;
class Raycaster;

namespace raycast {

// The cheap rejection that lines and points share: the geometry's bounding sphere (computed when
// missing), moved to world space and grown by `threshold`, must meet the ray. On a possible hit,
// gives the ray in the object's local space.
std::optional<Ray> localRayNearBounds(const Raycaster& raycaster, BufferGeometry& geometry,
                                      const Matrix4& matrixWorld, double threshold);

// Reads item positions of an attribute as Vector3. Plain and interleaved float attributes are read
// straight from their memory; other kinds through the attribute's accessors.
class VertexReader {
public:
    explicit VertexReader(const BufferAttribute* attribute);

    // Items that can be read (0 without an attribute).
    int64_t count() const { return count_; }
    // The first item's components and the distance between items, when the attribute is read
    // straight from float memory; null otherwise.
    const float* floats() const { return floats_; }
    int64_t stride() const { return stride_; }
    // False (and `v` unchanged) when item i cannot be read.
    bool read(int64_t i, Vector3& v) const {
        if (i < 0 || i >= count_) {
            return false;
        }
        if (floats_ != nullptr) {
            const float* p = floats_ + i * stride_;
            v.set(p[0], p[1], p[2]);
            return true;
        }
        return readSlow(i, v);
    }

private:
    bool readSlow(int64_t i, Vector3& v) const;

    const BufferAttribute* attribute_;
    const float* floats_ = nullptr;
    int64_t stride_ = 0;
    int64_t count_ = 0;
};

// Reads index entries as vertex numbers; an entry that is missing or not a whole, non-negative
// number reads as -1.
class IndexReader {
public:
    explicit IndexReader(const BufferAttribute* index);

    int64_t count() const { return count_; }
    // The entries of a plain 16- or 32-bit index (at most one is not null).
    const uint16_t* u16() const { return u16_; }
    const uint32_t* u32() const { return u32_; }
    int64_t get(int64_t j) const {
        if (j < 0 || j >= count_) {
            return -1;
        }
        if (u16_ != nullptr) {
            return u16_[j];
        }
        if (u32_ != nullptr) {
            return u32_[j];
        }
        return getSlow(j);
    }

private:
    int64_t getSlow(int64_t j) const;

    const BufferAttribute* index_;
    const uint16_t* u16_ = nullptr;
    const uint32_t* u32_ = nullptr;
    int64_t count_ = 0;
};

// The part [start, end) of a range, both clipped to [0, available); the end sum saturates, so the
// default draw span (count = the largest integer) reaches the end.
std::pair<int64_t, int64_t> spanWithin(int64_t start1, int64_t count1, int64_t start2,
                                       int64_t count2, int64_t available);

} // namespace raycast

// The hit record for a local hit point: its world point and distance when within the caster's near
// and far limits.
std::optional<Intersection> intersectionAt(Object3D& object, const Raycaster& raycaster,
                                           const Vector3& localPoint);

// The triangle test by the material's side (back: reversed corners with culling; double: no
// culling; else culling). On a hit within the caster's near and far limits returns the hit record
// (world point and distance, `object`); `point` receives the local hit point.
std::optional<Intersection> checkIntersection(Object3D& object, int side,
                                              const Raycaster& raycaster, const Ray& ray,
                                              const Vector3& pA, const Vector3& pB,
                                              const Vector3& pC, Vector3& point);

// A mesh triangle a, b, c with its morph targets and skinning (with `skin`, the skinned mesh's
// attributes, when the object is one) applied first, then checkIntersection; a hit gets the face
// normal. Vertices that cannot be read give no hit.
std::optional<Intersection>
checkBufferGeometryIntersection(Object3D& object, int side, const Raycaster& raycaster,
                                const Ray& ray, const raycast::VertexReader& position,
                                const std::vector<std::shared_ptr<BufferAttribute>>* morphPosition,
                                bool morphTargetsRelative, SkinnedMesh::SkinAttributes* skin,
                                int64_t a, int64_t b, int64_t c);

// A sprite corner (in quad units) to world space: offset by the anchor, scaled, rotated (when
// sin/cos are given), placed at the view-space position and brought back through the camera's world
// matrix.
void transformVertex(Vector3& vertex, const Vector3& mvPosition, const Vector2& center,
                     const Vector3& scale, const Matrix4& viewWorldMatrix,
                     const std::optional<std::pair<double, double>>& sinCos);

} // namespace lib3d
