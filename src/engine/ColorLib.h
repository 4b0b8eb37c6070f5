#pragma once
// ColorLib: colours of texts. Nine 32-bit ARGB user-interface colours, one picked by a text's
// UTF-16 code units, and the scene colour of a hexadecimal text.
#include "lib3d/math/Color.h"
#include "lib3d/math/MathFwd.h"

#include <array>
#include <cstdint>
#include <string>

namespace engine {

class ColorLib {
public:
    // Yellow, red, white, light blue accent, light green, orange, white at 38 %, amber accent,
    // purple accent.
    static constexpr std::array<uint32_t, 9> colors = {0xFFFFEB3B, 0xFFF44336, 0xFFFFFFFF,
                                                       0xFF40C4FF, 0xFF8BC34A, 0xFFFF9800,
                                                       0x61FFFFFF, 0xFFFFD740, 0xFFE040FB};

    // colors[sum of code unit(i) * (i + 1) mod 9] over the text's UTF-16 code units; the same
    // text gives the same colour.
    static uint32_t colorFromText(const std::string& text);
    // The text read as hexadecimal after every "#" is removed; RRGGBB are the low 24 bits.
    // kit::FormatError naming the text when nothing is left, a character is not hexadecimal or
    // there are more than 8 digits.
    static lib3d::Color colorFromHexString(const std::string& text);
};

} // namespace engine
