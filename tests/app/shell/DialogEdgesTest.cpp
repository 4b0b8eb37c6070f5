// Every sequence of four acts of a player at a dialog's edges (4801 with a click on the tool that
// opens it; about half a minute in the sanitizer build), given to the headless app on slow
// frames (a frame drawn only where the sequence pauses, and at its end), against a small model of
// what the player meant: each event acts on what the ones before it left, at once. A click on the
// tool opens a dialog whose field has the keyboard; Enter answers Ok, Escape Cancel, a press
// outside closes it; a gesture and a key belong to whoever took their press; a dialog showing
// ends the page's held keys. Compared: the field's text, the answers, the page's records and the
// view's turn.
#include "app/App.h"
#include "app/Page.h"
#include "app/support/HeadlessApp.h"
#include "app/support/Typing.h"
#include "app/ui/Ui.h"
#include "engine/Input.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/Future.h"
#include "support/ScratchDir.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 300;
const ui::Rect kTool{10, 10, 60, 30};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// What the player sees: the answers given, the field's text while the dialog shows, what reached
// the page and how far its view turned.
struct Outcome {
    std::vector<std::string> answers; // "<button> <field text>"
    bool dialogShown = false;
    std::string field;
    std::vector<std::string> page;
    int turn = 0;
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
    std::ostringstream out;
    out << "answers [";
    for (const std::string& a : o.answers) {
        out << " '" << a << "'";
    }
    out << " ] dialog " << (o.dialogShown ? "'" + o.field + "'" : std::string("none")) << " page [";
    for (const std::string& r : o.page) {
        out << " " << r;
    }
    out << " ] turn " << o.turn;
    return out.str();
}

// A tool button that opens a dialog (a field, Cancel and Ok, Enter as Ok, Escape as Cancel, closed
// by a tap outside) over a surface that records what reaches it and turns the view as the look
// control does: by the pointer's moves since its last press or move.
class DialogPage : public Page {
public:
    DialogPage() {
        for (const char* name : {"pointerdown", "pointermove", "pointerup", "pointercancel"}) {
            const std::string n = name;
            surface_.addEventListener(n, engine::InputListener([this, n](engine::InputEvent& e) {
                                          log.push_back(n.substr(7));
                                          const auto* p = std::get_if<engine::WebPointerEvent>(&e);
                                          if (p == nullptr) {
                                              return;
                                          }
                                          const int x = static_cast<int>(p->clientX);
                                          if (n == "pointermove") {
                                              turn += x - lastX;
                                          }
                                          lastX = x;
                                      }));
        }
        for (const char* name : {"keydown", "keyup"}) {
            const std::string sign = std::string(name) == "keydown" ? "+" : "-";
            surface_.addEventListener(name,
                                      engine::InputListener([this, sign](engine::InputEvent& e) {
                                          const auto& k = std::get<engine::KeyRecord>(e);
                                          log.push_back("key" + sign + std::to_string(k.keyId));
                                      }));
        }
    }
    void build(ui::Ui& ui, ImDrawList*) override {
        if (ui.button("##tool", "Tool", kTool)) {
            ui::DialogSpec spec;
            spec.fieldHint = "Word";
            spec.fieldWidth = 200;
            spec.buttons = {ui::DialogButton{"Cancel", {}}, ui::DialogButton{"Ok", {}}};
            spec.enterButton = 1;
            spec.escapeButton = 0;
            spec.dismissible = true;
            answers.push_back(ui.showDialog(std::move(spec)));
        }
    }
    engine::DomLikeListenableState* surface() override { return &surface_; }

    std::vector<kit::Future<ui::DialogAnswer>> answers;
    std::vector<std::string> log;
    int turn = 0;
    int lastX = 0;

private:
    engine::DomLikeListenableState surface_;
};

