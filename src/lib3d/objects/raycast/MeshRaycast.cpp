// Ray test of Mesh (and so of SkinnedMesh): bounding sphere, local bounding box, then the triangles
// of the index or vertex list, by draw group when the mesh has a material list.
#include "lib3d/core/Raycaster.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/raycast/RaycastHelpers.h"

namespace lib3d {

namespace {

// The triangles j, j + 1, j + 2 for j = start, start + 3, ... below end, as vertex numbers.
template <class VertexOf>
void testTriangles(Mesh& mesh, int side, const Raycaster& raycaster, const Ray& localRay,
                   const raycast::VertexReader& position,
                   const std::vector<std::shared_ptr<BufferAttribute>>* morphPosition,
                   bool relative, bool plain, int64_t start, int64_t end, const VertexOf& vertexOf,
                   std::vector<Intersection>& intersects) {
    if (!plain) {
        for (int64_t j = start; j < end; j += 3) {
            auto hit = checkBufferGeometryIntersection(mesh, side, raycaster, localRay, position,
                                                       morphPosition, relative, vertexOf(j),
                                                       vertexOf(j + 1), vertexOf(j + 2));
            if (hit) {
                intersects.push_back(std::move(*hit));
            }
        }
        return;
    }
    // Neither morphed nor skinned: the vertices are read as stored, and only a hit pays for the
    // face.
    Vector3 vA, vB, vC, point;
    for (int64_t j = start; j < end; j += 3) {
        if (!position.read(vertexOf(j), vA) || !position.read(vertexOf(j + 1), vB) ||
            !position.read(vertexOf(j + 2), vC)) {
            continue;
        }
        auto hit = checkIntersection(mesh, side, raycaster, localRay, vA, vB, vC, point);
        if (hit) {
            Face face;
            Triangle::getNormal(vA, vB, vC, face.normal);
            hit->face = face;
            intersects.push_back(std::move(*hit));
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
    const raycast::VertexReader position(positionAttribute.get());
    const raycast::IndexReader index(indexAttribute.get());
    const auto* morphList = geo.morphAttributes.find("position");
    const bool relative = geo.morphTargetsRelative;
    const bool plain = (morphList == nullptr || !morphTargetInfluences) &&
                       dynamic_cast<const SkinnedMesh*>(this) == nullptr;
    const auto& span = geo.drawSpan;

    const auto byIndex = [&index](int64_t j) { return index.get(j); };
    const auto byVertex = [](int64_t j) { return j; };
    const auto run = [&](int side, int64_t start, int64_t end) {
        if (indexAttribute) {
            testTriangles(*this, side, raycaster, localRay, position, morphList, relative, plain,
                          start, end, byIndex, intersects);
        } else {
            testTriangles(*this, side, raycaster, localRay, position, morphList, relative, plain,
                          start, end, byVertex, intersects);
        }
    };
    if (!indexAttribute && !positionAttribute) {
        return;
    }
    const int64_t available = indexAttribute ? index.count() : position.count();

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
