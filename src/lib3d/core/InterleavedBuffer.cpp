/*
 * Sets up and copies the float store that interleaved attribute views share.
 */
#include "lib3d/core/InterleavedBuffer.h"

#include "kit/Errors.h"

#include <string>

namespace lib3d {

InterleavedBuffer::InterleavedBuffer(std::shared_ptr<zgl::Float32Array> array, int64_t stride)
    : array(std::move(array)), stride(stride), uuid(IdText::generate()) {
    if (!this->array) {
        throw kit::ArgumentError("InterleavedBuffer: array is null");
    }
    if (stride < 1) {
        throw kit::ArgumentError("InterleavedBuffer stride: " + std::to_string(stride) +
                                 " is not positive");
    }
    // The division drops an incomplete last vertex: 10 floats at stride 4 give a count of 2. It
    // must follow the stride check, which rules out dividing by zero.
    count = this->array->length() / stride;
}

void InterleavedBuffer::needsUpdate(bool) {
    ++version;
}

std::shared_ptr<InterleavedBuffer> InterleavedBuffer::clone() const {
    auto copy = std::make_shared<InterleavedBuffer>(array->clone(), stride);
    // Replaces the count the constructor derived, so one that was set by hand carries over.
    copy->count = count;
    copy->usage = usage;
    return copy;
}

} // namespace lib3d
