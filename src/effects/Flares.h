#pragma once
// A fixed cluster of 20 additive glows: white cores and halos in three pairs on each side at one
// end, red ones in two pairs on each side at the other. The caller places, scales and adds the
// group; the glows are sprites, so they face the camera.
#include "kit/Future.h"

#include <memory>

namespace lib3d {
class Object3D;
}

namespace effects {

class Flares {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // Loads both glow images anew (nothing is cached) and returns a new group of 20 sprites, each
    // with a material of its own; fails with the texture loader's error.
    kit::Future<Obj> createFlares();

    // Frees the materials and textures of a group made by createFlares (the caller's, once
    // returned).
    static void dispose(const Obj& group);
};

} // namespace effects
