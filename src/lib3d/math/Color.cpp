#include "lib3d/math/Color.h"

#include "kit/Checked.h"
#include "kit/Value.h"

#include <string>

namespace lib3d::math {

namespace {

int64_t shifted(double component, int bits) {
    // Shifted as unsigned bits and not clamped: components above 1 or below 0 overlap the
    // neighbouring bytes, and the packed value keeps that overlap.
    return static_cast<int64_t>(
            kit::shiftLeft(static_cast<uint64_t>(kit::toInt(component * 255)), bits));
}

} // namespace

Color Color::fromValues(const kit::Value& r) {
    return fromValues(r, {}, {});
}

Color Color::fromValues(const kit::Value& r, const kit::Value& g, const kit::Value& b) {
    Color c;
    if (g.isAbsent()) {
        c.set(r);
    } else {
        c.setRGB(r.asDouble(), g.asDouble(), b.asDouble());
    }
    return c;
}

Color& Color::set(const kit::Value& value) {
    if (value.isAbsent()) {
        return *this;
    }
    if (auto c = value.get<Color>()) {
        return copy(*c);
    }
    if (value.isInt()) {
        return setHex(value.asInt());
    }
    throw kit::TypeError(" Color set use not support type " + value.typeName() +
                         " value: " + kit::valueText(value) + " ");
}

int64_t Color::getHex() const {
    return shifted(r, 16) ^ shifted(g, 8) ^ shifted(b, 0);
}

Color& Color::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 3);
    // All three are read before any is stored, so a bad element leaves the colour unchanged.
    double red = list[offset].asDouble();
    double green = list[offset + 1].asDouble();
    double blue = list[offset + 2].asDouble();
    return setRGB(red, green, blue);
}

kit::List& Color::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 3);
    list[offset] = r;
    list[offset + 1] = g;
    list[offset + 2] = b;
    return list;
}
} // namespace lib3d::math
