#pragma once
// Texture: the engine's opacity fades (distinct from the 3D library's Texture). A fade sets one
// opacity on every node of an object's subtree that has a single material, and shows the object
// while that opacity is above 0. Fades are registered by opacityLerp and advanced by update(), once
// a frame, on the wall clock; the "lerp...opacity" keys go into the object's extra, and the same
// values are kept with the registry entry. A fade of 0 s, a negative or a non-finite length ends at
// the next update.
#include <memory>

namespace lib3d {
class Object3D;
}

namespace engine {

class Texture {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // Fades the object to opacity 1 over `seconds`, from its present opacity when visible, else
    // from 0. Does not change `visible`. A fading object is restarted from its present opacity.
    static void opacityLerp(const Obj& obj, double seconds);
    // The opacity of the last node with a single material in a pre-order walk; 1 when none.
    static double getOpacity(const lib3d::Object3D& obj);
    // The first call stores getOpacity under "lerpinitialopacityfirst"; later calls keep it.
    // Prints "get init" for objects whose "configname" is "table". Returns the stored value.
    static double getInitialOpacity(const Obj& obj);
    // Advances every fade, from the last registered to the first.
    static void update();
    // Sets the opacity (and transparent) on every single material of the subtree.
    static void setOpacity(lib3d::Object3D& obj, double opacity);
    static bool inLerp(const lib3d::Object3D& obj);
};

} // namespace engine
