#pragma once
// Cubic interpolation through the interval's two keys and their outer neighbours. The neighbour
// weights depend only on the interval, so they are computed when the interval changes.
//
// At the first and last interval, and where a neighbour key shares the time of the interval's end
// (which would divide by zero), the missing neighbour is the interval's far key mirrored about the
// near end: before t0 the key of t1 at 2·t0 − t1, after t1 the key of t0 at 2·t1 − t0. The weights
// then stay finite and the curve has no kink at the ends.
#include "lib3d/animation/interpolants/Interpolant.h"

namespace lib3d {

class CubicInterpolant : public Interpolant {
public:
    using Interpolant::Interpolant;

    double _weightPrev = 0;
    int64_t _offsetPrev = 0;
    double _weightNext = 0;
    int64_t _offsetNext = 0;

protected:
    void intervalChanged(int64_t i1, double t0, double t1) override;
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

} // namespace lib3d
