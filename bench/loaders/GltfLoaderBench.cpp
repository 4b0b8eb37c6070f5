// glTF parse and build from bytes in memory, images not decoded (a fake decoder answers 1x1),
// against the Debian peer's LoadBinaryFromMemory with its image loader replaced by a no-op. Both
// results' node, mesh and accessor counts are checked before timing.
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "platform/AssetBundle.h"
#include "platform/HttpClient.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <benchmark/benchmark.h>
#include <stdexcept>
#include <tiny_gltf.h>

namespace {

const std::string kCorpus = std::string(ZARVANE_CORPUS_DIR) + "/gltf/";
const char* const kFiles[] = {
        "Fox/glTF-Binary/Fox.glb",
        "CesiumMan/glTF-Binary/CesiumMan.glb",
        "MorphStressTest/glTF-Binary/MorphStressTest.glb",
        "RecursiveSkeletons/glTF-Binary/RecursiveSkeletons.glb",
        "MetalRoughSpheresNoTextures/glTF-Binary/MetalRoughSpheresNoTextures.glb",
        "InterpolationTest/glTF-Binary/InterpolationTest.glb",
};

// Everything on one fake loop; images "decode" to a preset 1x1 pixel.
struct Library {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    platform::ScopedServices scope{services()};
    kit::ConsoleCapture quiet;

    platform::Services services() {
        platform::Services s;
        s.loop = &loop;
        s.assets = std::make_shared<platform::FakeAssetBundle>(loop);
        s.files = std::make_shared<platform::FakeFileSystem>(loop);
        s.http = std::make_shared<platform::FakeHttpClient>(loop);
        s.imageDecoder = std::make_shared<platform::FakeImageDecoder>();
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        return s;
    }

    kit::Map load(const platform::SharedBytes& bytes) {
        auto f = lib3d::loaders::GLTFLoader().parse(lib3d::loaders::LoadedData::fromBytes(bytes),
                                                    "model/", nullptr, nullptr);
        while (!f.isReady() && loop.runUntilIdle() > 0) {
        }
        return f.get();
    }
};

bool noImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
             const unsigned char*, int, void*) {
    return true;
}

tinygltf::Model peerLoad(const platform::Bytes& bytes) {
    tinygltf::TinyGLTF peer;
    peer.SetImageLoader(noImage, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    if (!peer.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
                                   static_cast<unsigned>(bytes.size()))) {
        throw std::runtime_error("peer: " + error);
    }
    return model;
}

// The built objects of one kind: every definition requested through the loaded parser.
size_t built(Library& library, lib3d::loaders::GLTFParser& parser, const char* type) {
    auto f = parser.getDependencies(type);
    while (!f.isReady() && library.loop.runUntilIdle() > 0) {
    }
    return f.get().size();
}

void checkCounts(const platform::Bytes& bytes, const char* file) {
    Library library;
    const kit::Map result = library.load(platform::shareBytes(platform::Bytes(bytes)));
    auto& parser = *result.find("parser")->as<lib3d::loaders::GLTFParser>();
    const tinygltf::Model model = peerLoad(bytes);
    if (built(library, parser, "node") != model.nodes.size() ||
        built(library, parser, "mesh") != model.meshes.size() ||
        built(library, parser, "accessor") != model.accessors.size()) {
        throw std::runtime_error(std::string("node, mesh or accessor counts differ: ") + file);
    }
}

void BM_GltfParseAndBuild(benchmark::State& state) {
    const char* file = kFiles[state.range(0)];
    const auto bytes = platform::readWholeFile(kCorpus + file);
    checkCounts(bytes, file);
    Library library;
    const auto shared = platform::shareBytes(platform::Bytes(bytes));
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.load(shared));
    }
    state.SetLabel(file);
}

void BM_PeerLoadBinaryFromMemory(benchmark::State& state) {
    const char* file = kFiles[state.range(0)];
    const auto bytes = platform::readWholeFile(kCorpus + file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(peerLoad(bytes));
    }
    state.SetLabel(file);
}

BENCHMARK(BM_GltfParseAndBuild)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerLoadBinaryFromMemory)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace
