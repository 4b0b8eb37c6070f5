#pragma once
// The effects' class-level state in one object beside the engine context: the shared plane of the
// wavy water with its per-vertex waves, and the sky's shader description. `reset` (tests) and
// `dispose` (the page's exit) free what it holds, so a second start begins clean.
#include "kit/Future.h"
#include "kit/Value.h"

#include <memory>
#include <optional>
#include <vector>

namespace lib3d {
class BufferGeometry;
class Texture;
} // namespace lib3d

namespace effects {

// One vertex's wave: rest height, amplitude and phase.
struct WaveVertex {
    double initH = 0;
    double amplitude = 0;
    double phase = 0;
};

struct EffectsState {
    std::shared_ptr<lib3d::BufferGeometry> waterGeometry;
    std::vector<WaveVertex> waterVertData;
    std::optional<kit::Map> skyShader;
    // The fire's noise and profile textures, shared by every fire; the pending load while it runs.
    std::optional<kit::Future<std::shared_ptr<lib3d::Texture>>> fireNoise;
    std::optional<kit::Future<std::shared_ptr<lib3d::Texture>>> fireProfile;
};

class Effects {
public:
    static EffectsState& state();
    // Frees the GL-backed objects the state holds (the water's plane) and forgets everything.
    static void dispose();
    // For tests: the same as dispose, every start value again.
    static void reset();
};

} // namespace effects
