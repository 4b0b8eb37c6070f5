/*
 * Evaluates the sky's colour for one view position on arrays of three doubles, one per colour
 * channel. skyReference derives the sun's fade and strength first, then the two scattering
 * coefficients and the extinction along the view ray. The last loop joins them channel by channel
 * and passes the result through tone. Nothing is kept between calls, so equal inputs give equal
 * colours.
 */
#include "effects/support/SkyReference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace effects::test {

namespace {

using V = std::array<double, 3>;
constexpr double pi = std::numbers::pi;

// f also gets the component's index, so that a callback can read a second array in step, as betaM
// does with K.
V map(const V& a, auto f) {
    return {f(a[0], 0), f(a[1], 1), f(a[2], 2)};
}

double dot(const V& a, const V& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// e0 and e1 must differ, as their difference is the divisor.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// tone(0) is 0, because D * E / (D * F) equals the E / F taken off at the end; black stays black.
double tone(double x) {
    constexpr double A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

} // namespace

SkyColor skyReference(const SkyUniforms& u, V p, bool guarded) {
    constexpr V lambda{680e-9, 550e-9, 450e-9};
    constexpr V K{0.686, 0.678, 0.666};
    constexpr V up{0, 1, 0};
    // About 92.3 degrees from the zenith, so sunE reaches zero only when the sun is some 2.3
    // degrees below the horizon.
    constexpr double cutoffAngle = pi / 1.95;
    const V& s = u.sunPosition;

    // Any height of 0 or more gives 1; a height of -450000 gives exp(-1), about 0.37.
    const double sunfade = 1 - std::clamp(1 - std::exp(s[1] / 450000), 0.0, 1.0);
    double reileighCoefficient = u.reileigh - (1 - sunfade);
    if (guarded) {
        reileighCoefficient = std::max(reileighCoefficient, 0.0);
    }
    const double sunLength = std::sqrt(dot(s, s));
    // A zero sun vector has zenithCos 0, which would still yield a sunE of about 26; the guard
    // makes it 0.
    const bool hasSun = !guarded || sunLength > 0;
    const V sunDirection =
            sunLength > 0 ? map(s, [&](double c, int) { return c / sunLength; }) : V{0, 0, 0};
    const double zenithCos =
            guarded ? std::clamp(dot(sunDirection, up), -1.0, 1.0) : dot(sunDirection, up);
    const double sunE =
            hasSun ? 1000 * std::max(0.0, 1 - std::exp(-(cutoffAngle - std::acos(zenithCos)) / 1.5))
                   : 0;

    const V betaR =
            map(V{94, 40, 18}, [&](double c, int) { return 0.0005 / c * reileighCoefficient; });
    const double mieC = (0.2 * u.turbidity) * 10e-18;
    const V betaM = map(lambda, [&](double l, int i) {
        return 0.434 * mieC * pi * std::pow(2 * pi / l, 2.0) * K[i] * u.mieCoefficient;
    });

    const double length = std::sqrt(dot(p, p));
    const V dir = length > 0 ? map(p, [&](double c, int) { return c / length; }) : up;
    // Directions below the horizon count as the horizon. This also keeps the base of the power
    // below at 3.885 or more, as a negative base would give NaN.
    const double zenithAngle = std::acos(std::clamp(dot(up, dir), 0.0, 1.0));
    const double airMass =
            std::cos(zenithAngle) + 0.15 * std::pow(93.885 - zenithAngle * 180 / pi, -1.253);
    const double sR = 8.4e3 / airMass;
    const double sM = 1.25e3 / airMass;
    const V Fex = map(betaR, [&](double r, int i) { return std::exp(-(r * sR + betaM[i] * sM)); });

    const double cosTheta = dot(dir, sunDirection);
    const double c = cosTheta * 0.5 + 0.5;
    const double rPhase = 3 / (16 * pi) * (1 + c * c);
    const double g = u.mieDirectionalG;
    // Looking straight at the sun this is (1 - g) squared: 0.04 for g = 0.8, but 0 for g = 1,
    // hence the floor.
    double denominator = 1 - 2 * g * cosTheta + g * g;
    if (guarded) {
        denominator = std::max(denominator, 1e-8);
    }
    const double mPhase = 1 / (4 * pi) * (1 - g * g) / std::pow(denominator, 1.5);
    const double horizonBlend =
            std::clamp(std::pow(std::max(1 - dot(up, sunDirection), 0.0), 5.0), 0.0, 1.0);
    const double l4 = u.luminance * u.luminance * u.luminance * u.luminance;
    const double exposure = std::log2(2 / (guarded ? std::max(l4, 1e-20) : l4));
    const double white = 1 / tone(1000);
    const double sundisk =
            smoothstep(kSunAngularDiameterCos, kSunAngularDiameterCos + 0.00002, cosTheta);

    SkyColor out;
    out.cosTheta = cosTheta;
    for (int i = 0; i < 3; ++i) {
        const double sum = betaR[i] + betaM[i];
        // With both coefficients zero the quotient would be 0 / 0.
        const double q =
                guarded && sum == 0 ? 0 : sunE * (betaR[i] * rPhase + betaM[i] * mPhase) / sum;
        const double base = q * (1 - Fex[i]);
        double lin = std::pow(guarded ? std::max(base, 0.0) : base, 1.5);
        const double qf = q * Fex[i];
        // A blend of 0 leaves lin as it is; a blend of 1 multiplies it by the root of qf.
        lin *= 1 + (std::sqrt(guarded ? std::max(qf, 0.0) : qf) - 1) * horizonBlend;
        const double L0 = 0.1 * Fex[i] + sunE * 19000 * Fex[i] * sundisk;
        const double constant = i == 0 ? 0 : i == 1 ? 0.001 * 0.3 : 0.0025 * 0.3;
        const double tex = (lin + L0) * 0.04 + constant;
        double color = tone(exposure * tex) * white;
        if (guarded) {
            color = std::max(color, 0.0);
        }
        out.rgba[i] = std::pow(color, 1 / (1.2 + 1.2 * sunfade));
    }
    out.rgba[3] = u.opacity;
    return out;
}

} // namespace effects::test
