#pragma once
// The sky's colour computed on the CPU in double precision, step by step as the sky's fragment
// shader does: the tests compare rendered pixels with it. `guarded` false leaves out the shader's
// guards (clamps, floors, the zero sun), to show that they change no pixel for ordinary values.
#include <array>

namespace effects::test {

struct SkyUniforms {
    double luminance = 1;
    double turbidity = 2;
    double reileigh = 1;
    double mieCoefficient = 0.005;
    double mieDirectionalG = 0.8;
    std::array<double, 3> sunPosition{0, 0, 0};
    double opacity = 1;
};

struct SkyColor {
    std::array<double, 4> rgba{};
    // The cosine between the view direction and the sun's direction.
    double cosTheta = 0;
};

SkyColor skyReference(const SkyUniforms& u, std::array<double, 3> worldPosition,
                      bool guarded = true);

inline constexpr double kSunAngularDiameterCos = 0.99995667694644844;

} // namespace effects::test
