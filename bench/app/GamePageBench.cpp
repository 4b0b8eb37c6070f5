// The game page at 1440 x 900, pixel ratio 1, on the software rasteriser, over the built bundle
// (ZARVANE_BUNDLE_DIR): the page's whole frame step (the world's updates, the drawing into the
// multisample target and its resolve, the UI frame with the 3D view, the swap, ended by glFinish)
// beside the bare renderer.render of the same scene into the same target with the swap (each alone,
// and the two in turn for their ratio);
// "Begin" to the first 3D frame on the screen, split into the bring-up's fixed waits, the loads
// and the first frame; and, started from a saved hour and place, the bare render with the point
// and spot lights counted exactly beside counted in steps, and a walk by night and by day with the
// programs it links; and the night walk of 60 s from the first world frame on, with its links and
// its longest step. Headless: no window or X server needed.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/RenderTarget.h"
#include "support/GameShell.h"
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
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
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

    // `preferences`: the preferences file's text (the hour, the place), or empty for none;
    // `steps`: the light count steps, handed to the page's renderer as soon as it is made;
    // `renderScale`: the render scale setting, empty for the automatic scale.
    explicit World(const std::string& preferences = "",
                   const lib3d::LightCountSteps& steps = lib3d::LightCountSteps(),
                   const std::string& renderScale = "") {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const char* bundle = std::getenv("ZARVANE_BUNDLE_DIR");
        if (bundle == nullptr || !std::filesystem::exists(std::string(bundle) + "/MANIFEST")) {
            std::fprintf(stderr, "no built bundle: set ZARVANE_BUNDLE_DIR\n");
            return;
        }
        char pattern[] = "/tmp/zarvane-bench-XXXXXX";
        dir = mkdtemp(pattern);
        if (!preferences.empty()) {
            std::ofstream(dir + "/preferences.json") << preferences;
        }
        console = std::make_unique<kit::ConsoleCapture>();
        app::App::Options options;
        options.settings.engine.assetRoot = bundle;
        options.settings.engine.preferencesPath = dir + "/preferences.json";
        options.settings.engine.randomSeed = 7;
        options.settings.renderScale = renderScale;
        options.headless = app::HeadlessScreen::Options{1440, 900, 1.0};
        // The game's own frame pacing: the loading screen is drawn as often as a player sees it,
        // not after every turn of the loop (the frame benchmarks below draw their frames
        // themselves).
        app = std::make_unique<app::App>(std::move(options));
        zarvane::bench::startShell(*app, root, splash);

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
                    if (const auto& renderer = page->state().renderer) {
                        renderer->lightCountSteps = steps;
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

// Places and hours to draw the world at. At 0:30 the night-only lights burn and the brand lights
// show within their hide squares around the player; at noon only the lights that burn by day.
struct LitPlace {
    const char* name;
    double hour;
    double x;
    double y;
    double turn;
};
constexpr LitPlace kLitPlaces[] = {
        // Where the most point lights show at once by night (eleven: the brands by the baths).
        {"baths at night", 0.5, 2.7, -14.0, -90},
        // South of the Western Wall, where only the four lights that no distance hides show.
        {"south of the Western Wall at night", 0.5, -8.3, -23.4, 0},
        // The Western Wall plaza, facing south: five (one brand's).
        {"Western Wall plaza at night", 0.5, -8.3, -7.08, 180},
        // The same by day: two.
        {"Western Wall plaza at noon", 12, -8.3, -7.08, 180},
};

// The preferences of a player who left the game at `hour` at a place, facing `turn`.
std::string preferencesAt(double hour, double x, double y, double turn) {
    return "{\"time\": " + std::to_string(hour) + ", \"posx\": " + std::to_string(x) +
           ", \"posy\": " + std::to_string(y) + ", \"turn\": " + std::to_string(turn) + "}";
}

// A world started from `preferences` with the light count steps `steps` and the render scale
// setting `renderScale`, made again when any changes (the steps decide the programs its first
// frames link).
World* placedWorld(benchmark::State& state, const std::string& preferences,
                   const lib3d::LightCountSteps& steps, const std::string& renderScale = "") {
    static std::unique_ptr<World> w;
    static std::string made;
    const std::string key = preferences + " steps " + std::to_string(steps.point) + " " +
                            std::to_string(steps.spot) + " " + std::to_string(steps.hold) +
                            " scale " + renderScale;
    if (!w || made != key) {
        zarvane::bench::takeWorldTurn([] { w.reset(); });
        w = std::make_unique<World>(preferences, steps, renderScale);
        made = key;
    }
    if (!w->ok) {
        state.SkipWithError("the game page did not start");
        return nullptr;
    }
    return w.get();
}

// Every point and spot light counted exactly, as before the steps: the reference.
constexpr lib3d::LightCountSteps kExact{1, 1, false};

void place(World& w, double x, double y) {
    engine::Space::worldToLocalSurfaceObj(w.page->state().camera, x, y,
                                          engine::Camera::cameraoffset());
}

// The 3D view's pixels as the last render left them (its resolved target), rows bottom first.
std::vector<std::uint8_t> viewPixels(World& w) {
    app::ZarvanePage::State& s = w.page->state();
    const std::shared_ptr<lib3d::RenderTarget> target = s.rendertarget;
    const lib3d::RenderTargetProperties& record = s.renderer->properties->get(target);
    std::vector<std::uint8_t> pixels(static_cast<size_t>(target->width) * target->height * 4);
    GLint before = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &before);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, record.webglFramebuffer->at(0));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target->width, target->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(before));
    return pixels;
}

