// The input surface: input records become named events with pointer records; listeners with
// identity; the look control's registrations.
#include "engine/Input.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/math/Quaternion.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine {
namespace {

// Feeds raw pointer and key records into a DomLikeListenableState and checks which named listeners
// run, in what order, and what event each receives. The mouse and finger helpers build the input,
// and Recorder logs what comes out; the stream test runs them over a table of cases. The surface
// state hangs on a ListenableKey, so an element has to be built before PointerLockControls can be
// constructed with the same key. The remaining tests pin down listener identity, removal during an
// emit, and how registrations add up when connect is called repeatedly.
PointerRecord mouse(PointerPhase phase, int buttons, double x, double y, double dx = 0,
                    double dy = 0) {
    // PointerDevice::Other is reported as "mouse" after conversion, as the table rows below
    // expect.
    return {1, PointerDevice::Other, buttons, phase, x, y, dx, dy};
}

PointerRecord finger(PointerPhase phase, double x, double y, double dx = 0, double dy = 0) {
    // The button mask is fixed at 0. A touch Move still counts as a drag and emits touchmove and
    // pointermove, while a mouse Move with mask 0 emits only mousemove.
    return {7, PointerDevice::Touch, 0, phase, x, y, dx, dy};
}

// Records every event name with a short description of what it got.
struct Recorder {
    // names and events grow together, so index i in both lists describes the same call.
    std::vector<std::string> names;
    std::vector<InputEvent> events;

