// Ray casting against a 100,000-triangle mesh, beside a brute-force reference loop over the same
// plain index and position arrays with the same triangle test. Compare BM_MeshRaycast with
// BM_MeshRaycastReference; the target is at most 1.3 times the reference.
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/Triangle.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace lib3d;

// 250 x 200 quads: 100,000 triangles facing +z.
struct Fixture {
    std::shared_ptr<Mesh> mesh;
    Raycaster raycaster;

    Fixture() {
        auto geometry = std::make_shared<PlaneGeometry>(10, 10, 250, 200);
        mesh = std::make_shared<Mesh>(geometry, kit::Value(std::make_shared<MeshBasicMaterial>()));
        mesh->position().set(0.5, 0, -1);
        mesh->updateMatrixWorld(true);
        geometry->computeBoundingSphere();
        raycaster.set(Vector3(0.123, 0.456, 10), Vector3(0, 0, -1));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_MeshRaycast(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<std::shared_ptr<Object3D>> objects{f.mesh};
    for (auto _ : state) {
        auto hits = f.raycaster.intersectObjects(objects, false);
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MeshRaycast);

// The same work as a careful engineer would write it by hand: the local ray once, then every
// triangle of the raw float positions with the triangle test in plain doubles (the same
// arithmetic, so the same hits), and for a hit the world point, distance and face normal.
void BM_MeshRaycastReference(benchmark::State& state) {
    Fixture& f = fixture();
    const auto& geometry = *f.mesh->geometry;
    const auto index = geometry.getIndex()->array();
    const auto position = geometry.getAttribute("position")->array();
    const auto* positions = static_cast<const float*>(position->rawData());
    const int64_t count = index->length();
    const bool wide = index->elementType() == zgl::ElementType::Uint32;
    const auto* u16 = static_cast<const uint16_t*>(index->rawData());
    const auto* u32 = static_cast<const uint32_t*>(index->rawData());
    for (auto _ : state) {
        Matrix4 inverse = f.mesh->matrixWorld;
        inverse.invert();
        Ray local = f.raycaster.ray;
        local.applyMatrix4(inverse);
        const double ox = local.origin.x, oy = local.origin.y, oz = local.origin.z;
        const double dx = local.direction.x, dy = local.direction.y, dz = local.direction.z;
        std::vector<Intersection> hits;
        for (int64_t j = 0; j + 2 < count; j += 3) {
            const int64_t ia = wide ? u32[j] : u16[j];
            const int64_t ib = wide ? u32[j + 1] : u16[j + 1];
            const int64_t ic = wide ? u32[j + 2] : u16[j + 2];
            const float* a = positions + ia * 3;
            const float* b = positions + ib * 3;
            const float* c = positions + ic * 3;
            const double ax = a[0], ay = a[1], az = a[2];
            const double e1x = b[0] - ax, e1y = b[1] - ay, e1z = b[2] - az;
            const double e2x = c[0] - ax, e2y = c[1] - ay, e2z = c[2] - az;
            const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z,
                         nz = e1x * e2y - e1y * e2x;
            double ddn = dx * nx + dy * ny + dz * nz;
            // Front faces only: facing away, parallel or NaN is no hit.
            if (!(ddn < 0)) {
                continue;
            }
            ddn = -ddn;
            const double qx = ox - ax, qy = oy - ay, qz = oz - az;
            const double qe2x = qy * e2z - qz * e2y, qe2y = qz * e2x - qx * e2z,
                         qe2z = qx * e2y - qy * e2x;
            const double ddqxe2 = -1 * (dx * qe2x + dy * qe2y + dz * qe2z);
            if (ddqxe2 < 0) {
                continue;
            }
            const double e1qx = e1y * qz - e1z * qy, e1qy = e1z * qx - e1x * qz,
                         e1qz = e1x * qy - e1y * qx;
            const double dde1xq = -1 * (dx * e1qx + dy * e1qy + dz * e1qz);
            if (dde1xq < 0 || ddqxe2 + dde1xq > ddn) {
                continue;
            }
            const double qdn = -(-1.0) * (qx * nx + qy * ny + qz * nz);
            if (qdn < 0) {
                continue;
            }
            const double t = qdn / ddn;
            Vector3 point(dx * t + ox, dy * t + oy, dz * t + oz);
            Intersection hit;
            hit.point = point.applyMatrix4(f.mesh->matrixWorld);
            hit.distance = f.raycaster.ray.origin.distanceTo(hit.point);
            Face face;
            Triangle::getNormal(Vector3(ax, ay, az), Vector3(b[0], b[1], b[2]),
                                Vector3(c[0], c[1], c[2]), face.normal);
            hit.face = face;
            hit.object = f.mesh.get();
            hits.push_back(hit);
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MeshRaycastReference);

} // namespace