enum class Act {
    openTool, // a click on the tool
    letter, // "a": its press, its character (none under Ctrl, as the window system sends), release
    backspace,
    pressIn, // in the dialog's field
    moveIn,
    releaseIn,
    pressOut, // on the page, outside the dialog
    moveOut,
    releaseOut,
    enter,
    escape,
    ctrlDown,
    ctrlUp,
    focusLost, // as SDL reports it: a key-up for each held key, the focus lost, and back
    slowFrame,
};
constexpr int kActs = 15;
const char* const kActNames[kActs] = {"open",       "letter",    "backspace", "pressIn",
                                      "moveIn",     "releaseIn", "pressOut",  "moveOut",
                                      "releaseOut", "enter",     "escape",    "ctrlDown",
                                      "ctrlUp",     "focusLost", "slowFrame"};

const std::int64_t kCtrlId = InputMapper::keyId(SDLK_LCTRL);

// The player: turns acts into the window system's events and, at once, into what they meant.
class Player {
public:
    Player(Point in, Point out, Point home) : in_(in), out_(out), at_(home) {
        meant.turn = 0;
        lastX_ = home.x;
    }

    // False for an act the hands cannot do now (a press while pressed, a release while up).
    bool can(Act act) const {
        switch (act) {
            case Act::openTool:
            case Act::pressIn:
            case Act::pressOut:
                return !down_;
            case Act::releaseIn:
            case Act::releaseOut:
                return down_;
            case Act::ctrlDown:
                return !ctrl_;
            case Act::ctrlUp:
                return ctrl_;
            default:
                return true;
        }
    }

    void act(Act a) {
        const Point tool{static_cast<int>(kTool.centre().x), static_cast<int>(kTool.centre().y)};
        switch (a) {
            case Act::openTool:
                press(tool);
                release(tool);
                break;
            case Act::letter:
                key(SDLK_a, SDL_SCANCODE_A, true);
                if (!ctrl_) {
                    SDL_Event e{};
                    e.type = SDL_TEXTINPUT;
                    std::strcpy(e.text.text, "a");
                    events.push_back(e);
                }
                if (dialog_) {
                    field_ = ctrl_ ? field_ : (all_ ? "" : field_) + "a";
                    all_ = ctrl_ && !field_.empty(); // Ctrl+A selects all
                }
                key(SDLK_a, SDL_SCANCODE_A, false);
                break;
            case Act::backspace:
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
                if (dialog_) {
                    // Ctrl deletes the word before the cursor: all of "aa…".
                    field_ = all_ || ctrl_
                                     ? ""
                                     : field_.substr(0, field_.empty() ? 0 : field_.size() - 1);
                    all_ = false;
                }
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
                break;
            case Act::pressIn:
                press(in_);
                break;
            case Act::pressOut:
                press(out_);
                break;
            case Act::moveIn:
                moveTo(at_ == in_ ? Point{in_.x + 4, in_.y} : in_);
                break;
            case Act::moveOut:
                moveTo(at_ == out_ ? Point{out_.x + 4, out_.y} : out_);
                break;
            case Act::releaseIn:
                release(in_);
                break;
            case Act::releaseOut:
                release(out_);
                break;
            case Act::enter:
                key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
                answer(1);
                key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
                break;
            case Act::escape:
                key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, true);
                answer(0);
                key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false);
                break;
            case Act::ctrlDown:
            case Act::ctrlUp:
                key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, a == Act::ctrlDown);
                break;
            case Act::focusLost: {
                if (ctrl_) {
                    key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
                }
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                events.push_back(e);
                e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                events.push_back(e);
                // The page's press ends; the button stays down until its release, which then
                // ends nothing.
                if (gesture_ == Owner::page) {
                    meant.page.push_back("cancel");
                }
                gesture_ = Owner::none;
                releasePageKeys();
                break;
            }
            case Act::slowFrame:
                break;
        }
    }

    // The hands let go of what they hold.
    void letGo() {
        if (down_) {
            release(at_);
        }
        if (ctrl_) {
            act(Act::ctrlUp);
        }
    }

    Outcome meant;
    std::vector<SDL_Event> events;
    bool dialogShown() const { return dialog_; }
    const std::string& field() const { return field_; }

