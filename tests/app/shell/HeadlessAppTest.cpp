// The application on a headless screen and a fake clock, with a page of one button over an input
// surface: what the surface gets after each UI frame when the window system sends a burst of keys
// and clicks at once (a slow frame), and what the player sees when the preferences cannot be
// saved; and on the splash page, what the start tells the player: a bundle folder that lacks files
// the game needs (nothing to press then, so no endless loading), and preferences another game holds
// (this one plays on and saves nothing of its own).
#include "app/support/HeadlessApp.h"

#include "app/App.h"
#include "app/BundleFiles.h"
#include "app/Page.h"
#include "app/ZarvaneSplashPage.h"
#include "app/support/Typing.h"
#include "app/ui/Ui.h"
#include "engine/Input.h"
#include "engine/Persistence.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "platform/Preferences.h"
#include "platform/Worker.h"
#include "support/ScratchDir.h"

#include <SDL.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

// A button at (10, 10) 100 by 40 over a surface that logs its key and press events.
class SurfacePage : public Page {
public:
    SurfacePage() {
        for (const char* name : {"keydown", "keyup", "pointerdown", "pointerup"}) {
            const std::string n = name;
            surface_.addEventListener(
                    n, engine::InputListener([this, n](engine::InputEvent& e) {
                        const auto* k = std::get_if<engine::KeyRecord>(&e);
                        log.push_back(k != nullptr ? n + " " + std::to_string(k->keyId) : n);
                    }));
        }
    }
    void build(ui::Ui& ui, ImDrawList*) override {
        if (ui.button("##target", "Target", {10, 10, 100, 40})) {
            ++clicks;
        }
    }
    engine::DomLikeListenableState* surface() override { return &surface_; }

    std::vector<std::string> log;
    int clicks = 0;

private:
    engine::DomLikeListenableState surface_;
};

class BlankPage : public Page {
public:
    void build(ui::Ui&, ImDrawList*) override {}
};

class HeadlessAppTest : public ::testing::Test {
protected:
    void TearDown() override {
        splash.reset();
        app.reset();
    }

    void start(const std::string& preferencesPath, std::shared_ptr<Clipboard> clipboard = nullptr) {
        App::Options options =
                testsupport::headlessAppOptions(dir, preferencesPath, clock, 320, 200);
        options.clipboard = std::move(clipboard);
        app = std::make_unique<App>(std::move(options));
        app->ui().setRecording(true);
        page = std::make_shared<SurfacePage>();
        app->setHome(page);
        frame();
    }

    // The splash page as the game's home, at the game's size.
    void startSplash(App::Options options) {
        app = std::make_unique<App>(std::move(options));
        app->ui().setRecording(true);
        splash = std::make_shared<ZarvaneSplashPage>(*app);
        app->setHome(splash);
        frame();
        frame();
    }
    App::Options splashOptions(const std::string& bundle) {
        App::Options o = testsupport::headlessAppOptions(bundle, dir + "/preferences.json", clock,
                                                         1440, 900);
        o.neededFiles = bundleFiles();
        return o;
    }
    bool shows(ui::InventoryItem::Kind kind, const std::string& text) const {
        return app->ui().find(kind, text) != nullptr;
    }
    std::string consoleText() const {
        std::string text;
        for (const std::string& line : console.lines()) {
            text += line + "\n";
        }
        return text;
    }

    // Everything due, then one UI frame a second later: a slow machine's frame.
    void frame() {
        clock->advance(1000);
        app->loop().runUntilIdle();
        app->drawFrameNow();
        app->loop().runUntilIdle();
    }

    void key(SDL_Keycode sym, SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        app->pushEvent(e);
    }
    void tap(SDL_Keycode sym, SDL_Scancode code) {
        key(sym, code, true);
        key(sym, code, false);
    }
    // The left button's press or release, or a move (with the button held after a press).
    void pointer(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        app->pushEvent(e);
    }
    void click(int x, int y) {
        pointer(SDL_MOUSEBUTTONDOWN, x, y);
        pointer(SDL_MOUSEBUTTONUP, x, y);
    }
    // A dialog with a name field holding "Noah", Enter as Ok, laid out and given the keyboard.
    kit::Future<ui::DialogAnswer> nameDialog() {
        ui::DialogSpec spec;
        spec.fieldHint = "Name";
        spec.fieldText = "Noah";
        spec.enterButton = 0;
        spec.buttons = {ui::DialogButton{"Ok", {}}};
        kit::Future<ui::DialogAnswer> answer = app->ui().showDialog(spec);
        frame();
        frame();
        return answer;
    }
    // Frames until nothing given waits (at most `most`).
    void framesUntilTaken(int most = 40) {
        for (int i = 0; i < most && app->ui().inputPending(); ++i) {
            frame();
        }
        EXPECT_FALSE(app->ui().inputPending());
    }