    // Registers one listener per event name, each tagged with its own name. The listeners capture
    // this, so the Recorder must stay alive for as long as the surface still emits.
    void listen(DomLikeListenableState& surface) {
        for (const char* name :
             {"keydown", "keyup", "touchstart", "pointerdown", "touchmove", "pointermove",
              "touchend", "pointerup", "mousemove", "pointercancel", "wheel"}) {
            // Capturing the name pointer by value is enough, because it points at a string literal
            // that outlives the loop.
            surface.addEventListener(name, InputListener([this, name](InputEvent& e) {
                                         names.push_back(name);
                                         // The listener gets a reference, so the event is copied
                                         // here to be inspected after the emit has returned.
                                         events.push_back(e);
                                     }));
        }
    }
};

// One input sequence with the event names it must produce. The names cover the whole sequence,
// while the fields after them describe only its first event.
struct StreamRow {
    const char* label;
    std::vector<PointerRecord> inputs;
    std::vector<std::string> names;
    // Fields of the first converted record.
    int button;
    // From here on the values are compared with the converted event: client coordinates are
    // relative to the surface box, page coordinates are not.
    const char* pointerType;
    double clientX;
    double clientY;
    double pageX;
    // Whether movementX and movementY hold a value. Where true, they must equal dx and dy of the
    // first input.
    bool movement;
};

// Runs each row on a surface of its own and checks the names of all events, then the details of
// the first one.
TEST(InputSurface, PointerStreamsEmitTheirEventsInOrder) {
    // The box starts at 100, 50, so a press at 110, 70 has clientX 110 - 100 = 10 and clientY 70 -
    // 50 = 20, while pageX stays 110.
    const SurfaceBox box{100, 50, 800, 600};
    const std::vector<StreamRow> rows = {
            {"left click",
             {mouse(PointerPhase::Down, kPrimaryButton, 110, 70),
              mouse(PointerPhase::Up, 0, 110, 70)},
             {"touchstart", "pointerdown", "touchend", "pointerup"},
             0,
             "mouse",
             10,
             20,
             110,
             false},
            {"right press",
             {mouse(PointerPhase::Down, kSecondaryButton, 200, 60)},
             {"touchstart", "pointerdown"},
             2,
             "mouse",
             100,
             10,
             200,
             false},
            {"middle press",
             {mouse(PointerPhase::Down, kMiddleButton, 100, 50)},
             {"touchstart", "pointerdown"},
             1,
             "mouse",
             0,
             0,
             100,
             false},
            {"primary wins over secondary",
             {mouse(PointerPhase::Down, kPrimaryButton | kSecondaryButton, 100, 50)},
             {"touchstart", "pointerdown"},
             0,
             "mouse",
             0,
             0,
             100,
             false},
            {"finger tap",
             {finger(PointerPhase::Down, 150, 80), finger(PointerPhase::Up, 150, 80)},
             {"touchstart", "pointerdown", "touchend", "pointerup"},
             0,
             "touch",
             50,
             30,
             150,
             false},
            {"finger drag",
             {finger(PointerPhase::Move, 160, 90, 3, -4)},
             {"touchmove", "pointermove"},
             0,
             "touch",
             60,
             40,
             160,
             true},
            {"mouse drag",
             {mouse(PointerPhase::Move, kPrimaryButton, 160, 90, 3, -4)},
             {"touchmove", "pointermove"},
             0,
             "mouse",
             60,
             40,
             160,
             true},
            {"hover",
             {mouse(PointerPhase::Hover, 0, 120, 55, 1, 2)},
             {"mousemove"},
             0,
             "mouse",
             20,
             5,
             120,
             true},
            {"move without a button",
             {mouse(PointerPhase::Move, 0, 120, 55, 1, 2)},
             {"mousemove"},
             0,
             "mouse",
             20,
             5,
             120,
             true},
            {"wheel",
             {mouse(PointerPhase::Scroll, 0, 300, 250)},
             {"wheel"},
             0,
             "mouse",
             200,
             200,
             300,
             false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new key for each row gives a new state, so listeners from an earlier row cannot add to
        // the names recorded here.
        DomLikeListenable element(std::make_shared<ListenableKey>(), nullptr);
        auto surface = element.build();
        // The box has to be in place before the first record arrives, since client coordinates are
        // computed from it during conversion.
        surface->box = box;
        Recorder recorder;
        recorder.listen(*surface);
        for (const auto& input : row.inputs) {
            surface->onPointer(input);
        }
        EXPECT_EQ(recorder.names, row.names);
        // Fatal on purpose: the next line reads events[0], which does not exist in an empty list.
        ASSERT_FALSE(recorder.events.empty());
        // InputEvent is a variant. get_if yields null if the event holds another kind of record,
        // which the following assertion turns into a readable failure.
        const auto* first = std::get_if<WebPointerEvent>(&recorder.events[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->button, row.button);
        EXPECT_EQ(first->pointerType, row.pointerType);
        EXPECT_EQ(first->clientX, row.clientX);
        EXPECT_EQ(first->clientY, row.clientY);
        EXPECT_EQ(first->pageX, row.pageX);
        // Presses, releases and wheel events leave the movement empty rather than zero, so
        // presence is checked before the values are dereferenced.
        EXPECT_EQ(first->movementX.has_value(), row.movement);
        EXPECT_EQ(first->movementY.has_value(), row.movement);
        if (row.movement) {
            EXPECT_EQ(*first->movementX, row.inputs[0].dx);
            EXPECT_EQ(*first->movementY, row.inputs[0].dy);
        }
        // Mouse input also carries exactly one touch, in client coordinates, so touch handlers can
        // read a mouse press the same way.
        ASSERT_EQ(first->touches.size(), 1u);
        EXPECT_EQ(first->touches[0].x, row.clientX);
        EXPECT_EQ(first->touches[0].y, row.clientY);
        // The two events of a pair share one record.
        if (recorder.events.size() >= 2 && row.names.size() >= 2) {
            // Rows with a single event, such as hover and wheel, skip this. For the others, events
            // 0 and 1 come from the first input, for example touchstart and pointerdown.
            const auto* second = std::get_if<WebPointerEvent>(&recorder.events[1]);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->toString(), first->toString());
        }
    }
}

// Cancel is the one pointer phase here that is not converted: the listener gets the PointerRecord
// itself, and key listeners get a KeyRecord.
TEST(InputSurface, CancelPassesTheRawRecordAndKeysTheirIdentity) {
    DomLikeListenable element(std::make_shared<ListenableKey>(), nullptr);
    auto surface = element.build();
    Recorder recorder;
    recorder.listen(*surface);
    const PointerRecord cancel = finger(PointerPhase::Cancel, 5, 6);
    surface->onPointer(cancel);
    // The second field selects the event: true gives keydown, false gives keyup. The id needs more
    // than 32 bits, so narrowing it anywhere on the way would fail the check below.
    surface->onKey({0x100000304, true});
    surface->onKey({0x100000304, false});
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"pointercancel", "keydown", "keyup"}));
    const auto* raw = std::get_if<PointerRecord>(&recorder.events[0]);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->pointerId, 7);
    EXPECT_EQ(std::get<KeyRecord>(recorder.events[1]).keyId, 0x100000304);
}

