#pragma once
// The animation side of the glTF loader: the channel path and interpolation tables, the factory
// that picks a track kind for a node property, and the cubic-spline interpolant of glTF samplers,
// whose keys hold an in-tangent, a value and an out-tangent each.
#include "lib3d/animation/KeyframeTrack.h"
#include "lib3d/animation/interpolants/Interpolant.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lib3d::loaders {

// glTF channel path to node property.
const std::map<std::string, std::string, std::less<>>& PATH_PROPERTIES();
// glTF sampler interpolation to interpolation mode; "CUBICSPLINE" maps to nothing (linear in the
// track, whose interpolant the loader then replaces).
const std::map<std::string, std::optional<int>, std::less<>>& INTERPOLATION();

// Makes the track kind for one node property: numbers for morph weights, quaternions for
// rotations, vectors otherwise.
class TypedKeyframeTrack {
public:
    explicit TypedKeyframeTrack(std::string path) : path(std::move(path)) {}
    std::string path;

    // An absent mode is linear.
    std::shared_ptr<KeyframeTrack> createTrack(std::string name, NumberList times,
                                               NumberList values,
                                               std::optional<int> interpolation) const;
};

// Cubic Hermite interpolation between keys laid out as (in-tangent, value, out-tangent), each of
// valueSize numbers. Before the first key and from the last key on it holds that key's value (the
// base's hooks over this copySampleValue). Keys whose three parts the values do not hold are never
// read.
class GLTFCubicSplineInterpolant : public Interpolant {
public:
    using Interpolant::Interpolant;

    std::vector<double>* copySampleValue(int64_t index) override;

protected:
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

// The same for rotations: the blend of unit quaternions is not of unit length between keys, so
// each interpolated quaternion is normalised (one that is all zeros stays as it is).
class GLTFCubicSplineQuaternionInterpolant : public GLTFCubicSplineInterpolant {
public:
    using GLTFCubicSplineInterpolant::GLTFCubicSplineInterpolant;

protected:
    std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) override;
};

} // namespace lib3d::loaders
