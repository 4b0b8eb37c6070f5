// Sequences of acts of a player at a dialog's edges, given to the headless app on slow frames (a
// frame drawn only where the sequence pauses, and at its end), against a small model of what the
// player meant: each event acts on what the ones before it left, at once. A click on a tool opens
// a dialog whose field has the keyboard (Enter answers Ok, Escape Cancel, a press outside closes
// it), another tool one without a field (Escape answers Cancel, a press outside does nothing), and
// the program may show the first kind between frames; a click on a dialog's Ok or Cancel answers
// with it; a gesture and a key belong to whoever took their press; a dialog showing ends the
// page's held keys, and those still held when it closes are the page's again. Compared: the
// field's text, the answers, the page's records, the view's turn, and how many of the given events
// each frame took, which the model works out from what each kind of event needs of its frame.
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
#include <deque>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 300;
const ui::Rect kTool{10, 10, 60, 30};
const ui::Rect kSettingsTool{80, 10, 60, 30};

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
    std::vector<int> frames; // the events each frame took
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
    out << " ] turn " << o.turn << " frames [";
    for (const int n : o.frames) {
        out << " " << n;
    }
    out << " ]";
    return out.str();
}

// The dialog a tool opens: a field, Cancel and Ok, Enter as Ok, Escape as Cancel, closed by a tap
// outside.
ui::DialogSpec wordDialog() {
    ui::DialogSpec spec;
    spec.fieldHint = "Word";
    spec.fieldWidth = 200;
    spec.buttons = {ui::DialogButton{"Cancel", {}}, ui::DialogButton{"Ok", {}}};
    spec.enterButton = 1;
    spec.escapeButton = 0;
    spec.dismissible = true;
    return spec;
}

// One without a field, as the settings: Cancel and Ok, Escape as Cancel, not closed by a tap.
ui::DialogSpec settingsDialog() {
    ui::DialogSpec spec;
    spec.title = "Settings";
    spec.buttons = {ui::DialogButton{"Cancel", {}}, ui::DialogButton{"Ok", {}}};
    spec.escapeButton = 0;
    return spec;
}

// Tool buttons that open the two dialogs over a surface that records what reaches it and turns
// the view as the look control does: by the pointer's moves since its last press or move.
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
        surface_.addEventListener("wheel", engine::InputListener([this](engine::InputEvent&) {
                                      log.push_back("wheel");
                                  }));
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
            answers.push_back(ui.showDialog(wordDialog()));
        }
        if (ui.button("##settings", "Settings tool", kSettingsTool)) {
            answers.push_back(ui.showDialog(settingsDialog()));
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
    openTool, // a click on the tool that opens the dialog with a field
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
    openSettings, // a click on the tool that opens the dialog without a field
    clickOk,      // once what was given is taken and the dialog drawn, a click on its Ok (where the
                  // first dialog's is, without one)
    clickCancel,
    enterDown, // Enter pressed and held
    enterUp,
    programShows, // what was given is taken, then the program shows the dialog with a field and a
                  // frame draws it
    wheel,        // a turn of the wheel where the pointer is
};
constexpr int kActs = 22;
const char* const kActNames[kActs] = {
        "open",      "letter",    "backspace",    "pressIn",      "moveIn",  "releaseIn",
        "pressOut",  "moveOut",   "releaseOut",   "enter",        "escape",  "ctrlDown",
        "ctrlUp",    "focusLost", "slowFrame",    "openSettings", "clickOk", "clickCancel",
        "enterDown", "enterUp",   "programShows", "wheel"};

enum class Shown { none, word, settings };

// Where the player points.
struct Places {
    Point in;            // the field's middle
    Point out;           // on the page, outside every dialog
    Point home;          // where each sequence starts
    Point ok[2];         // Ok and Cancel of the dialog with a field
    Point okSettings[2]; // and of the one without
};

Point centre(const ui::Rect& r) {
    return {static_cast<int>(r.centre().x), static_cast<int>(r.centre().y)};
}

// One event of the UI as the model knows it, and what it does when a frame takes it.
struct UiEvent {
    enum class Type { key, text, button, move, wheel };
    enum class Effect { none, opensWord, opensSettings, answers };
    Type type = Type::key;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    bool down = false;
    Point at;
    Effect effect = Effect::none;
};

