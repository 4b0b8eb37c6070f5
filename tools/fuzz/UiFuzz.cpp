/*
 * Turns a byte string into a session of SDL events, frames and dialogs against a headless app, and
 * traps when the outcome is not what a player would expect. Driver reads the bytes through Bytes,
 * a step at a time, and pushes events while it mirrors what is held, where the pointer is and
 * whether a dialog is open. Those mirrors let settle() release everything and draw until no input
 * waits, which check() needs before it tries a typed word or a click. ButtonPage lies under the
 * dialogs, counting clicks and watching the gestures its surface gets.
 */
#include "UiFuzzTarget.h"
#include "app/App.h"
#include "app/Page.h"
#include "app/ui/Ui.h"
#include "engine/Input.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

#include <SDL.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

namespace {

using app::ui::DialogAnswer;
using app::ui::InventoryItem;
using app::ui::Rect;

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr Rect kTarget{20, 20, 120, 50};
// The tool that opens a dialog, as the game's toolbar does.
constexpr Rect kTool{160, 20, 60, 50};

// The trap ends the process abnormally, so whoever runs the input sees a crash; the line on stderr
// tells which check failed.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "ui input: %s\n", what.c_str());
    __builtin_trap();
}

// A button and a tool that opens a dialog over an input surface, which checks that every record
// of a gesture it gets belongs to a press it got.
class ButtonPage : public app::Page {
public:
    // The listeners keep this, so the page has to stay at the address it was built at; Driver
    // holds it by shared_ptr.
    ButtonPage() {
        surface_.addEventListener(
                "pointerdown", engine::InputListener([this](engine::InputEvent& e) {
                    pressed_.insert(std::get<engine::WebPointerEvent>(e).pointerId);
                }));
        for (const char* name : {"pointermove", "pointerup", "pointercancel"}) {
            const std::string n = name;
            surface_.addEventListener(
                    n, engine::InputListener([this, n](engine::InputEvent& e) {
                        const auto* p = std::get_if<engine::WebPointerEvent>(&e);
                        // These records come as either of two types, so the id is read from
                        // whichever one the event holds.
                        const std::int64_t id =
                                p != nullptr ? p->pointerId
                                             : std::get<engine::PointerRecord>(e).pointerId;
                        // A move with no press behind it fails too, not just a stray release.
                        if (pressed_.count(id) == 0) {
                            fail(n + " of a gesture the page did not start");
                        }
                        // An up or a cancel ends the gesture: a later record with the same id
                        // fails until a new pointerdown adds it again.
                        if (n != "pointermove") {
                            pressed_.erase(id);
                        }
                    }));
        }
    }
    void build(app::ui::Ui& ui, ImDrawList*) override {
        if (ui.button("##target", "Target", kTarget)) {
            ++clicks;
        }
        // The button stands first in the condition, so it is built each time even while openDialog
        // is empty.
        if (ui.button("##tool", "Tool", kTool) && openDialog) {
            openDialog();
        }
    }
    engine::DomLikeListenableState* surface() override { return &surface_; }

    // Never reset: check() compares the count before and after its own click.
    int clicks = 0;
    std::function<void()> openDialog;

private:
    engine::DomLikeListenableState surface_;
    std::set<std::int64_t> pressed_;
};

