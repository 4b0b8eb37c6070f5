// The windowed back end over a fake surface: the bring-up over the channel, a refused make-current,
// a context older than 4.5 core, and a hand-over that only remembers the texture's name.
#include "gl/KestovanGlPlugin.h"
#include "gl/platform/MethodChannelKestovanGl.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "gl/plugin/WindowedGlBackend.h"
#include "kit/Console.h"

#include <gtest/gtest.h>

namespace zgl {
namespace {

using kit::Map;
using kit::Value;

// Stands in for the window. The public fields let a test play a window that refuses its context or
// one with an older context, and the counter shows how often the back end asked for it.
class FakeSurface : public GlSurface {
public:
    bool makeCurrent() override {
        ++makeCurrentCalls;
        return accept;
    }
    int drawableWidth() const override { return 2880; }
    int drawableHeight() const override { return 1800; }
    int glMajorVersion() const override { return major; }
    int glMinorVersion() const override { return minor; }
    bool coreProfile() const override { return core; }

    bool accept = true;
    int major = 4;
    int minor = 5;
    bool core = true;
    int makeCurrentCalls = 0;
};

class WindowedBackendTest : public ::testing::Test {
protected:
    // The messenger and the platform instance are global, so they are set before each test and
    // cleared after it; otherwise a later test could reach this fixture's messenger.
    void SetUp() override {
        setPlatformMessenger(messenger);
        KestovanGlPlatform::setInstance(nullptr);
    }
    void TearDown() override {
        setPlatformMessenger(nullptr);
        KestovanGlPlatform::setInstance(nullptr);
    }

    // 1440 x 900 at a ratio of 2.0 is the surface's 2880 x 1800. Tests run the loop before reading
    // the future, because the answer travels over the channel.
    kit::Future<Map> initialize() {
        return plugin.initialize(Map{{"antialias", Value(true)},
                                     {"alpha", Value(false)},
                                     {"width", Value(1440)},
                                     {"height", Value(900)},
                                     {"dpr", Value(2.0)}});
    }

    // The order of these members matters: the loop takes the clock, the messenger takes the loop,
    // and the native side takes the messenger and the surface. Members are built from top to
    // bottom and destroyed in reverse, so each outlives those that refer to it.
    kit::ConsoleCapture console;
    FakeSurface surface;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    std::shared_ptr<InProcessMessenger> messenger = std::make_shared<InProcessMessenger>(loop);
    KestovanGlNativePlugin native{*messenger, WindowedGlBackend::factory(surface)};
    KestovanGlPlugin plugin{loop};
};

TEST_F(WindowedBackendTest, BringsUpOverTheChannelAndShowsTheHandedTextureItself) {
    kit::Future<Map> initialized = initialize();
    loop.runUntilIdle();
    ASSERT_NO_THROW(initialized.get());
    GlBackend* backend = native.backend(*plugin.textureId());
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->width(), 2880);
    EXPECT_EQ(backend->height(), 1800);
    EXPECT_EQ(backend->texture(), 0u);

    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();
    // The queued channel work runs first, then the fake clock moves on by a second without real
    // waiting, so both are over when the result is read.
    clock->advance(1000);
    ASSERT_TRUE(prepared.isReady());
    ASSERT_NO_THROW(prepared.get());
    EXPECT_EQ(surface.makeCurrentCalls, 1);
    // Entries 3 and 4 carry the version the surface reported, 4 and 5.
    EXPECT_EQ(plugin.egls()[3], 4);
    EXPECT_EQ(plugin.egls()[4], 5);

    // No GL context is current here: a hand-over that made any GL call would crash or fail.
    kit::Future<Value> updated = plugin.updateTexture(17);
    loop.runUntilIdle();
    ASSERT_NO_THROW(updated.get());
    EXPECT_EQ(backend->texture(), 17u);

    // "dispose" forgets the texture and leaves the window's context alone.
    kit::Future<void> disposed = plugin.dispose();
    loop.runUntilIdle();
    ASSERT_NO_THROW(disposed.get());
    // The id no longer finds a back end, so the pointer taken earlier must not be used from here
    // on.
    EXPECT_EQ(native.backend(*plugin.textureId()), nullptr);
    EXPECT_EQ(surface.makeCurrentCalls, 1);
}

TEST_F(WindowedBackendTest, ARefusedMakeCurrentFailsPrepareContext) {
    surface.accept = false;
    kit::Future<Map> initialized = initialize();
    loop.runUntilIdle();
    // A refusing window does not disturb initialize; the failure first shows in prepareContext,
    // after a single attempt.
    ASSERT_NO_THROW(initialized.get());
    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();
    clock->advance(1000);
    ASSERT_TRUE(prepared.isReady());
    EXPECT_THROW(prepared.get(), kit::StateError);
    EXPECT_EQ(surface.makeCurrentCalls, 1);
}

TEST_F(WindowedBackendTest, AContextOlderThanCoreFourFiveFailsInitialize) {
    struct Case {
        int major;
        int minor;
        bool core;
    };
    // 3.3 and 4.4 are too old, while 4.6 is new enough but lacks the core profile, so version and
    // profile are each shown to matter.
    for (const Case& c : {Case{3, 3, true}, Case{4, 4, true}, Case{4, 6, false}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) +
                     (c.core ? " core" : " compatibility"));
        surface.major = c.major;
        surface.minor = c.minor;
        surface.core = c.core;
        kit::Future<Map> initialized = initialize();
        loop.runUntilIdle();
        ASSERT_TRUE(initialized.isReady());
        // The refusal arises on the native side and reaches the caller as an error answer, hence a
        // ChannelError.
        EXPECT_THROW(initialized.get(), ChannelError);
    }
    // The same plugin and surface are used again, which shows that the failed attempts leave
    // nothing behind that blocks a later one.
    surface.major = 4;
    surface.minor = 6;
    surface.core = true;
    kit::Future<Map> later = initialize();
    loop.runUntilIdle();
    EXPECT_NO_THROW(later.get());
}

} // namespace
} // namespace zgl
