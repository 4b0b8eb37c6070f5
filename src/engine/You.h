#pragma once
// You: the player's state. There is no player model: you are wherever the camera stands. The
// statics live in the engine context (World::current().state.you).
#include "engine/World.h"

#include <functional>
#include <optional>

namespace engine {

// The callable a room keeps under "indoorsfunc" (kit::Value::of(IndoorsFunc(...))).
using IndoorsFunc = std::function<bool()>;

class You {
public:
    static YouState& state();

    // Your world position (the camera's), a new vector.
    static lib3d::Vector3 getWorldPos();
    // Remembers your last two positions that differ in x or y. Called at the end of each frame in
    // which the camera moved.
    static void update();
    // The bearing in degrees of your last move; 0 until two positions are known.
    static double getMoveDir();
    // Whether you are indoors: the room's "indoors", a roof above you in an "autoindoors" room, or
    // the room's "indoorsfunc".
    static bool indoors();
    // Clears immobile now, or after `delay` seconds.
    static void setImmobile(std::optional<double> delay = std::nullopt);
    static void setImmobileTurn(std::optional<double> delay = std::nullopt);
};

} // namespace engine
