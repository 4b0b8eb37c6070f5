#include "app/App.h"

#include "app/BundleFiles.h"
#include "engine/Input.h"
#include "gl/platform/MethodChannel.h"
#include "gl/platform/MethodChannelKestovanGl.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "kit/Console.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "platform/AssetBundle.h"
#include "platform/ImageDecoder.h"
#include "platform/ImageEncoder.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <csignal>

namespace app {

namespace {

volatile std::sig_atomic_t quitSignalled = 0;

// The quit path waits this long for a game page's exit (its server request is bounded the same).
constexpr int64_t kExitBoundMs = 10000;
// While a sent frame is not yet shown, the loop looks at least this often whether it is done.
constexpr int64_t kSentFramePollMs = 2;

std::optional<ui::UiInput> uiInput(const SDL_Event& e) {
    ui::UiInput in;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            in.kind = ui::UiInput::Kind::pointerMove;
            in.x = static_cast<float>(e.motion.x);
            in.y = static_cast<float>(e.motion.y);
            return in;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            in.kind = ui::UiInput::Kind::pointerButton;
            in.x = static_cast<float>(e.button.x);
            in.y = static_cast<float>(e.button.y);
            in.down = e.type == SDL_MOUSEBUTTONDOWN;
            in.clicks = std::max<int>(1, e.button.clicks);
            in.button = e.button.button == SDL_BUTTON_LEFT     ? 0
                        : e.button.button == SDL_BUTTON_RIGHT  ? 1
                        : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                               : 3;
            return in;
        case SDL_MOUSEWHEEL:
            in.kind = ui::UiInput::Kind::wheel;
            in.x = e.wheel.preciseX;
            in.y = e.wheel.preciseY;
            return in;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key stays down in the UI until its key-up: its repeats would only queue
            // behind one another (one change per key a frame) and hold the key-up back.
            if (e.key.keysym.scancode >= 512 || e.key.repeat != 0) {
                return std::nullopt;
            }
            in.kind = ui::UiInput::Kind::key;
            in.key = e.key.keysym.scancode;
            in.down = e.type == SDL_KEYDOWN;
            return in;
        case SDL_TEXTINPUT:
            in.kind = ui::UiInput::Kind::text;
            in.text = e.text.text;
            return in;
        default:
            return std::nullopt;
    }
}

kit::Future<std::shared_ptr<platform::DecodedImage>> loadPicture(std::string path) {
    // Named steps, no temporaries inside the awaits: g++ 12 mishandles some of those.
    const platform::Services& services = platform::services();
    kit::Future<platform::SharedBytes> loading = services.requireAssets().load(path);
    platform::SharedBytes bytes = co_await loading;
    std::shared_ptr<platform::ImageDecoder> decoder = services.requireImageDecoder();
    std::function<std::shared_ptr<platform::DecodedImage>()> job = [bytes, decoder] {
        return std::make_shared<platform::DecodedImage>(decoder->decode(*bytes));
    };
    kit::Future<std::shared_ptr<platform::DecodedImage>> decoding =
            services.requireWorker().run(std::move(job));
    std::shared_ptr<platform::DecodedImage> image = co_await decoding;
    co_return image;
}

} // namespace

