#pragma once
// KeyframeTrack: the animation of one property of one node under a root: the track name (the
// property's path, see PropertyBinding), the key times, the key values (getValueSize() per key) and
// the interpolation that fills the time between keys. Abstract: the kinds are NumberKeyframeTrack,
// VectorKeyframeTrack and QuaternionKeyframeTrack, each naming its value type.
//
// Ownership: tracks are shared (shared_ptr) by the clips that hold them. `times` and `values` are
// NumberLists as AnimationUtils.convertArray made them: the caller's own shared list, a view of the
// caller's native array, or a copy; interpolants made by the track share them too.
//
// The interpolation factory is a plain function of (track, result buffer), so the owner of a track
// can install its own (the glTF loader does for cubic-spline samplers) and a clone keeps it.
#include "lib3d/animation/AnimationConstants.h"
#include "lib3d/animation/AnimationUtils.h"
#include "lib3d/animation/interpolants/Interpolant.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lib3d {

class KeyframeTrack {
public:
    using ResultBuffer = Interpolant::ResultBuffer;
    using InterpolantFactory =
            std::function<std::unique_ptr<Interpolant>(const KeyframeTrack& track, ResultBuffer)>;

    virtual ~KeyframeTrack() = default;
    KeyframeTrack(const KeyframeTrack&) = delete;
    KeyframeTrack& operator=(const KeyframeTrack&) = delete;

    std::string name;
    NumberList times;
    NumberList values;
    // The installed factory (see createInterpolant); may be replaced.
    InterpolantFactory interpolantFactory;

    // The text naming the kind of value: "number", "vector" or "quaternion".
    virtual std::string_view ValueTypeName() const = 0;

    // A new interpolant from the installed factory over this track's lists; `result` is the buffer
    // it will write into (none until the animation mixer sets it). Null when the factory gives
    // none.
    std::unique_ptr<Interpolant> createInterpolant(ResultBuffer result = nullptr) const;

    virtual std::unique_ptr<Interpolant>
    InterpolantFactoryMethodDiscrete(ResultBuffer result) const;
    virtual std::unique_ptr<Interpolant> InterpolantFactoryMethodLinear(ResultBuffer result) const;
    virtual std::unique_ptr<Interpolant> InterpolantFactoryMethodSmooth(ResultBuffer result) const;

    // Installs the factory of interpolateDiscrete, interpolateLinear or interpolateSmooth. Any
    // other value (and smooth on a kind without it) prints
    // "LIB3D.KeyframeTrack: unsupported interpolation for <type> keyframe track named <name>";
    // a track that has a factory keeps it, a new one gets linear interpolation.
    KeyframeTrack& setInterpolation(int interpolation);
    // values ÷ times, the remainder dropped (0 for a track whose times were emptied).
    size_t getValueSize() const;
    // Refuses (ArgumentError "LIB3D.KeyframeTrack: <v> values do not fill <k> keys of <n> in <type>
    // keyframe track named <name>") a track whose lists no longer give every key a whole value:
    // at least one number, four for a quaternion. The kinds' constructors check it, and the
    // animation mixer again when it binds the track (the lists are shared and may have shrunk).
    void checkValues() const;
    // Multiplies every key time in place; 1 writes nothing.
    KeyframeTrack& scale(double timeScale);
    // A new track of the same kind with the name, copies of the times and values, and the factory.
    virtual std::shared_ptr<KeyframeTrack> clone() const = 0;
    // {"name", "type", "times", "values"}.
    kit::Map toJSON() const;

protected:
    // Refuses a track without keys ("LIB3D.KeyframeTrack: no keyframes in track named <name>"),
    // then takes the name and converts the lists. The kind's constructor then calls
    // setInterpolation, once its own factories are in place.
    KeyframeTrack(std::string name, NumberList times, NumberList values);
    // The kind's smooth factory yields an interpolant.
    virtual bool hasSmoothInterpolation() const { return true; }
    // The fewest numbers one key's value can have.
    virtual size_t minimumValueSize() const { return 1; }
    // Copies name, lists and factory into a new track of the kind.
    template <class Kind>
    std::shared_ptr<KeyframeTrack> cloneAs() const {
        auto copy = std::make_shared<Kind>(name, times.toVector(), values.toVector());
        copy->interpolantFactory = interpolantFactory;
        return copy;
    }
};

} // namespace lib3d
