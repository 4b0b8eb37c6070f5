/*
 * Holds the steps between a world-space ray and a finished hit record. Lines and points first pass
 * the bounding-sphere rejection, which hands back the ray in local space; vertices and indices
 * then come through readers that settle once, when built, how their memory may be read. Triangles
 * are morphed, skinned and tested in local space, and a hit is moved to world space before its
 * distance is held against the caster's limits. Local rays and corners must therefore belong to
 * the same object as the matrix that takes the hit back.
 */
#include "lib3d/objects/raycast/RaycastHelpers.h"

#include "kit/Checked.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Triangle.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <algorithm>
#include <cmath>

namespace lib3d {
namespace raycast {

std::optional<Ray> localRayNearBounds(const Raycaster& raycaster, BufferGeometry& geometry,
                                      const Matrix4& matrixWorld, double threshold) {
    if (!geometry.boundingSphere) {
        geometry.computeBoundingSphere();
    }
    // Computing may leave the geometry without a sphere; that counts as a miss.
    if (!geometry.boundingSphere) {
        return std::nullopt;
    }
    Sphere sphere = *geometry.boundingSphere;
    sphere.applyMatrix4(matrixWorld);
    // Grown only after the move to world space, because the threshold is in world units and must
    // not be scaled by the matrix.
    sphere.radius += threshold;
    if (!raycaster.ray.intersectsSphere(sphere)) {
        return std::nullopt;
    }
    Matrix4 inverse = matrixWorld;
    inverse.invert();
    Ray localRay = raycaster.ray;
    localRay.applyMatrix4(inverse);
    return localRay;
}

// Each early return leaves floats_ null, so read goes through the attribute's accessors instead.
// The reader keeps bare pointers to the attribute and its array, so both must outlive it.
VertexReader::VertexReader(const BufferAttribute* attribute) : attribute_(attribute) {
    if (attribute == nullptr) {
        return;
    }
    count_ = std::max<int64_t>(attribute->count(), 0);
    const auto array = attribute->array();
    if (!array || array->elementType() != zgl::ElementType::Float32 || array->disposed() ||
        attribute->itemSize < 3) {
        return;
    }
    const ItemLayout layout = attribute->itemLayout();
    const int64_t offset = layout.offset;
    const int64_t stride = layout.stride;
    // The three components must fit inside one stride, or an item would run into the next.
    if (offset < 0 || stride < 3 || offset + 3 > stride) {
        return;
    }
    // Items whose three components lie within the array.
    const int64_t length = array->length();
    // With length 16, offset 3 and stride 8 this is (16 - 3 - 3) / 8 + 1 = 2 items, starting at 3
    // and 11. An array too short for even one item gives 0, so read refuses every index.
    const int64_t readable = length >= offset + 3 ? (length - offset - 3) / stride + 1 : 0;
    count_ = std::min(count_, readable);
    // The offset is added here once, so read only has to step by the stride.
    floats_ = static_cast<const float*>(array->rawData()) + offset;
    stride_ = stride;
}

// All three components are fetched before v is written, which keeps v unchanged on failure.
bool VertexReader::readSlow(int64_t i, Vector3& v) const {
    const auto x = attribute_->getX(i);
    const auto y = attribute_->getY(i);
    const auto z = attribute_->getZ(i);
    if (!x || !y || !z) {
        return false;
    }
    v.set(*x, *y, *z);
    return true;
}

// Only a plain, one-component 16- or 32-bit index gets a direct pointer. Any other keeps both
// pointers null and is read by getSlow.
IndexReader::IndexReader(const BufferAttribute* index) : index_(index) {
    if (index == nullptr) {
        return;
    }
    count_ = std::max<int64_t>(index->count(), 0);
    const auto array = index->array();
    if (!array || array->disposed() || index->itemSize != 1 || index->isInterleaved()) {
        return;
    }
    // With one component per entry, array length and entry count are the same unit, so the direct
    // reads stay inside the array.
    count_ = std::min(count_, array->length());
    if (array->elementType() == zgl::ElementType::Uint16) {
        u16_ = static_cast<const uint16_t*>(array->rawData());
    } else if (array->elementType() == zgl::ElementType::Uint32) {
        u32_ = static_cast<const uint32_t*>(array->rawData());
    }
}

int64_t IndexReader::getSlow(int64_t j) const {
    const auto v = index_->getX(j);
    // The negated test catches NaN as well as negatives. The upper bound keeps the cast within
    // int64_t, where a larger double would be undefined behaviour.
    if (!v || !(*v >= 0) || *v >= 9.0e15) {
        return -1;
    }
    return static_cast<int64_t>(*v);
}

// For example, (0, 100) and (30, largest integer) with 90 available give [30, 90). A start past
// the end, such as 95 here, gives the empty span [95, 95), so the end is never below the start.
std::pair<int64_t, int64_t> spanWithin(int64_t start1, int64_t count1, int64_t start2,
                                       int64_t count2, int64_t available) {
    const int64_t start = std::max<int64_t>({start1, start2, 0});
    const int64_t end = std::min<int64_t>(
            {kit::saturatingAdd(start1, count1), kit::saturatingAdd(start2, count2), available});
    return {start, std::max(start, end)};
}

} // namespace raycast

std::optional<Intersection> intersectionAt(Object3D& object, const Raycaster& raycaster,
                                           const Vector3& localPoint) {
    Vector3 world = localPoint;
    world.applyMatrix4(object.matrixWorld);
    const double distance = raycaster.ray.origin.distanceTo(world);
    // Both limits are inclusive. A NaN distance fails both comparisons and is kept; the caster's
    // sort puts it last.
    if (distance < raycaster.near || distance > raycaster.far) {
        return std::nullopt;
    }
    Intersection result;
    result.distance = distance;
    result.point = world;
    result.object = &object;
    return result;
}

// The ray and the corners are local, while the caster's own ray is in world space and serves only
// for the distance.
std::optional<Intersection> checkIntersection(Object3D& object, int side,
                                              const Raycaster& raycaster, const Ray& ray,
                                              const Vector3& pA, const Vector3& pB,
                                              const Vector3& pC, Vector3& point) {
    const Vector3* hit;
    if (side == BackSide) {
        // Swapping the first and last corners reverses the winding, so culling now drops the front
        // faces.
        hit = ray.intersectTriangle(pC, pB, pA, true, point);
    } else if (side == DoubleSide) {
        hit = ray.intersectTriangle(pA, pB, pC, false, point);
    } else {
        hit = ray.intersectTriangle(pA, pB, pC, true, point);
    }
    if (hit == nullptr) {
        return std::nullopt;
    }
    return intersectionAt(object, raycaster, point);
}

// The order is fixed: read the base corners, add the morph offsets, then skin the morphed result,
// and only then test. A hit thus matches the deformed shape, not the stored one.
std::optional<Intersection>
checkBufferGeometryIntersection(Object3D& object, int side, const Raycaster& raycaster,
                                const Ray& ray, const raycast::VertexReader& position,
                                const std::vector<std::shared_ptr<BufferAttribute>>* morphPosition,
                                bool morphTargetsRelative, SkinnedMesh::SkinAttributes* skin,
                                int64_t a, int64_t b, int64_t c) {
    Vector3 vA, vB, vC;
    if (!position.read(a, vA) || !position.read(b, vB) || !position.read(c, vC)) {
        return std::nullopt;
    }
    const auto& influences = object.morphTargetInfluences();
    if (morphPosition != nullptr && influences) {
        Vector3 morphA, morphB, morphC, tempA, tempB, tempC;
        // The two lists may differ in length; only targets that have an influence are applied.
        const size_t n = std::min(morphPosition->size(), influences->size());
        for (size_t i = 0; i < n; ++i) {
            const double influence = (*influences)[i];
            const auto& target = (*morphPosition)[i];
            if (influence == 0 || !target) {
                continue;
            }
            const raycast::VertexReader morph(target.get());
            // A target that lacks one of the corners is skipped whole, so the triangle is not
            // pulled by part of a target.
            if (!morph.read(a, tempA) || !morph.read(b, tempB) || !morph.read(c, tempC)) {
                continue;
            }
            // Relative targets hold offsets, the others full positions. With base x 1, target x 3
            // and influence 0.5, a relative target adds 1.5 and an absolute one (3 - 1) * 0.5 = 1.
            if (morphTargetsRelative) {
                morphA.addScaledVector(tempA, influence);
                morphB.addScaledVector(tempB, influence);
                morphC.addScaledVector(tempC, influence);
            } else {
                morphA.addScaledVector(tempA.sub(vA), influence);
                morphB.addScaledVector(tempB.sub(vB), influence);
                morphC.addScaledVector(tempC.sub(vC), influence);
            }
        }
        // Added after the loop, because each absolute target is measured from the unmorphed
        // corner.
        vA.add(morphA);
        vB.add(morphB);
        vC.add(morphC);
    }
    if (object.isSkinnedMesh()) {
        const auto* skinned = static_cast<const SkinnedMesh*>(&object);
        SkinnedMesh::SkinAttributes found;
        // A caller that tests many triangles can pass the attributes in and spare this lookup for
        // each one.
        if (skin == nullptr) {
            found = skinned->skinAttributes();
            skin = &found;
        }
        skinned->boneTransform(a, vA, *skin);
        skinned->boneTransform(b, vB, *skin);
        skinned->boneTransform(c, vC, *skin);
    }
    Vector3 point;
    auto hit = checkIntersection(object, side, raycaster, ray, vA, vB, vC, point);
    if (hit) {
        Face face;
        // Taken from the deformed corners in the order a, b, c, in local space; the side tested
        // does not turn it round.
        Triangle::getNormal(vA, vB, vC, face.normal);
        hit->face = face;
    }
    return hit;
}

void transformVertex(Vector3& vertex, const Vector3& mvPosition, const Vector2& center,
                     const Vector3& scale, const Matrix4& viewWorldMatrix,
                     const std::optional<std::pair<double, double>>& sinCos) {
    // The half added puts the anchor at the origin: with scale 2 and center.x 0, corners at -0.5
    // and 0.5 land at 0 and 2; with center.x 0.5, at -1 and 1.
    const double ax = (vertex.x - center.x + 0.5) * scale.x;
    const double ay = (vertex.y - center.y + 0.5) * scale.y;
    double rx = ax;
    double ry = ay;
    if (sinCos) {
        const auto [sin, cos] = *sinCos;
        // Rotation follows scaling, so a sprite of unequal width and height turns without
        // shearing.
        rx = cos * ax - sin * ay;
        ry = sin * ax + cos * ay;
    }
    // The corner's own z is dropped. Offsets are added in view space, where x and y run along the
    // screen, and this is what makes the quad face the camera.
    vertex.copy(mvPosition);
    vertex.x += rx;
    vertex.y += ry;
    vertex.applyMatrix4(viewWorldMatrix);
}

} // namespace lib3d