    testsupport::ScratchDir scratch{"headless-app"};
    std::string dir = scratch.path;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console;
    std::unique_ptr<App> app;
    std::shared_ptr<SurfacePage> page;
    std::shared_ptr<ZarvaneSplashPage> splash;
};

// Input reaches the surface in the order it was given: keys at once (outside a text field nothing
// reads them, so a key's press and release share a frame), a click over two frames, and what
// came after a click behind it.
TEST_F(HeadlessAppTest, InputReachesTheSurfaceInTheOrderItWasGiven) {
    start(dir + "/preferences.json");
    const std::string up = std::to_string(InputMapper::keyId(SDLK_UP));
    key(SDLK_UP, SDL_SCANCODE_UP, true);
    frame();
    ASSERT_EQ(page->log, std::vector<std::string>{"keydown " + up});
    // Within one frame: eight other keys tapped, two clicks on the button, then Up released.
    const std::string letters = "abcdefgh";
    for (char c : letters) {
        tap(c, static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')));
    }
    click(60, 30);
    click(60, 30);
    key(SDLK_UP, SDL_SCANCODE_UP, false);
    page->log.clear();
    frame();
    std::vector<std::string> given;
    for (char c : letters) {
        given.push_back("keydown " + std::to_string(c));
        given.push_back("keyup " + std::to_string(c));
    }
    given.push_back("pointerdown");
    EXPECT_EQ(page->log, given) << "every key before the first click, and its press";
    // Each press and release of a button takes a frame of its own, and none is lost.
    for (int i = 0; i < 6 && app->ui().inputPending(); ++i) {
        frame();
    }
    EXPECT_FALSE(app->ui().inputPending());
    EXPECT_EQ(page->clicks, 2);
    for (const char* after : {"pointerup", "pointerdown", "pointerup"}) {
        given.push_back(after);
    }
    given.push_back("keyup " + up);
    EXPECT_EQ(page->log, given);
}

// A text field reads every change of a key: quick taps given within one frame each act, over
// frames of their own.
TEST_F(HeadlessAppTest, ATextFieldGetsEveryKeyChangeInAFrameOfItsOwn) {
    start(dir + "/preferences.json");
    ui::DialogSpec spec;
    spec.fieldHint = "Name";
    spec.fieldText = "Noah";
    spec.buttons = {ui::DialogButton{"Ok", {}}};
    kit::Future<ui::DialogAnswer> answer = app->ui().showDialog(spec);
    frame();
    frame();
    ASSERT_TRUE(app->ui().textFieldActive());
    // End (the field starts with its text selected), then Backspace twice.
    tap(SDLK_END, SDL_SCANCODE_END);
    tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    for (int i = 0; i < 8; ++i) {
        frame();
    }
    EXPECT_NE(app->ui().find(ui::InventoryItem::Kind::textField, "No"), nullptr);
    EXPECT_TRUE(page->log.empty()) << "no key reaches the surface while the field has them";
    app->ui().closeDialog(0);
}

// Typing within one slow frame into a field (Ctrl+A over its text, "Txy", Backspace, "z", Enter)
// keeps its order, and the text, a stream with the keys, holds back no click that comes after it.
TEST_F(HeadlessAppTest, TextTypedWithTheKeysKeepsItsOrderAndHoldsNoClickBack) {
    start(dir + "/preferences.json");
    kit::Future<ui::DialogAnswer> answer = nameDialog();
    ASSERT_TRUE(app->ui().textFieldActive());
    const testsupport::Typing typing = testsupport::Typing()
                                               .selectAll()
                                               .letters("Txy")
                                               .tap(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)
                                               .letters("z")
                                               .tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
    for (const SDL_Event& e : typing.events) {
        app->pushEvent(e);
    }
    for (int i = 0; i < 30 && !answer.isReady(); ++i) {
        frame();
    }
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get().fieldText, "Txz");
    frame(); // the dialog's barrier gone
    click(60, 30);
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    EXPECT_EQ(page->clicks, 1);
    EXPECT_EQ(std::count(page->log.begin(), page->log.end(), "pointerdown"), 1);
    EXPECT_EQ(std::count(page->log.begin(), page->log.end(), "pointerup"), 1);
}