const lib3d::LightCounts& drawnCounts(World& w) {
    app::ZarvanePage::State& s = w.page->state();
    return s.renderer->renderStates->get(*s.scene).lights.state.hash;
}

// The bare render at a place (range(0) indexes kLitPlaces) with the lights counted exactly
// (the reference) and with point lights counted in steps of range(1) and spot lights in steps of
// range(2) (the game's steps: 4 and 1), in turn in blocks of four frames (the first of each block,
// which changes the programs, is left out): medians and the ratio, in wall time and in the
// process's CPU time; and whether the two last pictures are the same, byte for byte. At one place
// the lit counts stand still, so holding a count changes nothing.
void BM_LitFrame(benchmark::State& state) {
    const LitPlace& at = kLitPlaces[state.range(0)];
    const lib3d::LightCountSteps stepped{state.range(1), state.range(2), false};
    World* w = placedWorld(state, preferencesAt(at.hour, at.x, at.y, at.turn), kExact);
    if (w == nullptr) {
        return;
    }
    state.SetLabel(at.name);
    // Let the hide distance settle and link both variants.
    for (int i = 0; i < 20; ++i) {
        frameStep(*w);
    }
    for (const lib3d::LightCountSteps& steps : {kExact, stepped}) {
        w->page->state().renderer->lightCountSteps = steps;
        bareRender(*w);
        bareRender(*w);
    }
    std::vector<double> exactWall, steppedWall, exactCpu, steppedCpu;
    lib3d::LightCounts lit, counted;
    // The last picture of each: the world stands still between bare renders.
    std::vector<std::uint8_t> exactPicture, steppedPicture;
    for (auto _ : state) {
        double total = 0;
        for (const bool exact : {true, false}) {
            w->page->state().renderer->lightCountSteps = exact ? kExact : stepped;
            bareRender(*w);
            for (int i = 0; i < 3; ++i) {
                const double cpu = processCpuSeconds();
                const double wall = bareRender(*w);
                total += wall;
                (exact ? exactWall : steppedWall).push_back(wall);
                (exact ? exactCpu : steppedCpu).push_back(processCpuSeconds() - cpu);
                (exact ? lit : counted) = drawnCounts(*w);
            }
            (exact ? exactPicture : steppedPicture) = viewPixels(*w);
        }
        state.SetIterationTime(total);
    }
    w->page->state().renderer->lightCountSteps = kExact;
    const auto ms = [](const std::vector<double>& samples) {
        return zarvane::bench::median(samples) * 1000;
    };
    state.counters["same_pictures"] = exactPicture == steppedPicture ? 1 : 0;
    state.counters["points_lit"] = static_cast<double>(lit.pointLength);
    state.counters["points_counted"] = static_cast<double>(counted.pointLength);
    state.counters["spots_lit"] = static_cast<double>(lit.spotLength);
    state.counters["spots_counted"] = static_cast<double>(counted.spotLength);
    state.counters["exact_ms"] = ms(exactWall);
    state.counters["stepped_ms"] = ms(steppedWall);
    state.counters["ratio"] = ms(exactWall) > 0 ? ms(steppedWall) / ms(exactWall) : 0;
    state.counters["exact_cpu_ms"] = ms(exactCpu);
    state.counters["stepped_cpu_ms"] = ms(steppedCpu);
    state.counters["cpu_ratio"] = ms(exactCpu) > 0 ? ms(steppedCpu) / ms(exactCpu) : 0;
}

