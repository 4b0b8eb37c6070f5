#pragma once
// Time: the time of day. A game hour in [0, 24) runs at 24 / daylength game hours per real hour
// and drives the sun's brightness, which lights the ambient grey, places the sun mesh and the sky's
// sun, greys the fog and switches the night-only lights. Class-level operations; the state (the
// hour, the day length, the sun, the sky material and the ambient light) lives in the engine
// context.
#include <memory>

namespace lib3d {
class Light;
class Material;
class Object3D;
} // namespace lib3d

namespace engine {

class Time {
public:
    // Keeps the sun mesh, the sky's shader material (any material with "sunPosition" and
    // "opacity" uniform records; may be null) and the ambient light.
    static void init(std::shared_ptr<lib3d::Object3D> sun,
                     std::shared_ptr<lib3d::Material> skymaterial,
                     std::shared_ptr<lib3d::Light> ambientlight);
    // Sets the hour modulo 24 (a non-finite hour keeps the hour and prints one line); once the sun
    // is known, gives the ambient light a new grey, places and shows the sun and hands its position
    // vector to the sky.
    static void setTime(double hour);
    // Advances the hour by the frame's real seconds (nothing while daylength is 0 or less).
    static void update(double delta);
    // 0 at night, 1 by day, linear from 5:00 to 10:30 and from 18:30 to 21:30.
    static double getSunBrightness(double hour);
    // seconds * 24 / daylength; 0 while the clock stands (daylength 0 or less).
    static double realSecondsToGameSeconds(double seconds);

    static double& hour();
    static double& daylength();
    static std::shared_ptr<lib3d::Object3D>& sun();
    static std::shared_ptr<lib3d::Material>& skymaterial();
    // The ambient light (none before the day cycle starts).
    static std::shared_ptr<lib3d::Light>& ambientlight();
};

} // namespace engine
