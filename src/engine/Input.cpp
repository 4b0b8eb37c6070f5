/*
 * Turns raw key and pointer records into named, browser-style events and delivers them to
 * listeners registered by name. A record enters through onKey or onPointer, is converted to
 * surface coordinates where needed, and goes through emit to the listeners in the order they were
 * added. The surface state lives in a shared key, so it survives rebuilds, and the look control
 * finds it through the same key. Build the surface before constructing a control, because the
 * control connects its handlers in its constructor.
 */
#include "engine/Input.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"

#include <algorithm>

namespace engine {

// --- pointer events ---

int WebPointerEvent::getButton(const PointerRecord& e) {
    // A touch going down counts as button 0 whatever its button bits say. Otherwise the first
    // match wins in the order primary, secondary, middle: primary and secondary held together give
    // 0, secondary and middle give 2. With no bit set the result is also 0, so 0 alone does not
    // prove that a button is held.
    if (e.device == PointerDevice::Touch && e.phase == PointerPhase::Down) {
        return 0;
    }
    if (e.buttons & kPrimaryButton) {
        return 0;
    }
    if (e.buttons & kSecondaryButton) {
        return 2;
    }
    if (e.buttons & kMiddleButton) {
        return 1;
    }
    return 0;
}

std::string WebPointerEvent::getPointerType(const PointerRecord& e) {
    return e.device == PointerDevice::Touch ? "touch" : "mouse";
}

WebPointerEvent WebPointerEvent::convertEvent(const SurfaceBox& element, const PointerRecord& e) {
    WebPointerEvent event;
    event.pointerId = e.pointerId;
    event.pointerType = getPointerType(e);
    event.button = getButton(e);
    // Client coordinates are relative to the surface's box, page coordinates are not: x 150 with
    // left 100 gives clientX 50 and pageX 150.
    event.clientX = e.x - element.left;
    event.clientY = e.y - element.top;
    event.pageX = e.x;
    event.pageY = e.y;
    // Other phases leave the movement at the event's defaults.
    if (e.phase == PointerPhase::Move || e.phase == PointerPhase::Hover) {
        event.movementX = e.dx;
        event.movementY = e.dy;
    }
    event.touches.push_back({event.clientX, event.clientY});
    return event;
}

std::string WebPointerEvent::toString() const {
    return "pointerId: " + kit::numberText(pointerId) + " button: " + kit::numberText(button) +
           " pointerType: " + pointerType + " clientX: " + kit::numberText(clientX) +
           " clientY: " + kit::numberText(clientY) + " pageX: " + kit::numberText(pageX) +
           " pageY: " + kit::numberText(pageY) + " ";
}

// --- the surface ---

void DomLikeListenableState::addEventListener(const std::string& name,
                                              const InputListener& listener, bool) {
    // Duplicates are kept: a listener added twice is called twice per emit and needs two removals.
    listeners[name].push_back(listener);
}

void DomLikeListenableState::removeEventListener(const std::string& name,
                                                 const InputListener& listener, bool) {
    auto& list = listeners[name];
    // Matching is by equality, so a caller may pass a freshly bound listener instead of keeping
    // the one it added. An unknown listener is ignored.
    auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) {
        list.erase(it);
    }
}

void DomLikeListenableState::emit(const std::string& name, InputEvent event) {
    auto it = listeners.find(name);
    if (it == listeners.end() || it->second.empty()) {
        return;
    }
    // A snapshot: the count is fixed when the emit starts, and a listener that removes another
    // (or itself) cannot make the walk skip or repeat one.
    const std::vector<InputListener> snapshot = it->second;
    // All listeners get the same copy of the event, so a change made by one is seen by the next
    // but not by the emitter. A listener removed during the walk is still called this time; one
    // added waits for the next emit.
    for (const auto& listener : snapshot) {
        listener(event);
    }
}

void DomLikeListenableState::onKey(const KeyRecord& key) {
    emit(key.down ? "keydown" : "keyup", key);
}