private:
    enum class Owner { none, page, dialog };

    void key(SDL_Keycode sym, SDL_Scancode code, bool down) {
        typing_.key(sym, code, down);
        events.push_back(typing_.events.back());
        if (sym == SDLK_LCTRL) {
            ctrl_ = down;
        }
        const std::int64_t id = InputMapper::keyId(sym);
        if (down) {
            if (dialog_) {
                keysElsewhere_.insert(id);
            } else if (pageKeys_.insert(id).second) {
                meant.page.push_back("key+" + std::to_string(id));
            }
        } else if (pageKeys_.erase(id) > 0 || (keysElsewhere_.erase(id) == 0 && !dialog_)) {
            meant.page.push_back("key-" + std::to_string(id));
        }
    }
    void moveTo(Point p) {
        if (p == at_) {
            return;
        }
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = p.x;
        e.motion.y = p.y;
        e.motion.state = down_ ? SDL_BUTTON_LMASK : 0;
        events.push_back(e);
        at_ = p;
        if (gesture_ == Owner::page) {
            meant.page.push_back("move");
            meant.turn += p.x - lastX_;
            lastX_ = p.x;
        }
    }
    void button(Point p, bool down) {
        moveTo(p);
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = p.x;
        e.button.y = p.y;
        events.push_back(e);
        down_ = down;
    }
    void press(Point p) {
        button(p, true);
        pressedAt_ = p;
        if (dialog_) {
            gesture_ = Owner::dialog;
            if (p == in_) {
                all_ = false; // the click places the cursor, after the text
            } else {
                answer(-1);
            }
            return;
        }
        gesture_ = Owner::page;
        meant.page.push_back("down");
        lastX_ = p.x;
    }
    void release(Point p) {
        button(p, false);
        const Point tool{static_cast<int>(kTool.centre().x), static_cast<int>(kTool.centre().y)};
        if (gesture_ == Owner::page) {
            meant.page.push_back("up");
            if (pressedAt_ == tool && p == tool) {
                // The tool's click shows the dialog, which has the keyboard from here on.
                dialog_ = true;
                field_.clear();
                all_ = false;
                releasePageKeys();
            }
        }
        gesture_ = Owner::none;
    }
    void answer(int button) {
        if (dialog_) {
            meant.answers.push_back(std::to_string(button) + " " + field_);
            dialog_ = false;
        }
    }
    void releasePageKeys() {
        for (std::int64_t id : pageKeys_) {
            meant.page.push_back("key-" + std::to_string(id));
        }
        pageKeys_.clear();
    }

    testsupport::Typing typing_;
    const Point in_;
    const Point out_;
    Point at_;
    Point pressedAt_;
    bool down_ = false;
    bool ctrl_ = false;
    Owner gesture_ = Owner::none;
    int lastX_ = 0;
    std::set<std::int64_t> pageKeys_;
    std::set<std::int64_t> keysElsewhere_;
    bool dialog_ = false;
    std::string field_;
    bool all_ = false;
};

class DialogEdgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<App>(testsupport::headlessAppOptions(
                scratch.path, scratch.path + "/preferences.json", clock, kWidth, kHeight));
        app->ui().setRecording(true);
        page = std::make_shared<DialogPage>();
        app->setHome(page);
        frame();
    }
    void TearDown() override { app.reset(); }

    // One frame a second after the last.
    void frame() {
        clock->advance(1000);
        app->loop().runUntilIdle();
        app->drawFrameNow();
        app->loop().runUntilIdle();
    }
    const ui::InventoryItem* item(ui::InventoryItem::Kind kind) const {
        for (const ui::InventoryItem& i : app->ui().inventory()) {
            if (i.kind == kind) {
                return &i;
            }
        }
        return nullptr;
    }
    // Gives the events; draws a frame at each pause and, at the end, until nothing waits.
    Outcome run(const std::vector<Act>& acts, Player& player) {
        const auto give = [&] {
            for (const SDL_Event& e : player.events) {
                app->pushEvent(e);
            }
            player.events.clear();
        };
        for (const Act a : acts) {
            player.act(a);
            if (a == Act::slowFrame) {
                give();
                frame();
            }
        }
        player.letGo();
        give();
        for (int i = 0; i < 40 && app->ui().inputPending(); ++i) {
            frame();
        }
        EXPECT_FALSE(app->ui().inputPending());
        frame();
        Outcome got;
        for (kit::Future<ui::DialogAnswer>& f : page->answers) {
            if (f.isReady()) {
                got.answers.push_back(std::to_string(f.get().button) + " " + f.get().fieldText);
            }
        }
        got.dialogShown = app->ui().dialogOpen();
        if (const ui::InventoryItem* field = item(ui::InventoryItem::Kind::textField)) {
            got.field = field->text;
        }
        got.page = page->log;
        got.turn = page->turn;
        return got;
    }

    testsupport::ScratchDir scratch{"dialog-edges"};
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console;
    std::unique_ptr<App> app;
    std::shared_ptr<DialogPage> page;
};

