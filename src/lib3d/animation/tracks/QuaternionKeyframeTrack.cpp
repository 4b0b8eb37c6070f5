/*
 * Builds the linear sampler of a quaternion track over the track's own time and value lists.
 */
#include "lib3d/animation/tracks/QuaternionKeyframeTrack.h"

#include "lib3d/animation/interpolants/QuaternionLinearInterpolant.h"

namespace lib3d {

std::unique_ptr<Interpolant>
QuaternionKeyframeTrack::InterpolantFactoryMethodLinear(ResultBuffer result) const {
    return std::make_unique<QuaternionLinearInterpolant>(times, values, getValueSize(),
                                                         std::move(result));
}

// Null stands for no smooth sampler, in line with hasSmoothInterpolation returning false.
std::unique_ptr<Interpolant>
QuaternionKeyframeTrack::InterpolantFactoryMethodSmooth(ResultBuffer) const {
    return nullptr;
}

} // namespace lib3d
