#pragma once
// A column of drifting smoke: 20 large camera-facing cloud sprites that start at random points of a
// cube, rise at their own speeds and, once above the ceiling, shrink away and are put back at a
// new random point, from which they grow again. Sizes are in the group's own units; the owner
// places and scales the group. Random numbers come from the engine's generator.
#include "engine/Updateable.h"
#include "kit/Future.h"

#include <memory>

namespace lib3d {
class Object3D;
}

namespace effects {

class Smoke : public engine::Updateable {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    static constexpr double kCeiling = 800;
    static constexpr double kRate = 0.1;
    static constexpr double kScaleFloor = 0.01;

    Smoke();

    // Loads the cloud sprite and fills a new group with 20 copies; fails with the texture loader's
    // error.
    kit::Future<Obj> createSmoke();

    // One frame: each node rises by its per-frame velocity (kept in its upDirection, not scaled
    // by delta); above the ceiling it shrinks by 0.1 a second while its rise speeds up, and below
    // 0.01 it is put back into the cube; below the ceiling it grows back to 1. Scales stay within
    // [0, 1]. Nothing while the group is hidden.
    void update(double delta, double elapsed) override;

    // Frees the shared material and the texture the smoke loaded.
    void dispose();

    Obj group;
};

} // namespace effects
