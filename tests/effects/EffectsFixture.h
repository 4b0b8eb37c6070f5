#pragma once
// The effects' test fixture: the engine context on a fake clock with a seeded generator, a fake
// asset bundle the tests fill with small images of their own, and the shared GL context with one
// renderer for the whole program. Each test leaves the engine and the effects at their start
// values.
#include "effects/EffectsState.h"
#include "engine/World.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "platform/AssetBundle.h"
#include "platform/Platform.h"

#include <initializer_list>
#include <memory>
#include <optional>

namespace lib3d {
class Camera;
class Object3D;
class WebGLRenderer;
} // namespace lib3d

namespace effects::test {

using lib3d::test::FloatImage;
using lib3d::test::Image;

// The program's one renderer, made on first use on the shared context and disposed at the end.
lib3d::WebGLRenderer& renderer();

// Renders into a fresh width x height target (RGBA8, or RGBA32F) and reads it back.
Image render(const std::shared_ptr<lib3d::Object3D>& scene,
             const std::shared_ptr<lib3d::Camera>& camera, int width, int height, int samples = 0);
FloatImage renderFloat(const std::shared_ptr<lib3d::Object3D>& scene,
                       const std::shared_ptr<lib3d::Camera>& camera, int width, int height);

// How much a subject shows through a veil in front of it: over the pixels where the subject alone
// changes the background by more than 60 (channels summed), the change it makes with the veil
// there (`through`) beside the change it makes alone (`clear`).
struct SeenThrough {
    double clear = 0;
    double through = 0;
    int covered = 0;
};
SeenThrough seenThrough(const Image& background, const Image& subject, const Image& veil,
                        const Image& both);

// A width x height RGBA PNG of one colour, or of what `texel` gives each pixel.
std::vector<uint8_t> flatPng(int width, int height, uint8_t r, uint8_t g, uint8_t b,
                             uint8_t a = 255);

class EffectsTest : public lib3d::test::RenderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the loop until the future is ready and gives its value.
    template <class T>
    T await(kit::Future<T> f) {
        loop->runUntilIdle();
        EXPECT_TRUE(f.isReady());
        return f.get();
    }
    // The next values of the engine's random source, then 0.5 for ever.
    void script(std::vector<double> values);
    // Puts these files of the generated bundle (ZARVANE_BUNDLE_DIR, set by CTest) into the fake
    // one; false when there is no bundle. A file the bundle lacks fails the test.
    bool putBundleFiles(std::initializer_list<const char*> keys);

    std::shared_ptr<kit::FakeClock> clock;
    std::shared_ptr<kit::EventLoop> loop;
    std::shared_ptr<platform::FakeAssetBundle> assets;
    std::optional<platform::ScopedServices> services;
};

} // namespace effects::test