// The input's bytes one at a time, zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    // Past the end at_ stays put and the result is 0, so a step that the input cuts short still
    // finishes, with fixed values.
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    template <class T, size_t N>
    const T& pick(const T (&table)[N]) {
        return table[next() % N];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

struct Key {
    SDL_Keycode sym;
    SDL_Scancode code;
};

// type() takes left Shift from here by index 2, so that entry has to keep its place.
const Key kModifiers[] = {{SDLK_LCTRL, SDL_SCANCODE_LCTRL},   {SDLK_RCTRL, SDL_SCANCODE_RCTRL},
                          {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}, {SDLK_LALT, SDL_SCANCODE_LALT},
                          {SDLK_RALT, SDL_SCANCODE_RALT},     {SDLK_LGUI, SDL_SCANCODE_LGUI}};
const Key kEditing[] = {{SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
                        {SDLK_DELETE, SDL_SCANCODE_DELETE},
                        {SDLK_LEFT, SDL_SCANCODE_LEFT},
                        {SDLK_RIGHT, SDL_SCANCODE_RIGHT},
                        {SDLK_UP, SDL_SCANCODE_UP},
                        {SDLK_DOWN, SDL_SCANCODE_DOWN},
                        {SDLK_HOME, SDL_SCANCODE_HOME},
                        {SDLK_END, SDL_SCANCODE_END},
                        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
                        {SDLK_INSERT, SDL_SCANCODE_INSERT},
                        {SDLK_RETURN, SDL_SCANCODE_RETURN},
                        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
                        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
                        {SDLK_TAB, SDL_SCANCODE_TAB},
                        {SDLK_SPACE, SDL_SCANCODE_SPACE}};
// The shortcut letters and two others.
const Key kLetters[] = {{SDLK_a, SDL_SCANCODE_A}, {SDLK_c, SDL_SCANCODE_C},
                        {SDLK_v, SDL_SCANCODE_V}, {SDLK_x, SDL_SCANCODE_X},
                        {SDLK_y, SDL_SCANCODE_Y}, {SDLK_z, SDL_SCANCODE_Z},
                        {SDLK_q, SDL_SCANCODE_Q}, {SDLK_m, SDL_SCANCODE_M}};
// Typed texts: one and several characters, two, three and four bytes long.
const char* const kTexts[] = {
        "a",          "Q",  " ", "ab", "\xC3\xA9", "\xED\x95\x9C", "\xF0\x9F\x98\x80",
        "x\xC3\xA9y", "\t", "\n"};
// Names the prompt offers: empty, long (the field holds 511 bytes), cut inside a character, not
// UTF-8, past U+FFFF.
std::string offeredName(uint8_t b) {
    // Case 3 is 510 + 3 = 513 bytes, so a cut at 511 leaves just the first byte of its last
    // character. Case 4 ends in a lead byte with no continuation byte after it.
    switch (b % 6) {
        case 0:
            return "";
        case 1:
            return "Ezra";
        case 2:
            return std::string(600, 'w');
        case 3:
            return std::string(510, 'w') + "\xED\x95\x9C";
        case 4:
            return "ab\xC3";
        default:
            return "Ezra\xF0\x9F\x98\x80";
    }
}

class Driver {
public:
    Driver() {
        // One folder for the whole process, made by the first Driver. mkdtemp rewrites the X's in
        // place, so it needs a writable array; /tmp serves if it fails. Being static, dir can be
        // used in the services lambda without a capture.
        static const std::string dir = [] {
            char name[] = "/tmp/zarvane-ui-fuzz-XXXXXX";
            return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
        }();
        app::ui::Ui::shareFontAtlases(true);
        app::App::Options o;
        o.settings.engine.assetRoot = dir;
        o.settings.engine.preferencesPath = dir + "/preferences.json";
        o.headless = app::HeadlessScreen::Options{kWidth, kHeight, 1};
        // Only frame() advances this clock, so its time follows from the input bytes and not from
        // the machine's speed.
        o.clock = clock_;
        o.services = [](kit::EventLoop& loop) {
            platform::Services s = platform::makeRealServices(loop, dir);
            s.worker = std::make_shared<platform::InlineWorker>(loop);
            return s;
        };
        o.audio = [](const platform::Services& s) {
            return std::make_shared<platform::FakeAudioDevice>(s.requireLoop());
        };
        app_ = std::make_unique<app::App>(std::move(o));
        app_->ui().setRecording(true);
        page_ = std::make_shared<ButtonPage>();
        page_->openDialog = [this] {
            // ButtonPage::build() calls this in the middle of a frame. Without the test, dialog()
            // could close the open dialog instead of showing one. The running count varies what
            // opens: the fourth call has n = 3, which gives a name prompt (3 % 3 = 0) with b = 21,
            // so the name of case 21 % 6 = 3.
            if (!answer_) {
                const uint8_t n = tools_++;
                dialog(n, static_cast<uint8_t>(n * 7));
            }
        };
        app_->setHome(page_);
        // Draws the page once before the first input reaches it.
        frame(16);
    }
    void run(Bytes& in) {
        // Each step reads at least one byte, so the loop ends. The settle() after it applies the
        // waiting-input check to inputs that never chose check() themselves.
        while (!in.done()) {
            step(in);
        }
        settle();
    }

private:
    void step(Bytes& in) {
        // One byte chooses the action: 23 gives 23 % 12 = 11, the default case. Changing the
        // modulus, the order of the cases or the number of bytes one reads changes what saved
        // inputs decode to.
        switch (in.next() % 12) {
            case 0: {
                std::string word;
                for (int n = 1 + in.next() % 10; n > 0; --n) {
                    const uint8_t b = in.next();
                    // Multiples of 8 become spaces; otherwise odd bytes give capitals and even
                    // ones small letters. So 27 gives 'A' + 1 = 'B' and 28 gives 'a' + 2 = 'c'.
                    word += b % 8 == 0 ? ' ' : static_cast<char>((b & 1 ? 'A' : 'a') + b % 26);
                }
                type(word);
                break;
            }
            case 1:
                tap(in.pick(kEditing));
                break;
            case 2: {
                const uint8_t b = in.next();
                // The remainder by 3 picks the table and the quotient the entry: 7 gives
                // kEditing[2], the left arrow. The next byte's low bit makes it a press or a
                // release, so releases without a press and second presses both occur.
                const Key& k = b % 3 == 0   ? kModifiers[b / 3 % std::size(kModifiers)]
                               : b % 3 == 1 ? kEditing[b / 3 % std::size(kEditing)]
                                            : kLetters[b / 3 % std::size(kLetters)];
                key(k, (in.next() & 1) != 0);
                break;
            }
            case 3: {
                const Key& modifier = in.pick(kModifiers);
                key(modifier, true);
                tap((in.next() & 1) != 0 ? in.pick(kLetters) : in.pick(kEditing));
                key(modifier, false);
                break;
            }
            case 4:
                text(in.pick(kTexts));
                break;
            case 5: {
                const auto [x, y] = place(in.next());
                const uint8_t b = in.next();
                // For b = 5 this is 5 % 3 = 2, the middle button, and bit 4 is set, so it goes
                // down. Nothing pairs it with a release here; settle() lets go of what stays down.
                button(b % 3, (b & 4) != 0, x, y);
                break;
            }
            case 6: {
                const auto [x, y] = place(in.next());
                move(x, y);
                break;
            }
            case 7: {
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                // The signed byte spans -4 to just under 4 notches. The whole-number field drops
                // the fraction: a byte of 16 gives preciseY 0.5 and y 0.
                e.wheel.preciseY = static_cast<float>(static_cast<int8_t>(in.next())) / 32;
                e.wheel.y = static_cast<Sint32>(e.wheel.preciseY);
                app_->pushEvent(e);
                ++given_;
                break;
            }
            case 8:
                // From 200 to 2000 ms in steps of 200.
                frame(200 + 200 * (in.next() % 10));
                break;
            case 9:
                dialog(in.next(), in.next());
                break;
            case 10: {
                // A held key's repeat.
                if (!keysDown_.empty()) {
                    const auto it = std::next(keysDown_.begin(), in.next() % keysDown_.size());
                    SDL_Event e{};
                    e.type = SDL_KEYDOWN;
                    e.key.repeat = 1;
                    e.key.keysym.scancode = it->first;
                    e.key.keysym.sym = it->second;
                    app_->pushEvent(e);
                }
                break;
            }
            default:
                check(in.next());
                break;
        }
        // A step may have answered the dialog; dropping its future here lets the next step open
        // another.
        forgetAnswered();
    }

    // --- input as the window system sends it ---
    void key(const Key& k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k.sym;
        e.key.keysym.scancode = k.code;
        app_->pushEvent(e);
        ++given_;
        if (down) {
            // Keyed by scancode, so a second press of a held key adds no entry and one release
            // clears it.
            keysDown_[k.code] = k.sym;
        } else {
            keysDown_.erase(k.code);
        }
    }
    void tap(const Key& k) {
        key(k, true);
        key(k, false);
    }
    void text(const std::string& t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Cuts the text to SDL's fixed-size buffer and always ends it with a zero byte.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", t.c_str());
        app_->pushEvent(e);
        ++given_;
    }
    // Letters and spaces as typed: each key's press, its character and its release, capitals
    // with Shift held around them.
    void type(const std::string& word) {
        for (const char c : word) {
            const bool upper = c >= 'A' && c <= 'Z';
            const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
            // Works only for letters and spaces, since the scancode is an offset from A: 'Q' is
            // lowered to 'q' and gives SDL_SCANCODE_A + 16.
            const Key k = c == ' ' ? Key{SDLK_SPACE, SDL_SCANCODE_SPACE}
                                   : Key{lower,
                                         static_cast<SDL_Scancode>(SDL_SCANCODE_A + (lower - 'a'))};
            if (upper) {
                key(kModifiers[2], true);
            }
            key(k, true);
            text(std::string(1, c));
            key(k, false);
            if (upper) {
                key(kModifiers[2], false);
            }
        }
    }
    void button(int which, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which == 0   ? SDL_BUTTON_LEFT
                          : which == 1 ? SDL_BUTTON_RIGHT
                                       : SDL_BUTTON_MIDDLE;
        e.button.x = x;
        e.button.y = y;
        app_->pushEvent(e);
        ++given_;
        // Indexed by which (0 left, 1 right, 2 middle), not by SDL's button number; move() and
        // settle() use the same order.
        buttonsDown_[which] = down;
        pointer_ = {x, y};
    }
    void move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        // The relative motion is taken from the old pointer_, so pointer_ must be updated after
        // these lines.
        e.motion.xrel = x - pointer_[0];
        e.motion.yrel = y - pointer_[1];
        e.motion.state = (buttonsDown_[0] ? SDL_BUTTON_LMASK : 0) |
                         (buttonsDown_[1] ? SDL_BUTTON_RMASK : 0) |
                         (buttonsDown_[2] ? SDL_BUTTON_MMASK : 0);
        app_->pushEvent(e);
        ++given_;
        pointer_ = {x, y};
    }
    void click(std::array<int, 2> at) {
        button(0, true, at[0], at[1]);
        button(0, false, at[0], at[1]);
    }

    // A place to point at: the target, the tool, a dialog's field or buttons, or anywhere on a
    // grid.
    std::array<int, 2> place(uint8_t b) {
        // The first two entries are fixed, so the list is never empty and the remainder below is
        // defined even when the inventory has nothing to add.
        std::vector<Rect> items{kTarget, kTool};
        for (const InventoryItem& item : app_->ui().inventory()) {
            if (item.kind == InventoryItem::Kind::button ||
                item.kind == InventoryItem::Kind::textField) {
                items.push_back(item.rect);
            }
        }
        if (b % 2 == 0) {
            const Rect& r = items[b / 2 % items.size()];
            return centre(r);
        }
        // Bits 1 to 3 choose one of eight columns 80 apart and bits 4 to 6 one of eight rows 50
        // apart: b = 83 gives column 1 and row 5, the point (85, 255).
        return {(b >> 1) % 8 * kWidth / 8 + 5, (b >> 4) % 8 * kHeight / 8 + 5};
    }
    static std::array<int, 2> centre(const Rect& r) {
        return {static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)};
    }

    // --- frames, dialogs ---
    void frame(int ms) {
        // The loop runs on both sides of the draw: first for work the new time makes due, then for
        // work the draw leaves behind.
        clock_->advance(ms);
        app_->loop().runUntilIdle();
        app_->drawFrameNow();
        app_->loop().runUntilIdle();
    }
    void dialog(uint8_t kind, uint8_t b) {
        // At most one dialog is tracked at a time. While one is open, a call shows nothing and
        // closes the open one only if b is a multiple of 4, with a result from -1 to 1: b = 4
        // gives 0, b = 8 gives 1.
        if (answer_) {
            if (b % 4 == 0) {
                app_->ui().closeDialog(b % 3 - 1); // the program closes it
            }
            return;
        }
        app::ui::DialogSpec spec;
        if (kind % 3 == 0) {
            // As the name prompt.
            spec.title = "Player Name";
            spec.text = "To play online enter your players name";
            spec.fieldHint = "";
            spec.fieldText = offeredName(b);
            spec.buttons = {{"Cancel", "", ""}, {"Ok", "", ""}};
            spec.enterButton = 1;
            spec.escapeButton = 0;
            spec.dismissible = true;
        } else if (kind % 3 == 1) {
            // As the chat box.
            spec.fieldHint = "Your message";
            spec.fieldWidth = 300;
            spec.bottomRight = true;
            spec.contentSize = ImVec2(400, 100);
            spec.buttons = {{"cancel", "", "\xEE\x97\x89"}, {"send", "", "\xEE\x85\xA3"}};
            spec.escapeButton = 0;
        } else {
            spec.title = "Settings";
            spec.checks = {{"Sound On", true}, {"Music On", false}};
            spec.buttons = {{"Ok", "", ""}};
        }
        answer_ = app_->ui().showDialog(std::move(spec));
        // The first two kinds have a text field, the settings one has not; check() types only
        // where this is true.
        hasField_ = kind % 3 != 2;
        // framesShown() counts from here, so it has to be taken anew for each dialog.
        shownAt_ = app_->ui().framesDrawn();
    }
    void forgetAnswered() {
        if (answer_ && answer_->isReady()) {
            answer_.reset();
        }
    }
    const InventoryItem* item(InventoryItem::Kind kind) const {
        for (const InventoryItem& i : app_->ui().inventory()) {
            if (i.kind == kind) {
                return &i;
            }
        }
        return nullptr;
    }

    // Releases what is held and draws frames until nothing given waits (each frame takes at
    // least one event, but the one in which a field takes the keyboard and the one after a
    // dialog comes or goes, which takes no press). A dialog shown is drawn once: a player types
    // as soon as it shows.
    void settle() {
        while (!keysDown_.empty()) {
            // Copied, not bound by reference, because key() erases this very entry. That erasure
            // is also what ends the loop.
            const auto [code, sym] = *keysDown_.begin();
            key(Key{sym, code}, false);
        }
        for (int b = 0; b < 3; ++b) {
            if (buttonsDown_[b]) {
                // Released at the last pointer position, which may be on a button, so this can
                // itself count as a click or open a dialog.
                button(b, false, pointer_[0], pointer_[1]);
            }
        }
        // The releases above have already raised given_, so the bound covers them too. A single
        // tap gives 2 events and at most 3 * 2 + 2 = 8 frames; the bound turns input that never
        // drains into a failure instead of an endless loop.
        for (int frames = 3 * given_ + 2; frames > 0 && app_->ui().inputPending(); --frames) {
            frame(1000);
        }
        if (app_->ui().inputPending()) {
            fail("input left waiting");
        }
        given_ = 0;
        // Comes before the test below, so that no extra frame is drawn for a dialog already
        // answered.
        forgetAnswered();
        if (answer_ && framesShown() < 1) {
            frame(1000);
        }
    }
    // How many frames have drawn the dialog shown last.
    std::int64_t framesShown() const { return app_->ui().framesDrawn() - shownAt_; }

    // Settles, then checks one thing a player would: a word typed into an active field lands
    // whole in one frame, or a click lands where it was pressed and released.
    void check(uint8_t b) {
        // Starts from nothing held and nothing waiting, so what follows is due to this check's own
        // input. It may also answer or open a dialog, so answer_ is read only afterwards.
        settle();
        app::ui::Ui& ui = app_->ui();
        if (answer_ && hasField_ && ui.textFieldActive() && b % 2 == 0) {
            const InventoryItem* field = item(InventoryItem::Kind::textField);
            // The longest word below has 10 bytes, so a field of up to 480 ends at 490 at most and
            // still has room for the whole word.
            if (field == nullptr || field->text.size() > 480) {
                return;
            }
            const std::string word = b % 4 == 0 ? "Clicked" : "Quick note";
            // Typed in the frame after the dialog's first: its field takes the keyboard in that
            // one, and the word goes in with the next.
            const int frames = framesShown() == 1 ? 2 : 1;
            type(word);
            for (int i = 0; i < frames; ++i) {
                frame(1000);
            }
            // Looked up again after the frames, to read the text they left. The word is searched
            // for rather than compared with the whole, as the field may hold other text around it.
            field = item(InventoryItem::Kind::textField);
            if (field == nullptr || field->text.find(word) == std::string::npos) {
                fail("typed \"" + word + "\", the field shows \"" +
                     (field != nullptr ? field->text : "(none)") + "\"");
            }
            if (ui.inputPending()) {
                fail("a typed word left waiting");
            }
            // What was typed has been taken in, so it must not widen the next settle()'s frame
            // bound.
            given_ = 0;
            return;
        }
        if (answer_) {
            // A click on one of the dialog's buttons answers it with that button, once it has
            // laid itself out (in its first frame).
            if (framesShown() < 2) {
                frame(1000);
            }
            std::vector<const InventoryItem*> buttons;
            for (const InventoryItem& i : ui.inventory()) {
                // The inventory also lists the page's own two buttons, which would shift the
                // indexes compared with the answer below.
                if (i.kind == InventoryItem::Kind::button && i.text != "Target" &&
                    i.text != "Tool") {
                    buttons.push_back(&i);
                }
            }
            if (buttons.empty()) {
                return;
            }
            // With two buttons, b = 3 gives 3 / 2 % 2 = 1, the second. The answer has to carry the
            // same number, so this relies on the inventory listing buttons in the order of the
            // dialog's spec.
            const size_t index = b / 2 % buttons.size();
            click(centre(buttons[index]->rect));
            // Kept apart from answer_, because settle() calls forgetAnswered(), which empties
            // answer_ as soon as the click is answered.
            kit::Future<DialogAnswer> answer = *answer_;
            settle();
            if (!answer.isReady() || answer.get().button != static_cast<int>(index)) {
                fail("a click on a dialog's button did not answer with it");
            }
            answer_.reset();
            return;
        }
        // The page's button: a click on it counts; a press that moves onto it or off it does not.
        const int before = page_->clicks;
        const std::array<int, 2> on = centre(kTarget);
        const std::array<int, 2> off{kWidth - 10, kHeight - 10};
        // Variant 0 presses and releases on the button and has to add one click; 1 presses off it
        // and releases on it, 2 the reverse, and both must add none. For b = 5, 5 / 2 % 3 = 2.
        const int variant = b / 2 % 3;
        const std::array<int, 2> pressAt = variant == 1 ? off : on;
        const std::array<int, 2> releaseAt = variant == 2 ? off : on;
        move(pressAt[0], pressAt[1]);
        button(0, true, pressAt[0], pressAt[1]);
        move(releaseAt[0], releaseAt[1]);
        button(0, false, releaseAt[0], releaseAt[1]);
        settle();
        if (page_->clicks - before != (variant == 0 ? 1 : 0)) {
            fail("a click landed where it was not pressed and released");
        }
    }

    // Members are destroyed in reverse order, so the clock and the console capture, declared
    // before app_, outlive the app.
    std::shared_ptr<kit::FakeClock> clock_ = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console_;
    std::unique_ptr<app::App> app_;
    std::shared_ptr<ButtonPage> page_;
    std::map<SDL_Scancode, SDL_Keycode> keysDown_;
    std::array<bool, 3> buttonsDown_{};
    std::array<int, 2> pointer_{0, 0};
    // Holds a value from showDialog() until the answer is noticed, and so doubles as the mark that
    // a dialog is open.
    std::optional<kit::Future<DialogAnswer>> answer_;
    bool hasField_ = false;
    std::int64_t shownAt_ = 0; // framesDrawn() when the last dialog was shown
    uint8_t tools_ = 0;        // dialogs the tool has opened
    // Events counted since input was last found drained; sets how many frames settle() may draw.
    int given_ = 0;
};

} // namespace

int uiInput(const uint8_t* data, size_t size) {
    // Longer inputs are cut to their first 4096 bytes, not refused, which bounds the steps of one
    // run. A new Driver for each input keeps held keys and open dialogs from carrying over to the
    // next.
    Bytes in(data, std::min<size_t>(size, 4096));
    Driver driver;
    driver.run(in);
    return 0;
}

} // namespace fuzz

#ifdef ZARVANE_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::uiInput(data, size);
}
#endif
