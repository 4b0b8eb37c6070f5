/*
 * Builds a throwaway asset folder under /tmp, opens an App over it and drives that app with pushed
 * SDL events and turns of its loop. SetUp makes the small app over the one-colour picture, and
 * relaunch swaps in another that shares the same folder and preferences path. The input helpers
 * only queue events, so their effect shows after something turns the loop, which waitFor does for
 * the frame and page helpers. Pixel reads look at the last drawn frame, so a frame has to be drawn
 * first.
 */
#include "WindowFixture.h"

#include "TestFiles.h"
#include "app/ZarvanePage.h"
#include "app/support/OnceLoads.h"
#include "engine/World.h"
#include "kit/Clock.h"
#include "platform/Platform.h"
#include "support/LoopWait.h"
#include "support/PngWriter.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app::test {

namespace {

constexpr int kHangLimitMs = int(std::chrono::milliseconds(testsupport::kHangLimit).count());

} // namespace

void WindowTest::SetUp() {
    // Every case starts a UI with the same fonts: they are baked once for the program.
    ui::Ui::shareFontAtlases(true);
    // The final 0 keeps a value already set in the environment, so a run can choose another
    // renderer.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // mkdtemp writes the chosen name over the X's in place, hence a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zarvane-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::create_directories(dir + "/icons");
    std::filesystem::create_directories(dir + "/assets/fonts");
    for (const char* font : {"NanumMyeongjo.ttf", "NanumMyeongjoBold.ttf"}) {
        // Links, so the fonts aren't copied for each case. The link is made even when its target
        // is absent; a missing font shows up only when it is read.
        std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/nanum/") + font,
                                        dir + "/assets/fonts/" + font);
    }
    std::vector<uint8_t> pixels;
    // 32 x 20 = 640 pixels of three bytes, 1920 bytes in all, which has to agree with the size and
    // channel count given to encodePng.
    for (int i = 0; i < 32 * 20; ++i) {
        pixels.insert(pixels.end(), {uint8_t(kPictureColour[0]), uint8_t(kPictureColour[1]),
                                     uint8_t(kPictureColour[2])});
    }
    // The decoder goes by the bytes, not the name.
    const std::vector<uint8_t> png = testsupport::encodePng(32, 20, 3, pixels);
    // The stream is a temporary: it closes at the end of this statement, so the file is complete
    // before the app is made.
    std::ofstream(dir + "/icons/ark.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    console = std::make_unique<kit::ConsoleCapture>();
    App::Options options;
    options.settings.engine.assetRoot = dir;
    options.settings.engine.preferencesPath = dir + "/preferences.json";
    app = std::make_unique<App>(std::move(options));
    app->keepFrames(true);
    app->ui().setRecording(true);
    MyApp myApp;
    root = myApp.createState(*app);
    root->initState();
    splash = root->build(*app);
    app->setHome(splash);
}

void WindowTest::relaunch(App::Options options) {
    // The old splash and app go before the new app is made. The old root is replaced only
    // afterwards, so it outlives the app it was created with, as in TearDown.
    splash.reset();
    app.reset();
    app = std::make_unique<App>(std::move(options));
    app->keepFrames(true);
    app->ui().setRecording(true);
    root = MyApp().createState(*app);
    root->initState();
    splash = root->build(*app);
    // Reads `app` when the button is used, not now, so it must be set again for each new splash
    // page but holds no pointer to an old app.
    splash->gamePage = [this] { return std::make_shared<ZarvanePage>(*app); };
    app->setHome(splash);
    frame();
}

void WindowTest::TearDown() {
    splash.reset();
    app.reset();
    root.reset();
    console.reset();
    // Removes the font links, not the fonts they point to. After a skipped SetUp `dir` is empty
    // and nothing is removed.
    std::filesystem::remove_all(dir);
}

namespace {

// The real monotonic clock, run `speed` times faster; wall time moves with it from the moment it
// was made.
class SpedUpClock : public kit::Clock {
public:
    // wallOrigin_ is read from real_, so real_ has to stay declared before it: members are
    // initialised in declaration order.
    explicit SpedUpClock(int speed) : speed_(speed), wallOrigin_(real_.wallMicros()) {}
    int64_t nowMicros() const override { return real_.nowMicros() * speed_; }
    int64_t wallMicros() const override { return wallOrigin_ + nowMicros(); }

private:
    kit::MonotonicClock real_;
    int64_t speed_;
    int64_t wallOrigin_;
};

} // namespace

App::Options WindowTest::bundleOptions(const std::string& bundle, const ViewOptions& view) const {
    App::Options options;
    options.window.width = view.width;
    options.window.height = view.height;
    options.viewSamples = view.samples;
    // At speed 1 no clock is set and the app uses its own. At speed 10, 16 ms of real time pass as
    // 160 ms on both the monotonic and the wall reading.
    if (view.clockSpeed != 1) {
        options.clock = std::make_shared<SpedUpClock>(view.clockSpeed);
    }
    options.settings.engine.assetRoot = bundle;
    // The same file for each app of a test, so preferences written before a relaunch are there
    // after it.
    options.settings.engine.preferencesPath = dir + "/preferences.json";
    options.settings.engine.randomSeed = 7;
    // `bundle` is captured by value because the app calls this after bundleOptions has returned.
    options.services = [bundle](kit::EventLoop& loop) {
        platform::Services s = platform::makeRealServices(loop, bundle);
        support::loadOnce(s, loop, bundle);
        return s;
    };
    return options;
}

