// What a frame of the game page costs where the player starts (no saved place: the start place
// and its turn), at noon and at 22:00, over the built bundle (ZARVANE_BUNDLE_DIR), on the
// software rasteriser with its default thread count:
// - BM_FrameCpuSplit, headless at 1440 x 900, with the render scale fixed at 1, 0.75 and 0.5: the
//   CPU time of a frame on the rasteriser's threads and on the main thread (each thread's own CPU
//   clock), the frame step's own time (the world's updates and the drawing sent, wall and main
//   thread CPU) and the whole frame (step, UI frame, swap, ended by glFinish);
// - BM_WindowedFrames, in the 1440 x 900 window (run under xvfb-run -a -s "-screen 0
//   1440x900x24"; skipped without a display), the game's own loop on the real clock for 10 s once
//   the automatic scale has had time to settle: frame steps a second, the scale reached and the
//   CPU split per step, with the frames shown as soon as the rasteriser is done, at the automatic
//   scale (the game) and at scale 1, and, as the reference, shown at once by a swap that waits for
//   them, at scale 1.
// Figures of a busy machine mislead: the load average is reported beside them.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "engine/Updateable.h"
#include "kit/Console.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "support/GameShell.h"
#include "support/OneApp.h"
#include "support/Samples.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The CPU seconds of the process's threads so far: the rasteriser's (its threads are named
// "llvmpipe-N"), the main thread's and the others' (decoding, audio).
struct ThreadCpu {
    double raster = 0;
    double main = 0;
    double other = 0;

    ThreadCpu operator-(const ThreadCpu& o) const {
        return {raster - o.raster, main - o.main, other - o.other};
    }
};

ThreadCpu threadCpu() {
    ThreadCpu cpu;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return cpu;
    }
    while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0) {
            continue;
        }
        std::string name;
        std::getline(std::ifstream("/proc/self/task/" + std::string(entry->d_name) + "/comm"),
                     name);
        // A thread's own CPU clock, by its id (the kernel's encoding of a per-thread clock).
        const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) != 0) {
            continue; // the thread has just ended
        }
        const double seconds =
                static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
        if (tid == getpid()) {
            cpu.main += seconds;
        } else if (name.rfind("llvmpipe", 0) == 0) {
            cpu.raster += seconds;
        } else {
            cpu.other += seconds;
        }
    }
    closedir(tasks);
    return cpu;
}

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

// Counts the page's frame steps (the effects are updated once per step).
struct StepCounter : engine::Updateable {
    void update(double, double) override { ++steps; }
    std::int64_t steps = 0;
};

// A folder of its own, removed with it.
struct Scratch {
    std::string path;
    ~Scratch() {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
};

// The game page started at the start place at `hour`, headless or in a window. Its parts go in
// the reverse order of their declaration: the pages, the application, the shell, the folder.
struct Game {
    Scratch dir;
    std::unique_ptr<kit::ConsoleCapture> console = std::make_unique<kit::ConsoleCapture>();
    std::unique_ptr<app::MyApp::State> root;
    std::unique_ptr<app::App> app;
    std::shared_ptr<app::ZarvaneSplashPage> splash;
    app::ZarvanePage* page = nullptr;
    std::shared_ptr<StepCounter> counter = std::make_shared<StepCounter>();
    std::string failure;

    Game(double hour, bool windowed, const std::string& renderScale, bool showFramesAtOnce) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const char* bundle = std::getenv("ZARVANE_BUNDLE_DIR");
        if (bundle == nullptr || !std::filesystem::exists(std::string(bundle) + "/MANIFEST")) {
            failure = "no built bundle: set ZARVANE_BUNDLE_DIR";
            return;
        }
        char pattern[] = "/tmp/zarvane-bench-XXXXXX";
        dir.path = mkdtemp(pattern);
        // The start place and turn of a new player, without the first-run tips over the view.
        std::ofstream(dir.path + "/preferences.json")
                << "{\"time\": " << hour << ", \"posx\": 8.59, \"posy\": 1.31, \"turn\": -90}";
        app::App::Options options;
        options.settings.engine.assetRoot = bundle;
        options.settings.engine.preferencesPath = dir.path + "/preferences.json";
        options.settings.engine.randomSeed = 7;
        options.settings.renderScale = renderScale;
        options.showFramesAtOnce = showFramesAtOnce;
        if (!windowed) {
            options.headless = app::HeadlessScreen::Options{1440, 900, 1.0};
        }
        try {
            app = std::make_unique<app::App>(std::move(options));
        } catch (const std::exception& e) {
            failure = std::string(e.what()) + " (run under xvfb-run)";
            return;
        }
        zarvane::bench::startShell(*app, root, splash);
        splash->state().start();
        page = static_cast<app::ZarvanePage*>(app->navigator().top());
        if (!app->turnUntil([&] { return page->state().ready; }, 60000)) {
            failure = "the game page did not start";
            return;
        }
        engine::Updateables::add(counter);
    }
    ~Game() {
        if (app) {
            app->navigator().clear();
        }
    }
};

