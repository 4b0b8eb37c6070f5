#pragma once
// Component-wise linear blend of the two keys around the time.
#include "lib3d/animation/interpolants/Interpolant.h"

namespace lib3d {

class LinearInterpolant : public Interpolant {
public:
    using Interpolant::Interpolant;

protected:
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

} // namespace lib3d
