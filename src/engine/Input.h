#pragma once
// The input surface: platform-neutral input records (the page maps its window events onto them)
// become named events in the manner of a web page ("pointerdown", "keydown", ...) handed to
// listeners registered by name. DomLikeListenable is the element the page builds; its state
// (listeners, focus flag, size) outlives every rebuild and is reached through the element's key.
// PointerLockControls is the look control bound to the camera and to that surface.
#include "lib3d/core/EventDispatcher.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lib3d {
class Camera;
}

namespace engine {

// --- input records ---

enum class PointerDevice { Touch, Other };
enum class PointerPhase { Down, Move, Up, Hover, Cancel, Scroll };

// Pressed-buttons bits of a pointer record.
inline constexpr int kPrimaryButton = 0x1;
inline constexpr int kSecondaryButton = 0x2;
inline constexpr int kMiddleButton = 0x4;

struct PointerRecord {
    int64_t pointerId = 0;
    PointerDevice device = PointerDevice::Other;
    int buttons = 0;
    PointerPhase phase = PointerPhase::Hover;
    // Position in the window (logical pixels) and movement since the pointer's previous record.
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
};

struct KeyRecord {
    int64_t keyId = 0;
    bool down = false;
};

// The surface's box in the window.
struct SurfaceBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// --- pointer events ---

struct EventTouch {
    double x = 0;
    double y = 0;
};

struct WebPointerEvent {
    int64_t pointerId = 0;
    int button = 0;
    std::string pointerType = "touch";
    double clientX = 0;
    double clientY = 0;
    double pageX = 0;
    double pageY = 0;
    // Set only for moves and hovers.
    std::optional<double> movementX;
    std::optional<double> movementY;
    std::vector<EventTouch> touches;

    // The record of a pointer input, relative to the surface's box.
    static WebPointerEvent convertEvent(const SurfaceBox& element, const PointerRecord& e);
    static int getButton(const PointerRecord& e);
    static std::string getPointerType(const PointerRecord& e);
    // "pointerId: 1 button: 0 pointerType: mouse clientX: 10.0 clientY: 20.0 pageX: ... pageY: ...
    // "
    std::string toString() const;
};

// What a listener receives: the key record for key events, the converted pointer record for
// pointer events, the raw record for "pointercancel".
using InputEvent = std::variant<KeyRecord, WebPointerEvent, PointerRecord>;
using InputListener = lib3d::BasicListener<InputEvent>;

// --- the surface ---

class DomLikeListenableState {
public:
    std::map<std::string, std::vector<InputListener>> listeners;
    // While true the surface does not take the keyboard focus after a frame.
    bool skipFocus = false;
    // The surface's size, taken on the first frame after building.
    std::optional<double> width;
    std::optional<double> height;
    // Where the surface sits in the window (the page keeps it current).
    SurfaceBox box;

    // `useCapture` is accepted and ignored.
    void addEventListener(const std::string& name, const InputListener& listener,
                          bool useCapture = false);
    // Removes the first equal listener; a name without a list gets an empty one.
    void removeEventListener(const std::string& name, const InputListener& listener,
                             bool useCapture = false);
    // Calls the listeners registered when the emit starts, in order. Listeners added or removed
    // meanwhile take effect from the next emit.
    void emit(const std::string& name, InputEvent event);

    // Emits the events of one key or pointer input.
    void onKey(const KeyRecord& key);
    void onPointer(const PointerRecord& pointer);

    // After each frame: keeps the size on the first one, and answers whether the surface takes
    // the keyboard focus now (not while skipFocus is set). The focus itself is the page's.
    bool afterFrame(double frameWidth, double frameHeight);
    // How many times the surface has asked for the focus.
    int64_t focusRequests() const { return focusRequests_; }

private:
    int64_t focusRequests_ = 0;
};

// The global key through which the page and the controls find the surface's state.
struct ListenableKey {
    std::shared_ptr<DomLikeListenableState> currentState;
};

class DomLikeListenable {
public:
    DomLikeListenable(std::shared_ptr<ListenableKey> key, std::function<void()> builder)
        : key(std::move(key)), builder(std::move(builder)) {}

    // A new state with the start values.
    std::shared_ptr<DomLikeListenableState> createState() const;
    // Mounts the element: the state behind its key, made on the first build and kept after.
    std::shared_ptr<DomLikeListenableState> build();

    std::shared_ptr<ListenableKey> key;
    std::function<void()> builder;
};

// --- the look control ---

class PointerLockControls : public lib3d::EventDispatcher {
public:
    // Connects at once; kit::StateError when the surface is not built.
    PointerLockControls(std::shared_ptr<lib3d::Camera> camera,
                        std::shared_ptr<ListenableKey> listenableKey);
    ~PointerLockControls() override;

    void connect();
    void disconnect();
    void dispose() { disconnect(); }
    // The surface's state; kit::StateError when the surface is not built.
    DomLikeListenableState& domElement() const;

    bool locked = false;
    std::shared_ptr<lib3d::Camera> camera;
    PointerLockControls* scope = this;
    std::shared_ptr<ListenableKey> listenableKey;

    // How many pointer moves reached the move handler (they change nothing while unlocked).
    int64_t moveCalls = 0;

private:
    void onMouseMove(InputEvent& event);
    void onPointerlockChange(InputEvent& event);
    void onPointerlockError(InputEvent& event);
};

} // namespace engine
