// A node's rotation writes and its size in memory. Writing the quaternion stands beside a store of
// four doubles into a record; the memory of a mesh node is measured by counting what the program
// asks of the allocator while 10,000 meshes sharing one geometry and one material are made and
// added to a group (the renderer benchmarks count a first draw of them too).
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "support/CountingAllocator.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace lib3d;

constexpr int kMeshes = 10000;

void BM_MeshNodeMemory(benchmark::State& state) {
    auto geometry = std::make_shared<BufferGeometry>();
    const kit::Value material(std::make_shared<MeshBasicMaterial>());
    double bytes = 0, allocations = 0;
    for (auto _ : state) {
        auto group = std::make_shared<Object3D>();
        zarvane::bench::AllocationCount& c = zarvane::bench::counted();
        c = {true, 0, 0};
        for (int i = 0; i < kMeshes; ++i) {
            group->add(std::make_shared<Mesh>(geometry, material));
        }
        c.on = false;
        bytes = double(c.bytes) / kMeshes;
        allocations = double(c.count) / kMeshes;
        benchmark::DoNotOptimize(group->children().back().get());
    }
    state.counters["bytes_per_node"] = bytes;
    state.counters["allocations_per_node"] = allocations;
    state.counters["sizeof_Mesh"] = sizeof(Mesh);
}
BENCHMARK(BM_MeshNodeMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two unit quaternions, written in turn so that no write is a repeat of the last.
const Quaternion kTurns[2] = {Quaternion(0, 0.6, 0, 0.8), Quaternion(0.6, 0, 0, 0.8)};

void BM_NodeQuaternionWrite(benchmark::State& state) {
    auto node = std::make_shared<Object3D>();
    Quaternion& q = node->quaternion();
    int k = 0;
    for (auto _ : state) {
        q.copy(kTurns[k]);
        k ^= 1;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(node->rotation().y());
}
BENCHMARK(BM_NodeQuaternionWrite);

// The animation's path: four numbers from a flat buffer.
void BM_NodeQuaternionFromArray(benchmark::State& state) {
    auto node = std::make_shared<Object3D>();
    Quaternion& q = node->quaternion();
    const std::vector<double> buffer{0, 0.6, 0, 0.8, 0.6, 0, 0, 0.8};
    size_t offset = 0;
    for (auto _ : state) {
        q.fromArray(buffer, offset);
        offset ^= 4;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(node->rotation().y());
}
BENCHMARK(BM_NodeQuaternionFromArray);

struct Rotation {
    double x, y, z, w;
};
// The same two turns as plain values.
const Rotation kPlainTurns[2] = {{0, 0.6, 0, 0.8}, {0.6, 0, 0, 0.8}};

void BM_NodeQuaternionWriteReference(benchmark::State& state) {
    auto r = std::make_unique<Rotation>();
    int k = 0;
    for (auto _ : state) {
        *r = kPlainTurns[k];
        k ^= 1;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(r->y);
}
BENCHMARK(BM_NodeQuaternionWriteReference);

} // namespace
