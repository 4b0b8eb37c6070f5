// SDL events to the input surface's records, and what reaches the surface: one table of pushed
// events and the records they give; then keyboard delivery around dialogs, text fields and
// skipFocus (a key-up is never lost, a lost keyboard releases the held keys).
#include "engine/Input.h"

#include "app/platform/InputMapper.h"
#include "app/platform/SurfaceInput.h"

#include <gtest/gtest.h>
#include <sstream>

namespace app {
namespace {

using engine::KeyRecord;
using engine::PointerPhase;
using engine::PointerRecord;
using ui::input::Dialog;

// The view size handed to the mapper. Finger positions are fractions of it, 0.5 and 0.25 giving
// (720,225); mouse positions come through as they are.
constexpr double kWidth = 1440;
constexpr double kHeight = 900;

// The argument which is the button and goes to button.button; id goes to button.which, the mouse
// it came from. SDL_TOUCH_MOUSEID there marks a click SDL made from a touch.
SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 id = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    e.button.which = id;
    return e;
}
SDL_Event motion(int x, int y, int dx, int dy, Uint32 id = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.which = id;
    return e;
}
// preciseY carries the amount with its fraction and y the same cut towards zero. The record has
// the sign turned round: wheel(-2) becomes a step of (0,2).
SDL_Event wheel(float dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = dy;
    e.wheel.y = static_cast<int>(dy);
    return e;
}
// x and y run from 0 to 1 across the view. The default touch id only has to differ from
// SDL_MOUSE_TOUCHID, which marks a touch SDL made from a mouse click.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// "down 1 mouse b1 (10,20)" / "key 119 down".
std::string describe(const InputRecord& r) {
    std::ostringstream out;
    if (const auto* k = std::get_if<KeyRecord>(&r)) {
        out << "key " << k->keyId << (k->down ? " down" : " up");
        return out.str();
    }
    const auto& p = std::get<PointerRecord>(r);
    // Indexed by the enum's number, so the names must stay in the order of PointerPhase.
    static const char* phases[] = {"down", "move", "up", "hover", "cancel", "scroll"};
    out << phases[static_cast<int>(p.phase)] << " " << p.pointerId << " "
        << (p.device == engine::PointerDevice::Touch ? "touch" : "mouse") << " b" << p.buttons
        << " (" << p.x << "," << p.y << ")";
    // A zero step is left out, so an expected text without d(...) also says that the record
    // carries no step.
    if (p.dx != 0 || p.dy != 0) {
        out << " d(" << p.dx << "," << p.dy << ")";
    }
    return out.str();
}

TEST(InputMapperTest, EventsGiveTheSurfacesRecords) {
    struct Row {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> records;
        bool cancelAfter = false;
    };
    // The mask adds 1 for left, 2 for right and 4 for middle. Only the first press is a down and
    // only the last release an up: right then middle gives down b2, move b6, move b4, up b0. Mouse
    // hover has id 0 until a press has taken an id, and keeps that id afterwards. A finger that is
    // down counts as b1.
    const std::vector<Row> rows = {
            {"left press, drag, release",
             {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), motion(15, 22, 5, 2),
              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 15, 22)},
             {"down 1 mouse b1 (10,20)", "move 1 mouse b1 (15,22) d(5,2)",
              "up 1 mouse b0 (15,22)"}},
            {"right and middle presses, the second changes the mask",
             {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2),
              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2),
              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 2),
              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 2)},
             {"down 1 mouse b2 (1,2)", "move 1 mouse b6 (1,2)", "move 1 mouse b4 (1,2)",
              "up 1 mouse b0 (1,2)"}},
            {"hover before any press, then wheel at the last position",
             {motion(30, 40, 1, -1), wheel(-2)},
             {"hover 0 mouse b0 (30,40) d(1,-1)", "scroll 0 mouse b0 (30,40) d(0,2)"}},
            {"hover after a press keeps that press's id",
             {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0),
              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0), motion(3, 4, 3, 4)},
             {"down 1 mouse b1 (0,0)", "up 1 mouse b0 (0,0)", "hover 1 mouse b0 (3,4) d(3,4)"}},
            {"a finger tap and SDL's mouse copy of it",
             {finger(SDL_FINGERDOWN, 5, 0.5f, 0.25f),
              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 720, 225, SDL_TOUCH_MOUSEID),
              motion(720, 225, 0, 0, SDL_TOUCH_MOUSEID), finger(SDL_FINGERUP, 5, 0.5f, 0.25f),
              button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 720, 225, SDL_TOUCH_MOUSEID)},
             {"down 1 touch b1 (720,225)", "up 1 touch b0 (720,225)"}},
            {"SDL's touch copy of a click is dropped",
             {finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f, SDL_MOUSE_TOUCHID),
              button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 144, 90)},
             {"down 1 mouse b1 (144,90)"}},
            {"two fingers get their own ids",
             {finger(SDL_FINGERDOWN, 1, 0, 0), finger(SDL_FINGERDOWN, 2, 1, 1),
              finger(SDL_FINGERUP, 1, 0, 0)},
             {"down 1 touch b1 (0,0)", "down 2 touch b1 (1440,900)", "up 1 touch b0 (0,0)"}},
            {"a key repeat is dropped",
             {key(SDL_KEYDOWN, SDLK_w), key(SDL_KEYDOWN, SDLK_w, 1), key(SDL_KEYUP, SDLK_w)},
             {"key 119 down", "key 119 up"}},
            {"a press cancelled by focus loss, its release unheard",
             {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6), finger(SDL_FINGERDOWN, 9, 0, 0)},
             {"down 1 mouse b1 (5,6)", "down 2 touch b1 (0,0)", "cancel 1 mouse b0 (5,6)",
              "cancel 2 touch b0 (0,0)"},
             true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new mapper for each row, because ids, held buttons and the last position carry over
        // from one event to the next.
        InputMapper mapper;
        std::vector<InputRecord> out;
        for (const SDL_Event& e : row.events) {
            mapper.map(e, kWidth, kHeight, out);
        }
        // Losing focus ends both presses with a cancel at their last position and an empty mask.
        // The releases that turn up afterwards must add nothing, as each press has had its end;
        // the row's list stops at the two cancels.
        if (row.cancelAfter) {
            mapper.cancelPresses(out);
            mapper.map(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6), kWidth, kHeight, out);
            mapper.map(finger(SDL_FINGERUP, 9, 0, 0), kWidth, kHeight, out);
            EXPECT_FALSE(mapper.pressed());
        }
        std::vector<std::string> got;
        for (const InputRecord& r : out) {
            got.push_back(describe(r));
        }
        EXPECT_EQ(got, row.records);
    }
}

