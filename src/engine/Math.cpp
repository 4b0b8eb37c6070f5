#include "engine/Math.h"

#include "engine/World.h"
#include "kit/Errors.h"

#include <cmath>
#include <numbers>
#include <string>

namespace engine {

double Math::getAngleBetweenPoints(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double a = -(y2 - y1);
    double r;
    if (dx < 0) {
        r = std::atan(a / dx) + std::numbers::pi;
    } else if (dx > 0) {
        r = std::atan(a / dx);
    } else {
        r = a < 0 ? -std::numbers::pi / 2 : (a > 0 ? std::numbers::pi / 2 : 0);
    }
    r += std::numbers::pi / 2;
    // r is within (-pi/2, 2 pi) here, so each loop runs at most once; NaN leaves both.
    while (r < 0) {
        r += 2 * std::numbers::pi;
    }
    while (r >= 2 * std::numbers::pi) {
        r -= 2 * std::numbers::pi;
    }
    return r * 57.29577951308232;
}

lib3d::math::Vector2 Math::vectorMoveFoward(double bearing, double distance, double x, double y) {
    const double b = bearing * std::numbers::pi / 180;
    return lib3d::math::Vector2(x + std::sin(b) * distance, y + std::cos(b) * distance);
}

double Math::groundDistance(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

double Math::standardAngle(double a) {
    // A non-negative remainder twice, so that a tiny negative angle whose first remainder rounds
    // up to 360 still ends at 0.
    double r = std::fmod(a, 360.0);
    if (r < 0) {
        r += 360;
    }
    r = std::fmod(r + 360, 360.0);
    if (r < 0) {
        r += 360;
    }
    return r;
}

double Math::angleDifference(double a, double b) {
    double r = a - b;
    if (!std::isfinite(r)) {
        return r;
    }
    // Stepping by 360 from a huge difference would never end (or take for ever): bring it near
    // first with an exact remainder, which the steps below finish as they would have.
    if (std::abs(r) > 3600) {
        r = std::fmod(r, 360.0);
    }
    while (r > 180 || r < -180) {
        if (r > 180) {
            r -= 360;
        }
        if (r < -180) {
            r += 360;
        }
    }
    return r;
}

double Math::random() {
    return World::current().random();
}

int64_t Math::randInt(int64_t n) {
    if (n < 1) {
        throw kit::ArgumentError("Math.randInt: n must be at least 1, was " + std::to_string(n));
    }
    const double r = World::current().random();
    const auto i = static_cast<int64_t>(r * static_cast<double>(n));
    // r * n rounds up to n for r just below 1 and a large n.
    return i < n ? i : n - 1;
}

} // namespace engine
