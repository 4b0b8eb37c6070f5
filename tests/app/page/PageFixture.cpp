/*
 * Builds the real application on a headless screen and drives it from the test's own thread:
 * start() wires the fake clock, the fake audio device and the inline worker into App, then shows
 * the splash page. Input helpers push one SDL event each and draw a frame, so its effect can be
 * checked on return. Time moves through stepUntil(), on which step(), startUp() and frameSteps()
 * all rest; frame() draws without advancing the clock. TearDown() takes things apart in a fixed
 * order and also copes with a start that was skipped halfway.
 */
#include "PageFixture.h"

#include "app/support/OnceLoads.h"
#include "engine/World.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace app::test {

namespace {

// Fake time starts at this wall-clock moment (milliseconds since the epoch).
constexpr std::int64_t kEpochMs = 1'800'000'000'000;
// Every sound of the bundle is this long for the fake audio device.
constexpr std::int64_t kSoundMs = 4000;

} // namespace

// A skip or a failed assertion here returns from this function alone, so a caller has to test
// IsSkipped() before it touches app, which is still null then.
void PageTest::start(const PageOptions& opts) {
    options = opts;
    const char* built = std::getenv("ZARVANE_BUNDLE_DIR");
    if (built == nullptr || !std::filesystem::exists(std::string(built) + "/MANIFEST")) {
        GTEST_SKIP() << "no built bundle (ZARVANE_BUNDLE_DIR)";
    }
    bundle = built;
    // The last argument 0 keeps a value that the environment already sets.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zarvane-page-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    if (!options.preferences.empty()) {
        std::ofstream(dir + "/preferences.json") << options.preferences;
    }

    console = std::make_unique<kit::ConsoleCapture>();
    clock = std::make_shared<kit::FakeClock>(kEpochMs);
    App::Options o;
    o.settings.engine.assetRoot = bundle;
    o.settings.engine.preferencesPath = dir + "/preferences.json";
    o.settings.engine.randomSeed = options.seed;
    o.settings.engine.serverUrl = options.serverUrl;
    o.settings.engine.caBundle = options.caBundle;
    o.headless = HeadlessScreen::Options{options.width, options.height, options.devicePixelRatio};
    o.clock = clock;
    o.glBackends = options.glBackends;
    o.viewSamples = options.viewSamples;
    o.settings.renderScale = options.renderScale;
    const std::string root = bundle;
    // The root is captured by value because the callbacks move into App with the options, while
    // the local string ends with this function.
    o.services = [root](kit::EventLoop& loop) {
        platform::Services s = platform::makeRealServices(loop, root);
        // Decoding on the loop's own thread keeps the start-up on fake time alone.
        s.worker = std::make_shared<platform::InlineWorker>(loop);
        support::loadOnce(s, loop, root);
        return s;
    };
    o.audio = [this, root](const platform::Services& s) {
        audio = std::make_shared<platform::FakeAudioDevice>(s.requireLoop());
        const std::filesystem::path assets = std::filesystem::path(root) / "assets";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(assets)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".mp3" || ext == ".wav" || ext == ".ogg") {
                // The engine names sounds from the assets folder; the bundle's keys include it.
                const std::string key = std::filesystem::relative(entry.path(), assets).string();
                audio->setDuration(key, kSoundMs);
                audio->setDuration("assets/" + key, kSoundMs);
            }
        }
        return audio;
    };
    // Every case starts a UI with the same fonts: they are baked once for the program.
    ui::Ui::shareFontAtlases(true);
    app = std::make_unique<App>(std::move(o));
    // Recording has to be on before the first frame below, since begin() looks its button up among
    // the recorded items.
    app->ui().setRecording(true);
    shell = MyApp().createState(*app);
    shell->initState();
    splash = shell->build(*app);
    splash->gamePage = [this] { return std::make_shared<ZarvanePage>(*app); };
    app->setHome(splash);
    frame();
}