// A press, a move and a release within one slow frame click the button only when pressed and
// released on it: ImGui would take the press where the pointer ends the frame, so a move after a
// press waits for the next frame.
TEST_F(HeadlessAppTest, AClickWithinOneSlowFrameLandsWhereItWasPressedAndReleased) {
    start(dir + "/preferences.json");
    struct Case {
        const char* name;
        int press[2];
        int moveTo[2];
        int clicks;
    };
    const Case cases[] = {
            {"pressed off, moved onto the button, released there", {200, 150}, {60, 30}, 0},
            {"pressed on, moved off, released there", {60, 30}, {200, 150}, 0},
            {"pressed on, moved within, released there", {60, 30}, {80, 40}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->clicks = 0;
        pointer(SDL_MOUSEMOTION, c.press[0], c.press[1]);
        frame();
        pointer(SDL_MOUSEBUTTONDOWN, c.press[0], c.press[1]);
        pointer(SDL_MOUSEMOTION, c.moveTo[0], c.moveTo[1]);
        pointer(SDL_MOUSEBUTTONUP, c.moveTo[0], c.moveTo[1]);
        framesUntilTaken();
        frame();
        EXPECT_EQ(page->clicks, c.clicks);
    }
}

// A dialog answered by Enter in its field, or by a click on its button: the press and the
// release that answered it are the dialog's, and the surface gets neither.
TEST_F(HeadlessAppTest, TheInputThatAnswersADialogIsTheDialogsAlone) {
    start(dir + "/preferences.json");
    for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(byEnter ? "Enter" : "a click on Ok");
        kit::Future<ui::DialogAnswer> answer = nameDialog();
        ASSERT_TRUE(app->ui().textFieldActive());
        const ui::InventoryItem* ok = app->ui().find(ui::InventoryItem::Kind::button, "Ok");
        ASSERT_NE(ok, nullptr);
        page->log.clear();
        if (byEnter) {
            tap(SDLK_RETURN, SDL_SCANCODE_RETURN);
        } else {
            click(static_cast<int>(ok->rect.centre().x), static_cast<int>(ok->rect.centre().y));
        }
        framesUntilTaken();
        frame();
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get().button, 0);
        EXPECT_EQ(page->log, std::vector<std::string>{});
    }
}

// Ctrl+V pastes the desktop's clipboard into a field, made text the field can hold as any text
// offered to it is; Ctrl+X and Ctrl+C put the field's text on the clipboard.
TEST_F(HeadlessAppTest, AFieldPastesFromAndCopiesToTheDesktopsClipboard) {
    const auto clipboard = std::make_shared<FakeClipboard>();
    clipboard->content = "Ezra\xF0\x9F\x98\x80"
                         "b\xC3";
    start(dir + "/preferences.json", clipboard);
    kit::Future<ui::DialogAnswer> answer = nameDialog();
    ASSERT_TRUE(app->ui().textFieldActive());
    const auto shortcut = [&](SDL_Keycode sym, SDL_Scancode code) {
        key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
        tap(sym, code);
        key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
        framesUntilTaken();
    };
    const std::string pasted = "Ezra\xEF\xBF\xBD"
                               "b\xEF\xBF\xBD";
    // The field starts with its text selected: the paste replaces it.
    shortcut(SDLK_v, SDL_SCANCODE_V);
    EXPECT_NE(app->ui().find(ui::InventoryItem::Kind::textField, pasted), nullptr);
    shortcut(SDLK_a, SDL_SCANCODE_A);
    shortcut(SDLK_x, SDL_SCANCODE_X);
    EXPECT_EQ(clipboard->content, pasted);
    EXPECT_NE(app->ui().find(ui::InventoryItem::Kind::textField, ""), nullptr);
    clipboard->content = "Ada";
    shortcut(SDLK_v, SDL_SCANCODE_V);
    clipboard->content.clear();
    shortcut(SDLK_a, SDL_SCANCODE_A);
    shortcut(SDLK_c, SDL_SCANCODE_C);
    EXPECT_EQ(clipboard->content, "Ada");
    app->ui().closeDialog(0);
}

