#pragma once
// A track of vectors (positions, scales): ValueTypeName "vector", discrete, linear or cubic
// interpolation.
#include "lib3d/animation/KeyframeTrack.h"

namespace lib3d {

class VectorKeyframeTrack : public KeyframeTrack {
public:
    VectorKeyframeTrack(std::string name, NumberList times, NumberList values,
                        int interpolation = interpolateLinear)
        : KeyframeTrack(std::move(name), std::move(times), std::move(values)) {
        checkValues();
        setInterpolation(interpolation);
    }

    std::string_view ValueTypeName() const override { return "vector"; }
    std::shared_ptr<KeyframeTrack> clone() const override { return cloneAs<VectorKeyframeTrack>(); }
};

} // namespace lib3d
