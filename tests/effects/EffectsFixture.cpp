/*
 * Runs effects on a repeatable engine and draws them off screen for tests to compare pixels. Two
 * lifetimes meet here: the renderer is made once and shared through rendererSlot, while SetUp
 * builds the clock, loop, world, assets and services anew for each test and TearDown lets the
 * world and services go. The render helpers differ only in target options and in how they read
 * back, and both pass through renderWith. Files and scripted random values go in after SetUp and
 * before the effect that uses them.
 */
#include "EffectsFixture.h"

#include "lib3d/core/Constants.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "support/PngWriter.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>

namespace effects::test {

namespace {

// Returns a reference to the pointer itself, so renderer() can fill the slot and the environment
// can empty it. Being local to a function, it is initialised before any caller sees it.
lib3d::WebGLRenderer*& rendererSlot() {
    static lib3d::WebGLRenderer* r = nullptr;
    return r;
}

// Disposes the renderer after the last test; the shared context itself lives for the program.
class RendererEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Null when no test has asked for the renderer.
        if (auto*& r = rendererSlot()) {
            r->dispose();
            delete r;
            r = nullptr;
        }
    }
};

// The initialiser registers the environment before the tests run, and GoogleTest then owns and
// deletes it. The variable is there only to make that call happen.
[[maybe_unused]] ::testing::Environment* const environment =
        ::testing::AddGlobalTestEnvironment(new RendererEnvironment);

template <class Read>
auto renderWith(const std::shared_ptr<lib3d::Object3D>& scene,
                const std::shared_ptr<lib3d::Camera>& camera, int width, int height,
                lib3d::WebGLRenderTargetOptions options, Read read) {
    auto& r = renderer();
    auto target = std::make_shared<lib3d::WebGLRenderTarget>(
            width, height, std::make_shared<lib3d::WebGLRenderTargetOptions>(options));
    r.setRenderTarget(target);
    r.render(scene, camera);
    const uint32_t framebuffer = r.properties->get(target).webglFramebuffer->at(0);
    // Must read before dispose() frees the target; `read` returns the image by value, and its type
    // decides what renderWith returns.
    auto image = read(*r.state, framebuffer);
    // The renderer is shared, so it must not be left pointing at a target that is about to be
    // disposed.
    r.setRenderTarget(nullptr);
    target->dispose();
    return image;
}

} // namespace

lib3d::WebGLRenderer& renderer() {
    auto*& r = rendererSlot();
    if (r == nullptr) {
        r = new lib3d::WebGLRenderer(lib3d::WebGLRendererOptions{
                .width = 160, .height = 100, .gl = lib3d::test::realContext()});
    }
    return *r;
}

Image render(const std::shared_ptr<lib3d::Object3D>& scene,
             const std::shared_ptr<lib3d::Camera>& camera, int width, int height, int samples) {
    lib3d::WebGLRenderTargetOptions options;
    // At 0 the field is left alone, keeping the target's default.
    if (samples > 0) {
        options.samples = samples;
    }
    return renderWith(scene, camera, width, height, options,
                      [&](lib3d::WebGLState& state, uint32_t fb) {
                          return lib3d::test::readPixels(state, fb, width, height);
                      });
}

FloatImage renderFloat(const std::shared_ptr<lib3d::Object3D>& scene,
                       const std::shared_ptr<lib3d::Camera>& camera, int width, int height) {
    lib3d::WebGLRenderTargetOptions options;
    // Float texels keep values above 1 or below 0, which eight-bit channels would clamp.
    options.type = lib3d::FloatType;
    return renderWith(scene, camera, width, height, options,
                      [&](lib3d::WebGLState& state, uint32_t fb) {
                          return lib3d::test::readFloatPixels(state, fb, width, height);
                      });
}

std::vector<uint8_t> flatPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {r, g, b, a});
    }
    return testsupport::encodePng(width, height, 4, pixels);
}

// Each step needs the one before it: the clock drives the loop, the loop starts the world and
// carries the assets, and the services are built on both.
void EffectsTest::SetUp() {
    RenderTest::SetUp();
    clock = std::make_shared<kit::FakeClock>(1'700'000'000'000);
    loop = std::make_shared<kit::EventLoop>(clock);
    engine::Settings settings;
    settings.randomSeed = 11;
    engine::World::current().start(loop, settings);
    assets = std::make_shared<platform::FakeAssetBundle>(*loop);
    services.emplace(platform::makeInlineImageServices(*loop, assets));
}

// Effects are reset while the world and services still stand, and the base fixture goes last.
void EffectsTest::TearDown() {
    Effects::reset();
    engine::World::current().reset();
    services.reset();
    RenderTest::TearDown();
}

SeenThrough seenThrough(const Image& background, const Image& subject, const Image& veil,
                        const Image& both) {
    SeenThrough out;
    // The loops take their bounds from `background`, so the other three images must be at least as
    // large.
    for (int y = 0; y < background.height; ++y) {
        for (int x = 0; x < background.width; ++x) {
            double own = 0, shown = 0;
            for (int c = 0; c < 3; ++c) {
                own += std::abs(subject.at(x, y)[c] - background.at(x, y)[c]);
                shown += std::abs(both.at(x, y)[c] - veil.at(x, y)[c]);
            }
            // With background (10, 10, 10) and subject (110, 60, 10), `own` is 150 and the pixel
            // counts; exactly 60 does not. If the veiled pair differs by 30 there, through / clear
            // is 0.2. With no pixel counted all three stay 0, so check `covered` before dividing.
            if (own > 60) {
                ++out.covered;
                out.clear += own;
                out.through += shown;
            }
        }
    }
    return out;
}

bool EffectsTest::putBundleFiles(std::initializer_list<const char*> keys) {
    const char* dir = std::getenv("ZARVANE_BUNDLE_DIR");
    // Unset and empty both mean there is no bundle.
    if (!dir || !*dir) {
        return false;
    }
    for (const char* key : keys) {
        std::ifstream in(std::string(dir) + "/" + key, std::ios::binary);
        // A missing file records a failure but doesn't stop the loop: an empty asset is put under
        // its key and the result is still true.
        EXPECT_TRUE(in) << key;
        assets->put(key, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    return true;
}

void EffectsTest::script(std::vector<double> values) {
    // Held by shared_ptr so the queue outlives this call and copies of the callback draw from the
    // same one. script({0.1, 0.9}) yields 0.1, 0.9, then 0.5 from there on.
    auto queue = std::make_shared<std::deque<double>>(values.begin(), values.end());
    engine::World::current().setRandomSource([queue] {
        if (queue->empty()) {
            return 0.5;
        }
        const double v = queue->front();
        queue->pop_front();
        return v;
    });
}

} // namespace effects::test