App::App(Options options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<kit::MonotonicClock>()),
      loop_(clock_) {
    // Before the window: the console says it even where no window can open.
    if (!options_.neededFiles.empty()) {
        bundleProblem_ = app::bundleProblem(platform::checkBundleFolder(
                options_.settings.engine.assetRoot, options_.neededFiles));
        for (const std::string& line : bundleProblem_) {
            kit::console::log(line);
        }
    }
    if (options_.headless) {
        window_ = std::make_unique<HeadlessScreen>(*options_.headless);
        if (!window_->makeCurrent()) {
            throw kit::StateError("the headless screen's GL context cannot be made current");
        }
        lifecycle_ = Lifecycle(true);
    } else {
        window_ = std::make_unique<Window>(options_.window);
        if (!window_->makeCurrent()) {
            throw kit::StateError(std::string("the window's GL context cannot be made current: ") +
                                  SDL_GetError());
        }
        lifecycle_ =
                Lifecycle((SDL_GetWindowFlags(window_->sdlWindow()) & SDL_WINDOW_INPUT_FOCUS) != 0);
    }

    platform::Services services =
            options_.services
                    ? options_.services(loop_)
                    : platform::makeRealServices(loop_, options_.settings.engine.assetRoot);
    const std::string& preferencesPath = options_.settings.engine.preferencesPath;
    auto preferencesFile =
            std::make_shared<platform::JsonFilePreferences>(preferencesPath, *services.worker);
    savesPreferences_ = preferencesFile->saving();
    if (!savesPreferences_) {
        kit::console::log("Preferences \"" + preferencesPath +
                          "\" are in use by another Zarvane game: this one saves nothing of its "
                          "settings or progress");
    }
    preferences_ = std::make_shared<TrackedPreferences>(std::move(preferencesFile));
    services.preferences = preferences_;
    // One audio device for the process, shared by every world's players (silent ones, which still
    // know durations, when no output can be opened).
    services.audio =
            options_.audio ? options_.audio(services) : platform::makeAudioDevice(services);
    platform::installServices(std::move(services));

    messenger_ = std::make_shared<zgl::InProcessMessenger>(loop_);
    zgl::setPlatformMessenger(messenger_);
    zgl::GlBackendFactory backends = zgl::WindowedGlBackend::factory(*window_);
    if (options_.glBackends) {
        backends = options_.glBackends(std::move(backends));
    }
    glPlugin_ = std::make_unique<zgl::KestovanGlNativePlugin>(*messenger_, std::move(backends));

    ui::Ui::Options uiOptions;
    uiOptions.width = static_cast<float>(window_->width());
    uiOptions.height = static_cast<float>(window_->height());
    uiOptions.devicePixelRatio = static_cast<float>(window_->devicePixelRatio());
    uiOptions.fontDir = options_.settings.engine.assetRoot + "/assets/fonts";
    uiOptions.fonts = {{30, true}, {17, true}, {20, true}, {18, false}};
    uiOptions.loadPicture = [](const std::string& path) { return loadPicture(path); };
    uiOptions.clipboard = options_.clipboard  ? options_.clipboard
                          : options_.headless ? std::make_shared<FakeClipboard>()
                                              : makeSdlClipboard();
    ui_ = std::make_unique<ui::Ui>(std::move(uiOptions));
    preferences_->onFirstFailure([this](const std::string& reason) {
        // A write may still fail while the app closes, after its UI has gone.
        if (ui_) {
            ui_->toast("Settings cannot be saved: " + reason);
        }
    });
    ui_->setAfterDraw([this] {
        if (std::shared_ptr<lib3d::WebGLRenderer> renderer = liveRenderer_.lock()) {
            renderer->state->reset();
            ++stateResets_;
        }
    });
}

App::~App() {
    navigator_.clear();
    // What the pages' disposal asked of the GL plugin (the release of their textures) is answered
    // while the plugin is still there: a request left unanswered would fail its caller at the end.
    loop_.runUntilIdle();
    // A preference write in flight finishes (for a bounded time) while the worker and the files it
    // uses still exist. The bound is real time, not the loop's clock: the write runs on a real
    // thread, and a fake clock would never end the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (preferences_ && preferences_->pending() > 0 && std::chrono::steady_clock::now() < end) {
        loop_.waitForPost(std::chrono::milliseconds(50));
        loop_.runUntilIdle();
    }
    window_->makeCurrent();
    showSentFrame(true);
    ui_.reset();
    glPlugin_.reset();
    zgl::setPlatformMessenger(nullptr);
    messenger_.reset();
    // Pending worker jobs finish before the services (and the loop they post to) go.
    platform::resetServices();
    loop_.runUntilIdle();
    window_.reset();
}

void App::setHome(std::shared_ptr<Page> home) {
    navigator_.clear();
    navigator_.push(std::move(home));
    ui_->requestFrame();
}

int App::run() {
    while (turn()) {
    }
    return 0;
}

bool App::turnUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        if (!turn(10)) {
            return done();
        }
    }
    return true;
}

void App::pushEvent(SDL_Event event) {
    if (window_->sdlWindow() == nullptr) {
        // No window system: the event arrives at once, as if this turn had pumped it.
        handleEvent(event);
        return;
    }
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        event.button.windowID = window_->id();
        SDL_WarpMouseInWindow(window_->sdlWindow(), event.button.x, event.button.y);
    } else if (event.type == SDL_MOUSEMOTION) {
        event.motion.windowID = window_->id();
        SDL_WarpMouseInWindow(window_->sdlWindow(), event.motion.x, event.motion.y);
    }
    SDL_PushEvent(&event);
}

