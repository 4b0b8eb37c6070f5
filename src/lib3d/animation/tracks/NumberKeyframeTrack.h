#pragma once
// A track of numbers (one per morph target, say): ValueTypeName "number", discrete, linear or cubic
// interpolation.
#include "lib3d/animation/KeyframeTrack.h"

namespace lib3d {

class NumberKeyframeTrack : public KeyframeTrack {
public:
    NumberKeyframeTrack(std::string name, NumberList times, NumberList values,
                        int interpolation = interpolateLinear)
        : KeyframeTrack(std::move(name), std::move(times), std::move(values)) {
        checkValues();
        setInterpolation(interpolation);
    }

    std::string_view ValueTypeName() const override { return "number"; }
    std::shared_ptr<KeyframeTrack> clone() const override { return cloneAs<NumberKeyframeTrack>(); }
};

} // namespace lib3d
