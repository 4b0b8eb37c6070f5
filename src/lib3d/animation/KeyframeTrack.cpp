/*
 * Holds the key times and values of one animated property and turns them into interpolants. The
 * base constructor refuses an empty time list and takes over the storage; choosing an
 * interpolation and checking the values are left to the derived kind, as both depend on virtual
 * methods. setInterpolation installs a factory, createInterpolant calls it, and the built-in
 * factories reach back into the track's InterpolantFactoryMethod functions, which hand over the
 * current times, values and value size.
 */
#include "lib3d/animation/KeyframeTrack.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/animation/interpolants/CubicInterpolant.h"
#include "lib3d/animation/interpolants/DiscreteInterpolant.h"
#include "lib3d/animation/interpolants/LinearInterpolant.h"

#include <algorithm>

namespace lib3d {

KeyframeTrack::KeyframeTrack(std::string trackName, NumberList keyTimes, NumberList keyValues) {
    if (keyTimes.empty()) {
        throw kit::ArgumentError("LIB3D.KeyframeTrack: no keyframes in track named " + trackName);
    }
    name = std::move(trackName);
    // Moving a NumberList passes on its storage pointer, so a list shared with the caller is still
    // shared here.
    times = AnimationUtils::convertArray(std::move(keyTimes));
    values = AnimationUtils::convertArray(std::move(keyValues));
}

// The division drops a remainder, so 7 values over 2 keys count as 3 per key: enough for a kind
// whose minimum is 1, too few for a quaternion's 4. The zero test comes first because the shared
// time list may have been emptied since construction.
void KeyframeTrack::checkValues() const {
    const size_t keys = times.size();
    const size_t perKey = std::max<size_t>(minimumValueSize(), 1);
    if (keys == 0 || values.size() / keys < perKey) {
        throw kit::ArgumentError("LIB3D.KeyframeTrack: " + std::to_string(values.size()) +
                                 " values do not fill " + std::to_string(keys) + " keys of " +
                                 std::to_string(perKey) + " in " + std::string(ValueTypeName()) +
                                 " keyframe track named " + name);
    }
}

std::unique_ptr<Interpolant> KeyframeTrack::createInterpolant(ResultBuffer result) const {
    if (!interpolantFactory) {
        return nullptr;
    }
    return interpolantFactory(*this, std::move(result));
}

std::unique_ptr<Interpolant>
KeyframeTrack::InterpolantFactoryMethodDiscrete(ResultBuffer result) const {
    return std::make_unique<DiscreteInterpolant>(times, values, getValueSize(), std::move(result));
}

std::unique_ptr<Interpolant>
KeyframeTrack::InterpolantFactoryMethodLinear(ResultBuffer result) const {
    return std::make_unique<LinearInterpolant>(times, values, getValueSize(), std::move(result));
}

std::unique_ptr<Interpolant>
KeyframeTrack::InterpolantFactoryMethodSmooth(ResultBuffer result) const {
    return std::make_unique<CubicInterpolant>(times, values, getValueSize(), std::move(result));
}

KeyframeTrack& KeyframeTrack::setInterpolation(int interpolation) {
    InterpolantFactory factory;
    switch (interpolation) {
        case interpolateDiscrete:
            // The lambda captures nothing and gets the track as an argument, so a clone can copy
            // the factory and have it read the clone's own lists. The call is virtual, which lets
            // a kind supply its own interpolant.
            factory = [](const KeyframeTrack& track, ResultBuffer result) {
                return track.InterpolantFactoryMethodDiscrete(std::move(result));
            };
            break;
        case interpolateLinear:
            factory = [](const KeyframeTrack& track, ResultBuffer result) {
                return track.InterpolantFactoryMethodLinear(std::move(result));
            };
            break;
        case interpolateSmooth:
            // A kind without a smooth interpolant is treated as any unsupported value, so that
            // every installed factory yields an interpolant.
            if (hasSmoothInterpolation()) {
                factory = [](const KeyframeTrack& track, ResultBuffer result) {
                    return track.InterpolantFactoryMethodSmooth(std::move(result));
                };
            }
            break;
        default:
            break;
    }
    if (factory) {
        interpolantFactory = std::move(factory);
        return *this;
    }
    const std::string message = "unsupported interpolation for " + std::string(ValueTypeName()) +
                                " keyframe track named " + name;
    // Linear is accepted for every kind, so this call goes no deeper than one level.
    if (!interpolantFactory) {
        setInterpolation(interpolateLinear);
    }
    kit::console::log("LIB3D.KeyframeTrack: " + message);
    return *this;
}

size_t KeyframeTrack::getValueSize() const {
    const size_t keys = times.size();
    return keys == 0 ? 0 : values.size() / keys;
}

KeyframeTrack& KeyframeTrack::scale(double timeScale) {
    if (timeScale != 1) {
        for (size_t i = 0, n = times.size(); i < n; ++i) {
            // Writes into the shared storage, so every holder of the same list sees the new times.
            // A factor of 0.5 turns a key at 3 into 1.5.
            times.set(i, times.at(i) * timeScale);
        }
    }
    return *this;
}

kit::Map KeyframeTrack::toJSON() const {
    const auto numbers = [](const NumberList& list) {
        kit::List out;
        for (double v : list.toVector()) {
            out.emplace_back(v);
        }
        return out;
    };
    kit::Map json;
    json.set("name", name);
    json.set("type", std::string(ValueTypeName()));
    json.set("times", numbers(times));
    json.set("values", numbers(values));
    return json;
}

} // namespace lib3d
