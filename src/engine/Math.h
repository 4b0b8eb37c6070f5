#pragma once
// Math: the engine's own numeric helpers (distinct from the 3D library's math). Angles are degrees:
// 0 faces world +y, 90 faces world +x. Points are world points; only x and y are read.
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"

#include <cstdint>

namespace engine {

class Math {
public:
    // Bearing in [0, 360) from p1 to p2; two equal points give 90.
    static double getAngleBetweenPoints(double x1, double y1, double x2, double y2);
    template <class P1, class P2>
    static double getAngleBetweenPoints(const P1& p1, const P2& p2) {
        return getAngleBetweenPoints(p1.x, p1.y, p2.x, p2.y);
    }
    // (x + sin(b) * distance, y + cos(b) * distance), b the bearing in radians.
    static lib3d::math::Vector2 vectorMoveFoward(double bearing, double distance, double x,
                                                 double y);
    // Ground distance; z is ignored.
    template <class P1, class P2>
    static double vectorDistance(const P1& p1, const P2& p2) {
        return groundDistance(p1.x - p2.x, p1.y - p2.y);
    }
    // a folded into [0, 360).
    static double standardAngle(double a);
    // a - b brought into [-180, 180]; exactly 180 and -180 stay. A non-finite difference is
    // returned as it is.
    static double angleDifference(double a, double b);
    // Uniform in [0, 1), from the context's generator.
    static double random();
    // Uniform integer in [0, n); kit::ArgumentError for n below 1.
    static int64_t randInt(int64_t n);

private:
    static double groundDistance(double dx, double dy);
};

} // namespace engine
