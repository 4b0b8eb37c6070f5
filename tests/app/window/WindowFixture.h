#pragma once
// The application in a real window (run under Xvfb): a temporary bundle with a one-colour splash
// picture and the Nanum fonts, a temporary preferences file, and helpers to push input and read
// the last frame's pixels.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"
#include "kit/Console.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace app::test {

// The splash picture's colour.
inline constexpr std::array<int, 3> kPictureColour = {60, 60, 60};

// The window, 3D view and clock a test runs the game in: the game's own unless a test shows no
// more than a smaller view does, or waits through long spans of game time.
struct ViewOptions {
    int width = 1440;
    int height = 900;
    int samples = 4;
    // How many times faster than real time the game's clock runs. Each step of the game still
    // draws a frame; a frame that takes longer than a step makes the next step's delta longer,
    // as on a slow machine.
    int clockSpeed = 1;
};

// A quarter of the window, single-sampled: for cases whose checks are of the game's state (or a
// comparison of two frames) and whose screenshots are for review. Each frame of the software
// rasteriser costs about a fifth of the game's own window's.
inline constexpr ViewOptions kSmallView{.width = 720, .height = 450, .samples = 0};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the application with one made with `options` (the built bundle, a server...): its
    // splash page opens game pages, one frame drawn.
    void relaunch(App::Options options);
    // Options of an app over the built bundle at `bundle` (preferences in the test's folder, seed
    // 7, the bundle's files read and its images decoded once per test program).
    App::Options bundleOptions(const std::string& bundle, const ViewOptions& view = {}) const;
    // Replaces the app with one made with bundleOptions() whose "Begin" makes a game page; draws
    // the splash page once.
    void startOverBundle(const std::string& bundle, const ViewOptions& view = {});
    // Turns until `done` holds: a wait for real work (a frame, a decode, a reply, the world's
    // start) whose deadline only stops a hang. A failure names what was awaited.
    ::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done);
    // Turns until a UI frame has been drawn after now.
    void frame();
    // A left click at (x, y), pushed as a press and a release.
    void click(float x, float y);
    void pushKey(SDL_Keycode key, SDL_Scancode code, bool down);
    // The RGBA of the last drawn frame at a logical position.
    std::array<int, 4> pixel(float x, float y);
    // Saves the next frame as <build>/tests/screenshots/<name>.png and gives the mean luminance (0
    // to 255) of the frame drawn before it.
    double shoot(const std::string& name);
    // Leaves the page and lets the preference writes it started end, then empties the world.
    void leavePage();
    // The built bundle's folder (ZARVANE_BUNDLE_DIR holding a MANIFEST), or "" when there is none.
    static std::string builtBundle();
    // After a failed test, the captured console on stderr (lines starting with `skip` left out).
    void printConsoleOnFailure(const std::string& skip = "");
    // Clicks the splash page's "Begin": the game page it opens, or null.
    ZarvanePage* clickBegin();
    // Clicks "Begin", then turns until `ready` holds for the new page: the page, or null when
    // either fails (or hangs).
    ZarvanePage* beginUntil(const std::function<bool(ZarvanePage&)>& ready);

    std::string dir;
    std::unique_ptr<kit::ConsoleCapture> console;
    std::unique_ptr<App> app;
    std::unique_ptr<MyApp::State> root;
    std::shared_ptr<ZarvaneSplashPage> splash;
};

// A window test over the built bundle (skipped without one): the console printed when it fails,
// the page left at its end.
class BundleWindowTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string bundle;
};

// waitFor with the condition's own text as what was awaited.
#define WAIT_FOR(condition) waitFor(#condition, [&] { return condition; })

} // namespace app::test
