/*
 * Blends weighted samples of one property through function pointers chosen once by type name, so
 * the frame methods work without knowing the type. Before the first frame, saveOriginalState must
 * fill the original region, because apply blends toward it and the select type also starts its
 * additive region from it. In each frame the caller puts a sample in region 0 before each
 * accumulate or accumulateAdditive call, then calls apply with the same accumulator index. The two
 * cumulative weights link these calls: zero means nothing has been added yet, and apply resets
 * both.
 */
#include "lib3d/animation/PropertyMixer.h"

#include "kit/Console.h"
#include "lib3d/math/Quaternion.h"

namespace lib3d {

PropertyMixer::PropertyMixer(std::unique_ptr<PropertyBinding> propertyBinding,
                             std::string_view typeName, size_t size)
    : binding(std::move(propertyBinding)), valueSize(size) {
    size_t regions = 5;
    if (typeName == "quaternion") {
        _mixBufferRegion = &PropertyMixer::_slerp;
        _mixBufferRegionAdditive = &PropertyMixer::_slerpAdditive;
        _setIdentity = &PropertyMixer::_setAdditiveIdentityQuaternion;
        // Only quaternions get this sixth region; _slerpAdditive does nothing while the index is
        // unset.
        _workIndex = 5;
        regions = 6;
    } else if (typeName == "string" || typeName == "bool") {
        _mixBufferRegion = &PropertyMixer::_select;
        _mixBufferRegionAdditive = &PropertyMixer::_select;
        _setIdentity = &PropertyMixer::_setAdditiveIdentityOther;
        kit::console::log("PropertyMixer  todo  typeName: " + std::string(typeName));
    } else {
        _mixBufferRegion = &PropertyMixer::_lerp;
        _mixBufferRegionAdditive = &PropertyMixer::_lerpAdditive;
        _setIdentity = &PropertyMixer::_setAdditiveIdentityNumeric;
    }
    buffer = std::make_shared<std::vector<double>>(regions * valueSize, 0.0);
    bufferData_ = buffer->data();
}

void PropertyMixer::accumulate(int accuIndex, double weight) {
    std::vector<double>& b = *buffer;
    const size_t stride = valueSize;
    const size_t offset = static_cast<size_t>(accuIndex) * stride + stride;
    // The first sample overwrites what the accumulator held from an earlier frame, so no clearing
    // is needed. A first sample of weight 0 leaves the sum at 0, and the next call overwrites
    // again.
    if (cumulativeWeight == 0) {
        for (size_t i = 0; i < stride; ++i) {
            b[offset + i] = b[i];
        }
        cumulativeWeight = weight;
    } else {
        cumulativeWeight += weight;
        // Dividing by the new total keeps the region a true average: 10 at weight 1, then 20 at
        // weight 3, gives mix 0.75 and 17.5, which is (10 + 60) / 4.
        const double mix = weight / cumulativeWeight;
        (this->*_mixBufferRegion)(b, offset, 0, mix, stride);
    }
}

void PropertyMixer::accumulateAdditive(double weight) {
    std::vector<double>& b = *buffer;
    const size_t stride = valueSize;
    if (cumulativeWeightAdditive == 0) {
        (this->*_setIdentity)();
    }
    (this->*_mixBufferRegionAdditive)(b, _addIndex * stride, 0, weight, stride);
    cumulativeWeightAdditive += weight;
}

void PropertyMixer::apply(int accuIndex) {
    std::vector<double>& b = *buffer;
    const size_t stride = valueSize;
    const double weight = cumulativeWeight;
    const double weightAdditive = cumulativeWeightAdditive;
    // Cleared for the next frame; the rest of this call uses the local copies.
    cumulativeWeight = 0;
    cumulativeWeightAdditive = 0;
    const size_t offset = static_cast<size_t>(accuIndex) * stride + stride;
    // With weight 0.25, an accumulated 10 and an original 2 give 10 * 0.25 + 2 * 0.75 = 4. With
    // weight 0 the factor is 1, so the original replaces whatever was left in the accumulator.
    if (weight < 1) {
        (this->*_mixBufferRegion)(b, offset, _origIndex * stride, 1 - weight, stride);
    }
    if (weightAdditive > 0) {
        (this->*_mixBufferRegionAdditive)(b, offset, _addIndex * stride, 1, stride);
    }
    // Compares region 1 with region 2 whichever is current; one differing number sends the whole
    // value.
    for (size_t i = stride, e = stride + stride; i != e; ++i) {
        if (b[i] != b[i + stride]) {
            // The accumulator just written is the last region the binding may read.
            binding->setValue(upToRegionEnd(static_cast<size_t>(accuIndex) + 1), offset);
            break;
        }
    }
}

void PropertyMixer::saveOriginalState() {
    std::vector<double>& b = *buffer;
    const size_t stride = valueSize;
    const size_t originalOffset = stride * _origIndex;
    binding->getValue(upToRegionEnd(_origIndex), originalOffset);
    // Regions start at multiples of stride, so i % stride is the position within a value: for
    // stride 3, i runs from 3 to 8 and reads 0, 1, 2 twice. Equal accumulators mean a first apply
    // that yields the original writes nothing.
    for (size_t i = stride, e = originalOffset; i != e; ++i) {
        b[i] = b[originalOffset + (i % stride)];
    }
    (this->*_setIdentity)();
    cumulativeWeight = 0;
    cumulativeWeightAdditive = 0;
}

void PropertyMixer::restoreOriginalState() {
    binding->setValue(upToRegionEnd(_origIndex), valueSize * _origIndex);
}

void PropertyMixer::_setAdditiveIdentityNumeric() {
    std::vector<double>& b = *buffer;
    const size_t start = _addIndex * valueSize;
    for (size_t i = start, e = start + valueSize; i != e; ++i) {
        b[i] = 0;
    }
}

void PropertyMixer::_setAdditiveIdentityQuaternion() {
    _setAdditiveIdentityNumeric();
    // The neutral rotation is (0, 0, 0, 1); with fewer than four values, index 3 would fall
    // outside the region.
    if (valueSize >= 4) {
        (*buffer)[_addIndex * valueSize + 3] = 1;
    }
}

// Selected values have no neutral number, so the original stands in; it must already be saved.
void PropertyMixer::_setAdditiveIdentityOther() {
    std::vector<double>& b = *buffer;
    const size_t start = _origIndex * valueSize;
    const size_t end = _addIndex * valueSize;
    for (size_t i = 0; i < valueSize; ++i) {
        b[end + i] = b[start + i];
    }
}

void PropertyMixer::_select(std::vector<double>& b, size_t dstOffset, size_t srcOffset, double t,
                            size_t stride) {
    // Nothing is blended: the source wins whole from 0.5 up. Two samples of equal weight give 0.5,
    // so the later one wins.
    if (t >= 0.5) {
        for (size_t i = 0; i != stride; ++i) {
            b[dstOffset + i] = b[srcOffset + i];
        }
    }
}

void PropertyMixer::_slerp(std::vector<double>& b, size_t dstOffset, size_t srcOffset, double t,
                           size_t stride) {
    if (stride < 4) {
        return;
    }
    double q[4] = {b[dstOffset], b[dstOffset + 1], b[dstOffset + 2], b[dstOffset + 3]};
    const double r[4] = {b[srcOffset], b[srcOffset + 1], b[srcOffset + 2], b[srcOffset + 3]};
    math::Quaternion::slerpValues(q, r, t);
    b[dstOffset] = q[0];
    b[dstOffset + 1] = q[1];
    b[dstOffset + 2] = q[2];
    b[dstOffset + 3] = q[3];
}

void PropertyMixer::_slerpAdditive(std::vector<double>& b, size_t dstOffset, size_t srcOffset,
                                   double t, size_t stride) {
    if (stride < 4 || !_workIndex) {
        return;
    }
    // The product goes to scratch because the destination is still needed as the start of the
    // slerp. The order, destination times source, matters since rotations do not commute.
    const size_t workOffset = *_workIndex * stride;
    math::Quaternion::multiplyQuaternionsFlat(b, workOffset, b, dstOffset, b, srcOffset);
    math::Quaternion::slerpFlat(b, dstOffset, b, dstOffset, b, workOffset, t);
}

void PropertyMixer::_lerp(std::vector<double>& b, size_t dstOffset, size_t srcOffset, double t,
                          size_t stride) {
    const double s = 1 - t;
    for (size_t i = 0; i != stride; ++i) {
        const size_t j = dstOffset + i;
        b[j] = b[j] * s + b[srcOffset + i] * t;
    }
}

void PropertyMixer::_lerpAdditive(std::vector<double>& b, size_t dstOffset, size_t srcOffset,
                                  double t, size_t stride) {
    // The destination is not scaled down: 10 plus an offset of 2 at weight 0.5 gives 11. apply
    // passes 1 because the weights were already applied while accumulating.
    for (size_t i = 0; i != stride; ++i) {
        const size_t j = dstOffset + i;
        b[j] = b[j] + b[srcOffset + i] * t;
    }
}

} // namespace lib3d
