#pragma once
// SDL's events to the engine's input records. Mouse presses, moves, releases, hovers and wheel
// steps become pointer records of one pointer id per press (new ids from 1); fingers become touch
// records, one id per finger, at their normalised position times the window's size. SDL's own
// copies (mouse events made from touches, touch events made from the mouse) are dropped, so one
// tap is never seen twice. Keys become key records (repeats dropped) with the key ids the input
// surface expects. The mapper remembers what is held, so a focus loss can cancel the presses.
#include "engine/Input.h"

#include <SDL_events.h>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace app {

using InputRecord = std::variant<engine::PointerRecord, engine::KeyRecord>;

class InputMapper {
public:
    // The key id of an SDL keycode.
    static std::int64_t keyId(SDL_Keycode key);

    // Appends the records of one event; `windowWidth` and `windowHeight` are the window's size in
    // logical pixels (for touch positions).
    void map(const SDL_Event& event, double windowWidth, double windowHeight,
             std::vector<InputRecord>& out);
    // A cancel record for every pointer held down, which is then forgotten (focus lost, a modal
    // dialog opened).
    void cancelPresses(std::vector<InputRecord>& out);

    bool pressed() const { return mouse_.has_value() || !fingers_.empty(); }

private:
    struct Press {
        std::int64_t id = 0;
        double x = 0;
        double y = 0;
    };

    void mouseButtonUp(Uint8 button, double x, double y, std::vector<InputRecord>& out);
    engine::PointerRecord mouseRecord(engine::PointerPhase phase, std::int64_t id, double x,
                                      double y) const;

    std::optional<Press> mouse_;
    int mouseButtons_ = 0;
    std::map<SDL_FingerID, Press> fingers_;
    std::int64_t nextPointerId_ = 1;
    std::int64_t lastPressId_ = 0;
    double lastX_ = 0;  // the last position of any pointer (wheel steps)
    double mouseX_ = 0; // the mouse's own last position
    double mouseY_ = 0;
    bool mouseSeen_ = false;
    double lastY_ = 0;
};

} // namespace app