// Also called in mid-test, before a second start(). After a skip the pointers are null and dir is
// empty, so each step is passed over.
void PageTest::TearDown() {
    if (HasFailure() && console) {
        for (const std::string& line : console->lines()) {
            std::fprintf(stderr, "console: %s\n", line.c_str());
        }
    }
    if (app) {
        // The game page was built with a reference to *app, so pages and world go while the
        // application still exists; the folder holding its preferences is removed last.
        app->navigator().clear();
        engine::World::current().reset();
    }
    splash.reset();
    app.reset();
    shell.reset();
    audio.reset();
    console.reset();
    if (!dir.empty()) {
        std::filesystem::remove_all(dir);
    }
}

ZarvanePage* PageTest::begin() {
    const ui::InventoryItem* b = find(ui::InventoryItem::Kind::button, "Begin");
    if (b == nullptr) {
        ADD_FAILURE() << "no \"Begin\" button";
        return nullptr;
    }
    // Success means exactly one page more than before, so a click that opens nothing is told apart
    // from one that does.
    const size_t before = app->navigator().size();
    press(b->rect.centre().x, b->rect.centre().y);
    release(b->rect.centre().x, b->rect.centre().y);
    frame();
    if (app->navigator().size() != before + 1) {
        ADD_FAILURE() << "\"Begin\" opened no page";
        return nullptr;
    }
    return page();
}

ZarvanePage* PageTest::startUp(std::int64_t maxMs) {
    ZarvanePage* p = begin();
    if (p == nullptr) {
        return nullptr;
    }
    if (!stepUntil([p] { return p->state().ready; }, maxMs)) {
        ADD_FAILURE() << "the world was not ready within " << maxMs << " ms of fake time";
        return nullptr;
    }
    return p;
}

// The condition never holds, so the full time is used up: step(100) makes six slices of 16 ms and
// a last one of 4 ms.
void PageTest::step(std::int64_t ms, std::int64_t sliceMs) {
    stepUntil([] { return false; }, ms, sliceMs);
}

// The condition is tested before the limit, so one that comes true in the very last slice still
// counts as met. With maxMs 0, due work runs and the condition is tested once, without moving the
// clock.
bool PageTest::stepUntil(const std::function<bool()>& done, std::int64_t maxMs,
                         std::int64_t sliceMs, int realWaitMs) {
    // A slice of 0 would never bring passed up to maxMs, and the loop would not end.
    sliceMs = std::max<std::int64_t>(sliceMs, 1);
    std::int64_t passed = 0;
    app->loop().runUntilIdle();
    while (!done()) {
        if (passed >= maxMs) {
            return false;
        }
        if (realWaitMs > 0) {
            app->loop().waitForPost(std::chrono::milliseconds(realWaitMs));
        }
        const std::int64_t slice = std::min(sliceMs, maxMs - passed);
        clock->advance(slice);
        passed += slice;
        app->loop().runUntilIdle();
        if (app->ui().frameRequested()) {
            app->drawFrameNow();
            // Work that the frame itself posted runs before the condition is tested again.
            app->loop().runUntilIdle();
        }
    }
    return true;
}

void PageTest::frame() {
    app->loop().runUntilIdle();
    app->drawFrameNow();
    app->loop().runUntilIdle();
}

void PageTest::mouse(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        // Positions are cut to whole points, so 10.7 becomes 10.
        e.motion.x = static_cast<int>(x);
        e.motion.y = static_cast<int>(y);
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(x);
        e.button.y = static_cast<int>(y);
    }
    app->pushEvent(e);
    frame();
}

void PageTest::press(float x, float y) {
    mouse(SDL_MOUSEBUTTONDOWN, x, y);
}

void PageTest::move(float x, float y) {
    mouse(SDL_MOUSEMOTION, x, y);
}

void PageTest::release(float x, float y) {
    mouse(SDL_MOUSEBUTTONUP, x, y);
}

// With 4 steps from x = 0 to x = 100 the moves land on 25, 50, 75 and 100. A positive stepMs
// passes before each move, the first included, as a single slice. With steps at 0 there is no
// move, and the release still happens at the end point.
void PageTest::drag(std::array<float, 2> from, std::array<float, 2> to, int steps, bool thenRelease,
                    std::int64_t stepMs) {
    press(from[0], from[1]);
    for (int i = 1; i <= steps; ++i) {
        if (stepMs > 0) {
            step(stepMs, stepMs);
        }
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        move(from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t);
    }
    if (thenRelease) {
        release(to[0], to[1]);
    }
}

