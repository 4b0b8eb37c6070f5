#include "FuzzTargets.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/FileLoader.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/loaders/gltf/GLTFParser.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "platform/AssetBundle.h"
#include "platform/HttpClient.h"
#include "platform/ImageDecoder.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <memory>

namespace fuzz {

namespace {

// Runs the loop until the future finishes or nothing is left to run.
template <class T>
void settle(kit::EventLoop& loop, const kit::Future<T>& future) {
    while (!future.isReady() && loop.runUntilIdle() > 0) {
    }
}

// A specular-glossiness material's compile hook over a stand-in of the physical fragment text.
void patchProgram(const kit::Value& value) {
    const auto material = value.get<lib3d::loaders::GLTFMeshStandardSGMaterial>();
    if (!material || !material->compileHook) {
        return;
    }
    lib3d::WebGLParameters parameters;
    parameters.fragmentShader = "uniform float roughness;\nuniform float metalness;\n"
                                "#include <roughnessmap_pars_fragment>\n"
                                "#include <lights_physical_fragment>\n";
    kit::Object renderer;
    (*material->compileHook)(parameters, renderer);
}

// Every clip of a loaded model played on its scene through a mixer, inside and outside its keys.
void playClips(const kit::Map& result) {
    const kit::Value* scene = result.find("scene");
    const kit::Value* animations = result.find("animations");
    const auto root = scene ? scene->get<lib3d::Object3D>() : nullptr;
    if (!root || !animations || !animations->isList()) {
        return;
    }
    auto mixer = std::make_shared<lib3d::AnimationMixer>(root);
    for (const auto& clip : animations->asList()) {
        try {
            if (const auto action = mixer->clipAction(clip.get<lib3d::AnimationClip>())) {
                action->play();
            }
        } catch (const std::exception&) {
        }
    }
    for (const double delta : {0.0, 0.25, 0.5, 2.0, -3.0}) {
        mixer->update(delta);
    }
}

// The bounds of every geometry under a loaded object, as the first ray cast or cull works them
// out when the file gave none.
void computeBounds(const kit::Value& value) {
    const auto root = value.get<lib3d::Object3D>();
    if (!root) {
        return;
    }
    root->traverse([](lib3d::Object3D& node) {
        if (node.geometry) {
            node.geometry->computeBoundingBox();
            node.geometry->computeBoundingSphere();
        }
    });
}

} // namespace

int gltf(const uint8_t* data, size_t size) {
    auto clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop(clock);
    platform::Services services;
    services.loop = &loop;
    services.assets = std::make_shared<platform::FakeAssetBundle>(loop);
    services.files = std::make_shared<platform::FakeFileSystem>(loop);
    services.http = std::make_shared<platform::FakeHttpClient>(loop);
    services.imageDecoder = std::make_shared<platform::StbImageDecoder>();
    services.worker = std::make_shared<platform::InlineWorker>(loop);
    platform::ScopedServices scope(std::move(services));
    kit::ConsoleCapture quiet;

    using namespace lib3d::loaders;
    const auto bytes = platform::shareBytes(platform::Bytes(data, data + size));
    std::shared_ptr<GLTFParser> parser;
    try {
        parser = GLTFLoader().createParser(LoadedData::fromBytes(bytes), "model/");
    } catch (const std::exception&) {
        return 0;
    }
    auto parsed = parser->parse();
    settle(loop, parsed);
    if (parsed.isReady() && !parsed.error()) {
        playClips(parsed.get());
    }
    // Every view, accessor, texture, material, mesh, skin, node, camera and animation, whether or
    // not the document's scenes reach them.
    for (const char* type : {"bufferView", "accessor", "texture", "material", "mesh", "skin",
                             "node", "camera", "animation"}) {
        const kit::List* defs = nullptr;
        try {
            defs = parser->definitions(definitionsKey(type));
        } catch (const std::exception&) {
        }
        for (size_t i = 0; defs && i < defs->size() && i < 256; ++i) {
            auto f = parser->getDependency(type, static_cast<int64_t>(i));
            settle(loop, f);
            if (f.isReady()) {
                if (!f.error()) {
                    patchProgram(f.get());
                    computeBounds(f.get());
                }
            }
        }
    }
    // What the plugins attach to each node (lights), after their marks.
    try {
        const kit::List* nodes = parser->definitions("nodes");
        for (size_t i = 0; nodes && i < nodes->size() && i < 256; ++i) {
            auto f = parser->_invokeAll([i](GLTFExtension& e) {
                return e.createNodeAttachment ? e.createNodeAttachment(static_cast<int64_t>(i))
                                              : kit::Future<kit::Value>();
            });
            settle(loop, f);
            if (f.isReady()) {
                f.error();
            }
        }
    } catch (const std::exception&) {
    }
    loop.runUntilIdle();
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::gltf(data, size);
}
#endif
