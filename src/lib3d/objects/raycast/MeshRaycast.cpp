// Ray test of Mesh (and so of SkinnedMesh): bounding sphere, local bounding box, then the triangles
// of the index or vertex list, by draw group when the mesh has a material list.
#include "lib3d/materials/Material.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Triangle.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/raycast/RaycastHelpers.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace lib3d {

namespace {

using MorphList = std::vector<std::shared_ptr<BufferAttribute>>;

// What every triangle of one range is tested with.
struct TriangleTest {
    Mesh& mesh;
    const Raycaster& raycaster;
    const Ray& localRay;
    const raycast::VertexReader& position;
    const MorphList* morphPosition;
    bool relative;
    // The skin attributes of a skinned mesh, found once for all its triangles; null otherwise.
    SkinnedMesh::SkinAttributes* skin;
    std::vector<Intersection>& intersects;
};

// Morphed or skinned triangles j, j + 1, j + 2 for j = start, start + 3, ... below end.
template <class VertexOf>
void testDeformed(const TriangleTest& t, int side, int64_t start, int64_t end,
                  const VertexOf& vertexOf) {
    for (int64_t j = start; j < end; j += 3) {
        auto hit = checkBufferGeometryIntersection(t.mesh, side, t.raycaster, t.localRay,
                                                   t.position, t.morphPosition, t.relative, t.skin,
                                                   vertexOf(j), vertexOf(j + 1), vertexOf(j + 2));
        if (hit) {
            t.intersects.push_back(std::move(*hit));
        }
    }
}

// Neither morphed nor skinned, with positions in float memory: the triangle test runs inline on the
// stored vertices, and only a hit pays for its record and face. `Entry` is the index's element
// type, or void without an index. Vertex numbers are checked against the positions (they may come
// from files), and a last triangle that the index does not complete is not read.
template <class Entry>
void testStored(const TriangleTest& t, int side, int64_t start, int64_t end, const Entry* entries,
                int64_t available) {
    const float* floats = t.position.floats();
    const int64_t stride = t.position.stride();
    const uint64_t vertices = static_cast<uint64_t>(t.position.count());
    const bool reversed = side == BackSide;
    const bool culling = side != DoubleSide;
    Vector3 vA, vB, vC, point;
    for (int64_t j = start; j < end; j += 3) {
        if (j + 2 >= available) {
            break;
        }
        uint64_t a, b, c;
        if constexpr (std::is_void_v<Entry>) {
            a = static_cast<uint64_t>(j);
            b = a + 1;
            c = a + 2;
        } else {
            a = entries[j];
            b = entries[j + 1];
            c = entries[j + 2];
        }
        if (a >= vertices || b >= vertices || c >= vertices) {
            continue;
        }
        const float* pa = floats + a * stride;
        const float* pb = floats + b * stride;
        const float* pc = floats + c * stride;
        vA.set(pa[0], pa[1], pa[2]);
        vB.set(pb[0], pb[1], pb[2]);
        vC.set(pc[0], pc[1], pc[2]);
        const Vector3* hitPoint =
                reversed ? t.localRay.intersectTriangle(vC, vB, vA, true, point)
                         : t.localRay.intersectTriangle(vA, vB, vC, culling, point);
        if (hitPoint == nullptr) {
            continue;
        }
        auto hit = intersectionAt(t.mesh, t.raycaster, point);
        if (hit) {
            Face face;
            Triangle::getNormal(vA, vB, vC, face.normal);
            hit->face = face;
            t.intersects.push_back(std::move(*hit));
        }
    }
}

} // namespace

void Mesh::raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) {
    if (material.isAbsent() || !geometry) {
        return;
    }
    BufferGeometry& geo = *geometry;
    if (!geo.boundingSphere) {
        geo.computeBoundingSphere();
    }
    if (!geo.boundingSphere) {
        return;
    }
    Sphere sphere = *geo.boundingSphere;
    sphere.applyMatrix4(matrixWorld);
    if (!raycaster.ray.intersectsSphere(sphere)) {
        return;
    }
    Matrix4 inverse = matrixWorld;
    inverse.invert();
    Ray localRay = raycaster.ray;
    localRay.applyMatrix4(inverse);
    if (geo.boundingBox && !localRay.intersectsBox(*geo.boundingBox)) {
        return;
    }

    const auto positionAttribute = geo.getAttribute("position");
    const auto indexAttribute = geo.getIndex();
    if (!indexAttribute && !positionAttribute) {
        return;
    }
    const raycast::VertexReader position(positionAttribute.get());
    const raycast::IndexReader index(indexAttribute.get());
    const MorphList* morphList = geo.morphAttributes.find("position");
    const bool deformed = (morphList != nullptr && std::as_const(*this).morphTargetInfluences()) ||
                          isSkinnedMesh();
    std::optional<SkinnedMesh::SkinAttributes> skin;
    if (isSkinnedMesh()) {
        skin = static_cast<const SkinnedMesh*>(this)->skinAttributes();
    }
    const TriangleTest test{*this,
                            raycaster,
                            localRay,
                            position,
                            morphList,
                            geo.morphTargetsRelative,
                            skin ? &*skin : nullptr,
                            intersects};
    const int64_t available = indexAttribute ? index.count() : position.count();

    const auto run = [&](int side, int64_t start, int64_t end) {
        if (!deformed && position.floats() != nullptr) {
            if (!indexAttribute) {
                testStored<void>(test, side, start, end, nullptr, available);
                return;
            }
            if (index.u16() != nullptr) {
                testStored(test, side, start, end, index.u16(), available);
                return;
            }
            if (index.u32() != nullptr) {
                testStored(test, side, start, end, index.u32(), available);
                return;
            }
        }
        if (indexAttribute) {
            testDeformed(test, side, start, end, [&index](int64_t j) { return index.get(j); });
        } else {
            testDeformed(test, side, start, end, [](int64_t j) { return j; });
        }
    };

    const auto& span = geo.drawSpan;
    if (material.isList()) {
        const kit::List& materials = material.asList();
        for (const auto& group : geo.groups) {
            if (group.materialIndex < 0 ||
                group.materialIndex >= static_cast<int64_t>(materials.size())) {
                continue;
            }
            const auto groupMaterial =
                    materials[static_cast<size_t>(group.materialIndex)].get<Material>();
            if (!groupMaterial) {
                continue;
            }
            const auto [start, end] = raycast::spanWithin(group.start, group.count, span.start,
                                                          span.count, available);
            run(groupMaterial->side, start, end);
        }
        return;
    }
    const auto single = material.get<Material>();
    if (!single) {
        return;
    }
    const auto [start, end] = raycast::spanWithin(0, available, span.start, span.count, available);
    run(single->side, start, end);
}

} // namespace lib3d
