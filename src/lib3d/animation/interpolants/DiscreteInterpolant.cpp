/*
 * Steps between keys by copying key i1 - 1, with no blending.
 */
#include "lib3d/animation/interpolants/DiscreteInterpolant.h"

namespace lib3d {

std::vector<double>* DiscreteInterpolant::interpolate(int64_t i1, double, double, double) {
    return copySampleValue(i1 - 1);
}

} // namespace lib3d
