// Ray casting against a 100,000-triangle mesh, beside a brute-force reference loop over the same
// plain index and position arrays with the same triangle test. Compare BM_MeshRaycast with
// BM_MeshRaycastReference; the target is at most 1.3 times the reference.
#include "lib3d/core/Raycaster.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/Triangle.h"
#include "lib3d/objects/Mesh.h"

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

// The same work without the library's walk: the local ray once, then every triangle of the raw
// arrays, and for a hit the world point, distance and face normal.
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
        std::vector<Intersection> hits;
        Vector3 a, b, c, point;
        for (int64_t j = 0; j + 2 < count; j += 3) {
            const int64_t ia = wide ? u32[j] : u16[j];
            const int64_t ib = wide ? u32[j + 1] : u16[j + 1];
            const int64_t ic = wide ? u32[j + 2] : u16[j + 2];
            a.set(positions[ia * 3], positions[ia * 3 + 1], positions[ia * 3 + 2]);
            b.set(positions[ib * 3], positions[ib * 3 + 1], positions[ib * 3 + 2]);
            c.set(positions[ic * 3], positions[ic * 3 + 1], positions[ic * 3 + 2]);
            if (local.intersectTriangle(a, b, c, true, point) != nullptr) {
                Intersection hit;
                hit.point = point.applyMatrix4(f.mesh->matrixWorld);
                hit.distance = f.raycaster.ray.origin.distanceTo(hit.point);
                Face face;
                Triangle::getNormal(a, b, c, face.normal);
                hit.face = face;
                hit.object = f.mesh.get();
                hits.push_back(hit);
            }
        }
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_MeshRaycastReference);

} // namespace
