// The application on a headless screen and a fake clock, with a page of one button over an input
// surface: what the surface gets after each UI frame when the window system sends a burst of keys
// and clicks at once (a slow frame), and what the player sees when the preferences cannot be
// saved.
#include "app/App.h"
#include "app/Page.h"
#include "app/support/Typing.h"
#include "app/ui/Ui.h"
#include "engine/Input.h"
#include "engine/Persistence.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/Worker.h"
#include "support/ScratchDir.h"

#include <SDL.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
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

class HeadlessAppTest : public ::testing::Test {
protected:
    void TearDown() override { app.reset(); }

    void start(const std::string& preferencesPath) {
        App::Options o;
        o.settings.engine.assetRoot = dir;
        o.settings.engine.preferencesPath = preferencesPath;
        o.headless = HeadlessScreen::Options{320, 200, 1};
        o.clock = clock;
        const std::string root = dir;
        o.services = [root](kit::EventLoop& loop) {
            platform::Services s = platform::makeRealServices(loop, root);
            s.worker = std::make_shared<platform::InlineWorker>(loop);
            return s;
        };
        o.audio = [](const platform::Services& s) {
            return std::make_shared<platform::FakeAudioDevice>(s.requireLoop());
        };
        app = std::make_unique<App>(std::move(o));
        app->ui().setRecording(true);
        page = std::make_shared<SurfacePage>();
        app->setHome(page);
        frame();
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
    void click(int x, int y) {
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
            app->pushEvent(e);
        }
    }

    testsupport::ScratchDir scratch{"headless-app"};
    std::string dir = scratch.path;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console;
    std::unique_ptr<App> app;
    std::shared_ptr<SurfacePage> page;
};

TEST_F(HeadlessAppTest, KeysReachTheSurfaceWithTheNextFrameWhateverCameBeforeThem) {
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
    std::vector<std::string> keys;
    for (char c : letters) {
        keys.push_back("keydown " + std::to_string(c));
        keys.push_back("keyup " + std::to_string(c));
    }
    keys.push_back("keyup " + up);
    std::vector<std::string> seen;
    for (const std::string& line : page->log) {
        if (line.rfind("key", 0) == 0) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, keys) << "every key, the release of Up last, in the first frame";
    // The clicks still take a frame per press and per release, and none is lost.
    for (int i = 0; i < 4 && app->ui().inputPending(); ++i) {
        frame();
    }
    EXPECT_FALSE(app->ui().inputPending());
    EXPECT_EQ(page->clicks, 2);
    int presses = 0;
    for (const std::string& line : page->log) {
        presses += line == "pointerdown";
    }
    EXPECT_EQ(presses, 2);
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
    ui::DialogSpec spec;
    spec.fieldHint = "Name";
    spec.fieldText = "Noah";
    spec.enterButton = 0;
    spec.buttons = {ui::DialogButton{"Ok", {}}};
    kit::Future<ui::DialogAnswer> answer = app->ui().showDialog(spec);
    frame();
    frame();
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
                                       "Settings cannot be saved") != nullptr;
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

} // namespace
} // namespace app
