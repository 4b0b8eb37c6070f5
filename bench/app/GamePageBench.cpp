// The game page at 1440 x 900, pixel ratio 1, on the software rasteriser, over the built bundle
// (ZARVANE_BUNDLE_DIR): the page's whole frame step (the world's updates, the drawing into the
// multisample target and its resolve, the UI frame with the 3D view, the swap, ended by glFinish)
// beside the bare renderer.render of the same scene into the same target with the swap (each alone,
// and the two in turn for their ratio); and
// "Begin" to the first 3D frame on the screen, split into the bring-up's fixed waits, the loads
// and the first frame. Headless: no window or X server needed.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"
#include "support/OneApp.h"
#include "support/Samples.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct World {
    std::string dir;
    std::unique_ptr<kit::ConsoleCapture> console;
    std::unique_ptr<app::App> app;
    std::unique_ptr<app::MyApp::State> root;
    std::shared_ptr<app::ZarvaneSplashPage> splash;
    app::ZarvanePage* page = nullptr;
    // When each start-up line first showed, from the press of "Begin".
    std::map<std::string, double> at;
    double firstFrame = 0;
    bool ok = false;

    World() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const char* bundle = std::getenv("ZARVANE_BUNDLE_DIR");
        if (bundle == nullptr || !std::filesystem::exists(std::string(bundle) + "/MANIFEST")) {
            std::fprintf(stderr, "no built bundle: set ZARVANE_BUNDLE_DIR\n");
            return;
        }
        char pattern[] = "/tmp/zarvane-bench-XXXXXX";
        dir = mkdtemp(pattern);
        console = std::make_unique<kit::ConsoleCapture>();
        app::App::Options options;
        options.settings.engine.assetRoot = bundle;
        options.settings.engine.preferencesPath = dir + "/preferences.json";
        options.settings.engine.randomSeed = 7;
        options.headless = app::HeadlessScreen::Options{1440, 900, 1.0};
        // The game's own frame pacing: the loading screen is drawn as often as a player sees it,
        // not after every turn of the loop (the frame benchmarks below draw their frames
        // themselves).
        app = std::make_unique<app::App>(std::move(options));
        root = app::MyApp().createState(*app);
        root->initState();
        splash = root->build(*app);
        splash->gamePage = [this] { return std::make_shared<app::ZarvanePage>(*app); };
        app->setHome(splash);
        app->turnUntil([&] { return app->ui().framesDrawn() > 0; });

        // "Begin", then turns until the first UI frame drawn with the world ready.
        const Clock::time_point begin = Clock::now();
        splash->state().start();
        page = static_cast<app::ZarvanePage*>(app->navigator().top());
        const char* lines[] = {"begin initialize", "begin prepare context", "done prepare context"};
        std::int64_t readyFrames = -1;
        const bool shown = app->turnUntil(
                [&] {
                    for (const char* line : lines) {
                        const auto& all = console->lines();
                        if (!at.count(line) &&
                            std::find(all.begin(), all.end(), line) != all.end()) {
                            at[line] = seconds(begin, Clock::now());
                        }
                    }
                    if (page->state().ready && readyFrames < 0) {
                        at["ready"] = seconds(begin, Clock::now());
                        readyFrames = app->ui().framesDrawn();
                    }
                    return readyFrames >= 0 && app->ui().framesDrawn() > readyFrames;
                },
                60000);
        glFinish();
        firstFrame = seconds(begin, Clock::now());
        ok = shown && at.size() == 4;
        if (!ok) {
            for (const std::string& line : console->lines()) {
                std::fprintf(stderr, "console: %s\n", line.c_str());
            }
        }
    }
    ~World() {
        if (app) {
            app->navigator().clear();
        }
        splash.reset();
        app.reset();
        root.reset();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }
};

// Made on first use, and released when the other app benchmark makes its world.
World& world() {
    static std::unique_ptr<World> w;
    if (!w) {
        zarvane::bench::takeWorldTurn([] { w.reset(); });
        w = std::make_unique<World>();
    }
    return *w;
}

