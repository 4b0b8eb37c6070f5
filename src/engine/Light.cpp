#include "engine/Light.h"

#include "engine/System.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/detail/Registry.h"
#include "lib3d/core/Clock.h"
#include "lib3d/lights/Light.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

LightState& state() {
    return World::current().state.light;
}

using Weak = std::weak_ptr<lib3d::Light>;

bool listed(const std::vector<Weak>& list, const lib3d::Light& light) {
    return std::any_of(list.begin(), list.end(),
                       [&light](const Weak& w) { return w.lock().get() == &light; });
}

void addOnce(std::vector<Weak>& list, const Light::LightPtr& light) {
    light->extra.set("initintensity", light->intensity);
    light->extra.set("currentintensity", light->intensity);
    if (std::none_of(list.begin(), list.end(),
                     [&light](const Weak& w) { return detail::sameOwner(w, light); })) {
        list.push_back(light);
    }
}

// A number under the key; NaN when it is missing or not a number.
double number(const lib3d::Light& light, const char* key) {
    const kit::Value* v = light.extra.find(key);
    return v != nullptr && v->isNumber() ? v->asDouble() : std::nan("");
}

bool hiddenByDistance(const lib3d::Light& light) {
    if (light.visible) {
        return false;
    }
    const auto& hidden = World::current().state.space.hideobjects;
    return std::any_of(hidden.begin(), hidden.end(),
                       [&light](const WeakObject& w) { return w.lock().get() == &light; });
}

void nightOnly(LightState& s) {
    const double factor = 1 - Time::getSunBrightness(Time::hour());
    for (size_t i = 0; i < s.nightonlys.size(); ++i) {
        auto light = s.nightonlys[i].lock();
        if (!light || hiddenByDistance(*light)) {
            continue;
        }
        light->visible = factor > 0;
        const double level = number(*light, "initintensity") * factor;
        // A hidden light keeps its intensity; its level is written either way.
        if (light->visible && !listed(s.lightflickers, *light)) {
            light->intensity = level;
        }
        light->extra.set("currentintensity", level);
    }
}

void flicker(LightState& s) {
    // One read of the clock for every light: read per light, all but the first would see an
    // interval of 0 ms and stand still.
    const double delta = s.clock->getDelta();
    World& world = World::current();
    for (size_t i = 0; i < s.lightflickers.size(); ++i) {
        auto light = s.lightflickers[i].lock();
        if (!light || !light->visible) {
            continue;
        }
        const double c = number(*light, "currentintensity");
        if (c == 0 || std::isnan(c)) {
            continue;
        }
        const double upper = c + c * 0.25;
        const double lower = c - c * 0.25;
        double intensity = light->intensity + delta * 20 * (5 * world.random() - 2.5);
        if (intensity > upper) {
            intensity = upper;
        }
        if (intensity < lower) {
            intensity = lower;
        }
        light->intensity = intensity;
    }
}

void fades(LightState& s) {
    const int64_t now = System::currentMilliseconds();
    auto& list = s.intensitylerps;
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        const IntensityLerp e = list[i];
        auto light = e.light.lock();
        if (!light) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const double f = detail::fractionOf(static_cast<double>(e.fromTime), e.seconds, now);
        if (f >= 1) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            light->intensity = e.target;
        } else {
            light->intensity = e.initial + f * (e.target - e.initial);
        }
    }
}

} // namespace

std::shared_ptr<lib3d::Clock>& Light::clock() {
    return state().clock;
}

void Light::addNightOnly(const LightPtr& light) {
    addOnce(state().nightonlys, light);
}

void Light::addFlicker(const LightPtr& light) {
    addOnce(state().lightflickers, light);
}

void Light::intensityLerp(const LightPtr& light, double intensity, double seconds) {
    auto& s = state();
    auto flickering = std::find_if(s.lightflickers.begin(), s.lightflickers.end(),
                                   [&light](const Weak& w) { return detail::sameOwner(w, light); });
    if (flickering != s.lightflickers.end()) {
        s.lightflickers.erase(flickering);
    }
    const int64_t now = System::currentMilliseconds();
    light->extra.set("lerpfromtimelight", now);
    light->extra.set("lerptotimelight", seconds);
    light->extra.set("lerpinitiallight", light->intensity);
    light->extra.set("lerpfinallight", intensity);
    const IntensityLerp fade{light, now, seconds, light->intensity, intensity};
    auto it = std::find_if(s.intensitylerps.begin(), s.intensitylerps.end(),
                           [&light](const IntensityLerp& e) {
                               return detail::sameOwner(e.light, light);
                           });
    if (it != s.intensitylerps.end()) {
        *it = fade;
    } else {
        s.intensitylerps.push_back(fade);
    }
}

void Light::update() {
    auto& s = state();
    if (!s.clock) {
        return;
    }
    if (!s.nightonlys.empty()) {
        nightOnly(s);
    }
    if (!s.lightflickers.empty()) {
        flicker(s);
    }
    fades(s);
}

bool Light::isNightOnly(const lib3d::Light& light) {
    return listed(state().nightonlys, light);
}

bool Light::isFlicker(const lib3d::Light& light) {
    return listed(state().lightflickers, light);
}

bool Light::inLerp(const lib3d::Light& light) {
    const auto& list = state().intensitylerps;
    return std::any_of(list.begin(), list.end(), [&light](const IntensityLerp& e) {
        return e.light.lock().get() == &light;
    });
}

} // namespace engine
