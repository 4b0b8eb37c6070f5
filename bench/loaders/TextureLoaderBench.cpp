// TextureLoader.loadAsync from bytes in memory (a Blob), the loop pumped until the texture is
// ready, against a plain decode of the same bytes plus one copy into a native array.
#include "gl/native_array/NativeArray.h"
#include "kit/EventLoop.h"
#include "lib3d/core/Blob.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/textures/Texture.h"
#include "platform/LocalFiles.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Times how long an encoded image takes to become pixels in a native array, once through the
// asynchronous loader and once through a direct stb_image call. Each benchmark reads its file
// before the timed loop, so disk access is not counted. The argument given at registration selects
// the file, and the same index labels the result.
const std::string kCorpus = ZARVANE_CORPUS_DIR;
const char* const kFiles[] = {"/images/jpeg/testorig.jpg",
                              "/gltf/LightsPunctualLamp/glTF/material0_normal.png"};

void BM_TextureLoaderLoadAsync(benchmark::State& state) {
    const auto bytes = platform::readWholeFile(kCorpus + kFiles[state.range(0)]);
    // Declared before the services that hold a reference to it, so it is destroyed after them.
    kit::EventLoop loop;
    // The real services: stb_image and a pool of two decode threads.
    platform::ScopedServices scope(platform::makeRealServices(loop, ""));
    auto blob = std::make_shared<lib3d::Blob>(bytes, kit::Map{});
    for (auto _ : state) {
        auto f = lib3d::loaders::TextureLoader().loadAsync(blob);
        while (!f.isReady()) {
            // Sleeps until something is posted to the loop or 100 ms pass; pump() then runs what
            // was posted. The timeout only bounds one wait, since the outer loop tests the future
            // again.
            loop.waitForPost(std::chrono::milliseconds(100));
            loop.pump();
        }
        benchmark::DoNotOptimize(f.get()->source->image()->data->rawData());
    }
    state.SetLabel(kFiles[state.range(0)]);
}
// Decoding happens on other threads, so this thread's CPU time would miss most of the work; wall
// time counts it.
BENCHMARK(BM_TextureLoaderLoadAsync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDecodeAndCopy(benchmark::State& state) {
    const auto bytes = platform::readWholeFile(kCorpus + kFiles[state.range(0)]);
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        int n = 0;
        // The final 4 forces four channels whatever the file holds, while n receives the file's
        // own count. The sizes below therefore use 4 and not n: a 1024 x 1024 image takes 4194304
        // bytes.
        uint8_t* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
        auto array = std::make_shared<zgl::Uint8Array>(int64_t(w) * h * 4);
        std::memcpy(array->rawData(), pixels, size_t(w) * h * 4);
        stbi_image_free(pixels);
        benchmark::DoNotOptimize(array->rawData());
    }
    state.SetLabel(kFiles[state.range(0)]);
}
BENCHMARK(BM_ReferenceDecodeAndCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