// The started world, or null once the run is marked as failed.
World* startedWorld(benchmark::State& state) {
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("the game page did not start");
        return nullptr;
    }
    return &w;
}

double processCpuSeconds() {
    return zarvane::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// One frame step of the page, in seconds.
double frameStep(World& w) {
    const Clock::time_point start = Clock::now();
    w.page->state().animate();
    w.app->loop().pump();
    w.app->drawFrameNow();
    glFinish();
    return seconds(start, Clock::now());
}

// One bare render of the page's scene with its resolve and the swap, in seconds.
double bareRender(World& w) {
    app::ZarvanePage::State& s = w.page->state();
    const Clock::time_point start = Clock::now();
    s.renderer->setRenderTarget(s.rendertarget);
    s.renderer->render(s.scene, s.camera);
    w.app->window().swap();
    glFinish();
    return seconds(start, Clock::now());
}

// The page's whole frame step: the step itself (updates and render), the plugin's hand-over of the
// new 3D frame (posted by the step; the game's turn runs it before drawing), then the UI frame that
// shows it and swaps.
void BM_PageFrameStep(benchmark::State& state) {
    if (World* w = startedWorld(state)) {
        for (auto _ : state) {
            state.SetIterationTime(frameStep(*w));
        }
    }
}

// The same scene and camera drawn by the renderer alone into the same multisample target (the
// resolve comes with it), then the swap.
void BM_BareRender(benchmark::State& state) {
    if (World* w = startedWorld(state)) {
        for (auto _ : state) {
            state.SetIterationTime(bareRender(*w));
        }
    }
}

// The two above taken in turn, so that both meet the same load on a shared machine: their medians
// and the ratio, in wall time and in the CPU time of the whole process (the rasteriser's threads
// included), which a busy machine disturbs less.
void BM_FrameStepOverBareRender(benchmark::State& state) {
    World* w = startedWorld(state);
    if (w == nullptr) {
        return;
    }
    std::vector<double> step, bare, stepCpu, bareCpu;
    for (auto _ : state) {
        double cpu = processCpuSeconds();
        step.push_back(frameStep(*w));
        stepCpu.push_back(processCpuSeconds() - cpu);
        cpu = processCpuSeconds();
        bare.push_back(bareRender(*w));
        bareCpu.push_back(processCpuSeconds() - cpu);
        state.SetIterationTime(step.back() + bare.back());
    }
    const auto ms = [](const std::vector<double>& samples) {
        return zarvane::bench::median(samples) * 1000;
    };
    state.counters["step_ms"] = ms(step);
    state.counters["bare_ms"] = ms(bare);
    state.counters["ratio"] = ms(bare) > 0 ? ms(step) / ms(bare) : 0;
    state.counters["step_cpu_ms"] = ms(stepCpu);
    state.counters["bare_cpu_ms"] = ms(bareCpu);
}

// "Begin" to the first 3D frame on the screen, once, in seconds.
void BM_BeginToFirstFrame(benchmark::State& state) {
    World* w = startedWorld(state);
    if (w == nullptr) {
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(w->firstFrame);
    }
    // The bring-up's fixed waits: 100 ms before preparing the context and 1 s inside it.
    state.counters["fixed_waits_s"] = w->at["done prepare context"] - w->at["begin initialize"];
    state.counters["loads_s"] = w->at["ready"] - w->at["done prepare context"];
    state.counters["first_frame_s"] = w->firstFrame - w->at["ready"];
    state.counters["until_initialize_s"] = w->at["begin initialize"];
    state.counters["cores"] = std::thread::hardware_concurrency();
}

} // namespace

BENCHMARK(BM_BeginToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFrameStep)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(200)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRender)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(200)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStepOverBareRender)
        ->UseManualTime()
        ->Iterations(100)
        ->Unit(benchmark::kMillisecond);