// The frames, as the model expects them to take the events: an event waits for the next frame
// only when this frame could not take it and still do what the player meant. The library samples
// the keys, the buttons and the pointer once a frame, and its text field acts on one key a frame,
// after the frame's characters, reading the modifiers as the frame leaves them.
class Frames {
public:
    explicit Frames(const Places& places) : places_(places), pointer_(places.home) {}

    void give(const std::vector<UiEvent>& events) {
        given_.insert(given_.end(), events.begin(), events.end());
    }
    // The program shows the dialog with a field between frames.
    void shown() {
        dialog_ = Shown::word;
        forgetKeys();
    }

    // The events the next frame takes.
    int frame() {
        const bool field = fieldActive_;
        const Shown atStart = dialog_;
        // The library finds what a press is over among the last frame's windows.
        const bool stale = barrier_ != (atStart != Shown::none);
        bool answerable = false; // a button changed, or Enter or Escape went down with a dialog
        bool action = false;
        bool text = false;
        bool letterDown = false; // "a" went down in this frame and is still down
        std::optional<Point> wheelAt;
        std::set<int> changed;
        bool answered = false;
        Shown opens = Shown::none;
        const auto waits = [&](const UiEvent& e) {
            if (answerable) {
                return true;
            }
            switch (e.type) {
                case UiEvent::Type::key: {
                    if (keysDown_.count(e.key) == (e.down ? 1u : 0u) || !field) {
                        return false;
                    }
                    if (e.key == SDL_SCANCODE_LCTRL) {
                        // With Ctrl alone down, the frame's characters are dropped.
                        return action || letterDown || text;
                    }
                    const bool acts =
                            e.key != SDL_SCANCODE_A || keysDown_.count(SDL_SCANCODE_LCTRL) != 0;
                    if (!acts) {
                        return false;
                    }
                    if (!e.down) {
                        return changed.count(e.key) != 0;
                    }
                    return focusing_ || changed.count(e.key) != 0 || action || text;
                }
                case UiEvent::Type::text:
                    return field && (focusing_ || action);
                case UiEvent::Type::button:
                    if ((wheelAt && !(*wheelAt == e.at)) || (e.down && stale)) {
                        return true;
                    }
                    return field && (action || (text && onField(e.at)));
                case UiEvent::Type::move:
                    if (wheelAt && !(*wheelAt == e.at)) {
                        return true;
                    }
                    return field && buttonDown_ && (action || text);
                case UiEvent::Type::wheel:
                    return false;
            }
            return false;
        };
        int taken = 0;
        while (!given_.empty() && !waits(given_.front())) {
            const UiEvent e = given_.front();
            given_.pop_front();
            ++taken;
            switch (e.type) {
                case UiEvent::Type::key:
                    if (e.down && atStart != Shown::none &&
                        (e.key == SDL_SCANCODE_RETURN || e.key == SDL_SCANCODE_ESCAPE)) {
                        answerable = true;
                    }
                    if (keysDown_.count(e.key) != (e.down ? 1u : 0u)) {
                        const bool acts = e.key == SDL_SCANCODE_RETURN ||
                                          e.key == SDL_SCANCODE_ESCAPE ||
                                          e.key == SDL_SCANCODE_BACKSPACE ||
                                          (e.key == SDL_SCANCODE_A &&
                                           keysDown_.count(SDL_SCANCODE_LCTRL) != 0);
                        action = action || (field && e.down && acts);
                        changed.insert(e.key);
                        if (e.down) {
                            keysDown_.insert(e.key);
                        } else {
                            keysDown_.erase(e.key);
                        }
                        if (e.key == SDL_SCANCODE_A) {
                            letterDown = e.down;
                        }
                    }
                    break;
                case UiEvent::Type::text:
                    text = true;
                    break;
                case UiEvent::Type::button:
                    answerable = true;
                    buttonDown_ = e.down;
                    pointer_ = e.at;
                    break;
                case UiEvent::Type::move:
                    pointer_ = e.at;
                    break;
                case UiEvent::Type::wheel:
                    wheelAt = pointer_;
                    break;
            }
            answered = answered || e.effect == UiEvent::Effect::answers;
            if (e.effect == UiEvent::Effect::opensWord) {
                opens = Shown::word;
            } else if (e.effect == UiEvent::Effect::opensSettings) {
                opens = Shown::settings;
            }
        }
        // What the frame drew: the barrier of a dialog shown before it or by it; a field takes
        // the keyboard in its dialog's first frame and keeps it until the dialog goes.
        const bool firstDraw = atStart != Shown::none && !barrier_;
        barrier_ = atStart != Shown::none || opens != Shown::none;
        focusing_ = false;
        if (answered) {
            dialog_ = Shown::none;
            fieldActive_ = false;
        } else if (atStart == Shown::none && opens != Shown::none) {
            dialog_ = opens;
            forgetKeys();
            fieldActive_ = opens == Shown::word;
            focusing_ = fieldActive_;
        } else if (atStart != Shown::none) {
            fieldActive_ = atStart == Shown::word;
            focusing_ = fieldActive_ && firstDraw;
        }
        return taken;
    }
    bool pending() const { return !given_.empty(); }

private:
    // A dialog takes no key pressed before it showed; Ctrl stays held.
    void forgetKeys() {
        const bool ctrl = keysDown_.count(SDL_SCANCODE_LCTRL) != 0;
        keysDown_.clear();
        if (ctrl) {
            keysDown_.insert(SDL_SCANCODE_LCTRL);
        }
    }
    bool onField(Point p) const {
        return p == places_.in || p == Point{places_.in.x + 4, places_.in.y};
    }