TEST(InputSurface, ToStringOfAPress) {
    // With the box at 30, 40 the client position is 40 - 30 = 10 and 60 - 40 = 20, while the page
    // position stays 40, 60.
    const auto e = WebPointerEvent::convertEvent({30, 40, 100, 100},
                                                 mouse(PointerPhase::Down, kPrimaryButton, 40, 60));
    EXPECT_EQ(e.toString(), "pointerId: 1 button: 0 pointerType: mouse clientX: 10.0 clientY: "
                            "20.0 pageX: 40.0 pageY: 60.0 ");
    // An event that was never converted starts out as touch, not mouse.
    EXPECT_EQ(WebPointerEvent().pointerType, "touch");
}

TEST(InputSurface, ListenersHaveIdentityAndEmitWalksASnapshot) {
    DomLikeListenableState surface;
    std::vector<std::string> calls;
    InputListener a([&](InputEvent&) { calls.push_back("a"); });
    // b is declared empty first because its handler captures b by reference and passes it to
    // removeEventListener; the real listener is assigned afterwards.
    InputListener b;
    b = InputListener([&](InputEvent&) {
        calls.push_back("b");
        surface.removeEventListener("keydown", b);
    });
    InputListener c([&](InputEvent&) { calls.push_back("c"); });
    surface.addEventListener("keydown", a);
    // Registering the same listener again is not merged with the first registration, so a runs
    // twice per emit.
    surface.addEventListener("keydown", a, true);
    surface.addEventListener("keydown", b);
    surface.addEventListener("keydown", c);
    // The emit has to walk a copy of the list: b takes itself out halfway, and walking the live
    // list could skip c.
    surface.emit("keydown", KeyRecord{});
    // b removed itself during the emit: c still ran, once.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "b", "c"}));
    calls.clear();
    // One removal takes away one of the two registrations of a, so a still runs once. b is already
    // gone from the earlier emit.
    surface.removeEventListener("keydown", a);
    surface.emit("keydown", KeyRecord{});
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
    // Emitting or removing under a name nobody listens to does nothing, but leaves an empty list.
    surface.emit("nothing", KeyRecord{});
    // Only the removal below creates an entry; emit does not. count is used because operator[]
    // would insert the name itself and hide the difference.
    EXPECT_EQ(surface.listeners.count("nothing"), 0u);
    surface.removeEventListener("gone", a);
    ASSERT_EQ(surface.listeners.count("gone"), 1u);
    EXPECT_TRUE(surface.listeners["gone"].empty());
}

// The state belongs to the key and not to the element: a second element with the same key returns
// the same state, and its own builder still runs.
TEST(InputSurface, StateOutlivesRebuildsAndFocusFollowsSkipFocus) {
    auto key = std::make_shared<ListenableKey>();
    int builds = 0;
    DomLikeListenable element(key, [&] { ++builds; });
    auto first = element.build();
    EXPECT_FALSE(first->width.has_value());
    EXPECT_FALSE(first->skipFocus);
    // The first frame stores the size and asks for focus, which is what the true result reports.
    EXPECT_TRUE(first->afterFrame(640, 480));
    DomLikeListenable rebuilt(key, [&] { ++builds; });
    EXPECT_EQ(rebuilt.build(), first);
    EXPECT_EQ(builds, 2);
    first->skipFocus = true;
    // With skipFocus set the frame asks for no focus, so focusRequests stays at 1. The stored size
    // also remains 640 by 480 despite the new numbers.
    EXPECT_FALSE(first->afterFrame(1024, 768));
    EXPECT_EQ(*first->width, 640);
    EXPECT_EQ(*first->height, 480);
    EXPECT_EQ(first->focusRequests(), 1);
    // createState makes a separate state each time; it is build that hands back the one held by
    // the key.
    EXPECT_NE(element.createState(), first);
}

