/*
 * Drives light intensity and visibility from lists held in the current world. Night-only and
 * flicker entries of the same light share one levels object, so the level the night pass writes is
 * the one the flicker pass swings around. Fades have their own list and write the intensity last.
 * Entries hold the light weakly beside a raw pointer, which may be followed only after the weak
 * one is found alive.
 */
#include "engine/Light.h"

#include "engine/Space.h"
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

// The expiry test comes first because a new light may sit at a dead one's address and would
// otherwise match its old entry.
bool listed(const std::vector<LightEntry>& list, const lib3d::Light& light) {
    return std::any_of(list.begin(), list.end(), [&light](const LightEntry& e) {
        return !e.light.expired() && e.node == &light;
    });
}

// The light's entry in a list; null when it is not there.
LightEntry* entryOf(std::vector<LightEntry>& list, const Light::LightPtr& light) {
    auto it = std::find_if(list.begin(), list.end(), [&light](const LightEntry& e) {
        return detail::sameOwner(e.light, light);
    });
    return it != list.end() ? &*it : nullptr;
}

// Registers the light once in `list`, storing its intensity as its full and present level; its
// levels are shared with its entry in `other`, if any.
LightLevels& addOnce(std::vector<LightEntry>& list, std::vector<LightEntry>& other,
                     const Light::LightPtr& light) {
    LightEntry* entry = entryOf(list, light);
    if (entry == nullptr) {
        LightEntry* twin = entryOf(other, light);
        list.push_back({light, light.get(),
                        twin != nullptr ? twin->levels : std::make_shared<LightLevels>()});
        entry = &list.back();
    }
    LightLevels& levels = *entry->levels;
    // A repeated call lands here too: a light of full level 2 added again while dimmed to 0.5 has
    // 0.5 as its full level from then on, in both lists.
    levels.init = levels.current = light->intensity;
    light->extra().set("initintensity", light->intensity);
    light->extra().set("currentintensity", light->intensity);
    return levels;
}

// Drops the entries of lights that went away.
void prune(std::vector<LightEntry>& list) {
    std::erase_if(list, [](const LightEntry& e) { return e.light.expired(); });
}

// True only for a light that is invisible and in the hide list; the night pass skips it, as it
// would otherwise show it again.
bool hiddenByDistance(const lib3d::Light& light) {
    if (light.visible) {
        return false;
    }
    const auto& hidden = World::current().state.space.hideobjects;
    return std::any_of(hidden.begin(), hidden.end(),
                       [&light](const WeakObject& w) { return w.lock().get() == &light; });
}

void nightOnly(LightState& s) {
    // With a sun brightness of 0.25 the factor is 0.75, so a light of full level 2 gets level 1.5.
    const double factor = 1 - Time::getSunBrightness(Time::hour());
    for (size_t i = 0; i < s.nightonlys.size(); ++i) {
        const LightEntry& e = s.nightonlys[i];
        if (e.light.expired() || hiddenByDistance(*e.node)) {
            continue;
        }
        lib3d::Light& light = *e.node;
        LightLevels& levels = *e.levels;
        light.visible = factor > 0;
        const double level = levels.init * factor;
        // A hidden light keeps its intensity; its level is written either way.
        if (light.visible && !levels.flicker) {
            // Flickering lights are left to flicker(), which works from levels.current; writing
            // here would undo their swing each frame.
            light.intensity = level;
        }
        if (levels.current != level) {
            levels.current = level;
            light.extra().set("currentintensity", level);
        }
    }
}

