#pragma once
// The application: the window, the UI layer, the page stack, the lifecycle, the platform services
// and the GL plugin's native side over the window's context, driven by one main loop. Each turn
// waits for an SDL event or the next due timer, pumps the SDL events (the UI first, then the input
// mapping into a queue), runs the due loop tasks and timers, draws a UI frame when one was asked
// for (at most one per 16 ms), then hands the queued input records to the top page's input surface
// and runs the after-frame callbacks. Closing the window ends the loop through the quit path.
//
// A window's frame is sent to the rasteriser and shown (swapped) once the rasteriser has finished
// it, which the loop's turns look for, or at the latest when the next frame needs the back buffer:
// the swap of a software rasteriser waits for the frame's pixels, and the loop's rest between two
// steps is better spent with the rasteriser at work than idle behind that wait.
//
// Tests drive the same loop: they push SDL events between turns and wait for conditions with a
// bound (turnUntil), and can ask for the back buffer of the next frame. A headless application
// (tests, benchmarks) draws on a headless screen instead of a window, may run on a fake clock with
// services of the test's choosing, and takes its events straight from the test.
#include "app/EngineGameSound.h"
#include "app/Page.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HeadlessScreen.h"
#include "app/platform/InputMapper.h"
#include "app/platform/Lifecycle.h"
#include "app/platform/Settings.h"
#include "app/platform/SurfaceInput.h"
#include "app/platform/TrackedPreferences.h"
#include "app/platform/Window.h"
#include "app/ui/Ui.h"
#include "gl/plugin/GlBackend.h"
#include "kit/EventLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lib3d {
class WebGLRenderer;
}

namespace platform {
class AudioDevice;
struct Services;
} // namespace platform

namespace zgl {
class InProcessMessenger;
class KestovanGlNativePlugin;
} // namespace zgl

namespace app {

class App {
public:
    struct Options {
        Settings settings;
        Window::Options window;
        // Least time between two UI frames, in milliseconds.
        int frameIntervalMs = 16;
        // Draws on a headless screen of this size and pixel ratio instead of opening a window.
        std::optional<HeadlessScreen::Options> headless;
        // The one clock of the loop, the engine's wall time and the frame pacing (a monotonic
        // one when none is given).
        std::shared_ptr<kit::Clock> clock;
        // The platform services over the loop (the real ones when none is given) and the audio
        // device over them (OpenAL Soft when none is given). The preferences file is the App's.
        std::function<platform::Services(kit::EventLoop&)> services;
        std::function<std::shared_ptr<platform::AudioDevice>(const platform::Services&)> audio;
        // The GL plugin's back ends, made from the window's own factory (tests put failing ones
        // in its place); the window's own when none is given.
        std::function<zgl::GlBackendFactory(zgl::GlBackendFactory)> glBackends;
        // The desktop's clipboard (the window system's when none is given; a headless app's
        // own stand-in held in memory).
        std::shared_ptr<Clipboard> clipboard;
        // Samples per pixel of the game page's 3D view. Tests that read none of the view's pixels
        // draw it single-sampled: on the software rasteriser the samples and their resolve are a
        // fifth of a frame's work.
        int viewSamples = 4;
        // The files the game needs in its bundle (settings.engine.assetRoot), looked for at
        // start: where any is missing the start says so, on the console and on the splash page in
        // place of "Begin". None: nothing is looked for (tests bring bundles of a few files).
        std::span<const std::string_view> neededFiles;
        // Shows each window frame as it is drawn, the swap waiting for the rasteriser to finish
        // it, as the loop once did: the reference of the frame loop's benchmark.
        bool showFramesAtOnce = false;
    };