TEST(PointerLockControls, RegistersAndRemovesItsFourHandlers) {
    auto key = std::make_shared<ListenableKey>();
    auto camera = std::make_shared<lib3d::PerspectiveCamera>();
    // The constructor looks up the state through the key and throws while no element has been
    // built with it.
    EXPECT_THROW(PointerLockControls(camera, key), kit::StateError);
    DomLikeListenable element(key, nullptr);
    auto surface = element.build();
    auto controls = std::make_shared<PointerLockControls>(camera, key);
    EXPECT_EQ(&controls->domElement(), surface.get());
    EXPECT_EQ(controls->scope, controls.get());
    // The constructor has already connected, so each name has one handler without a call to
    // connect.
    for (const char* name : {"mousemove", "touchmove", "pointerlockchange", "pointerlockerror"}) {
        EXPECT_EQ(surface->listeners[name].size(), 1u) << name;
    }
    // A hover reaches the move handler and changes nothing.
    const auto before = camera->quaternion();
    surface->onPointer(mouse(PointerPhase::Hover, 0, 10, 10, 30, 40));
    EXPECT_EQ(controls->moveCalls, 1);
    EXPECT_EQ(camera->quaternion(), before);
    int unlocks = 0;
    // This listener is on the controls and not on the surface: the controls turn surface events
    // into events of their own.
    controls->addEventListener("unlock", lib3d::Listener([&](lib3d::Event&) { ++unlocks; }));
    {
        // The capture is limited to this block. The two emits together produce one unlock and one
        // console line.
        kit::ConsoleCapture console;
        surface->emit("pointerlockchange", KeyRecord{});
        surface->emit("pointerlockerror", KeyRecord{});
        EXPECT_EQ(console.lines(),
                  (std::vector<std::string>{
                          "LIB3D.PointerLockControls: Unable to use Pointer Lock API"}));
    }
    EXPECT_EQ(unlocks, 1);
    EXPECT_FALSE(controls->locked);

    controls->disconnect();
    surface->onPointer(mouse(PointerPhase::Hover, 0, 10, 10));
    // A touch Move emits touchmove and pointermove; after disconnect neither may reach the move
    // handler, so the count stays at 1.
    surface->onPointer(finger(PointerPhase::Move, 10, 10));
    EXPECT_EQ(controls->moveCalls, 1);
    for (const char* name : {"mousemove", "touchmove", "pointerlockchange", "pointerlockerror"}) {
        EXPECT_TRUE(surface->listeners[name].empty()) << name;
    }
    controls->connect();
    // The count rises by one and not two, since the controls listen for touchmove but not for
    // pointermove.
    surface->onPointer(finger(PointerPhase::Move, 10, 10));
    EXPECT_EQ(controls->moveCalls, 2);
    // A handler bound twice goes with one removal.
    controls->connect();
    // connect does not check for earlier registrations, so calling it twice in a row leaves two
    // handlers per name.
    EXPECT_EQ(surface->listeners["mousemove"].size(), 2u);
    surface->removeEventListener(
            "mousemove", InputListener([](InputEvent&) {})); // another identity: nothing removed
    EXPECT_EQ(surface->listeners["mousemove"].size(), 2u);
    // dispose removes a single registration per name, just as disconnect does, so the second
    // connect needs a second removal.
    controls->dispose();
    EXPECT_EQ(surface->listeners["mousemove"].size(), 1u);
    controls->disconnect();
    EXPECT_TRUE(surface->listeners["mousemove"].empty());
}

} // namespace
} // namespace engine