// Left and right modifiers share one id, so a listener cannot tell the sides apart by it. Letters
// go by their lower-case form, 'A' giving the id of 'a'. F1, Return and Delete keep SDL's code
// with 0x1100000000 added.
TEST(InputMapperTest, KeyIds) {
    const std::vector<std::pair<SDL_Keycode, std::int64_t>> rows = {
            {SDLK_DOWN, 0x100000301},
            {SDLK_LEFT, 0x100000302},
            {SDLK_RIGHT, 0x100000303},
            {SDLK_UP, 0x100000304},
            {SDLK_PAGEUP, 33},
            {SDLK_PAGEDOWN, 34},
            {SDLK_SPACE, 32},
            {SDLK_TAB, 9},
            {SDLK_ESCAPE, 27},
            {SDLK_LSHIFT, 0x2000001f2},
            {SDLK_RSHIFT, 0x2000001f2},
            {SDLK_LCTRL, 0x2000001f0},
            {SDLK_RCTRL, 0x2000001f0},
            {SDLK_LALT, 0x2000001f4},
            {SDLK_RALT, 0x2000001f4},
            {SDLK_LGUI, 0x2000001f6},
            {SDLK_RGUI, 0x2000001f6},
            {SDLK_w, 'w'},
            {'A', 'a'},
            {SDLK_1, '1'},
            {SDLK_SLASH, '/'},
            {SDLK_F1, 0x1100000000 + SDLK_F1},
            {SDLK_RETURN, 0x1100000000 + SDLK_RETURN},
            {SDLK_DELETE, 0x1100000000 + SDLK_DELETE},
    };
    for (const auto& [sym, id] : rows) {
        SCOPED_TRACE(SDL_GetKeyName(sym));
        EXPECT_EQ(InputMapper::keyId(sym), id);
    }
}

// A surface that logs the names of the events it emits.
class SurfaceLog {
public:
    // Each listener holds this, so a SurfaceLog must stay where it was built; the tests pass it by
    // reference. The name is captured by copy because the loop's string is gone when an event
    // fires.
    SurfaceLog() {
        for (const char* name : {"pointerdown", "pointermove", "pointerup", "pointercancel",
                                 "mousemove", "wheel", "keydown", "keyup"}) {
            std::string n = name;
            surface.addEventListener(n, engine::InputListener([this, n](engine::InputEvent& e) {
                                         // Keys are logged with their id, as "keydown 119" for W;
                                         // the rest by name alone, which keeps positions and
                                         // pointer ids out of the expected lists.
                                         if (const auto* k = std::get_if<KeyRecord>(&e)) {
                                             log.push_back(n + " " + std::to_string(k->keyId));
                                         } else {
                                             log.push_back(n);
                                         }
                                     }));
        }
    }
    engine::DomLikeListenableState surface;
    std::vector<std::string> log;
};