void WindowTest::startOverBundle(const std::string& bundle, const ViewOptions& view) {
    relaunch(bundleOptions(bundle, view));
}

::testing::AssertionResult WindowTest::waitFor(const std::string& what,
                                               const std::function<bool()>& done) {
    if (app->turnUntil(done, kHangLimitMs)) {
        return ::testing::AssertionSuccess();
    }
    // Whole minutes by integer division: a limit of 150000 ms would print 2.
    return ::testing::AssertionFailure()
           << "still waiting for " << what << " after " << kHangLimitMs / 60000 << " minutes";
}

void WindowTest::frame() {
    // Counted before the request, and compared with > because more than one frame may be drawn
    // during the wait. A failed ASSERT leaves only this helper; the caller carries on.
    const std::int64_t before = app->ui().framesDrawn();
    app->ui().requestFrame();
    ASSERT_TRUE(waitFor("a UI frame", [&] { return app->ui().framesDrawn() > before; }));
}

void WindowTest::click(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    // Fractions are cut off: 10.9 becomes 10.
    e.button.x = static_cast<int>(x);
    e.button.y = static_cast<int>(y);
    app->pushEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    app->pushEvent(e);
}

// One edge only: a full key press takes two calls, down and then up.
void WindowTest::pushKey(SDL_Keycode key, SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = code;
    e.key.windowID = app->window().id();
    app->pushEvent(e);
}

std::array<int, 4> WindowTest::pixel(float x, float y) {
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t>& frame = app->lastFramePixels(w, h);
    const double dpr = app->window().devicePixelRatio();
    // Logical to frame pixels: at a ratio of 2, (720, 225) reads column 1440 of row 450, counted
    // from the top.
    const int px = static_cast<int>(x * dpr);
    const int py = static_cast<int>(y * dpr);
    if (px < 0 || py < 0 || px >= w || py >= h) {
        ADD_FAILURE() << "pixel (" << x << "," << y << ") outside the frame";
        return {};
    }
    const std::uint8_t* p = frame.data() + (static_cast<size_t>(py) * w + px) * 4;
    return {p[0], p[1], p[2], p[3]};
}

double WindowTest::shoot(const std::string& name) {
    frame();
    int w = 0;
    int h = 0;
    // A copy, since the second frame() below draws over what the app keeps.
    const std::vector<std::uint8_t> pixels = app->lastFramePixels(w, h);
    EXPECT_EQ(pixels.size(), size_t(w) * h * 4);
    const std::string folder = zarvane::test::buildPath("screenshots");
    std::filesystem::create_directories(folder);
    app->screenshotNextFrame(folder + "/" + name + ".png");
    frame();
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name + ".png"));
    double sum = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // The weights add up to 1, so a frame of plain (60, 60, 60) gives 60.
        sum += 0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2];
    }
    return pixels.empty() ? 0 : sum / double(pixels.size() / 4);
}

void WindowTest::leavePage() {
    // TearDown also runs after a skipped SetUp, when no app was made.
    if (!app) {
        return;
    }
    app->navigator().clear();
    // EXPECT and not ASSERT, so the world is emptied even if the writes don't end in time.
    EXPECT_TRUE(WAIT_FOR(app->preferences().pending() == 0));
    engine::World::current().reset();
}

std::string WindowTest::builtBundle() {
    const char* bundle = std::getenv("ZARVANE_BUNDLE_DIR");
    if (bundle == nullptr || !std::filesystem::exists(std::string(bundle) + "/MANIFEST")) {
        return "";
    }
    return bundle;
}

ZarvanePage* WindowTest::clickBegin() {
    const ui::InventoryItem* begin = app->ui().find(ui::InventoryItem::Kind::button, "Begin");
    if (begin == nullptr) {
        return nullptr;
    }
    click(begin->rect.centre().x, begin->rect.centre().y);
    // Two pages: the splash page and the one opened over it.
    if (!WAIT_FOR(app->navigator().size() == 2)) {
        return nullptr;
    }
    // Unchecked cast: it holds because relaunch makes gamePage return a ZarvanePage. The navigator
    // keeps ownership, so the pointer is good only while the page is on it.
    return static_cast<ZarvanePage*>(app->navigator().top());
}

ZarvanePage* WindowTest::beginUntil(const std::function<bool(ZarvanePage&)>& ready) {
    ZarvanePage* page = clickBegin();
    // The null test comes first, so `ready` is not run without a page. Null doesn't fail the test
    // by itself; the caller has to assert on it.
    if (page == nullptr || !waitFor("the game page", [&] { return ready(*page); })) {
        return nullptr;
    }
    return page;
}

void BundleWindowTest::SetUp() {
    bundle = builtBundle();
    if (bundle.empty()) {
        GTEST_SKIP() << "no built bundle (ZARVANE_BUNDLE_DIR)";
    }
    WindowTest::SetUp();
}

void BundleWindowTest::TearDown() {
    // Has to come before WindowTest::TearDown, which releases the captured console.
    printConsoleOnFailure();
    leavePage();
    WindowTest::TearDown();
}

void WindowTest::printConsoleOnFailure(const std::string& skip) {
    if (!HasFailure() || !console) {
        return;
    }
    for (const std::string& line : console->lines()) {
        // rfind from position 0 matches only at the start: skip "GL" drops "GL error" and keeps
        // "no GL". The empty case is tested apart because an empty prefix matches every line.
        if (skip.empty() || line.rfind(skip, 0) != 0) {
            std::fprintf(stderr, "console: %s\n", line.c_str());
        }
    }
}

} // namespace app::test
