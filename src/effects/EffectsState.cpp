#include "effects/EffectsState.h"

#include "lib3d/core/BufferGeometry.h"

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
    s = EffectsState{};
}

void Effects::reset() {
    dispose();
}

} // namespace effects