TEST_F(DialogEdgesTest, EverySequenceOfFourActsWithAToolClickDoesWhatThePlayerMeant) {
    // The field's middle and a place outside the dialog, from a dialog laid out once.
    ui::DialogSpec probe;
    probe.fieldHint = "Word";
    probe.fieldWidth = 200;
    probe.buttons = {ui::DialogButton{"Cancel", {}}, ui::DialogButton{"Ok", {}}};
    app->ui().showDialog(probe);
    frame();
    frame(); // a new dialog sizes itself in its first frame
    const ui::InventoryItem* field = item(ui::InventoryItem::Kind::textField);
    ASSERT_NE(field, nullptr);
    const Point in{static_cast<int>(field->rect.centre().x),
                   static_cast<int>(field->rect.centre().y)};
    const Point out{20, kHeight - 20};
    const Point home{kWidth - 20, kHeight - 20};
    app->ui().closeDialog(-1);
    frame();

    constexpr int kLength = 4;
    int sequences = 0;
    int mismatches = 0;
    std::array<int, kLength> digits{};
    for (bool done = false; !done;) {
        std::vector<Act> acts;
        for (const int d : digits) {
            acts.push_back(static_cast<Act>(d));
        }
        // The next sequence, as a number in base kActs.
        done = true;
        for (int i = kLength - 1; i >= 0; --i) {
            if (++digits[i] < kActs) {
                done = false;
                break;
            }
            digits[i] = 0;
        }
        Player player(in, out, home);
        // Sequences without a dialog are the page's alone; what comes before a click on the tool
        // is still checked, in the sequences that end with one.
        bool possible = std::find(acts.begin(), acts.end(), Act::openTool) != acts.end();
        {
            // The hands alone decide what can be done.
            Player hands(in, out, home);
            for (const Act a : acts) {
                possible = possible && hands.can(a);
                hands.act(a);
            }
        }
        if (!possible) {
            continue;
        }
        ++sequences;
        // Each sequence starts on the page, the pointer at rest away from everything.
        SDL_Event rest{};
        rest.type = SDL_MOUSEMOTION;
        rest.motion.x = home.x;
        rest.motion.y = home.y;
        app->pushEvent(rest);
        frame();
        page->log.clear();
        page->answers.clear();
        page->turn = 0;
        page->lastX = home.x;

        const Outcome got = run(acts, player);
        Outcome meant = player.meant;
        meant.dialogShown = player.dialogShown();
        meant.field = player.dialogShown() ? player.field() : "";
        Outcome compared = got;
        if (!compared.dialogShown) {
            compared.field.clear();
        }
        if (compared != meant && ++mismatches <= 20) {
            std::string names;
            for (const Act a : acts) {
                names += std::string(" ") + kActNames[static_cast<int>(a)];
            }
            ADD_FAILURE() << "acts:" << names << "\n  meant: " << describe(meant)
                          << "\n  got:   " << describe(compared);
        }
        if (app->ui().dialogOpen()) {
            app->ui().closeDialog(-1);
            frame();
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << sequences << " sequences";
    std::cout << sequences << " sequences of " << kLength << " acts\n";
}

} // namespace
} // namespace app