void App::requestQuitFromSignal() {
    quitSignalled = 1;
}

bool App::turn(int maxWaitMs) {
    if (finished_) {
        return false;
    }
    if (quitSignalled != 0) {
        quitSignalled = 0;
        quit();
    }
    // Frames are paced on the loop's clock, so a fake clock paces them in tests as it moves timers.
    const int64_t sinceFrame =
            frameDrawnOnce_ ? clock_->nowMs() - lastFrameMs_ : options_.frameIntervalMs;
    int64_t wait = maxWaitMs;
    if (auto next = loop_.nextTimerDelayMs()) {
        wait = std::min<int64_t>(wait, *next);
    }
    if (ui_->frameRequested() || !pending_.empty()) {
        wait = std::min<int64_t>(wait, std::max<int64_t>(0, options_.frameIntervalMs - sinceFrame));
    }
    if (loop_.hasQueuedTasks()) {
        wait = 0;
    }
    // Pictures decode on the worker, whose results arrive as posts: never sleep long then.
    wait = std::min<int64_t>(wait, 16);
    if (!showSentFrame(false)) {
        wait = std::min<int64_t>(wait, kSentFramePollMs);
    }

    SDL_Event event;
    if (window_->sdlWindow() == nullptr) {
        // Headless: events come straight from the test; only a worker's post ends the wait early.
        loop_.waitForPost(std::chrono::milliseconds(wait));
    } else if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0) {
        handleEvent(event);
        while (SDL_PollEvent(&event) != 0) {
            handleEvent(event);
        }
    }
    loop_.pump();

    const int64_t elapsed = clock_->nowMs() - lastFrameMs_;
    if (!finished_ && (ui_->frameRequested() || !pending_.empty()) &&
        (!frameDrawnOnce_ || elapsed >= options_.frameIntervalMs)) {
        drawFrame();
    }
    return !finished_;
}

void App::handleEvent(const SDL_Event& event) {
    const AppLifecycleState before = lifecycle_.state();
    const bool wasFocused = lifecycle_.focused();
    lifecycle_.onEvent(event);
    if (wasFocused && !lifecycle_.focused()) {
        // A press and the held keys end with the focus, in their place among the input given.
        PendingInput lost;
        lost.focusLost = true;
        mapper_.cancelPresses(lost.records);
        pending_.push_back(std::move(lost));
        ui_->requestFrame();
    }
    if (lifecycle_.state() == AppLifecycleState::detached && before != lifecycle_.state()) {
        quit();
        return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        ui_->requestFrame();
    }
    PendingInput entry;
    if (auto in = uiInput(event)) {
        ui_->input(*in);
        entry.uiEvents = 1;
    }
    mapper_.map(event, window_->width(), window_->height(), entry.records);
    if (entry.uiEvents > 0 || !entry.records.empty()) {
        pending_.push_back(std::move(entry));
        ui_->requestFrame();
    }
}

engine::DomLikeListenableState* App::surface() const {
    Page* page = navigator_.top();
    return page != nullptr ? page->surface() : nullptr;
}

bool App::showSentFrame(bool wait) {
    if (!sent_) {
        return true;
    }
    window_->makeCurrent();
    const auto fence = static_cast<GLsync>(sent_->fence);
    GLenum state = glClientWaitSync(fence, 0, 0);
    if (state == GL_TIMEOUT_EXPIRED && !wait) {
        return false;
    }
    // The wait's bound only stops a hang (a frame is done in seconds at the very worst); past
    // it the frame is shown as it is.
    for (int i = 0; state == GL_TIMEOUT_EXPIRED && i < 60; ++i) {
        state = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    }
    glDeleteSync(fence);
    std::vector<std::function<void(std::int64_t)>> done = std::move(sent_->done);
    sent_.reset();
    swapAndReport(std::move(done));
    return true;
}

void App::swapAndReport(std::vector<std::function<void(std::int64_t)>> done) {
    window_->swap();
    const int64_t now = clock_->nowMicros();
    for (auto& call : done) {
        call(now);
    }
}

