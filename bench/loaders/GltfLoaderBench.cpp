// glTF parse and build from bytes in memory, images not decoded (a fake decoder answers 1x1),
// against the Debian peer's load from memory (a text model's buffers and images served from memory
// to both) with its image loader replaced by a no-op. Both results' node, mesh and accessor counts
// are checked before timing; models absent from the corpus are skipped.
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
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <tiny_gltf.h>

namespace {

const std::string kCorpus = std::string(ZARVANE_CORPUS_DIR) + "/gltf/";
// The six of the first set, then the largest models of the corpus (a text model with its
// buffers and images beside it where the corpus has no binary one).
const char* const kFiles[] = {
        "Fox/glTF-Binary/Fox.glb",
        "CesiumMan/glTF-Binary/CesiumMan.glb",
        "MorphStressTest/glTF-Binary/MorphStressTest.glb",
        "RecursiveSkeletons/glTF-Binary/RecursiveSkeletons.glb",
        "MetalRoughSpheresNoTextures/glTF-Binary/MetalRoughSpheresNoTextures.glb",
        "InterpolationTest/glTF-Binary/InterpolationTest.glb",
        "LightsPunctualLamp/glTF/LightsPunctualLamp.gltf",
        "SheenCloth/glTF/SheenCloth.gltf",
        "AlphaBlendModeTest/glTF-Binary/AlphaBlendModeTest.glb",
        "NormalTangentTest/glTF-Binary/NormalTangentTest.glb",
        "IridescenceSuzanne/glTF-Binary/IridescenceSuzanne.glb",
        "TextureTransformMultiTest/glTF-Binary/TextureTransformMultiTest.glb",
        "TransmissionRoughnessTest/glTF-Binary/TransmissionRoughnessTest.glb",
        "ClearCoatTest/glTF-Binary/ClearCoatTest.glb",
};
constexpr int kFileCount = static_cast<int>(std::size(kFiles));

bool isText(const std::string& file) {
    return file.size() > 5 && file.compare(file.size() - 5, 5, ".gltf") == 0;
}

// A model and the files beside it (for a text model: its buffers and images), read once.
struct Model {
    platform::Bytes bytes;
    std::map<std::string, platform::Bytes> siblings;
    bool text = false;
};

std::optional<Model> readModel(const std::string& file) {
    const std::filesystem::path path = kCorpus + file;
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    Model model{platform::readWholeFile(path.string()), {}, isText(file)};
    if (model.text) {
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            if (entry.is_regular_file() && entry.path() != path) {
                model.siblings[entry.path().filename().string()] =
                        platform::readWholeFile(entry.path().string());
            }
        }
    }
    return model;
}

// Everything on one fake loop; images "decode" to a preset 1x1 pixel.
struct Library {
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    std::shared_ptr<platform::FakeFileSystem> files =
            std::make_shared<platform::FakeFileSystem>(loop);
    platform::ScopedServices scope{services()};
    kit::ConsoleCapture quiet;

    // A text model's buffers and images are read from memory, under the model's path.
    explicit Library(const Model& model) {
        for (const auto& [name, bytes] : model.siblings) {
            files->put("model/" + name, bytes);
        }
    }

    platform::Services services() {
        platform::Services s;
        s.loop = &loop;
        s.assets = std::make_shared<platform::FakeAssetBundle>(loop);
        s.files = files;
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

// The peer reads a text model's buffers and images from the same memory.
bool readSibling(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                 void* user) {
    const auto& siblings = *static_cast<const std::map<std::string, platform::Bytes>*>(user);
    const auto found = siblings.find(std::filesystem::path(path).filename().string());
    if (found == siblings.end()) {
        *error = "no file " + path;
        return false;
    }
    out->assign(found->second.begin(), found->second.end());
    return true;
}

tinygltf::Model peerLoad(const Model& source) {
    tinygltf::TinyGLTF peer;
    peer.SetImageLoader(noImage, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    bool loaded;
    if (source.text) {
        peer.SetFsCallbacks(
                {[](const std::string&, void*) { return true; },
                 [](const std::string& path, void*) { return path; }, readSibling, nullptr,
                 const_cast<std::map<std::string, platform::Bytes>*>(&source.siblings)});
        loaded = peer.LoadASCIIFromString(&model, &error, &warning,
                                          reinterpret_cast<const char*>(source.bytes.data()),
                                          static_cast<unsigned>(source.bytes.size()), "model");
    } else {
        loaded = peer.LoadBinaryFromMemory(&model, &error, &warning, source.bytes.data(),
                                           static_cast<unsigned>(source.bytes.size()));
    }
    if (!loaded) {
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

void checkCounts(const Model& model, const char* file) {
    Library library(model);
    const kit::Map result = library.load(platform::shareBytes(platform::Bytes(model.bytes)));
    auto& parser = *result.find("parser")->as<lib3d::loaders::GLTFParser>();
    const tinygltf::Model peer = peerLoad(model);
    if (built(library, parser, "node") != peer.nodes.size() ||
        built(library, parser, "mesh") != peer.meshes.size() ||
        built(library, parser, "accessor") != peer.accessors.size()) {
        throw std::runtime_error(std::string("node, mesh or accessor counts differ: ") + file);
    }
}

void BM_GltfParseAndBuild(benchmark::State& state) {
    const char* file = kFiles[state.range(0)];
    const std::optional<Model> model = readModel(file);
    if (!model) {
        state.SkipWithError("the corpus is absent");
        return;
    }
    checkCounts(*model, file);
    Library library(*model);
    const auto shared = platform::shareBytes(platform::Bytes(model->bytes));
    for (auto _ : state) {
        benchmark::DoNotOptimize(library.load(shared));
    }
    state.SetLabel(file);
}

void BM_PeerLoad(benchmark::State& state) {
    const char* file = kFiles[state.range(0)];
    const std::optional<Model> model = readModel(file);
    if (!model) {
        state.SkipWithError("the corpus is absent");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(peerLoad(*model));
    }
    state.SetLabel(file);
}

BENCHMARK(BM_GltfParseAndBuild)->DenseRange(0, kFileCount - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerLoad)->DenseRange(0, kFileCount - 1)->Unit(benchmark::kMicrosecond);

} // namespace
