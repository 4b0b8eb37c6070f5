/*
 * Translates one SDL event at a time into input records, using what earlier events left behind, so
 * events must be passed in the order they came. A press gets its id when it starts, and its moves
 * and its end carry that id. Mouse buttons share a single press that lasts until the mask is
 * empty, while each finger has its own entry in a map. cancelPresses empties this state, after
 * which late moves and releases of the old presses find nothing to continue.
 */
#include "app/platform/InputMapper.h"

namespace app {

namespace {

using engine::KeyRecord;
using engine::PointerDevice;
using engine::PointerPhase;
using engine::PointerRecord;

// A button outside these three adds no bit, so setting or clearing it leaves the mask unchanged.
int buttonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return engine::kPrimaryButton;
        case SDL_BUTTON_RIGHT:
            return engine::kSecondaryButton;
        case SDL_BUTTON_MIDDLE:
            return engine::kMiddleButton;
        default:
            return 0;
    }
}

} // namespace

std::int64_t InputMapper::keyId(SDL_Keycode key) {
    switch (key) {
        case SDLK_DOWN:
            return 0x100000301;
        case SDLK_LEFT:
            return 0x100000302;
        case SDLK_RIGHT:
            return 0x100000303;
        case SDLK_UP:
            return 0x100000304;
        case SDLK_PAGEUP:
            return 33;
        case SDLK_PAGEDOWN:
            return 34;
        // Left and right modifiers share one id, so the records do not tell the two sides apart.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 0x2000001f2;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 0x2000001f0;
        case SDLK_LALT:
        case SDLK_RALT:
            return 0x2000001f4;
        case SDLK_LGUI:
        case SDLK_RGUI:
            return 0x2000001f6;
        default:
            break;
    }
    // Space, Tab and Escape are their ASCII codes already; letters arrive lower case from SDL.
    if (key == SDLK_TAB || key == SDLK_ESCAPE || (key >= 0x20 && key < 0x7f)) {
        // An upper-case code is lowered, 'A' (65) to 'a' (97), so a letter has one id however it
        // arrives.
        return (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : key;
    }
    // The remaining keys are moved above the ids returned earlier, so they cannot collide: Return
    // (13) becomes 0x110000000d. Going through the unsigned type keeps a negative keycode from
    // being sign-extended.
    return 0x1100000000 + static_cast<std::int64_t>(static_cast<std::uint32_t>(key));
}

// Copies the mask as it stands, so callers must update mouseButtons_ before they ask for a record.
PointerRecord InputMapper::mouseRecord(PointerPhase phase, std::int64_t id, double x,
                                       double y) const {
    PointerRecord r;
    r.pointerId = id;
    r.device = PointerDevice::Other;
    r.buttons = mouseButtons_;
    r.phase = phase;
    r.x = x;
    r.y = y;
    return r;
}

void InputMapper::mouseButtonUp(Uint8 button, double x, double y, std::vector<InputRecord>& out) {
    // The bit is cleared before the press is looked at, so the mask stays right even when the
    // press is gone. With left and right held, releasing right sends a Move with left still set,
    // and releasing left then sends the Up.
    mouseButtons_ &= ~buttonBit(button);
    if (!mouse_) {
        // The press was cancelled (focus loss, a dialog): its release is not news.
        return;
    }
    if (mouseButtons_ != 0) {
        out.push_back(mouseRecord(PointerPhase::Move, mouse_->id, x, y));
        return;
    }
    out.push_back(mouseRecord(PointerPhase::Up, mouse_->id, x, y));
    mouse_.reset();
}

void InputMapper::map(const SDL_Event& event, double windowWidth, double windowHeight,
                      std::vector<InputRecord>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) {
                return;
            }
            const double x = event.button.x;
            const double y = event.button.y;
            lastX_ = mouseX_ = x;
            lastY_ = mouseY_ = y;
            mouseSeen_ = true;
            if (event.type == SDL_MOUSEBUTTONUP) {
                mouseButtonUp(event.button.button, x, y, out);
                return;
            }
            mouseButtons_ |= buttonBit(event.button.button);
            if (mouse_) {
                // A second button during a press changes the mask of the same pointer.
                out.push_back(mouseRecord(PointerPhase::Move, mouse_->id, x, y));
                return;
            }
            mouse_ = Press{nextPointerId_++, x, y};
            // Kept after the release, because hovers and wheel steps carry the id of the latest
            // press, or 0 before the first one.
            lastPressId_ = mouse_->id;
            out.push_back(mouseRecord(PointerPhase::Down, mouse_->id, x, y));
            return;
        }
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) {
                return;
            }
            // A move to where the mouse already is (a warp's echo) is no news.
            if (event.motion.x == mouseX_ && event.motion.y == mouseY_ && mouseSeen_) {
                return;
            }
            // Without this flag a first move to (0, 0) would equal the initial position and be
            // dropped.
            mouseSeen_ = true;
            lastX_ = mouseX_ = event.motion.x;
            lastY_ = mouseY_ = event.motion.y;
            PointerRecord r = mouseRecord(mouse_ ? PointerPhase::Move : PointerPhase::Hover,
                                          mouse_ ? mouse_->id : lastPressId_, lastX_, lastY_);
            r.dx = event.motion.xrel;
            r.dy = event.motion.yrel;
            out.push_back(r);
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) {
                return;
            }
            // Wheel steps, positive down and right as on the web.
            const double sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            // Uses the last position of any pointer, so a wheel step after a touch is reported
            // where the finger was.
            PointerRecord r = mouseRecord(PointerPhase::Scroll, lastPressId_, lastX_, lastY_);
            r.dx = sign * event.wheel.preciseX;
            // SDL counts a step away from the user as positive, so the sign is turned: 1 becomes
            // -1, and 1 from a flipped wheel stays 1.
            r.dy = -sign * event.wheel.preciseY;
            out.push_back(r);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) {
                return;
            }
            PointerRecord r;
            r.device = PointerDevice::Touch;
            // Finger positions arrive as fractions of the window: 0.5 in a window 1440 wide is
            // 720.
            r.x = event.tfinger.x * windowWidth;
            r.y = event.tfinger.y * windowHeight;
            auto it = fingers_.find(event.tfinger.fingerId);
            if (event.type == SDL_FINGERDOWN) {
                // A second down for a finger already held is ignored, so it keeps its id.
                if (it != fingers_.end()) {
                    return;
                }
                it = fingers_.emplace(event.tfinger.fingerId, Press{nextPointerId_++, r.x, r.y})
                             .first;
                lastPressId_ = it->second.id;
                r.phase = PointerPhase::Down;
            } else {
                if (it == fingers_.end()) {
                    return; // cancelled, or never seen going down
                }
                r.phase = event.type == SDL_FINGERUP ? PointerPhase::Up : PointerPhase::Move;
                r.dx = event.tfinger.dx * windowWidth;
                r.dy = event.tfinger.dy * windowHeight;
            }
            r.pointerId = it->second.id;
            r.buttons = r.phase == PointerPhase::Up ? 0 : engine::kPrimaryButton;
            lastX_ = r.x;
            lastY_ = r.y;
            if (r.phase == PointerPhase::Up) {
                // The id was copied into the record above, since erasing makes `it` invalid.
                fingers_.erase(it);
            }
            out.push_back(r);
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat != 0) {
                return;
            }
            out.push_back(KeyRecord{keyId(event.key.keysym.sym), event.type == SDL_KEYDOWN});
            return;
        }
        default:
            return;
    }
}

// The id counter is not reset, so a press after a cancel never reuses an old id. The mouse is
// cancelled first, then the fingers in the map's order.
void InputMapper::cancelPresses(std::vector<InputRecord>& out) {
    if (mouse_) {
        PointerRecord r = mouseRecord(PointerPhase::Cancel, mouse_->id, mouseX_, mouseY_);
        // mouseRecord has copied the buttons still held, but a cancelled pointer holds none.
        r.buttons = 0;
        out.push_back(r);
        mouse_.reset();
    }
    for (const auto& [finger, press] : fingers_) {
        PointerRecord r;
        r.pointerId = press.id;
        r.device = PointerDevice::Touch;
        r.phase = PointerPhase::Cancel;
        r.x = press.x;
        r.y = press.y;
        out.push_back(r);
    }
    fingers_.clear();
    // Buttons that are physically still down no longer count; the next press starts with its own
    // bit alone.
    mouseButtons_ = 0;
}

} // namespace app
