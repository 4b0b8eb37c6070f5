#pragma once
// The game page without a window: the whole application on a headless screen (one GL context for
// the UI and the 3D view, Mesa's software rasteriser), its loop on a fake clock that moves only
// when the test says, the built asset bundle with images decoded on the loop's own thread, the
// engine's fake audio device (every sound of the bundle known, 4 s long), preferences in a
// temporary folder and a seeded random generator.
//
// A test starts the page as the player does ("Begin" on the splash page), steps fake time, pushes
// input (each event delivered with its own UI frame, as the game delivers it) and reads the
// console lines and the UI's inventory. Tests are skipped when the bundle was not built.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "app/ui/Ui.h"
#include "engine/Updateable.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/scenes/Scene.h"
#include "platform/AudioPlayer.h"

#include <SDL.h>
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace app::test {

// The game's own window size.
struct PageOptions {
    int width = 1440;
    int height = 900;
    double devicePixelRatio = 1.0;
    std::uint64_t seed = 7;
    std::string serverUrl;
    std::string caBundle;
    // Written to the preferences file before the application starts (a JSON object's text).
    std::string preferences;
    // No page test reads the 3D view's pixels: it is drawn single-sampled (App::Options).
    int viewSamples = 0;
    // The render scale setting (empty: the preference, else automatic).
    std::string renderScale;
    // In place of the GL plugin's back ends (App::Options::glBackends).
    std::function<zgl::GlBackendFactory(zgl::GlBackendFactory)> glBackends;
};

// The game's own window size in points, at half a pixel per point: the UI keeps the layout of the
// game's size (positions are in points) over a quarter of its pixels, and its font atlas is a
// quarter the size. For suites that assert that layout but not the pixel size.
inline PageOptions gameLayout() {
    PageOptions o;
    o.devicePixelRatio = 0.5;
    return o;
}

// A small view, for the suites that assert nothing about the view's size or the layout at the
// game's own size: every frame step draws the whole world on the software rasteriser, and the page
// behaves the same at any size. Half a pixel per point too.
inline PageOptions smallView() {
    PageOptions o = gameLayout();
    o.width = 480;
    o.height = 300;
    return o;
}

class PageTest : public ::testing::Test {
protected:
    // Starts the application with setUpOptions(); a test that needs more overrides SetUp and
    // calls start().
    void SetUp() override { start(setUpOptions()); }
    // The game's own window size unless a suite asks for another.
    virtual PageOptions setUpOptions() const { return PageOptions(); }
    void TearDown() override;

    // The application over the built bundle, its splash page drawn once. Skips the test when the
    // bundle is missing.
    void start(const PageOptions& options);

    // "Begin" on the splash page: the new game page once it is on top, or null.
    ZarvanePage* begin();
    // begin(), then fake time until the world is ready (at most maxMs): the page, or null.
    ZarvanePage* startUp(std::int64_t maxMs = 20000);

    // Moves fake time forward by ms, in slices of at most sliceMs: each slice runs what falls due
    // and draws a UI frame when one was asked for.
    void step(std::int64_t ms, std::int64_t sliceMs = 16);
    // Steps until `done` holds or maxMs of fake time have passed; gives whether it held. With
    // realWaitMs above 0, each slice also waits that long in real time for a background thread's
    // post (HTTP replies).
    bool stepUntil(const std::function<bool()>& done, std::int64_t maxMs, std::int64_t sliceMs = 16,
                   int realWaitMs = 0);
    // Runs what is due now, then draws one UI frame (whether or not one was asked for).
    void frame();

    // Input, each event delivered at once with its own UI frame. Positions in logical pixels.
    void key(SDL_Keycode key, SDL_Scancode code, bool down);
    // The window gains or loses the input focus (the lifecycle's resumed and inactive).
    void focus(bool gained);
    void press(float x, float y);
    void move(float x, float y);
    void release(float x, float y);
    // A click in the middle of a recorded item, then a frame.
    void clickItem(const ui::InventoryItem& item);
    // Clicks the toolbar button with this tooltip (after a frame that lays it out).
    void clickTool(const std::string& tooltip);
    // A press at `from`, `steps` equal moves to `to` (one fake frame of stepMs between two) and,
    // when `thenRelease`, a release there.
    void drag(std::array<float, 2> from, std::array<float, 2> to, int steps,
              bool thenRelease = true, std::int64_t stepMs = 0);

    // The console lines so far.
    std::vector<std::string> lines() const { return console->lines(); }
    bool printed(const std::string& line) const;
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    // A recorded item of the last UI frame.
    const ui::InventoryItem* find(ui::InventoryItem::Kind kind, const std::string& text) const;

    // The game page on top, or null.
    ZarvanePage* page() const;
    // The RGBA of the last drawn UI frame at a logical position, once a test has asked the
    // application to keep its frames (app->keepFrames(true): a read-back per frame).
    std::array<int, 4> pixel(float x, float y) const;

    PageOptions options;
    std::string dir;
    std::string bundle;
    std::shared_ptr<kit::FakeClock> clock;
    std::shared_ptr<platform::FakeAudioDevice> audio;
    std::unique_ptr<kit::ConsoleCapture> console;
    std::unique_ptr<App> app;
    std::unique_ptr<MyApp::State> shell;
    std::shared_ptr<ZarvaneSplashPage> splash;

private:
    void mouse(Uint32 type, float x, float y);
};

// Records the delta of every frame step (the effects are updated once per step, before the
// drawing).
class StepRecorder : public engine::Updateable {
public:
    void update(double delta, double) override { deltas.push_back(delta); }
    std::vector<double> deltas;
};

// A page test whose world is started (the default options) before the test body runs, with a
// recorder of its frame steps.
class StartedPageTest : public PageTest {
protected:
    void SetUp() override;
    // Steps fake time until n more frame steps have run.
    void frameSteps(size_t n);
    // Drawing the scene costs `ms` of fake time, once per frame step.
    void costRender(std::int64_t ms);

    ZarvanePage* p = nullptr;
    std::shared_ptr<StepRecorder> recorder;
};

} // namespace app::test