// A walk from the Western Wall plaza south through four brands' hide squares, facing south, one
// frame step per 0.2 of the way, at the hour range(3) (by night the brands' lights show and hide on
// the way), with point lights counted in steps of range(0), spot lights in steps of range(1), held
// when range(2) is 1 (1, 1, 0: every light counted exactly, the reference). Counts the programs
// linked after the world's first frames and gives the longest and the median step, and "Begin" to
// the first world frame of this start.
void BM_PlazaWalk(benchmark::State& state) {
    const lib3d::LightCountSteps counting{state.range(0), state.range(1), state.range(2) != 0};
    World* w = placedWorld(
            state, preferencesAt(static_cast<double>(state.range(3)), -8.3, -7.08, 180), counting);
    if (w == nullptr) {
        return;
    }
    for (int i = 0; i < 20; ++i) {
        frameStep(*w);
    }
    const int64_t before = lib3d::WebGLProgram::nextId();
    std::vector<double> steps;
    std::set<int64_t> reached;
    for (auto _ : state) {
        for (double y = -7.08; y >= -23.5; y -= 0.2) {
            place(*w, -8.3, y);
            steps.push_back(frameStep(*w));
            reached.insert(drawnCounts(*w).pointLength);
        }
        state.SetIterationTime(std::accumulate(steps.begin(), steps.end(), 0.0));
    }
    state.counters["links"] = static_cast<double>(lib3d::WebGLProgram::nextId() - before);
    state.counters["longest_step_s"] = *std::max_element(steps.begin(), steps.end());
    state.counters["median_step_ms"] = zarvane::bench::median(steps) * 1000;
    state.counters["point_counts"] = static_cast<double>(reached.size());
    state.counters["first_frame_s"] = w->firstFrame;
    state.counters["first_frame_after_ready_s"] = w->firstFrame - w->at["ready"];
}