void flicker(LightState& s) {
    // One read of the clock for every light: read per light, all but the first would see an
    // interval of 0 ms and stand still.
    const double delta = s.clock->getDelta();
    World& world = World::current();
    for (size_t i = 0; i < s.lightflickers.size(); ++i) {
        const LightEntry& e = s.lightflickers[i];
        if (e.light.expired() || !e.node->visible) {
            continue;
        }
        lib3d::Light& light = *e.node;
        const double c = e.levels->current;
        // A NaN level would make both clamps below compare false and leave the intensity
        // unbounded.
        if (c == 0 || std::isnan(c)) {
            continue;
        }
        // Level 2 gives a band of 1.5 to 2.5. The step starts from the present intensity, so the
        // light wanders within the band; over 0.016 s it moves by at most 0.8.
        const double upper = c + c * 0.25;
        const double lower = c - c * 0.25;
        double intensity = light.intensity + delta * 20 * (5 * world.random() - 2.5);
        if (intensity > upper) {
            intensity = upper;
        }
        if (intensity < lower) {
            intensity = lower;
        }
        light.intensity = intensity;
    }
}

void fades(LightState& s) {
    const int64_t now = System::currentMilliseconds();
    auto& list = s.intensitylerps;
    // Runs backwards so that an erase shifts only entries already visited.
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        // A copy, because the entry is erased before its target is read.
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
    addOnce(state().nightonlys, state().lightflickers, light);
}

void Light::addFlicker(const LightPtr& light) {
    addOnce(state().lightflickers, state().nightonlys, light).flicker = true;
}

void Light::intensityLerp(const LightPtr& light, double intensity, double seconds) {
    auto& s = state();
    if (LightEntry* flickering = entryOf(s.lightflickers, light)) {
        // The levels are shared, so clearing the flag here also lets the night pass set this
        // light's intensity again if it is night-only.
        flickering->levels->flicker = false;
        s.lightflickers.erase(s.lightflickers.begin() + (flickering - s.lightflickers.data()));
    }
    const int64_t now = System::currentMilliseconds();
    light->extra().set("lerpfromtimelight", now);
    light->extra().set("lerptotimelight", seconds);
    light->extra().set("lerpinitiallight", light->intensity);
    light->extra().set("lerpfinallight", intensity);
    // Starting from the present intensity lets a new fade take over a running one without a jump;
    // it replaces the old entry, so a light has one fade.
    const IntensityLerp fade{light, now, seconds, light->intensity, intensity};
    auto it = std::find_if(
            s.intensitylerps.begin(), s.intensitylerps.end(),
            [&light](const IntensityLerp& e) { return detail::sameOwner(e.light, light); });
    if (it != s.intensitylerps.end()) {
        *it = fade;
    } else {
        s.intensitylerps.push_back(fade);
    }
}

void Light::update() {
    auto& s = state();
    // Fades are timed by the system clock, not this one, so a fade begun while no clock is set has
    // already used up time when updates start.
    if (!s.clock) {
        return;
    }
    // Lights that went away leave the lists first, so no address of theirs is looked at again.
    prune(s.nightonlys);
    prune(s.lightflickers);
    // The night pass goes first because flicker reads the visibility and level it sets; fades go
    // last so that a running fade has the final say.
    if (!s.nightonlys.empty()) {
        nightOnly(s);
    }
    if (!s.lightflickers.empty()) {
        flicker(s);
    }
    fades(s);
}

bool Light::night() {
    return 1 - Time::getSunBrightness(Time::hour()) > 0;
}

void Light::showNightOnly(bool night, bool settled) {
    for (const LightEntry& e : state().nightonlys) {
        if (!e.light.expired()) {
            e.node->visible = night && (!Space::inHide(*e.node) ||
                                        (settled && Space::withinHideDistance(*e.node)));
        }
    }
}

bool Light::isNightOnly(const lib3d::Light& light) {
    return listed(state().nightonlys, light);
}

bool Light::isFlicker(const lib3d::Light& light) {
    return listed(state().lightflickers, light);
}

bool Light::inLerp(const lib3d::Light& light) {
    const auto& list = state().intensitylerps;
    // A light that went away locks to null, which never equals the address of the light asked
    // about.
    return std::any_of(list.begin(), list.end(),
                       [&light](const IntensityLerp& e) { return e.light.lock().get() == &light; });
}

} // namespace engine