// One game at a time (see OneApp.h), made again when its arguments change.
Game* game(benchmark::State& state, double hour, bool windowed, const std::string& renderScale,
           bool showFramesAtOnce = false) {
    static std::unique_ptr<Game> g;
    static std::string made;
    const std::string key = std::to_string(hour) + (windowed ? " window " : " headless ") +
                            renderScale + (showFramesAtOnce ? " at once" : "");
    if (!g || made != key) {
        zarvane::bench::takeWorldTurn([] { g.reset(); });
        g = std::make_unique<Game>(hour, windowed, renderScale, showFramesAtOnce);
        made = key;
    }
    if (!g->failure.empty()) {
        state.SkipWithError(g->failure.c_str());
        return nullptr;
    }
    return g.get();
}

const char* const kScales[] = {"1", "0.75", "0.5"};

// range(0): the hour; range(1): the index of the scale in kScales.
void BM_FrameCpuSplit(benchmark::State& state) {
    const std::string scale = kScales[state.range(1)];
    Game* g = game(state, static_cast<double>(state.range(0)), false, scale);
    if (g == nullptr) {
        return;
    }
    app::ZarvanePage::State& s = g->page->state();
    // The other times of day link in the second step; the first frames upload what they show.
    for (int i = 0; i < 10; ++i) {
        s.animate();
        g->app->loop().pump();
        g->app->drawFrameNow();
        glFinish();
    }
    std::vector<double> stepWall, stepMain, frameWall, raster, main;
    for (auto _ : state) {
        const ThreadCpu before = threadCpu();
        const Clock::time_point start = Clock::now();
        const double mainBefore = zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        s.animate();
        stepWall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        stepMain.push_back(zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore);
        g->app->loop().pump();
        g->app->drawFrameNow();
        glFinish();
        frameWall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        const ThreadCpu used = threadCpu() - before;
        raster.push_back(used.raster);
        main.push_back(used.main);
        state.SetIterationTime(frameWall.back());
    }
    const auto ms = [](const std::vector<double>& samples) {
        return zarvane::bench::median(samples) * 1000;
    };
    state.SetLabel(std::string("scale ") + scale);
    state.counters["target_width"] = s.rendertarget->width;
    state.counters["raster_cpu_ms"] = ms(raster);
    state.counters["main_cpu_ms"] = ms(main);
    state.counters["raster_share"] = ms(raster) / std::max(ms(raster) + ms(main), 1e-9);
    state.counters["step_ms"] = ms(stepWall);
    state.counters["step_main_cpu_ms"] = ms(stepMain);
    state.counters["frame_ms"] = ms(frameWall);
    state.counters["load"] = load();
}

// range(0): the hour; range(1): 0 for the reference (frames shown at once by a waiting swap,
// scale 1), 1 for frames shown when done at scale 1, 2 for the game (frames shown when done,
// automatic scale).
void BM_WindowedFrames(benchmark::State& state) {
    const char* const labels[] = {"frames shown at once, scale 1",
                                  "frames shown when done, scale 1",
                                  "frames shown when done, automatic scale"};
    const int64_t choice = state.range(1);
    Game* g = game(state, static_cast<double>(state.range(0)), true, choice == 2 ? "" : "1",
                   choice == 0);
    if (g == nullptr) {
        return;
    }
    const auto runFor = [&](double seconds) {
        const Clock::time_point end =
                Clock::now() +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end && g->app->turn()) {
        }
    };
    // Warm, and long enough for two changes of the automatic scale (a hold of 6 s each).
    runFor(16);
    double fps = 0;
    ThreadCpu used;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const std::int64_t before = g->counter->steps;
        const ThreadCpu cpuBefore = threadCpu();
        const Clock::time_point start = Clock::now();
        runFor(10);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        steps = g->counter->steps - before;
        used = threadCpu() - cpuBefore;
        fps = static_cast<double>(steps) / wall;
        state.SetIterationTime(wall);
    }
    const double perStep = steps > 0 ? 1000.0 / static_cast<double>(steps) : 0;
    state.SetLabel(labels[choice]);
    state.counters["fps"] = fps;
    state.counters["scale"] = g->page->state().renderScale.scale();
    state.counters["raster_cpu_ms"] = used.raster * perStep;
    state.counters["main_cpu_ms"] = used.main * perStep;
    state.counters["load"] = load();
}

} // namespace

BENCHMARK(BM_FrameCpuSplit)
        ->UseManualTime()
        ->ArgsProduct({{12, 22}, {0, 1, 2}})
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowedFrames)
        ->UseManualTime()
        ->ArgsProduct({{12, 22}, {0, 1, 2}})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
