/*
 * Blends four keys per sample: the interval's two and one outer neighbour on each side.
 * intervalChanged stores the neighbours' weights and value offsets. interpolate reuses them while
 * later times stay in that interval, because evaluate then calls interpolate alone.
 */
#include "lib3d/animation/interpolants/CubicInterpolant.h"

namespace lib3d {

void CubicInterpolant::intervalChanged(int64_t i1, double t0, double t1) {
    const int64_t stride = static_cast<int64_t>(valueSize);
    const int64_t n = keyCount();
    int64_t iPrev = i1 - 2;
    int64_t iNext = i1 + 1;
    double tPrev = iPrev >= 0 ? times()[static_cast<size_t>(iPrev)] : 0;
    double tNext = iNext < n ? times()[static_cast<size_t>(iNext)] : 0;
    // With key times 0, 1 and 3 and i1 = 1 there is no key -1, so key 1 stands in at time -1 and
    // the previous weight is 0.5 / 1 = 0.5; key 2 exists, so the next weight is 0.5 / (3 - 1) =
    // 0.25.
    if (iPrev < 0 || tPrev == t0) {
        iPrev = i1;
        tPrev = 2 * t0 - t1;
    }
    if (iNext >= n || tNext == t1) {
        iNext = i1 - 1;
        tNext = 2 * t1 - t0;
    }
    const double halfDt = (t1 - t0) * 0.5;
    _weightPrev = halfDt / (t0 - tPrev);
    _weightNext = halfDt / (tNext - t1);
    _offsetPrev = iPrev * stride;
    _offsetNext = iNext * stride;
}

std::vector<double>* CubicInterpolant::interpolate(int64_t i1, double t0, double t, double t1) {
    const size_t stride = valueSize;
    const size_t o1 = static_cast<size_t>(i1) * stride;
    const size_t o0 = o1 - stride;
    // Neighbours cached for another set of keys (the shared lists changed size, or the cached
    // index was set from outside) are worked out again rather than read out of range.
    const auto outside = [&](int64_t offset) {
        return offset < 0 || static_cast<size_t>(offset) + stride > values().size();
    };
    if (outside(_offsetPrev) || outside(_offsetNext)) {
        intervalChanged(i1, t0, t1);
    }
    const size_t oP = static_cast<size_t>(_offsetPrev);
    const size_t oN = static_cast<size_t>(_offsetNext);
    const double wP = _weightPrev;
    const double wN = _weightNext;
    const double p = (t - t0) / (t1 - t0);
    const double pp = p * p;
    const double ppp = pp * p;
    // The four factors sum to 1 for every p. At p = 0 only s0 is nonzero and at p = 1 only s1, so
    // the curve meets both keys whatever the weights.
    const double sP = -wP * ppp + 2 * wP * pp - wP * p;
    const double s0 = (1 + wP) * ppp + (-1.5 - 2 * wP) * pp + (-0.5 + wP) * p + 1;
    const double s1 = (-1 - wN) * ppp + (1.5 + wN) * pp + 0.5 * p;
    const double sN = wN * ppp - wN * pp;
    double* out = result();
    values().visit([&](const auto* v) {
        for (size_t i = 0; i < stride; ++i) {
            out[i] = sP * v[oP + i] + s0 * v[o0 + i] + s1 * v[o1 + i] + sN * v[oN + i];
        }
    });
    return resultBuffer.get();
}

} // namespace lib3d
