#pragma once
// The effects' class-level state in one object beside the engine context: the shared plane of the
// wavy water with its per-vertex waves, the sky's, the mirror's and the flowing water's shader
// descriptions, the size of the window and whether a surface pass is rendering. `reset` (tests) and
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
    std::optional<kit::Map> reflectorShader;
    std::optional<kit::Map> waterShader;
    // The application's window in physical pixels, given at start-up (the refractor reads it).
    double windowWidth = 0;
    double windowHeight = 0;
    // True while a mirror's or refractor's scene pass renders: a surface step reached then does
    // nothing, so passes never nest.
    bool surfacePassRunning = false;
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
