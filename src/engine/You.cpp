/*
 * Derives the player's position, move direction and indoor state from the camera and the current
 * room. update shifts the last position into the previous one, and getMoveDir measures its bearing
 * from that previous one. Reading the position needs a camera to be set, otherwise a StateError is
 * thrown.
 */
#include "engine/You.h"

#include "engine/Camera.h"
#include "engine/Math.h"
#include "engine/Space.h"
#include "kit/Checked.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

const lib3d::Camera& requireCamera(const char* operation) {
    const auto& camera = Camera::camera();
    if (!camera) {
        throw kit::StateError(std::string(operation) + ": the camera is not set");
    }
    return *camera;
}

// floor(seconds x 1000), clamped to the timer's range; NaN counts as 0.
int64_t floorMilliseconds(double seconds) {
    // 0.25 s gives 250 and -1 s gives 0. NaN is tested before the clamp, which would pass it
    // through.
    const double ms = seconds * 1000;
    if (std::isnan(ms)) {
        return 0;
    }
    return kit::floorToInt(std::clamp(ms, 0.0, 2147483647.0));
}

void clearLater(bool YouState::*flag, std::optional<double> delay) {
    if (!delay) {
        World::current().state.you.*flag = false;
        return;
    }
    // The callback captures only the member pointer and looks up the state when it fires, so it
    // holds no reference to a state that may have been replaced.
    World::current().runAfter(floorMilliseconds(*delay),
                              [flag] { World::current().state.you.*flag = false; });
}

} // namespace

YouState& You::state() {
    return World::current().state.you;
}

lib3d::Vector3 You::getWorldPos() {
    return Space::localToWorldObj(requireCamera("You.getWorldPos"));
}

void You::update() {
    const lib3d::Vector3 p = getWorldPos();
    auto& you = state();
    // A change in z alone is ignored and leaves the older z in lastpos.
    if (you.lastpos && you.lastpos->x == p.x && you.lastpos->y == p.y) {
        return;
    }
    you.prevpos = you.lastpos;
    you.lastpos = p;
}

double You::getMoveDir() {
    const auto& you = state();
    if (!you.lastpos || !you.prevpos) {
        return 0;
    }
    // Measured to the camera's present position and not to lastpos, so a move made since the last
    // update already counts.
    return Math::getAngleBetweenPoints(*you.prevpos, getWorldPos());
}

bool You::indoors() {
    const auto& room = state().room;
    if (!room) {
        return false;
    }
    auto flag = [&room](const char* key) {
        const kit::Value* v = room->extra().find(key);
        return v != nullptr && v->isBool() && v->asBool();
    };
    if (flag("indoors")) {
        return true;
    }
    if (flag("autoindoors")) {
        const auto& p = requireCamera("You.indoors").position();
        if (Space::roofInteresectDistance(p.x, p.y, p.z) > 0) {
            return true;
        }
    }
    // Also reached when an "autoindoors" room has no roof above the camera; the function then
    // decides.
    if (const kit::Value* v = room->extra().find("indoorsfunc"); v != nullptr && !v->isAbsent()) {
        auto fn = v->as<IndoorsFunc>();
        return (*fn)();
    }
    return false;
}

void You::setImmobile(std::optional<double> delay) {
    clearLater(&YouState::immobile, delay);
}

void You::setImmobileTurn(std::optional<double> delay) {
    clearLater(&YouState::immobileturn, delay);
}

} // namespace engine
