/*
 * Keeps the hour of the day and turns it into light and a place for the sun. A frame's seconds
 * enter at update(), which scales them and passes the new hour to setTime(); that wraps and stores
 * it, then recolours the ambient light and moves the sun. init() only stores the objects, so a
 * later setTime() has to place them. The state belongs to the current World and is looked up
 * afresh on each call.
 */
#include "engine/Time.h"

#include "engine/World.h"
#include "kit/Console.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

TimeState& state() {
    return World::current().state.time;
}

// The sun's phase over the day: -1 at midnight, 0 at noon, on the horizon (+-0.5) at 7:00 and
// 20:00, linear between these hours.
double sunPhase(double hour) {
    // At 9:30 the first later entry is 12, so t = 2.5 / 5 = 0.5 and the phase is -0.5 + 0.5 * 0.5
    // = -0.25.
    constexpr double hours[] = {0, 7, 12, 20, 24};
    constexpr double phases[] = {-1, -0.5, 0, 0.5, 1};
    for (int i = 1; i < 5; ++i) {
        if (hours[i] > hour) {
            const double t = (hour - hours[i - 1]) / (hours[i] - hours[i - 1]);
            return phases[i - 1] + t * (phases[i] - phases[i - 1]);
        }
    }
    return 1;
}

} // namespace

void Time::init(std::shared_ptr<lib3d::Object3D> sun, std::shared_ptr<lib3d::Material> skymaterial,
                std::shared_ptr<lib3d::Light> ambientlight) {
    auto& s = state();
    s.sun = std::move(sun);
    s.skymaterial = std::move(skymaterial);
    s.ambientlight = std::move(ambientlight);
}

void Time::setTime(double hour) {
    auto& s = state();
    if (!std::isfinite(hour)) {
        kit::console::log("time not set: the hour is not a number");
        return;
    }
    // fmod keeps the sign, so 25.5 becomes 1.5 while -1 stays -1 and needs the 24 added to give
    // 23.
    double h = std::fmod(hour, 24.0);
    if (h < 0) {
        h += 24;
    }
    // A tiny negative remainder rounds up to 24 itself.
    s.hour = h < 24 ? h : 0;
    if (!s.sun) {
        return;
    }
    if (s.ambientlight) {
        const double b = 0.4 + 0.6 * getSunBrightness(s.hour);
        s.ambientlight->setColor(std::make_shared<lib3d::Color>(b, b, b));
    }
    constexpr double a = -0.8 * std::numbers::pi;
    // At noon c is -pi/2, which puts the sun at its highest, y about 235000; at 7:00 c is -pi and
    // y is 0. x never changes, and the distance from the origin stays 400000.
    const double c = std::numbers::pi * (sunPhase(s.hour) - 0.5);
    s.sun->position().set(400000 * std::cos(a), 400000 * std::sin(a) * std::sin(c),
                          400000 * std::sin(a) * std::cos(c));
    s.sun->visible = true;
    if (s.skymaterial) {
        if (auto* record = s.skymaterial->uniforms.find("sunPosition"); record && *record) {
            (*record)->value = kit::Value(s.sun->positionPtr());
        }
    }
}

void Time::update(double delta) {
    const auto& s = state();
    if (s.daylength > 0) {
        // With a daylength of 2, a delta of 60 adds 12 * 60 / 3600 = 0.2 hours.
        setTime(s.hour + (24 / s.daylength) * delta / 3600);
    }
}

double Time::getSunBrightness(double h) {
    if (h < 5) {
        return 0;
    }
    if (h < 10.5) {
        return (h - 5) / 5.5;
    }
    if (h < 18.5) {
        return 1;
    }
    if (h < 21.5) {
        return (21.5 - h) / 3;
    }
    // From 21:30 on, and a NaN hour.
    return 0;
}

double Time::realSecondsToGameSeconds(double seconds) {
    const double daylength = state().daylength;
    return daylength > 0 ? seconds * 24 / daylength : 0;
}

// Writing through this reference neither wraps the hour nor moves the sun; setTime() does both.
double& Time::hour() {
    return state().hour;
}

double& Time::daylength() {
    return state().daylength;
}

std::shared_ptr<lib3d::Object3D>& Time::sun() {
    return state().sun;
}

std::shared_ptr<lib3d::Material>& Time::skymaterial() {
    return state().skymaterial;
}

std::shared_ptr<lib3d::Light>& Time::ambientlight() {
    return state().ambientlight;
}

} // namespace engine
