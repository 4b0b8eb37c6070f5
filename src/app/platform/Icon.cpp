#include "app/platform/Icon.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

struct Colour {
    double r, g, b, a;
};

Colour mix(const Colour& x, const Colour& y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

// The picture at one point of the unit square (y downwards).
Colour at(double x, double y) {
    const double dx = x - 0.5;
    const double dy = y - 0.5;
    if (dx * dx + dy * dy > 0.47 * 0.47) {
        return {0, 0, 0, 0};
    }
    const Colour ground{58, 48, 40, 255};
    const Colour temple{38, 28, 44, 255};
    // The hill's top curves down to the sides.
    if (y > 0.74 + 0.1 * dx * dx * 4) {
        return ground;
    }
    const bool base = y >= 0.6 && y <= 0.745 && std::abs(dx) <= 0.2;
    const bool roof = y >= 0.5 && y < 0.6 && std::abs(dx) <= 0.23 * (y - 0.5) / 0.1;
    // Gaps between the columns, in the base's upper part.
    const bool gap =
            y > 0.62 && y < 0.72 && std::abs(dx) < 0.18 && std::fmod(dx + 0.18, 0.09) > 0.055;
    if ((base && !gap) || roof) {
        return temple;
    }
    const double sx = x - 0.5;
    const double sy = y - 0.47;
    if (sx * sx + sy * sy < 0.16 * 0.16) {
        return {255, 214, 110, 255};
    }
    return mix({34, 52, 128, 255}, {242, 150, 84, 255}, std::clamp((y - 0.05) / 0.7, 0.0, 1.0));
}

} // namespace

std::vector<std::uint8_t> drawIcon(int size) {
    // Each pixel averages 4 x 4 samples, which smooths the edges at every size.
    constexpr int kSamples = 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Colour sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = at((px + (sx + 0.5) / kSamples) / size,
                                        (py + (sy + 0.5) / kSamples) / size);
                    // Colours weighted by their cover, so a transparent sample adds no black.
                    sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
                }
            }
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
            const double n = kSamples * kSamples;
            const double cover = sum.a > 0 ? sum.a : 1;
            out[0] = static_cast<std::uint8_t>(std::lround(sum.r / cover));
            out[1] = static_cast<std::uint8_t>(std::lround(sum.g / cover));
            out[2] = static_cast<std::uint8_t>(std::lround(sum.b / cover));
            out[3] = static_cast<std::uint8_t>(std::lround(sum.a / n));
        }
    }
    return pixels;
}

} // namespace app
