// OBJ parse and build of a terrain-like grid of one million triangles ("v", "vt", "vn", faces
// "f v/vt/vn", one "usemtl"), written at start, against the reference peer's ObjReader with
// triangulation on the same text. Both results' triangle counts are checked before timing.
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/objects/Group.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tiny_obj_loader.h>

namespace {

// Builds one OBJ text in memory and times two readers on it: the library, whole and in halves, and
// the tinyobj reader. terrain() holds the single copy of the text that the benchmarks share, and
// checkTriangleCounts() is called before each timed loop, so the text already exists and both
// readers have agreed on it when the clock starts. A mismatch or a peer failure aborts the process
// instead of letting a meaningless time be printed.
constexpr int kColumns = 1000;
constexpr int kRows = 500;
constexpr int64_t kTriangles = int64_t{2} * kColumns * kRows;

// Sections are written in the order v, vt, vn, f, so every index a face uses refers to a line
// already written. The grid has 1001 x 501 = 501501 points, and all three attribute sections walk
// it in the same row-by-row order, which lets one number index all of them.
std::string makeTerrain() {
    std::string text;
    text.reserve(size_t{80} << 20);
    char line[128];
    text += "mtllib terrain.mtl\no terrain_surface\n";
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            double height =
                    3.0 * std::sin(c * 0.05) * std::cos(r * 0.07) + 0.25 * std::sin(c * 0.9);
            int n = std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", c * 0.5, height,
                                  r * 0.5);
            // snprintf returns the full length it wanted to write, so this append is right only
            // while each line fits the 128-byte buffer. The longest face line, with twelve
            // six-digit indices, takes 86 characters.
            text.append(line, static_cast<size_t>(n));
        }
    }
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            int n = std::snprintf(line, sizeof line, "vt %.6f %.6f\n",
                                  static_cast<double>(c) / kColumns,
                                  static_cast<double>(r) / kRows);
            text.append(line, static_cast<size_t>(n));
        }
    }
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            // The vector is scaled to unit length with a fixed y of 1 before scaling, so it always
            // points upwards. At c = 0, r = 0, nx is -0.15 and nz is 0, the length is about
            // 1.01119, and the line reads "vn -0.148340 0.988936 0.000000".
            double nx = -0.15 * std::cos(c * 0.05), nz = 0.2 * std::sin(r * 0.07);
            double length = std::sqrt(nx * nx + 1 + nz * nz);
            int n = std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", nx / length, 1 / length,
                                  nz / length);
            text.append(line, static_cast<size_t>(n));
        }
    }
    text += "usemtl ground\ns 1\n";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // OBJ indices start at 1, and a row holds kColumns + 1 points. The first cell gives a
            // = 1, b = 2, d = 1002, e = 1003; the last gives e = 501501, exactly the final point.
            int a = r * (kColumns + 1) + c + 1;
            int b = a + 1;
            int d = a + kColumns + 1;
            int e = d + 1;
            // The corner order a, d, e, b makes the quad face up, in agreement with the normals.
            // Each cell is one quad, so the two triangles per cell in kTriangles appear only after
            // a reader splits it.
            int n = std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                                  a, a, d, d, d, e, e, e, b, b, b);
            text.append(line, static_cast<size_t>(n));
        }
    }
    return text;
}

const std::string& terrain() {
    static const std::string text = makeTerrain();
    return text;
}

std::shared_ptr<lib3d::Group> loadWithLibrary(const std::string& text) {
    lib3d::loaders::OBJLoader loader;
    // No event loop is pumped here, so this relies on the parse finishing without one.
    return loader.parse(text).get();
}

bool parseWithPeer(const std::string& text, tinyobj::ObjReader& reader) {
    tinyobj::ObjReaderConfig config;
    // Without triangulation num_face_vertices would hold one entry per quad, 500000 in all, and
    // the count check would abort.
    config.triangulate = true;
    config.vertex_color = false;
    return reader.ParseFromString(text, "", config);
}

// Both sides must read the same triangles before their times mean anything.
void checkTriangleCounts() {
    // A static initialiser runs once per process, so the repeated calls the benchmark framework
    // makes to a function don't pay for the two loads again.
    static const bool checked = [] {
        auto group = loadWithLibrary(terrain());
        // Dividing by 3 assumes three positions per triangle with no index. Only the first child
        // is counted, so geometry spread over several children would also show up as a mismatch.
        int64_t ours = group->children().at(0)->geometry->getAttribute("position")->count() / 3;
        tinyobj::ObjReader reader;
        if (!parseWithPeer(terrain(), reader)) {
            std::fprintf(stderr, "peer failed: %s\n", reader.Error().c_str());
            std::abort();
        }
        int64_t peer = 0;
        for (const auto& shape : reader.GetShapes()) {
            peer += static_cast<int64_t>(shape.mesh.num_face_vertices.size());
        }
        if (ours != kTriangles || peer != kTriangles) {
            std::fprintf(stderr, "triangle counts differ: library %lld, peer %lld, expected %lld\n",
                         static_cast<long long>(ours), static_cast<long long>(peer),
                         static_cast<long long>(kTriangles));
            std::abort();
        }
        return true;
    }();
    (void)checked;
}

void BM_ObjParseAndBuild(benchmark::State& state) {
    checkTriangleCounts();
    for (auto _ : state) {
        // The group is released at the end of each pass, so freeing it is part of the measured
        // time, as destroying the reader is for the peer.
        auto group = loadWithLibrary(terrain());
        benchmark::DoNotOptimize(group.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(terrain().size()));
}

// The two halves: the line loop alone, and the build of the attributes and objects.
void BM_ObjParseOnly(benchmark::State& state) {
    checkTriangleCounts();
    for (auto _ : state) {
        auto parsed = lib3d::loaders::OBJLoader::read(terrain());
        benchmark::DoNotOptimize(parsed.get());
        // Freeing the parsed data is kept off the clock, leaving only the reading.
        state.PauseTiming();
        parsed.reset();
        state.ResumeTiming();
    }
}

void BM_ObjBuildOnly(benchmark::State& state) {
    checkTriangleCounts();
    for (auto _ : state) {
        state.PauseTiming();
        // build() is handed the parsed data by move, so each pass needs a fresh parse, made while
        // the timer is paused.
        auto parsed = lib3d::loaders::OBJLoader::read(terrain());
        state.ResumeTiming();
        auto group = lib3d::loaders::OBJLoader::build(std::move(parsed), nullptr).get();
        benchmark::DoNotOptimize(group.get());
        state.PauseTiming();
        group.reset();
        state.ResumeTiming();
    }
}

void BM_ObjPeerReader(benchmark::State& state) {
    checkTriangleCounts();
    for (auto _ : state) {
        tinyobj::ObjReader reader;
        bool ok = parseWithPeer(terrain(), reader);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(terrain().size()));
}

BENCHMARK(BM_ObjParseAndBuild)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ObjParseOnly)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ObjBuildOnly)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ObjPeerReader)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
