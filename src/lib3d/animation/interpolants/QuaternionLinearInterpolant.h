#pragma once
// Spherical blend of the two keys' quaternions (four values each).
#include "lib3d/animation/interpolants/Interpolant.h"

namespace lib3d {

class QuaternionLinearInterpolant : public Interpolant {
public:
    using Interpolant::Interpolant;

protected:
    // Blends each whole quaternion of the key into result[0..3]; a key with fewer than four values
    // (or trailing values that do not make a quaternion) leaves them out rather than read into the
    // next key.
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

} // namespace lib3d