// A caller waiting on a dialog still open when the app ends is ended quietly, as by a tap outside:
// no unhandled error is printed.
TEST_F(HeadlessAppTest, ADialogOpenWhenTheAppEndsEndsItsCallerQuietly) {
    start(dir + "/preferences.json");
    const auto waiting = [](ui::Ui* ui, std::shared_ptr<int> answered) -> kit::Future<void> {
        ui::DialogSpec spec;
        spec.fieldHint = "Your message";
        spec.buttons = {ui::DialogButton{"cancel", {}}, ui::DialogButton{"send", {}}};
        const ui::DialogAnswer answer = co_await ui->showDialog(std::move(spec));
        *answered = answer.button;
    };
    const auto answered = std::make_shared<int>(-2);
    waiting(&app->ui(), answered);
    frame();
    ASSERT_TRUE(app->ui().dialogOpen());
    app.reset();
    EXPECT_EQ(*answered, -1);
    for (const std::string& line : console.lines()) {
        EXPECT_EQ(line.find("Unhandled exception"), std::string::npos) << line;
    }
}

// A preferences file whose folder cannot be made (a regular file stands in its way, which stops
// root as well) fails every write: one console line and one notice tell the player, the game
// goes on, and the writes print nothing more.
TEST_F(HeadlessAppTest, PreferencesThatCannotBeSavedAreToldOnceAndTheGameGoesOn) {
    std::ofstream(dir + "/blocked") << "not a folder";
    start(dir + "/blocked/zarvane/preferences.json");
    // What the heartbeat writes each second, none of it awaited, for ten seconds.
    int noticeFrames = 0;
    for (int second = 0; second < 10; ++second) {
        engine::Persistence::set("posx", 1.5 + second);
        engine::Persistence::set("turn", 90.0);
        engine::Persistence::set("rain", 0.0);
        frame();
        noticeFrames += app->ui().find(ui::InventoryItem::Kind::toast,
                                       "Settings cannot be saved: Not a directory") != nullptr;
    }
    EXPECT_EQ(app->preferences().pending(), 0);
    int told = 0;
    for (const std::string& line : console.lines()) {
        EXPECT_EQ(line.find("Unhandled exception"), std::string::npos) << line;
        told += line.rfind("Preferences cannot be saved (", 0) == 0;
    }
    EXPECT_EQ(told, 1);
    // One notice, shown for its 3.5 s (frames a second apart), not again.
    EXPECT_EQ(noticeFrames, 3);
    // The values stay in memory for the rest of the game.
    EXPECT_EQ(app->preferences().get("posx"), platform::PreferenceValue(10.5));
}

