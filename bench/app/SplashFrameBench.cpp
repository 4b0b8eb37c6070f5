// One UI frame of the splash page at 1440 x 900 through the app (page stack, UI layer, inventory
// off, the after-draw hook, the swap) beside a bare ImGui frame of the same widgets drawn by hand
// with the same fonts and picture; and the time from process start to the first splash frame with
// its picture (less the benchmarks that ran before it in the same program). Runs in a window:
// start it under xvfb-run -a -s "-screen 0 1440x900x24"; without a display these are skipped.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvaneSplashPage.h"
#include "support/OneApp.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Seconds since the process started, from the kernel's start time of this process.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            start = std::stoull(field);
        }
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec + now.tv_nsec * 1e-9 - static_cast<double>(start) / sysconf(_SC_CLK_TCK);
}

// When the program's own code began: the loader's work until here is part of the game's start-up.
const double kMainStart = secondsSinceProcessStart();

struct World {
    std::string dir;
    std::unique_ptr<app::App> app;
    std::unique_ptr<app::MyApp::State> root;
    double firstFrameSeconds = 0;
    double appSeconds = 0; // the window, its context, the UI layer and its fonts
    double prepSeconds = 0;

    World() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        // Benchmarks that ran before this one are no part of the start-up either.
        const double worldStart = secondsSinceProcessStart();
        char pattern[] = "/tmp/zarvane-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir + "/icons");
        std::filesystem::create_directories(dir + "/assets/fonts");
        for (const char* font : {"NanumMyeongjo.ttf", "NanumMyeongjoBold.ttf"}) {
            std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/nanum/") + font,
                                            dir + "/assets/fonts/" + font);
        }
        std::system(("convert -size 1440x900 plasma:fractal -seed 1 " + dir +
                     "/icons/ark.jpg 2>/dev/null")
                            .c_str());
        // Making the test bundle is no part of the game's start-up.
        prepSeconds = secondsSinceProcessStart() - worldStart;
        app::App::Options options;
        options.settings.engine.assetRoot = dir;
        options.settings.engine.preferencesPath = dir + "/preferences.json";
        options.frameIntervalMs = 0;
        const double beforeApp = secondsSinceProcessStart();
        app = std::make_unique<app::App>(std::move(options));
        appSeconds = secondsSinceProcessStart() - beforeApp;
        app::MyApp myApp;
        root = myApp.createState(*app);
        root->initState();
        app->setHome(root->build(*app));
        app->turnUntil([&] {
            return app->ui().pictureTexture(app::ZarvaneSplashPage::kPicture) != 0 &&
                   app->ui().framesDrawn() > 0;
        });
        app->drawFrameNow();
        glFinish();
        firstFrameSeconds = kMainStart + (secondsSinceProcessStart() - worldStart) - prepSeconds;
    }
    ~World() {
        app.reset();
        std::filesystem::remove_all(dir);
    }
};

// Made on first use, and released when the other app benchmark makes its world. Null when the
// window cannot be had (no display): each benchmark then reports why and is skipped.
World* world(benchmark::State& state) {
    static std::unique_ptr<World> w;
    static std::string failure;
    if (!w && failure.empty()) {
        zarvane::bench::takeWorldTurn([] { w.reset(); });
        try {
            w = std::make_unique<World>();
        } catch (const std::exception& e) {
            failure = std::string(e.what()) + " (run under xvfb-run)";
        }
    }
    if (!w) {
        state.SkipWithError(failure.c_str());
    }
    return w.get();
}

void BM_SplashUiFrame(benchmark::State& state) {
    World* made = world(state);
    if (!made) {
        return;
    }
    World& w = *made;
    for (auto _ : state) {
        w.app->drawFrameNow();
        glFinish();
    }
}

// The same widgets, drawn straight into ImGui's draw list.
void BM_BareImGuiFrame(benchmark::State& state) {
    World* made = world(state);
    if (!made) {
        return;
    }
    World& w = *made;
    app::ui::Ui& ui = w.app->ui();
    SDL_Window* window = w.app->window().sdlWindow();
    const GLuint picture = ui.pictureTexture(app::ZarvaneSplashPage::kPicture);
    ImFont* title = ui.font({30, true});
    ImFont* story = ui.font({17, true});
    ImFont* button = ui.font({20, true});
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 1440, 900);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
        ImGui::Begin("##bare", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleColor();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(picture)),
                       ImVec2(0, 0), ImVec2(1440, 900), ImVec2(0, 0.05f), ImVec2(1, 0.95f));
        list->AddRectFilled(ImVec2(660, 280), ImVec2(780, 330), IM_COL32(0, 0, 0, 255), 6);
        list->AddRect(ImVec2(660, 280), ImVec2(780, 330), IM_COL32_WHITE, 6, 0, 1);
        list->AddText(title, 30, ImVec2(676, 288), IM_COL32_WHITE, "Zarvane");
        list->AddRectFilledMultiColor(ImVec2(460, 350), ImVec2(980, 610),
                                      IM_COL32(255, 152, 0, 128), IM_COL32(255, 235, 59, 255),
                                      IM_COL32(255, 235, 59, 255), IM_COL32(255, 152, 0, 128));
        list->AddRectFilled(ImVec2(484, 374), ImVec2(956, 520), IM_COL32(0, 0, 0, 255), 10);
        float y = 386;
        for (const char* line : app::ZarvaneSplashPage::kStory) {
            const ImVec2 size = story->CalcTextSizeA(17, 1e9f, 0, line);
            list->AddText(story, 17, ImVec2(720 - size.x / 2, y), IM_COL32_WHITE, line);
            y += 17;
        }
        list->AddRectFilled(ImVec2(675, 540), ImVec2(765, 580), IM_COL32(0, 0, 0, 255));
        list->AddRect(ImVec2(675, 540), ImVec2(765, 580), IM_COL32_WHITE, 0, 0, 3);
        list->AddText(button, 20, ImVec2(698, 550), IM_COL32_WHITE, "Begin");
        ImGui::SetCursorScreenPos(ImVec2(675, 540));
        ImGui::InvisibleButton("##begin", ImVec2(90, 40));
        ImGui::End();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        glFinish();
    }
}

void BM_ProcessStartToFirstSplashFrame(benchmark::State& state) {
    const World* w = world(state);
    if (!w) {
        return;
    }
    const double seconds = w->firstFrameSeconds;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["window_and_ui_seconds"] = w->appSeconds;
}

BENCHMARK(BM_ProcessStartToFirstSplashFrame)->Iterations(1);
BENCHMARK(BM_SplashUiFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(100)
        ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareImGuiFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(100)
        ->ReportAggregatesOnly(true);

} // namespace