void PageTest::key(SDL_Keycode key, SDL_Scancode code, bool down) {
    // Zeroing the event leaves the modifier state and the repeat count at 0, so a key arrives as a
    // fresh press without Shift or Ctrl.
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = code;
    app->pushEvent(e);
    frame();
}

void PageTest::focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    app->pushEvent(e);
    frame();
}

bool PageTest::printed(const std::string& line) const {
    return console->contains(line);
}

std::vector<std::string> PageTest::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
        // Searching backwards from position 0 can match only at the start of the line; an empty
        // prefix matches every line.
        if (line.rfind(prefix, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

const ui::InventoryItem* PageTest::find(ui::InventoryItem::Kind kind,
                                        const std::string& text) const {
    return app->ui().find(kind, text);
}

ZarvanePage* PageTest::page() const {
    Page* top = app->navigator().top();
    // The isGamePage() test is what makes the unchecked downcast valid, so it must come first.
    return top != nullptr && top->isGamePage() ? static_cast<ZarvanePage*>(top) : nullptr;
}

std::array<int, 4> PageTest::pixel(float x, float y) const {
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t>& pixels = app->lastFramePixels(w, h);
    // Logical positions scale to frame pixels: at a ratio of 0.5, x = 700 reads column 350.
    const int px = static_cast<int>(x * options.devicePixelRatio);
    const int py = static_cast<int>(y * options.devicePixelRatio);
    if (px < 0 || py < 0 || px >= w || py >= h) {
        ADD_FAILURE() << "pixel (" << x << "," << y << ") outside the frame";
        return {};
    }
    // Rows are stored one after another at 4 bytes a pixel: in a frame 1440 wide, pixel (10, 2)
    // starts at byte (2 * 1440 + 10) * 4 = 11560.
    const std::uint8_t* p = pixels.data() + (static_cast<size_t>(py) * w + px) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void PageTest::clickItem(const ui::InventoryItem& item) {
    // The centre is read before any event, because every event draws a frame that may rebuild the
    // inventory the item came from.
    const float x = item.rect.centre().x;
    const float y = item.rect.centre().y;
    move(x, y);
    press(x, y);
    release(x, y);
    frame();
}

void PageTest::clickTool(const std::string& tooltip) {
    frame();
    for (const auto& item : app->ui().inventory()) {
        if (item.kind == ui::InventoryItem::Kind::button && item.tooltip == tooltip) {
            const ui::InventoryItem copy = item;
            clickItem(copy);
            // Returning at once clicks only the first match and keeps the loop from continuing
            // over an inventory that has been redrawn meanwhile.
            return;
        }
    }
    ADD_FAILURE() << "no button " << tooltip;
}

void StartedPageTest::SetUp() {
    PageTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    p = startUp();
    ASSERT_NE(p, nullptr);
    recorder = std::make_shared<StepRecorder>();
    // Added once the world is ready, so the recorded deltas leave out the steps of the start-up.
    engine::Updateables::add(recorder);
}

// The count of recorded deltas serves as the number of the frame step. With 3 recorded and 2
// charged, the next render spends ms and stores 3; further renders in that step cost nothing until
// a fourth delta arrives. The callback shares ownership of what it uses, so it does not depend on
// the fixture's members.
void StartedPageTest::costRender(std::int64_t ms) {
    std::shared_ptr<kit::FakeClock> c = clock;
    std::shared_ptr<StepRecorder> r = recorder;
    auto charged = std::make_shared<size_t>(0);
    p->state().scene->onBeforeRender() = [c, r, charged, ms](const lib3d::BeforeRenderArgs&) {
        if (*charged != r->deltas.size()) {
            *charged = r->deltas.size();
            c->spend(ms);
        }
    };
}

void StartedPageTest::frameSteps(size_t n) {
    const size_t want = recorder->deltas.size() + n;
    // The target is an absolute count, so earlier steps do not matter. Slices of 5 ms stop the
    // clock soon after the last wanted step, and 5000 ms of slices without enough steps fails the
    // test.
    ASSERT_TRUE(stepUntil([&] { return recorder->deltas.size() >= want; }, 5000, 5));
}

} // namespace app::test
