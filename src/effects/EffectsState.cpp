/*
 * Keeps one EffectsState for the whole process, created on first use, and clears it for a fresh
 * start.
 */
#include "effects/EffectsState.h"

#include "lib3d/core/BufferGeometry.h"
#include "lib3d/textures/Texture.h"

namespace effects {

EffectsState& Effects::state() {
    static EffectsState state;
    return state;
}

void Effects::dispose() {
    auto& s = state();
    if (s.waterGeometry) {
        s.waterGeometry->dispose();
    }
    for (auto* texture : {&s.fireNoise, &s.fireProfile}) {
        if (*texture && texture->value().isReady() && !texture->value().hasError()) {
            texture->value().get()->dispose();
        }
    }
    // Zeroes the window size too, so it must be given again.
    s = EffectsState{};
}

void Effects::reset() {
    dispose();
}

} // namespace effects
