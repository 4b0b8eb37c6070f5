#pragma once
// The walking and looking controls: Keyboard keeps which keys are down (by logical key id);
// VirtualJoystick turns and tilts the camera from pointer drags and, once a frame, walks it along
// the ground for the keys held.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Logical key ids of the keys the game reads. Character keys are their lower-case ASCII code.
namespace keys {
inline constexpr int64_t kArrowDown = 0x100000301;
inline constexpr int64_t kArrowLeft = 0x100000302;
inline constexpr int64_t kArrowRight = 0x100000303;
inline constexpr int64_t kArrowUp = 0x100000304;
inline constexpr int64_t kSpace = 32;
inline constexpr int64_t kPageUp = 33;
inline constexpr int64_t kPageDown = 34;
inline constexpr int64_t kTab = 9;
inline constexpr int64_t kEscape = 27;
inline constexpr int64_t kControlLeft = 0x2000001f0;
inline constexpr int64_t kControlRight = 0x2000001f1;
inline constexpr int64_t kShiftLeft = 0x2000001f2;
inline constexpr int64_t kShiftRight = 0x2000001f3;
inline constexpr int64_t kAltLeft = 0x2000001f4;
inline constexpr int64_t kAltRight = 0x2000001f5;
inline constexpr int64_t kMetaLeft = 0x2000001f6;
} // namespace keys

class Keyboard {
public:
    Keyboard();

    // `type` is "keydown" or "keyup".
    void onKeyChange(int64_t key, const std::string& type);
    // Whether every key named in the text ("+"-joined names) is down.
    bool pressed(const std::string& names) const;

    std::map<int64_t, bool> keycodes;
    std::map<std::string, bool> modifiers;
    std::map<std::string, int64_t> aliases;
    std::vector<std::string> modifiernames;
};

class VirtualJoystick {
public:
    // Once a frame, with the frame's delta in seconds: walks for the keys held.
    void update(double delta);
    void onTouchDown(double x, double y);
    // A drag step to (x, y); delta is the seconds since the frame clock was last read, width and
    // height the view's size in pixels.
    void onTouch(double x, double y, double delta, double width, double height);
    void onTouchUp();

    Keyboard keyboard;
    double lastx = 0;
    double lasty = 0;
    double minpitch = -25;
    double maxpitch = 25;
};

} // namespace engine