void DomLikeListenableState::onPointer(const PointerRecord& pointer) {
    // A touch counts as pressed even without button bits, so its moves take the drag path below.
    const bool pressed = pointer.buttons != 0 || pointer.device == PointerDevice::Touch;
    // Sends one record under two names, touch name first. Each emit gets its own copy, so changes
    // made by listeners of the first name do not reach those of the second.
    auto pair = [&](const char* first, const char* second) {
        const WebPointerEvent event = WebPointerEvent::convertEvent(box, pointer);
        emit(first, event);
        emit(second, event);
    };
    switch (pointer.phase) {
        case PointerPhase::Down:
            pair("touchstart", "pointerdown");
            break;
        case PointerPhase::Move:
            if (pressed) {
                pair("touchmove", "pointermove");
            } else {
                // A mouse move with no button held is sent as a plain hover.
                emit("mousemove", WebPointerEvent::convertEvent(box, pointer));
            }
            break;
        case PointerPhase::Up:
            pair("touchend", "pointerup");
            break;
        case PointerPhase::Hover:
            emit("mousemove", WebPointerEvent::convertEvent(box, pointer));
            break;
        case PointerPhase::Cancel:
            // Listeners here receive the raw PointerRecord, not a converted WebPointerEvent.
            emit("pointercancel", pointer);
            break;
        case PointerPhase::Scroll:
            emit("wheel", WebPointerEvent::convertEvent(box, pointer));
            break;
    }
}

bool DomLikeListenableState::afterFrame(double frameWidth, double frameHeight) {
    // Zero width means not yet sized: the first frame with a nonzero width fixes both dimensions,
    // and later frames leave them alone.
    if (!width) {
        width = frameWidth;
        height = frameHeight;
    }
    if (skipFocus) {
        return false;
    }
    ++focusRequests_;
    return true;
}

std::shared_ptr<DomLikeListenableState> DomLikeListenable::createState() const {
    return std::make_shared<DomLikeListenableState>();
}

std::shared_ptr<DomLikeListenableState> DomLikeListenable::build() {
    // Created only once per key, so listeners stay registered across rebuilds. The builder runs on
    // each build, after the state exists.
    if (!key->currentState) {
        key->currentState = createState();
    }
    if (builder) {
        builder();
    }
    return key->currentState;
}

// --- the look control ---

PointerLockControls::PointerLockControls(std::shared_ptr<lib3d::Camera> camera,
                                         std::shared_ptr<ListenableKey> listenableKey)
    : camera(std::move(camera)), listenableKey(std::move(listenableKey)) {
    // Throws kit::StateError when the surface is not built, so construction fails.
    connect();
}

PointerLockControls::~PointerLockControls() {
    // The surface may outlive the control: its bound handlers must not.
    if (listenableKey && listenableKey->currentState) {
        // The check above keeps domElement from throwing inside the destructor, which would end
        // the program.
        disconnect();
    }
}

DomLikeListenableState& PointerLockControls::domElement() const {
    if (!listenableKey || !listenableKey->currentState) {
        throw kit::StateError("PointerLockControls: the input surface is not built");
    }
    return *listenableKey->currentState;
}

// Keep this list in step with disconnect: a handler bound only here would stay on the surface with
// a dangling pointer to the control.
void PointerLockControls::connect() {
    auto& surface = domElement();
    surface.addEventListener("mousemove",
                             InputListener::bind<&PointerLockControls::onMouseMove>(this));
    surface.addEventListener("touchmove",
                             InputListener::bind<&PointerLockControls::onMouseMove>(this));
    surface.addEventListener("pointerlockchange",
                             InputListener::bind<&PointerLockControls::onPointerlockChange>(this));
    surface.addEventListener("pointerlockerror",
                             InputListener::bind<&PointerLockControls::onPointerlockError>(this));
}

void PointerLockControls::disconnect() {
    auto& surface = domElement();
    surface.removeEventListener("mousemove",
                                InputListener::bind<&PointerLockControls::onMouseMove>(this));
    surface.removeEventListener("touchmove",
                                InputListener::bind<&PointerLockControls::onMouseMove>(this));
    surface.removeEventListener(
            "pointerlockchange",
            InputListener::bind<&PointerLockControls::onPointerlockChange>(this));
    surface.removeEventListener(
            "pointerlockerror",
            InputListener::bind<&PointerLockControls::onPointerlockError>(this));
}

void PointerLockControls::onMouseMove(InputEvent&) {
    // Counts moves even while unlocked. One pointer record raises either mousemove or touchmove,
    // so it is counted once.
    ++moveCalls;
    if (!locked) {
        return;
    }
    // Nothing in the system locks the pointer: turning by dragging is the joystick's.
}

void PointerLockControls::onPointerlockChange(InputEvent&) {
    locked = false;
    // One event object is shared by all controls and calls.
    static lib3d::Event unlock("unlock");
    dispatchEvent(unlock);
}

void PointerLockControls::onPointerlockError(InputEvent&) {
    kit::console::log("LIB3D.PointerLockControls: Unable to use Pointer Lock API");
}

} // namespace engine
