#pragma once
// A track of rotations, four values per key: ValueTypeName "quaternion". Linear interpolation is
// spherical; there is no smooth kind, so asking for it prints the unsupported-interpolation line
// and the track keeps its factory (linear for a new track).
#include "lib3d/animation/KeyframeTrack.h"

namespace lib3d {

class QuaternionKeyframeTrack : public KeyframeTrack {
public:
    QuaternionKeyframeTrack(std::string name, NumberList times, NumberList values,
                            int interpolation = interpolateLinear)
        : KeyframeTrack(std::move(name), std::move(times), std::move(values)) {
        checkValues();
        setInterpolation(interpolation);
    }

    std::string_view ValueTypeName() const override { return "quaternion"; }
    std::unique_ptr<Interpolant> InterpolantFactoryMethodLinear(ResultBuffer result) const override;
    std::unique_ptr<Interpolant> InterpolantFactoryMethodSmooth(ResultBuffer result) const override;
    std::shared_ptr<KeyframeTrack> clone() const override {
        return cloneAs<QuaternionKeyframeTrack>();
    }

protected:
    bool hasSmoothInterpolation() const override { return false; }
    size_t minimumValueSize() const override { return 4; }
};

} // namespace lib3d
