#include "lib3d/animation/interpolants/Interpolant.h"

#include "kit/Errors.h"

namespace lib3d {

Interpolant::Interpolant(NumberList parameterPositions, NumberList sampleValues, size_t valueSize,
                         ResultBuffer resultBuffer)
    : parameterPositions(std::move(parameterPositions)), resultBuffer(std::move(resultBuffer)),
      sampleValues(std::move(sampleValues)), valueSize(valueSize) {}

void Interpolant::failResultBuffer() const {
    throw kit::StateError("Interpolant: the result buffer holds fewer than " +
                          std::to_string(valueSize) + " numbers");
}

std::vector<double>* Interpolant::copySampleValue(int64_t index) {
    checkResultBuffer();
    // Read afresh: the hook may be called outside evaluate, and a key past the values copies
    // nothing.
    const NumberView values = sampleValues.view();
    if (index >= 0 && static_cast<size_t>(index) < values.size() / (valueSize ? valueSize : 1)) {
        double* out = result();
        const size_t offset = static_cast<size_t>(index) * valueSize;
        for (size_t i = 0; i < valueSize; ++i) {
            out[i] = values[offset + i];
        }
    }
    return resultBuffer.get();
}

void Interpolant::intervalChanged(int64_t, double, double) {}

// Outside its keys a track holds its end keys: a node animated from a later time keeps its first
// pose until then, and one that has finished keeps its last.
std::vector<double>* Interpolant::beforeStart(int64_t index) {
    return copySampleValue(index);
}

std::vector<double>* Interpolant::afterEnd(int64_t index) {
    return copySampleValue(index);
}

std::vector<double>* Interpolant::evaluate(double t) {
    checkResultBuffer();
    const NumberView pp = parameterPositions.view();
    values_ = sampleValues.view();
    // Only keys that have both a time and all their values take part.
    size_t usable = pp.size();
    if (usable * valueSize > values_.size()) {
        usable = values_.size() / valueSize;
    }
    const int64_t n = static_cast<int64_t>(usable);
    keyCount_ = n;
    if (n == 0) {
        // Lists emptied behind the track's back: nothing to sample, and no hook gets a key index.
        _intervalIndex = 0;
        return nullptr;
    }

    // The time of key k; absent outside the keys, and a comparison with an absent time is false.
    const auto present = [n](int64_t k) { return k >= 0 && k < n; };

    int64_t i1 = _intervalIndex;
    if (i1 > n) {
        i1 = n; // the lists shrank since the last call
    } else if (i1 < 0) {
        i1 = 0;
    }
    bool has1 = present(i1);
    bool has0 = present(i1 - 1);
    double t1 = has1 ? pp[static_cast<size_t>(i1)] : 0;
    double t0 = has0 ? pp[static_cast<size_t>(i1 - 1)] : 0;

    int64_t low = 0;
    int64_t high = 0;
    bool search = false;

    // Forward scan: two steps towards later keys, then a binary search.
    bool leftForward = false;
    if (!has1 || t >= t1) {
        for (const int64_t giveUpAt = i1 + 2;;) {
            if (!has1) {
                if (has0 && t < t0) {
                    leftForward = true;
                    break;
                }
                _intervalIndex = n;
                return afterEnd(n - 1);
            }
            if (i1 == giveUpAt) {
                low = i1;
                high = n;
                search = true;
                break;
            }
            ++i1;
            t0 = t1;
            has0 = true;
            has1 = present(i1);
            t1 = has1 ? pp[static_cast<size_t>(i1)] : 0;
            if (has1 && t < t1) {
                _intervalIndex = i1;
                intervalChanged(i1, t0, t1);
                return interpolate(i1, t0, t, t1);
            }
        }
    }

    if (!search) {
        // The cached interval still holds t.
        if (!leftForward && has0 && t >= t0) {
            return interpolate(i1, t0, t, t1);
        }
        // Backward scan: a time before key 1 restarts from the first interval.
        if (present(1) && t < pp[1]) {
            i1 = 2;
            t0 = pp[1];
            has0 = true;
        }
        for (const int64_t giveUpAt = i1 - 2;;) {
            if (!has0) {
                _intervalIndex = 0;
                return beforeStart(0);
            }
            if (i1 == giveUpAt) {
                low = 0;
                high = i1;
                search = true;
                break;
            }
            --i1;
            t1 = t0;
            has0 = present(i1 - 1);
            t0 = has0 ? pp[static_cast<size_t>(i1 - 1)] : 0;
            if (has0 && t >= t0) {
                _intervalIndex = i1;
                intervalChanged(i1, t0, t1);
                return interpolate(i1, t0, t, t1);
            }
        }
    }

    // Binary search for the first key after t.
    while (low < high) {
        const int64_t mid = low + (high - low) / 2;
        if (t < pp[static_cast<size_t>(mid)]) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    i1 = low;
    if (!present(i1 - 1)) {
        _intervalIndex = 0;
        return beforeStart(0);
    }
    if (!present(i1)) {
        _intervalIndex = n;
        return afterEnd(n - 1);
    }
    t1 = pp[static_cast<size_t>(i1)];
    t0 = pp[static_cast<size_t>(i1 - 1)];
    _intervalIndex = i1;
    intervalChanged(i1, t0, t1);
    return interpolate(i1, t0, t, t1);
}

} // namespace lib3d