void App::drawFrame() {
    window_->makeCurrent();
    // The back buffer is drawn again: the frame in it is shown first.
    showSentFrame(true);
    const int64_t nowMicros = clock_->nowMicros();
    const double seconds =
            frameDrawnOnce_ ? static_cast<double>(nowMicros - lastFrameMicros_) / 1e6 : 1 / 60.0;
    lastFrameMicros_ = nowMicros;
    lastFrameMs_ = nowMicros / 1000;
    frameDrawnOnce_ = true;

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, window_->drawableWidth(), window_->drawableHeight());
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    const bool fieldHadKeys = ui_->textFieldActive();
    const ui::Ui::FrameInput taken = ui_->beginFrame(seconds);
    navigator_.beginBuild();
    if (Page* page = navigator_.top()) {
        page->build(*ui_, ImGui::GetWindowDrawList());
    }
    ui_->endFrame();
    if (!screenshotPath_.empty() || keepFrames_) {
        int w = 0;
        int h = 0;
        std::vector<std::uint8_t> pixels = window_->readBackBuffer(w, h);
        if (!screenshotPath_.empty()) {
            if (!platform::writePng(screenshotPath_, pixels, w, h, 4)) {
                kit::console::log("screenshot " + screenshotPath_ + " could not be written");
            }
            screenshotPath_.clear();
        }
        lastFrame_ = std::move(pixels);
        lastFrameWidth_ = w;
        lastFrameHeight_ = h;
    }
    std::vector<std::function<void(std::int64_t)>> done = std::move(nextFrameDone_);
    nextFrameDone_.clear();
    if (window_->sdlWindow() != nullptr && !options_.showFramesAtOnce) {
        sent_ = SentFrame{glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), std::move(done)};
        glFlush();
    } else {
        // A headless screen shows nothing: its swap finishes the frame at once, so a reading of
        // the time after it is honest.
        swapAndReport(std::move(done));
    }
    // A page that left itself during its build goes now, its last frame drawn.
    navigator_.endBuild();
    deliverInput(taken, fieldHadKeys);
    ui_->runAfterFrame();
    if (engine::DomLikeListenableState* s = surface()) {
        s->afterFrame(ui_->width(), ui_->height());
    }
}

void App::deliverInput(ui::Ui::FrameInput taken, bool fieldHadKeys) {
    // Entries whose UI events this frame took (or that had none) go to the surface now, in the
    // order they came; the first one left waits with everything after it.
    int left = taken.events;
    while (!pending_.empty() && pending_.front().uiEvents <= left) {
        left -= pending_.front().uiEvents;
        surfaceInput_.queue(pending_.front().records);
        if (pending_.front().focusLost) {
            surfaceInput_.queueFocusLoss();
        }
        pending_.pop_front();
    }
    std::vector<InputRecord> records;
    const bool dialogOpen = ui_->dialogOpen();
    if (dialogOpen && !dialogWasOpen_) {
        // A dialog opening ends the presses under it.
        mapper_.cancelPresses(records);
    }
    // Whose the frame's input is follows the dialog's state over the frame (the input table).
    const ui::input::Dialog dialog = ui::input::dialogOver(dialogWasOpen_, dialogOpen);
    dialogWasOpen_ = dialogOpen;
    surfaceInput_.queue(records);
    engine::DomLikeListenableState* s = surface();
    if (s != nullptr) {
        // The surface covers the whole window.
        s->box = engine::SurfaceBox{0, 0, ui_->width(), ui_->height()};
    }
    surfaceInput_.deliver(s, dialog, fieldHadKeys);
}

void App::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    lifecycle_.change(AppLifecycleState::detached);
    quitDone_ = quitPath();
}

kit::Future<void> App::quitPath() {
    if (Page* page = navigator_.top(); page != nullptr && page->isGamePage()) {
        kit::Completer<void> bounded;
        kit::Future<void> exit = page->exit();
        kit::TimerHandle timer = loop_.runAfter(kExitBoundMs, [bounded]() mutable {
            if (!bounded.isCompleted()) {
                kit::console::log("exit: the game page did not finish in time");
                bounded.complete();
            }
        });
        exit.onComplete([exit, bounded, timer]() mutable {
            timer.cancel();
            try {
                exit.get();
            } catch (const std::exception& e) {
                kit::console::log(std::string("exit: ") + e.what());
            }
            if (!bounded.isCompleted()) {
                bounded.complete();
            }
        });
        co_await bounded.future();
    }
    co_await preferences_->idle();
    navigator_.clear();
    finished_ = true;
}

} // namespace app
