/*
 * Keeps key state and turns held keys and drags into camera moves. Key events fill the keyboard's
 * map, which update() reads through pressed(); a drag changes turn or pitch at once, outside that
 * update. A touch down has to come before its drag steps, since each step is measured from the
 * last stored point.
 */
#include "engine/Joystick.h"

#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"

#include <cctype>
#include <cmath>

namespace engine {

Keyboard::Keyboard()
    : aliases{{"left", keys::kArrowLeft},    {"up", keys::kArrowUp},  {"right", keys::kArrowRight},
              {"down", keys::kArrowDown},    {"space", keys::kSpace}, {"pageup", keys::kPageUp},
              {"pagedown", keys::kPageDown}, {"tab", keys::kTab},     {"escape", keys::kEscape}},
      modifiernames{"shift", "ctrl", "alt", "meta"} {}

void Keyboard::onKeyChange(int64_t key, const std::string& type) {
    keycodes[key] = type == "keydown";
    modifiers["shift"] = key == keys::kShiftLeft;
    modifiers["ctrl"] = key == keys::kControlLeft;
    modifiers["alt"] = key == keys::kAltLeft;
    modifiers["meta"] = key == keys::kMetaLeft;
}

// Splits the text at each plus sign and stops at the first name that is not down: "up+space" looks
// up the arrow key, then 32. An empty part counts as not down, so an empty text or a trailing plus
// gives false.
bool Keyboard::pressed(const std::string& names) const {
    auto isDown = [this](int64_t id) {
        auto it = keycodes.find(id);
        return it != keycodes.end() && it->second;
    };
    size_t start = 0;
    for (;;) {
        const size_t plus = names.find('+', start);
        const std::string part =
                names.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        bool down = false;
        if (part.empty()) {
            down = false;
        } else if (std::find(modifiernames.begin(), modifiernames.end(), part) !=
                   modifiernames.end()) {
            auto it = modifiers.find(part);
            down = it != modifiers.end() && it->second;
        } else if (auto alias = aliases.find(part); alias != aliases.end()) {
            down = isDown(alias->second);
        } else {
            // Only the first character counts here, in lower case: "D" becomes 100, the id of that
            // character key.
            down = isDown(std::tolower(static_cast<unsigned char>(part[0])));
        }
        if (!down) {
            return false;
        }
        if (plus == std::string::npos) {
            return true;
        }
        start = plus + 1;
    }
}

void VirtualJoystick::update(double delta) {
    // A long frame walks no further than one of 0.05 s: at speed 10 a 0.2 s frame gives 0.5, not
    // 2.
    if (delta > 0.05) {
        kit::console::log("capped frametime");
        delta = 0.05;
    }
    const auto& camera = Camera::camera();
    if (!camera) {
        throw kit::StateError("VirtualJoystick.update: the camera is not set");
    }
    camera->up().set(0, 1, 0);
    if (You::state().immobile) {
        return;
    }
    const double d = You::state().speed * delta;
    const double height = Camera::cameraoffset();
    if (keyboard.pressed("D") || keyboard.pressed("right")) {
        Space::objLeftRightSurface(camera, d, height);
    }
    if (keyboard.pressed("A") || keyboard.pressed("left")) {
        Space::objLeftRightSurface(camera, -d, height);
    }
    if (keyboard.pressed("W") || keyboard.pressed("up")) {
        Space::objForwardSurface(camera, -d, height);
    }
    if (keyboard.pressed("S") || keyboard.pressed("down")) {
        Space::objForwardSurface(camera, d, height);
    }
}

void VirtualJoystick::onTouchDown(double x, double y) {
    lastx = x;
    lasty = y;
}

void VirtualJoystick::onTouch(double x, double y, double delta, double width, double height) {
    if (You::state().immobileturn) {
        return;
    }
    const double dx = std::abs(lastx - x);
    const double dy = std::abs(lasty - y);
    // A drag tilts only when its vertical part is at least six times the horizontal: 2 across and
    // 10 down turns, since 2 > 1.67, while 1 and 12 tilts.
    if (dx > dy / 6) {
        Camera::setTurn(Camera::turn() - 30000 * delta * (lastx - x) / width);
    } else {
        const double pitch = Camera::pitch() + 30000 * delta * (lasty - y) / height;
        // A step past a limit is dropped whole, not clamped: from 24 a step of 2 leaves the pitch
        // at 24.
        if (pitch > minpitch && pitch < maxpitch) {
            Camera::setPitch(pitch);
        }
    }
    lastx = x;
    lasty = y;
}

void VirtualJoystick::onTouchUp() {
    kit::console::log("tocuhup");
}

} // namespace engine