// The night walk: started at 22:00 on the Western Wall plaza facing south, the world's first frame
// drawn, then 60 s of the page's own frame steps (each as slow as the rasteriser makes it) walking
// south through the hide squares of four brands, the player placed on the way by the time walked,
// at the render scale range(0) / 100 (0: the automatic scale). Counts the programs linked during
// the walk and gives the longest step over the median step, in wall time, in the process's CPU
// time (which other work on a shared machine disturbs less) and in the main thread's CPU (where
// the GL driver builds its code for a state a program meets at its first draw; the rasteriser's
// threads work apart). A step at one scale costs what the scale's pixels cost: with the automatic
// scale, each step is also weighed against the median of the steps at its own scale. And "Begin"
// to the first world frame of this start.
void BM_NightWalk(benchmark::State& state) {
    const std::map<int64_t, std::string> settings{{0, ""}, {100, "1"}, {75, "0.75"}, {50, "0.5"}};
    const std::string scale = settings.at(state.range(0));
    World* w = placedWorld(state, preferencesAt(22, -8.3, -7.08, 180), lib3d::LightCountSteps(),
                           scale);
    if (w == nullptr) {
        return;
    }
    constexpr double kFrom = -7.08, kTo = -23.5, kSeconds = 60;
    const int64_t before = lib3d::WebGLProgram::nextId();
    std::vector<double> steps, stepsCpu, stepsMain, scales;
    for (auto _ : state) {
        double walked = 0;
        while (walked < kSeconds) {
            place(*w, -8.3, kFrom + (kTo - kFrom) * walked / kSeconds);
            const double cpu = processCpuSeconds();
            const double main = zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            scales.push_back(w->page->state().targetScale);
            steps.push_back(frameStep(*w));
            stepsCpu.push_back(processCpuSeconds() - cpu);
            stepsMain.push_back(zarvane::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main);
            walked += steps.back();
        }
        state.SetIterationTime(walked);
    }
    const auto longestOverMedian = [](const std::vector<double>& samples) {
        const double median = zarvane::bench::median(samples);
        return median > 0 ? *std::max_element(samples.begin(), samples.end()) / median : 0;
    };
    // Each step over the median of the steps drawn at its scale.
    double longestAtScale = 0;
    std::set<double> seen(scales.begin(), scales.end());
    for (const double at : seen) {
        std::vector<double> same;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (scales[i] == at) {
                same.push_back(steps[i]);
            }
        }
        longestAtScale = std::max(longestAtScale, longestOverMedian(same));
    }
    state.counters["links"] = static_cast<double>(lib3d::WebGLProgram::nextId() - before);
    state.counters["steps"] = static_cast<double>(steps.size());
    state.counters["scale_changes"] =
            static_cast<double>(std::inner_product(scales.begin() + 1, scales.end(), scales.begin(),
                                                   0, std::plus<>(), std::not_equal_to<>()));
    state.counters["longest_step_s"] = *std::max_element(steps.begin(), steps.end());
    state.counters["median_step_ms"] = zarvane::bench::median(steps) * 1000;
    state.counters["longest_over_median"] = longestOverMedian(steps);
    state.counters["longest_over_median_at_scale"] = longestAtScale;
    state.counters["longest_over_median_cpu"] = longestOverMedian(stepsCpu);
    state.counters["longest_over_median_main"] = longestOverMedian(stepsMain);
    state.counters["longest_main_ms"] =
            *std::max_element(stepsMain.begin(), stepsMain.end()) * 1000;
    state.counters["first_frame_s"] = w->firstFrame;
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
// The game's steps at each place; then at the brightest place the spot count held one above the
// lit lights (after a walk past a third spot light), and two other choices of steps. One frame may
// run about a third slower for a whole process whatever the lights (the same program, placed
// otherwise by the rasteriser's compiler): compare medians over several runs.
BENCHMARK(BM_LitFrame)
        ->UseManualTime()
        ->Args({0, 4, 1})
        ->Args({1, 4, 1})
        ->Args({2, 4, 1})
        ->Args({3, 4, 1})
        ->Args({0, 4, 3})
        ->Args({0, 8, 1})
        ->Args({0, 4, 4})
        ->Iterations(12)
        ->Unit(benchmark::kMillisecond);
// By night and at noon, the lights counted exactly and in the game's steps.
BENCHMARK(BM_PlazaWalk)
        ->UseManualTime()
        ->Args({1, 1, 0, 0})
        ->Args({4, 1, 1, 0})
        ->Args({1, 1, 0, 12})
        ->Args({4, 1, 1, 12})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
// The automatic scale, then each scale fixed.
BENCHMARK(BM_NightWalk)
        ->UseManualTime()
        ->Arg(0)
        ->Arg(100)
        ->Arg(75)
        ->Arg(50)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
