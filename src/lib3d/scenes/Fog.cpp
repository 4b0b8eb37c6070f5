/*
 * Builds linear fog from a colour given as a hex integer or a Color, with both constructors going
 * through one type check.
 */
#include "lib3d/scenes/Fog.h"

#include "lib3d/math/Color.h"

namespace lib3d {

namespace {
std::shared_ptr<Color> colorOf(const kit::Value& color) {
    if (color.isInt()) {
        return std::make_shared<Color>(Color::fromHex(color.asInt()));
    }
    if (auto c = color.get<Color>()) {
        return c;
    }
    throw kit::TypeError(" Fog color type: " + color.typeName() + " is not support ... ");
}
} // namespace

Fog::Fog(const kit::Value& color, double near, double far) : near(near), far(far) {
    // The parameter hides the inherited member, hence `this->`. A throw here leaves no Fog behind.
    this->color = colorOf(color);
}

Fog::Fog(std::shared_ptr<Color> color, double near, double far)
    : Fog(kit::Value(std::move(color)), near, far) {}

std::shared_ptr<Fog> Fog::clone() const {
    return std::make_shared<Fog>(color, near, far);
}

} // namespace lib3d
