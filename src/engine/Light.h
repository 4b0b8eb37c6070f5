#pragma once
// Light: the engine's light helpers (distinct from the 3D library's Light). Night-only lights shine
// while the sun is down, scaled by the night; flicker lights swing at random around their level;
// intensity fades move a light to a target over some seconds. Class-level operations; the lists
// (weak: a light that goes away drops out) and the frame clock live in the engine context. The
// per-light levels sit in the light's extra: "initintensity", "currentintensity" and the
// "lerp...light" keys of a fade.
#include <memory>

namespace lib3d {
class Clock;
class Light;
} // namespace lib3d

namespace engine {

class Light {
public:
    using LightPtr = std::shared_ptr<lib3d::Light>;

    // The page's frame clock; while none is set, update() does nothing.
    static std::shared_ptr<lib3d::Clock>& clock();
    // Registers a light shown only at night (once), keeping its present intensity as its full one.
    static void addNightOnly(const LightPtr& light);
    // Registers a flickering light (once), keeping its present intensity as its level.
    static void addFlicker(const LightPtr& light);
    // Fades the intensity from its present value to `intensity` over `seconds` (0, negative or not
    // finite: at the next update); the light stops flickering for good.
    static void intensityLerp(const LightPtr& light, double intensity = 1, double seconds = 6);
    // Night-only switching, flicker and fades; once a frame.
    static void update();

    // Whether the hour lights the night-only lights (whenever the sun is below its full height).
    static bool night();
    // Shows the night-only lights as a time of day shows them where the camera stands: none by
    // day; by night those outside the hide list, and the others within their hide distance once
    // `settled` (at nightfall these wait for the next hide step). Intensities stay. What prepares
    // another time of day's lights; the next update sets them by the hour again.
    static void showNightOnly(bool night, bool settled = true);

    static bool isNightOnly(const lib3d::Light& light);
    static bool isFlicker(const lib3d::Light& light);
    static bool inLerp(const lib3d::Light& light);
};

} // namespace engine