    // Opens the window, installs the platform services and the GL plugin's native side.
    // kit::StateError when the window or its context cannot be made.
    explicit App(Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs turns until the quit path has finished; gives the process's exit status.
    int run();
    // One turn, waiting at most `maxWaitMs` for an event or a timer. False once the quit path
    // has finished.
    bool turn(int maxWaitMs = 100);
    // Turns until `done` holds or `timeoutMs` of real time passes; gives whether it held.
    bool turnUntil(const std::function<bool()>& done, int timeoutMs = 10000);

    // Starts the quit path (as a window close does): "detached", the game page's exit, the
    // pending preference writes, then the loop ends.
    void quit();
    bool finished() const { return finished_; }
    // Async-signal-safe: the next turn of any running app starts the quit path (a terminate or
    // interrupt signal ends the game the way closing its window does).
    static void requestQuitFromSignal();

    Screen& window() { return *window_; }
    ui::Ui& ui() { return *ui_; }
    Navigator& navigator() { return navigator_; }
    Lifecycle& lifecycle() { return lifecycle_; }
    kit::EventLoop& loop() { return loop_; }
    const Settings& settings() const { return options_.settings; }
    int viewSamples() const { return options_.viewSamples; }
    TrackedPreferences& preferences() { return *preferences_; }
    // False when another game held the preferences file as this one started: this one keeps its
    // changes for the run and saves none of them.
    bool savesPreferences() const { return savesPreferences_; }
    // What the bundle lacks of the needed files and how to point the game at them; empty when
    // nothing is missing.
    const std::vector<std::string>& bundleProblem() const { return bundleProblem_; }
    GameSound& sound() { return *sound_; }
    std::shared_ptr<GameSound> soundShared() const { return sound_; }
    void setSound(std::shared_ptr<GameSound> sound) { sound_ = std::move(sound); }
    // Where the plugin facade sends its requests.
    zgl::InProcessMessenger& messenger() { return *messenger_; }
    zgl::KestovanGlNativePlugin& glPlugin() { return *glPlugin_; }

    // The renderer whose GL state cache is reset after every UI draw (the UI changes GL state
    // behind its back). Held weakly: a page's renderer goes with the page.
    void setLiveRenderer(std::weak_ptr<lib3d::WebGLRenderer> renderer) {
        liveRenderer_ = std::move(renderer);
    }
    // How many times a live renderer's state was reset.
    std::int64_t stateResets() const { return stateResets_; }
    // Calls `done`, once, with the loop clock's time (microseconds) at which the rasteriser is
    // found to have finished the next UI frame drawn, and with it all the GL work sent before.
    void whenNextFrameDone(std::function<void(std::int64_t doneMicros)> done) {
        nextFrameDone_.push_back(std::move(done));
    }

    // Pushes pages: `home` becomes the bottom of the stack.
    void setHome(std::shared_ptr<Page> home);

    // Test support: queues an SDL event as if the window system sent it (mouse events warp the
    // pointer first).
    void pushEvent(SDL_Event event);
    // Writes the back buffer of the next drawn UI frame, before its swap, to a PNG.
    void screenshotNextFrame(std::string path) { screenshotPath_ = std::move(path); }
    // The kept frame itself: a test reads many pixels of one frame, and a frame is megabytes.
    const std::vector<std::uint8_t>& lastFramePixels(int& width, int& height) const {
        width = lastFrameWidth_;
        height = lastFrameHeight_;
        return lastFrame_;
    }
    // Draws a UI frame at once, whether or not one was asked for (benchmarks).
    void drawFrameNow() { drawFrame(); }
    // Keeps each frame's back buffer in memory (test support).
    void keepFrames(bool on) { keepFrames_ = on; }

private:
    // The records of one window-system event, held until the UI frame that takes its UI event
    // (see ui::Ui::FrameInput).
    struct PendingInput {
        int uiEvents = 0;
        std::vector<InputRecord> records;
        bool focusLost = false; // the window lost the input focus here
    };

    // A window's frame sent to the rasteriser and not yet shown.
    struct SentFrame {
        void* fence = nullptr; // the GLsync after its last command
        std::vector<std::function<void(std::int64_t)>> done;
    };

    void handleEvent(const SDL_Event& event);
    void drawFrame();
    // Shows the sent frame if the rasteriser has finished it, or once it has when `wait`. True
    // when none is left waiting.
    bool showSentFrame(bool wait);
    // Swaps the window, then tells `done` the time.
    void swapAndReport(std::vector<std::function<void(std::int64_t)>> done);
    // `fieldHadKeys`: a text field had the keyboard as the frame began.
    void deliverInput(ui::Ui::FrameInput taken, bool fieldHadKeys);
    engine::DomLikeListenableState* surface() const;
    kit::Future<void> quitPath();

    Options options_;
    std::shared_ptr<kit::Clock> clock_;
    kit::EventLoop loop_;
    std::unique_ptr<Screen> window_;
    std::shared_ptr<zgl::InProcessMessenger> messenger_;
    std::unique_ptr<zgl::KestovanGlNativePlugin> glPlugin_;
    std::shared_ptr<TrackedPreferences> preferences_;
    bool savesPreferences_ = true;
    std::vector<std::string> bundleProblem_;
    std::unique_ptr<ui::Ui> ui_;
    std::shared_ptr<GameSound> sound_ = std::make_shared<EngineGameSound>();
    Navigator navigator_;
    std::weak_ptr<lib3d::WebGLRenderer> liveRenderer_;
    std::int64_t stateResets_ = 0;
    std::optional<SentFrame> sent_;
    std::vector<std::function<void(std::int64_t)>> nextFrameDone_;
    Lifecycle lifecycle_;
    InputMapper mapper_;
    SurfaceInput surfaceInput_;
    std::deque<PendingInput> pending_;
    // When the last UI frame was drawn, on clock_.
    int64_t lastFrameMicros_ = 0;
    int64_t lastFrameMs_ = 0;
    bool frameDrawnOnce_ = false;
    bool dialogWasOpen_ = false;
    bool quitting_ = false;
    bool finished_ = false;
    kit::Future<void> quitDone_;
    std::string screenshotPath_;
    bool keepFrames_ = false;
    std::vector<std::uint8_t> lastFrame_;
    int lastFrameWidth_ = 0;
    int lastFrameHeight_ = 0;
};

} // namespace app
