#pragma once
// A mutable RGB colour of three doubles, nominally in 0..1 and never clamped. Materials, lights,
// fog and the renderer's clear colour hold one; holders hand out references that callers change in
// place, and `clone` copies. No colour-space conversion happens: components are used exactly as
// they are set.
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/Lists.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lib3d::math {

struct Color {
    static constexpr std::string_view type = "Color";

    double r = 1;
    double g = 1;
    double b = 1;

    Color() = default;
    // An integer is read as 0xRRGGBB.
    explicit Color(int64_t hex) { setHex(hex); }
    explicit Color(int hex) { setHex(hex); }
    Color(double r, double g, double b) : r(r), g(g), b(b) {}
    // The dynamic constructor: no argument is white, a Color is copied, an integer is 0xRRGGBB;
    // with g given, the three are reals. Anything else fails like set().
    static Color fromValues(const kit::Value& r);
    static Color fromValues(const kit::Value& r, const kit::Value& g, const kit::Value& b);

    static Color fromHex(int64_t hex) { return Color(0.0, 0.0, 0.0).setHex(hex); }

    // Absent: no change; a Color: copy; an integer: setHex; anything else throws TypeError and
    // changes nothing.
    Color& set(const kit::Value& value);
    Color& set(const Color& c) { return copy(c); }
    Color& set(int64_t hex) { return setHex(hex); }

    Color& setHex(int64_t hex) {
        // Arithmetic shifts, so a negative value keeps its low bytes as they are.
        r = static_cast<double>((hex >> 16) & 255) / 255;
        g = static_cast<double>((hex >> 8) & 255) / 255;
        b = static_cast<double>(hex & 255) / 255;
        return *this;
    }
    Color& setRGB(double red, double green, double blue) {
        r = red;
        g = green;
        b = blue;
        return *this;
    }
    // Truncates each component times 255 toward zero, without rounding or clamping, and combines
    // them with exclusive or; a NaN or infinite component throws UnsupportedError.
    int64_t getHex() const;

    Color& copy(const Color& c) {
        r = c.r;
        g = c.g;
        b = c.b;
        return *this;
    }
    Color clone() const { return *this; }
    Color& add(const Color& c) {
        r += c.r;
        g += c.g;
        b += c.b;
        return *this;
    }
    Color& sub(const Color& c) {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        return *this;
    }
    Color& multiplyScalar(double s) {
        r *= s;
        g *= s;
        b *= s;
        return *this;
    }

    // Reads from any indexable list of numbers (std::vector, native float arrays, kit::List through
    // the overload below); RangeError when the list is too short.
    template <class List>
    Color& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 3);
        r = static_cast<double>(list[offset]);
        g = static_cast<double>(list[offset + 1]);
        b = static_cast<double>(list[offset + 2]);
        return *this;
    }
    Color& fromArray(const kit::List& list, size_t offset = 0);

    std::vector<double> toArray() const { return {r, g, b}; }
    // Writes through the list's index operator; RangeError when the list is too short (nothing
    // written).
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 3);
        list[offset] = r;
        list[offset + 1] = g;
        list[offset + 2] = b;
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;

    int64_t toJSON() const { return getHex(); }

    bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b; }
};

} // namespace lib3d::math