// A wrong folder, a copy that stopped short, and a whole bundle (with files of no concern to the
// game beside it).
TEST_F(HeadlessAppTest, ABundleThatLacksFilesIsToldInPlaceOfBegin) {
    const std::string bundle = dir + "/bundle";
    std::vector<std::string> sounds;
    for (std::string_view name : bundleFiles()) {
        const std::filesystem::path file = std::filesystem::path(bundle) / name;
        std::filesystem::create_directories(file.parent_path());
        if (name.starts_with("assets/fonts/")) {
            // Real fonts: the UI bakes them.
            std::filesystem::create_symlink("/usr/share/fonts/truetype/nanum" / file.filename(),
                                            file);
        } else {
            std::ofstream(file) << "x";
        }
        if (name.starts_with("assets/sounds/")) {
            sounds.emplace_back(name);
        }
    }
    std::ofstream(bundle + "/.zarvane-bundle");
    std::ofstream(bundle + "/generator.log") << "log";
    ASSERT_GT(sounds.size(), 5u);
    const std::string total = std::to_string(bundleFiles().size());

    struct Row {
        const char* what;
        std::string root;
        std::vector<std::string> told; // parts of the first lines; none: the game can start
    };
    const Row rows[] = {
            {"a folder that is not there",
             dir + "/none",
             {"The game's files are not where it looked: there is no folder \"" + dir +
              "/none\"."}},
            {"a bundle without its sounds",
             bundle,
             {"The game's files in \"" + bundle + "\" are incomplete: " +
                      std::to_string(sounds.size()) + " of " + total + " are missing or empty.",
              "Missing: " + sounds[0] + ", " + sounds[1] + ", " + sounds[2] + ", " + sounds[3] +
                      ", " + sounds[4] + " and " + std::to_string(sounds.size() - 5) + " more."}},
            {"a whole bundle", bundle, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.told.empty()) {
            for (const std::string& name : sounds) {
                std::ofstream(bundle + "/" + name) << "x";
            }
        } else if (row.root == bundle) {
            for (const std::string& name : sounds) {
                std::filesystem::remove(bundle + "/" + name);
            }
        }
        console.clear();
        startSplash(splashOptions(row.root));
        EXPECT_EQ(shows(ui::InventoryItem::Kind::button, "Begin"), row.told.empty());
        EXPECT_EQ(app->bundleProblem().empty(), row.told.empty());
        if (!row.told.empty()) {
            // The same lines on the console and on the page, ending with where to point the game.
            std::vector<std::string> expected = row.told;
            expected.push_back(app->bundleProblem().back());
            EXPECT_EQ(app->bundleProblem(), expected);
            EXPECT_NE(expected.back().find("ZARVANE_ASSETS"), std::string::npos);
            EXPECT_NE(expected.back().find("share/zarvane"), std::string::npos);
            for (const std::string& line : expected) {
                EXPECT_TRUE(console.contains(line)) << consoleText();
                EXPECT_TRUE(shows(ui::InventoryItem::Kind::text, line)) << line;
            }
            // Nothing to start: no game page to load for ever.
            int made = 0;
            splash->gamePage = [&made] {
                ++made;
                return std::make_shared<BlankPage>();
            };
            splash->state().start();
            EXPECT_EQ(made, 0);
        }
        splash.reset();
        app.reset();
    }
}

// The first game holds the preferences (here a store of its own); a second one started on the same
// file says so on its splash page and on the console, plays with its changes in memory, and leaves
// the first one's saved state whole.
TEST_F(HeadlessAppTest, ASecondGameSavesNothingAndSaysSo) {
    const std::string path = dir + "/preferences.json";
    kit::EventLoop firstLoop;
    platform::InlineWorker firstWorker(firstLoop);
    auto first = std::make_unique<platform::JsonFilePreferences>(path, firstWorker);
    first->set(engine::prefs::kPosX, 12.5);
    firstLoop.runUntilIdle();
    const auto saved = [&] {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string before = saved();

    startSplash(testsupport::headlessAppOptions(dir, path, clock, 1440, 900));
    EXPECT_FALSE(app->savesPreferences());
    EXPECT_TRUE(shows(ui::InventoryItem::Kind::text, ZarvaneSplashPage::kNotSaving));
    EXPECT_TRUE(shows(ui::InventoryItem::Kind::button, "Begin"));
    EXPECT_NE(consoleText().find("Preferences \"" + path +
                                 "\" are in use by another Zarvane game: this one saves nothing"),
              std::string::npos)
            << consoleText();
    // What the first saved is read; what this one changes stays with it.
    EXPECT_EQ(app->preferences().get(engine::prefs::kPosX), platform::PreferenceValue(12.5));
    engine::Persistence::set(engine::prefs::kPosX, 99.5);
    engine::Persistence::set(engine::prefs::kTurn, 90.0);
    app->loop().runUntilIdle();
    EXPECT_EQ(app->preferences().pending(), 0);
    EXPECT_EQ(app->preferences().get(engine::prefs::kPosX), platform::PreferenceValue(99.5));
    EXPECT_EQ(saved(), before);
    splash.reset();
    app.reset();

    // The first still saves; a game started after it has gone saves again and shows no notice.
    first->set(engine::prefs::kTurn, 45.0);
    firstLoop.runUntilIdle();
    EXPECT_NE(saved().find("45.0"), std::string::npos) << saved();
    first.reset();
    startSplash(testsupport::headlessAppOptions(dir, path, clock, 1440, 900));
    EXPECT_TRUE(app->savesPreferences());
    EXPECT_FALSE(shows(ui::InventoryItem::Kind::text, ZarvaneSplashPage::kNotSaving));
}

} // namespace
} // namespace app