    const Places& places_;
    std::deque<UiEvent> given_;
    Shown dialog_ = Shown::none;
    bool barrier_ = false;
    bool fieldActive_ = false;
    bool focusing_ = false;
    std::set<int> keysDown_;
    bool buttonDown_ = false;
    Point pointer_;
};

// The player: turns acts into the window system's events and, at once, into what they meant.
class Player {
public:
    explicit Player(const Places& places) : places_(places), at_(places.home) {
        lastX_ = places.home.x;
    }

    // False for an act the hands cannot do now (a press while pressed, a release while up).
    bool can(Act act) const {
        switch (act) {
            case Act::openTool:
            case Act::openSettings:
            case Act::pressIn:
            case Act::pressOut:
            case Act::clickOk:
            case Act::clickCancel:
                return !down_;
            case Act::releaseIn:
            case Act::releaseOut:
                return down_;
            case Act::ctrlDown:
                return !ctrl_;
            case Act::ctrlUp:
                return ctrl_;
            case Act::enter:
            case Act::enterDown:
                return !enter_;
            case Act::enterUp:
                return enter_;
            default:
                return true;
        }
    }

    void act(Act a) {
        switch (a) {
            case Act::openTool:
                press(centre(kTool));
                release(centre(kTool));
                break;
            case Act::openSettings:
                press(centre(kSettingsTool));
                release(centre(kSettingsTool));
                break;
            case Act::clickOk:
            case Act::clickCancel: {
                const Point* buttons = shown_ == Shown::settings ? places_.okSettings : places_.ok;
                const Point p = buttons[a == Act::clickOk ? 0 : 1];
                press(p);
                release(p);
                break;
            }
            case Act::letter:
                key(SDLK_a, SDL_SCANCODE_A, true);
                if (!ctrl_) {
                    SDL_Event e{};
                    e.type = SDL_TEXTINPUT;
                    std::strcpy(e.text.text, "a");
                    events.push_back(e);
                    ui.push_back({UiEvent::Type::text, SDL_SCANCODE_UNKNOWN, false, at_});
                }
                if (shown_ == Shown::word) {
                    field_ = ctrl_ ? field_ : (all_ ? "" : field_) + "a";
                    all_ = ctrl_ && !field_.empty(); // Ctrl+A selects all
                }
                key(SDLK_a, SDL_SCANCODE_A, false);
                break;
            case Act::backspace:
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
                if (shown_ == Shown::word) {
                    // Ctrl deletes the word before the cursor: all of "aa…".
                    field_ = all_ || ctrl_
                                     ? ""
                                     : field_.substr(0, field_.empty() ? 0 : field_.size() - 1);
                    all_ = false;
                }
                key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
                break;
            case Act::pressIn:
                press(places_.in);
                break;
            case Act::pressOut:
                press(places_.out);
                break;
            case Act::moveIn:
                moveTo(at_ == places_.in ? Point{places_.in.x + 4, places_.in.y} : places_.in);
                break;
            case Act::moveOut:
                moveTo(at_ == places_.out ? Point{places_.out.x + 4, places_.out.y} : places_.out);
                break;
            case Act::releaseIn:
                release(places_.in);
                break;
            case Act::releaseOut:
                release(places_.out);
                break;
            case Act::enter:
                act(Act::enterDown);
                act(Act::enterUp);
                break;
            case Act::enterDown:
                key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
                if (shown_ == Shown::word) {
                    answer(1);
                }
                break;
            case Act::enterUp:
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
                if (enter_) {
                    key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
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
                releasePageKeys(false);
                break;
            }
            case Act::programShows:
                if (shown_ == Shown::none) {
                    // A press the page holds ends there, and so do its keys.
                    if (gesture_ == Owner::page) {
                        meant.page.push_back("cancel");
                        gesture_ = Owner::none;
                    }
                    show(Shown::word);
                }
                break;
            case Act::wheel: {
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = 1;
                e.wheel.preciseY = 1;
                events.push_back(e);
                ui.push_back({UiEvent::Type::wheel, SDL_SCANCODE_UNKNOWN, false, at_});
                if (shown_ == Shown::none) {
                    meant.page.push_back("wheel");
                }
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
        if (enter_) {
            act(Act::enterUp);
        }
    }

    Outcome meant;
    std::vector<SDL_Event> events;
    std::vector<UiEvent> ui; // the events of `events` the UI gets, as the model knows them
    Shown shown() const { return shown_; }
    const std::string& field() const { return field_; }

private:
    enum class Owner { none, page, dialog };

    void key(SDL_Keycode sym, SDL_Scancode code, bool down) {
        typing_.key(sym, code, down);
        events.push_back(typing_.events.back());
        ui.push_back({UiEvent::Type::key, code, down, at_});
        if (sym == SDLK_LCTRL) {
            ctrl_ = down;
        }
        if (sym == SDLK_RETURN) {
            enter_ = down;
        }
        const std::int64_t id = InputMapper::keyId(sym);
        if (down) {
            if (shown_ != Shown::none) {
                keysElsewhere_.insert(id);
            } else if (pageKeys_.insert(id).second) {
                meant.page.push_back("key+" + std::to_string(id));
            }
        } else if (pageKeys_.erase(id) > 0) {
            meant.page.push_back("key-" + std::to_string(id));
        } else if (suspended_.erase(id) == 0 && keysElsewhere_.erase(id) == 0 &&
                   shown_ == Shown::none) {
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
        ui.push_back({UiEvent::Type::move, SDL_SCANCODE_UNKNOWN, false, p});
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
        ui.push_back({UiEvent::Type::button, SDL_SCANCODE_UNKNOWN, down, p});
        down_ = down;
    }
    void press(Point p) {
        button(p, true);
        pressedAt_ = p;
        if (shown_ != Shown::none) {
            gesture_ = Owner::dialog;
            if (p == places_.in && shown_ == Shown::word) {
                all_ = false; // the click places the cursor, after the text
            } else if (!onButton(p) && shown_ == Shown::word) {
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
        if (gesture_ == Owner::page) {
            meant.page.push_back("up");
            if (pressedAt_ == p && p == centre(kTool)) {
                show(Shown::word);
                ui.back().effect = UiEvent::Effect::opensWord;
            } else if (pressedAt_ == p && p == centre(kSettingsTool)) {
                show(Shown::settings);
                ui.back().effect = UiEvent::Effect::opensSettings;
            }
        } else if (gesture_ == Owner::dialog && pressedAt_ == p && onButton(p)) {
            const Point* buttons = shown_ == Shown::settings ? places_.okSettings : places_.ok;
            answer(p == buttons[0] ? 1 : 0);
        }
        gesture_ = Owner::none;
    }
    // The shown dialog's Ok or Cancel.
    bool onButton(Point p) const {
        const Point* buttons = shown_ == Shown::settings ? places_.okSettings : places_.ok;
        return shown_ != Shown::none && (p == buttons[0] || p == buttons[1]);
    }
    void show(Shown dialog) {
        // The dialog has the keyboard from here on.
        shown_ = dialog;
        field_.clear();
        all_ = false;
        releasePageKeys(true);
    }
    void answer(int button) {
        if (shown_ == Shown::none) {
            return;
        }
        meant.answers.push_back(std::to_string(button) + " " + field_);
        shown_ = Shown::none;
        if (!ui.empty()) {
            ui.back().effect = UiEvent::Effect::answers;
        }
        // The keys the page held when it showed, still down, are the page's again.
        for (std::int64_t id : suspended_) {
            meant.page.push_back("key+" + std::to_string(id));
            pageKeys_.insert(id);
        }
        suspended_.clear();
    }
    // Key-ups for the page's held keys; `stillHeld`: they are held again when the page has the
    // keyboard back.
    void releasePageKeys(bool stillHeld) {
        for (std::int64_t id : pageKeys_) {
            meant.page.push_back("key-" + std::to_string(id));
            if (stillHeld) {
                suspended_.insert(id);
            }
        }
        pageKeys_.clear();
        if (!stillHeld) {
            suspended_.clear();
        }
    }

    testsupport::Typing typing_;
    const Places& places_;
    Point at_;
    Point pressedAt_;
    bool down_ = false;
    bool ctrl_ = false;
    bool enter_ = false;
    Owner gesture_ = Owner::none;
    int lastX_ = 0;
    std::set<std::int64_t> pageKeys_;
    std::set<std::int64_t> suspended_;
    std::set<std::int64_t> keysElsewhere_;
    Shown shown_ = Shown::none;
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

    // One frame a second after the last; gives the events it took.
    int frame() {
        const std::size_t before = app->ui().inputsWaiting();
        clock->advance(1000);
        app->loop().runUntilIdle();
        app->drawFrameNow();
        app->loop().runUntilIdle();
        return static_cast<int>(before - app->ui().inputsWaiting());
    }
    const ui::InventoryItem* item(ui::InventoryItem::Kind kind,
                                  const std::string& text = {}) const {
        for (const ui::InventoryItem& i : app->ui().inventory()) {
            if (i.kind == kind && (text.empty() || i.text == text)) {
                return &i;
            }
        }
        return nullptr;
    }
    // The places of the field and of both dialogs' buttons, from dialogs laid out once.
    Places places() {
        Places p;
        p.out = {20, kHeight - 20};
        p.home = {kWidth - 20, kHeight - 20};
        for (const bool withField : {true, false}) {
            app->ui().showDialog(withField ? wordDialog() : settingsDialog());
            frame();
            frame(); // a new dialog sizes itself in its first frame
            if (withField) {
                const ui::InventoryItem* field = item(ui::InventoryItem::Kind::textField);
                EXPECT_NE(field, nullptr);
                p.in = field != nullptr ? centre(field->rect) : Point{};
            }
            Point* buttons = withField ? p.ok : p.okSettings;
            for (int i = 0; i < 2; ++i) {
                const ui::InventoryItem* b =
                        item(ui::InventoryItem::Kind::button, i == 0 ? "Ok" : "Cancel");
                EXPECT_NE(b, nullptr);
                buttons[i] = b != nullptr ? centre(b->rect) : Point{};
            }
            app->ui().closeDialog(-1);
            frame();
        }
        return p;
    }
    // Gives the events; draws a frame at each pause and, at the end, until nothing waits.
    Outcome run(const std::vector<Act>& acts, Player& player, const Places& places) {
        Frames frames(places);
        std::vector<int> expected;
        std::vector<int> taken;
        const auto give = [&] {
            for (const SDL_Event& e : player.events) {
                app->pushEvent(e);
            }
            player.events.clear();
            frames.give(player.ui);
            player.ui.clear();
        };
        const auto drawFrame = [&] {
            taken.push_back(frame());
            expected.push_back(frames.frame());
        };
        const auto drain = [&] {
            give();
            for (int i = 0; i < 40 && app->ui().inputPending(); ++i) {
                drawFrame();
            }
        };
        for (const Act a : acts) {
            if (a == Act::clickOk || a == Act::clickCancel) {
                // The player clicks a button seen: a new dialog draws nothing in its first frame
                // but finds its size and place.
                drain();
                drawFrame();
            }
            if (a == Act::programShows) {
                drain();
                if (!app->ui().dialogOpen()) {
                    page->answers.push_back(app->ui().showDialog(wordDialog()));
                    frames.shown();
                }
                player.act(a);
                drawFrame();
                continue;
            }
            player.act(a);
            if (a == Act::slowFrame) {
                give();
                drawFrame();
            }
        }
        player.letGo();
        give();
        for (int i = 0; i < 40 && app->ui().inputPending(); ++i) {
            drawFrame();
        }
        EXPECT_FALSE(app->ui().inputPending());
        drawFrame();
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
        got.frames = taken;
        player.meant.frames = expected;
        return got;
    }

    // Every sequence of `length` acts of `alphabet` the hands can do with at least one act of
    // `needs`; gives how many ran.
    int runAll(const std::vector<Act>& alphabet, int length, const std::vector<Act>& needs) {
        const Places where = places();
        int sequences = 0;
        int mismatches = 0;
        std::vector<int> digits(length, 0);
        const int base = static_cast<int>(alphabet.size());
        for (bool done = false; !done;) {
            std::vector<Act> acts;
            for (const int d : digits) {
                acts.push_back(alphabet[d]);
            }
            // The next sequence, as a number in base `base`.
            done = true;
            for (int i = length - 1; i >= 0; --i) {
                if (++digits[i] < base) {
                    done = false;
                    break;
                }
                digits[i] = 0;
            }
            bool possible = std::any_of(acts.begin(), acts.end(), [&](Act a) {
                return std::find(needs.begin(), needs.end(), a) != needs.end();
            });
            {
                // The hands alone decide what can be done.
                Player hands(where);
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
            rest.motion.x = where.home.x;
            rest.motion.y = where.home.y;
            app->pushEvent(rest);
            frame();
            page->log.clear();
            page->answers.clear();
            page->turn = 0;
            page->lastX = where.home.x;

            Player player(where);
            const Outcome got = run(acts, player, where);
            Outcome meant = player.meant;
            meant.dialogShown = player.shown() != Shown::none;
            meant.field = player.shown() == Shown::word ? player.field() : "";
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
            while (app->ui().dialogOpen()) {
                app->ui().closeDialog(-1);
                frame();
            }
        }
        EXPECT_EQ(mismatches, 0) << "of " << sequences << " sequences";
        return sequences;
    }

    testsupport::ScratchDir scratch{"dialog-edges"};
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console;
    std::unique_ptr<App> app;
    std::shared_ptr<DialogPage> page;
};

// The first fifteen acts, four at a time, with a click on the tool (the sequences without one are
// the page's alone; what comes before a click on the tool is still checked, in the sequences that
// end with one).
TEST_F(DialogEdgesTest, EverySequenceOfFourActsWithAToolClickDoesWhatThePlayerMeant) {
    std::vector<Act> alphabet;
    for (int a = 0; a <= static_cast<int>(Act::slowFrame); ++a) {
        alphabet.push_back(static_cast<Act>(a));
    }
    const int sequences = runAll(alphabet, 4, {Act::openTool});
    std::cout << sequences << " sequences of 4 acts\n";
}

// Every act, three at a time, with a dialog shown by a tool or by the program.
TEST_F(DialogEdgesTest, EverySequenceOfThreeOfAllActsWithADialogDoesWhatThePlayerMeant) {
    std::vector<Act> alphabet;
    for (int a = 0; a < kActs; ++a) {
        alphabet.push_back(static_cast<Act>(a));
    }
    const int sequences =
            runAll(alphabet, 3, {Act::openTool, Act::openSettings, Act::programShows});
    std::cout << sequences << " sequences of 3 acts\n";
}

// A double click on a tool: its first click shows the dialog, and its second press, at the same
// place within the double-click interval (the window system counts it as the second click), is
// not a tap outside it. A second press elsewhere, or one the window system counts as a first
// click, still is.
TEST_F(DialogEdgesTest, TheSecondPressOfTheDoubleClickThatShowedADialogLeavesItOpen) {
    struct Case {
        const char* what;
        Point second;
        int clicks;
        bool open;
    };
    const Point tool = centre(kTool);
    const Case cases[] = {
            {"a double click", tool, 2, true},
            {"a second press elsewhere", {tool.x + 20, tool.y}, 2, false},
            {"a press after the interval", tool, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->answers.clear();
        const auto button = [&](Point p, bool down, int clicks) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = static_cast<Uint8>(clicks);
            e.button.x = p.x;
            e.button.y = p.y;
            app->pushEvent(e);
        };
        button(tool, true, 1);
        button(tool, false, 1);
        button(c.second, true, c.clicks);
        button(c.second, false, c.clicks);
        for (int i = 0; i < 10 && app->ui().inputPending(); ++i) {
            frame();
        }
        frame();
        EXPECT_EQ(app->ui().dialogOpen(), c.open);
        ASSERT_EQ(page->answers.size(), 1u);
        EXPECT_EQ(page->answers[0].isReady(), !c.open);
        while (app->ui().dialogOpen()) {
            app->ui().closeDialog(-1);
            frame();
        }
    }
}

} // namespace
} // namespace app
