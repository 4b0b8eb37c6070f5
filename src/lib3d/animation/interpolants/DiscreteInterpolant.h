#pragma once
// Step interpolation: the value of the key that starts the interval.
#include "lib3d/animation/interpolants/Interpolant.h"

namespace lib3d {

class DiscreteInterpolant : public Interpolant {
public:
    using Interpolant::Interpolant;

protected:
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

} // namespace lib3d
