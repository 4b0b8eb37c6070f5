/*
 * Mixes the interval's two keys number by number, weighted by elapsed time.
 */
#include "lib3d/animation/interpolants/LinearInterpolant.h"

namespace lib3d {

std::vector<double>* LinearInterpolant::interpolate(int64_t i1, double t0, double t, double t1) {
    const size_t stride = valueSize;
    const size_t o1 = static_cast<size_t>(i1) * stride;
    const size_t o0 = o1 - stride;
    // evaluate passes t0 <= t < t1, so the divisor is positive: times 2 and 4 with t = 2.5 give
    // weights 0.25 and 0.75.
    const double weight1 = (t - t0) / (t1 - t0);
    const double weight0 = 1 - weight1;
    double* out = result();
    values().visit([&](const auto* v) {
        for (size_t i = 0; i < stride; ++i) {
            out[i] = v[o0 + i] * weight0 + v[o1 + i] * weight1;
        }
    });
    return resultBuffer.get();
}

} // namespace lib3d
