#pragma once
// PropertyMixer: the blend buffer of one animated property under one animation mixer's root. Every
// action whose clip animates the property samples into region 0 and accumulates it; once a frame
// `apply` fills the weight the actions left with the property's original value and writes the
// result through the binding, but only when it differs from the previous frame's.
//
// The buffer is regions of valueSize numbers: 0 incoming sample, 1 and 2 the two accumulators (the
// mixer alternates between them every frame, so one holds this frame and the other the last), 3 the
// original value, 4 the additive accumulator, 5 (quaternions only) scratch. It is allocated once
// and shared with the interpolants that write region 0; nothing is allocated per frame.
//
// Ownership: the animation mixer owns its property mixers for its whole life; a property mixer owns
// its binding and its buffer (shared with the interpolants, never resized).
#include "lib3d/animation/PropertyBinding.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lib3d {

class PropertyMixer {
public:
    // The mix functions: (buffer, dstOffset, srcOffset, t, stride).
    using MixFunction = void (PropertyMixer::*)(std::vector<double>& buffer, size_t dstOffset,
                                                size_t srcOffset, double t, size_t stride);
    using IdentityFunction = void (PropertyMixer::*)();

    // "quaternion" mixes spherically; "string" and "bool" select (after printing
    // "PropertyMixer  todo  typeName: <type>"); any other type name mixes linearly.
    PropertyMixer(std::unique_ptr<PropertyBinding> binding, std::string_view typeName,
                  size_t valueSize);
    PropertyMixer(const PropertyMixer&) = delete;
    PropertyMixer& operator=(const PropertyMixer&) = delete;

    // What every frame reads comes first, in one cache line.
    std::shared_ptr<std::vector<double>> buffer;
    std::unique_ptr<PropertyBinding> binding;
    size_t valueSize;
    double cumulativeWeight = 0;
    double cumulativeWeightAdditive = 0;
    MixFunction _mixBufferRegion;
    MixFunction _mixBufferRegionAdditive;
    IdentityFunction _setIdentity;
    size_t _origIndex = 3;
    size_t _addIndex = 4;
    std::optional<size_t> _workIndex;
    int useCount = 0;
    int referenceCount = 0;
    // Position in the animation mixer's list of property mixers; set when it registers this one.
    std::optional<size_t> _cacheIndex;

    // Adds region 0 with `weight` into the accumulator of accuIndex (a running weighted average).
    void accumulate(int accuIndex, double weight);
    // Adds region 0 with `weight` onto the additive region.
    void accumulateAdditive(double weight);
    // Fills the missing weight with the original value, adds the additive region, and writes the
    // accumulator through the binding when it differs from the other accumulator.
    void apply(int accuIndex);
    // Reads the property into region 3 and primes both accumulators and the additive region.
    void saveOriginalState();
    // Writes region 3 back to the property.
    void restoreOriginalState();

    void _lerp(std::vector<double>& buffer, size_t dstOffset, size_t srcOffset, double t,
               size_t stride);
    void _lerpAdditive(std::vector<double>& buffer, size_t dstOffset, size_t srcOffset, double t,
                       size_t stride);
    // Quaternion mixes need four values; a mixer of fewer per sample leaves its regions alone.
    void _slerp(std::vector<double>& buffer, size_t dstOffset, size_t srcOffset, double t,
                size_t stride);
    void _slerpAdditive(std::vector<double>& buffer, size_t dstOffset, size_t srcOffset, double t,
                        size_t stride);
    void _select(std::vector<double>& buffer, size_t dstOffset, size_t srcOffset, double t,
                 size_t stride);
    void _setAdditiveIdentityNumeric();
    void _setAdditiveIdentityQuaternion();
    void _setAdditiveIdentityOther();

    // Hints the buffer's memory to the cache ahead of use (the frame walks many property mixers
    // spread over the heap). Reads nothing but this object.
    void prefetchBuffer() const {
        __builtin_prefetch(buffer.get(), 1);
        __builtin_prefetch(bufferData_, 1);
        __builtin_prefetch(bufferData_ + 8, 1);
    }

private:
    // Where the buffer's numbers were allocated; only prefetched, never read through.
    const double* bufferData_ = nullptr;

    // The buffer up to the end of region `region`: the binding moves at most one region's worth.
    std::span<double> upToRegionEnd(size_t region) {
        return std::span<double>(buffer->data(), (region + 1) * valueSize);
    }
};

} // namespace lib3d
