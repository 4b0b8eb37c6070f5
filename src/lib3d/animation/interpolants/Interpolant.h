#pragma once
// Interpolant: samples one keyframe track at a time t and writes the valueSize numbers of the
// sample to the start of its result buffer.
//
// The interval search remembers the interval it found last (`_intervalIndex`, the key that ends
// it), so the usual next sample, a little later in time, costs one comparison. Otherwise it tries
// at most two neighbouring intervals in the direction of travel before a binary search, and a time
// before key 1 (a loop that restarted) jumps straight back to the first interval.
//
// Ownership: an interpolant shares the track's two lists (no copy) and the result buffer with the
// property mixer that blends its samples; it owns none of them. Kinds override `interpolate`, and
// may override `intervalChanged`, `beforeStart`, `afterEnd` and `copySampleValue` (the glTF
// loader's cubic spline does). Sampling allocates nothing.
//
// Safety: the lists are shared and may change size behind the interpolant's back, so every search
// works on the keys that both lists hold at the time (min(times, values / valueSize)); a result
// buffer shorter than valueSize is refused (StateError) before anything is written.
#include "lib3d/animation/AnimationUtils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d {

class Interpolant {
public:
    using ResultBuffer = std::shared_ptr<std::vector<double>>;

    Interpolant(NumberList parameterPositions, NumberList sampleValues, size_t valueSize,
                ResultBuffer resultBuffer);
    virtual ~Interpolant() = default;
    Interpolant(const Interpolant&) = delete;
    Interpolant& operator=(const Interpolant&) = delete;

    // Key times, shared with the track.
    NumberList parameterPositions;
    // The key that ends the cached interval: 0 before the first key, n after the last.
    int64_t _intervalIndex = 0;
    // Where samples go, from index 0; set by the animation mixer when it binds the action.
    ResultBuffer resultBuffer;
    // Key values, valueSize per key, shared with the track.
    NumberList sampleValues;
    size_t valueSize;

    // Writes the sample for t and returns the result buffer; for t before the first key or at or
    // after the last it returns what beforeStart / afterEnd give (by default the first or the last
    // key's values). Throws StateError without a result buffer of at least valueSize numbers.
    std::vector<double>* evaluate(double t);
    // Copies the values of key index into the result buffer and returns it.
    virtual std::vector<double>* copySampleValue(int64_t index);

protected:
    // The interval from key i1 - 1 (time t0) to key i1 (time t1) holds t.
    virtual std::vector<double>* interpolate(int64_t i1, double t0, double t, double t1) = 0;
    virtual void intervalChanged(int64_t i1, double t0, double t1);
    // copySampleValue(index): the first key before the keys, the last one from the last on.
    virtual std::vector<double>* beforeStart(int64_t index);
    virtual std::vector<double>* afterEnd(int64_t index);

    // What the kinds read while sampling: the result buffer's numbers, the values and the number
    // of keys usable in this call (set by evaluate before any hook runs).
    double* result() { return resultBuffer->data(); }
    const NumberView& values() const { return values_; }
    NumberView times() const { return parameterPositions.view(); }
    int64_t keyCount() const { return keyCount_; }
    void checkResultBuffer() const {
        if (!resultBuffer || resultBuffer->size() < valueSize) {
            failResultBuffer();
        }
    }

private:
    [[noreturn]] void failResultBuffer() const;

    NumberView values_;
    int64_t keyCount_ = 0;
};

} // namespace lib3d