TEST(SurfaceInputTest, HeldKeysAreReleasedWhenTheKeyboardGoesAndKeyUpsAreNeverLost) {
    const KeyRecord wDown{'w', true};
    const KeyRecord wUp{'w', false};
    const KeyRecord aDown{'a', true};
    struct Row {
        const char* what;
        // Each step queues records and calls deliver with the dialog's state and, last, whether a
        // text field is active.
        std::function<void(SurfaceInput&, SurfaceLog&)> run;
        std::vector<std::string> log;
    };
    const std::vector<Row> rows = {
            {"W held, then a dialog opens: the surface gets its key-up at once",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(wDown);
                 in.deliver(&s.surface, Dialog::none, false);
                 // Nothing is queued here: the key-up comes from deliver itself, which finds a
                 // dialog open while W is held.
                 in.deliver(&s.surface, Dialog::open, false);
                 in.queue(wUp); // the real release, while the dialog is open
                 // The surface has had its key-up already, so the real one is swallowed and the
                 // log keeps a single keyup.
                 in.deliver(&s.surface, Dialog::open, false);
             },
             {"keydown 119", "keyup 119"}},
            {"W held across a dialog: held again when it closes, and released once",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(wDown);
                 in.deliver(&s.surface, Dialog::none, false);
                 in.deliver(&s.surface, Dialog::appearing, false);
                 in.deliver(&s.surface, Dialog::open, true);
                 in.deliver(&s.surface, Dialog::closing, true);
                 in.queue(wUp);
                 // W stayed down all through the dialog, so the surface is told of it again before
                 // the queued release goes out; the other way round W would stay held.
                 in.deliver(&s.surface, Dialog::none, false);
             },
             {"keydown 119", "keyup 119", "keydown 119", "keyup 119"}},
            {"a key pressed while a text field is active does not reach the surface",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(aDown);
                 in.deliver(&s.surface, Dialog::none, true);
                 in.queue(KeyRecord{'a', false});
                 // The key-down was withheld, so its key-up is withheld as well: the surface sees
                 // neither half.
                 in.deliver(&s.surface, Dialog::none, true);
             },
             {}},
            {"skipFocus set while W is held releases W",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(wDown);
                 in.deliver(&s.surface, Dialog::none, false);
                 s.surface.skipFocus = true;
                 // No key event arrives between the two deliveries, so the flag alone has to bring
                 // on the release.
                 in.deliver(&s.surface, Dialog::none, false);
             },
             {"keydown 119", "keyup 119"}},
            {"a key-up seen going down passes even while the keyboard is elsewhere",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(wDown);
                 in.queue(wUp);
                 // Both records wait for one delivery and come out in order, so a tap that falls
                 // between two deliveries is not lost.
                 in.deliver(&s.surface, Dialog::none, false);
             },
             {"keydown 119", "keyup 119"}},
            {"focus loss releases every held key",
             [&](SurfaceInput& in, SurfaceLog& s) {
                 in.queue(wDown);
                 in.queue(aDown);
                 in.deliver(&s.surface, Dialog::none, false);
                 in.releaseKeys(&s.surface);
                 in.queue(wUp);
                 // The real release still goes out after the one releaseKeys made, hence the
                 // second "keyup 119"; a listener has to bear a key-up for a key already released.
                 in.deliver(&s.surface, Dialog::none, false);
             },
             {"keydown 119", "keydown 97", "keyup 97", "keyup 119", "keyup 119"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SurfaceInput in;
        SurfaceLog s;
        row.run(in, s);
        EXPECT_EQ(s.log, row.log);
    }
}

// A gesture the page took, then a dialog open: the page gets one cancel, the window system's or,
// when its move or release comes under the dialog without one, the hand-over's, and nothing more.
TEST(SurfaceInputTest, APageGestureUnderAnOpenDialogEndsWithOneCancelAndNothingMore) {
    // Only Down and Move carry a button. Hover has id 0, as from a mouse that has not pressed yet;
    // the other phases share id 1 and so belong to one gesture.
    const auto record = [](PointerPhase phase) {
        PointerRecord p;
        p.pointerId = phase == PointerPhase::Hover ? 0 : 1;
        p.buttons = phase == PointerPhase::Down || phase == PointerPhase::Move ? 1 : 0;
        p.phase = phase;
        return p;
    };
    // In the first row the window system's own Cancel ends the gesture. In the second the Move is
    // turned into the cancel, in the third the Up is. What follows, be it a release, a hover or a
    // new press, must not reach the page.
    const std::vector<std::vector<PointerPhase>> rows = {
            {PointerPhase::Cancel, PointerPhase::Hover, PointerPhase::Down},
            {PointerPhase::Move, PointerPhase::Up},
            {PointerPhase::Up, PointerPhase::Down},
    };
    for (const std::vector<PointerPhase>& underDialog : rows) {
        SCOPED_TRACE(static_cast<int>(underDialog.front()));
        SurfaceInput in;
        SurfaceLog s;
        in.queue(record(PointerPhase::Down));
        // Delivered before the dialog opens, so that the page has taken the gesture and is owed an
        // end to it.
        in.deliver(&s.surface, Dialog::none, false);
        for (const PointerPhase phase : underDialog) {
            in.queue(record(phase));
        }
        // The whole row goes through in one call, so the cancel must also hold back later records
        // of the same batch.
        in.deliver(&s.surface, Dialog::open, false);
        // One list serves every row. The log also listens for pointermove, pointerup and
        // mousemove, so one of them slipping through would show as an extra name.
        EXPECT_EQ(s.log, (std::vector<std::string>{"pointerdown", "pointercancel"}));
    }
}

} // namespace
} // namespace app
