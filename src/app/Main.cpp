#include "app/Main.h"

#include "app/App.h"
#include "app/BundleFiles.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "app/platform/CommandLine.h"
#include "kit/Console.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app {

namespace {

std::string programDir(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        exe = std::filesystem::absolute(argv0 != nullptr ? argv0 : ".", ec);
    }
    return exe.parent_path().string();
}

void onTerminate(int) {
    App::requestQuitFromSignal();
}

} // namespace

int runMain(int argc, char** argv) {
    // Before anything else: a terminate or interrupt signal is an orderly quit from here on.
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);
    // The command line is answered before anything reads a setting or opens a window: --help and
    // --version need no display, and a misspelt option must not start the game.
    CommandLine commandLine;
    try {
        commandLine = CommandLine::parse(argc, argv);
    } catch (const CommandLineError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (commandLine.help || commandLine.version) {
        const std::string text = commandLine.help ? helpText() : versionText() + "\n";
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    Settings settings;
    try {
        settings = Settings::load([](const char* name) { return std::getenv(name); },
                                  programDir(argc > 0 ? argv[0] : nullptr));
    } catch (const SettingsError& e) {
        kit::console::log(e.what());
        return 2;
    }
    try {
        commandLine.apply(settings);
    } catch (const CommandLineError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    // A mouse copy of every touch and a touch copy of every click would double each tap.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    try {
        App::Options options;
        options.settings = std::move(settings);
        options.neededFiles = bundleFiles();
        App app(std::move(options));
        MyApp root;
        std::unique_ptr<MyApp::State> state = root.createState(app);
        state->initState();
        std::shared_ptr<ZarvaneSplashPage> splash = state->build(app);
        splash->gamePage = [&app] { return std::make_shared<ZarvanePage>(app); };
        app.setHome(splash);
        const int status = app.run();
        return status;
    } catch (const std::exception& e) {
        kit::console::log(std::string("start-up failed: ") + e.what());
        return 1;
    }
}

} // namespace app
