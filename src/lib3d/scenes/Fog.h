#pragma once
// Linear fog: colour, and the distances where it starts and where it is full. A Scene holds one by
// shared_ptr; the colour is a shared Color that the scene's background may hold too.
#include "kit/Value.h"
#include "lib3d/math/MathFwd.h"

#include <memory>
#include <string>

namespace lib3d {

class FogBase : public kit::Object {
public:
    std::string name;
    std::shared_ptr<Color> color;

    Color& getColor() { return *color; }
};

class Fog : public FogBase {
public:
    double near;
    double far;

    // `color`: an integer 0xRRGGBB (a new Color) or a Color (stored itself, not copied); anything
    // else throws the TypeError " Fog color type: <type> is not support ... ".
    Fog(const kit::Value& color, double near, double far);
    Fog(std::shared_ptr<Color> color, double near, double far);
    // A new fog sharing this one's colour object.
    std::shared_ptr<Fog> clone() const;
};

} // namespace lib3d
