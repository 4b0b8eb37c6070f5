/*
 * Gives one attribute's view of a shared interleaved buffer. Reads turn a vertex and component
 * into a flat array index and are bounded here, while the setters and transforms forward to
 * BufferAttribute. Change notices go to the buffer, so one call serves all the views that share
 * it.
 */
#include "lib3d/core/InterleavedBufferAttribute.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"

#include <string>

namespace lib3d {

InterleavedBufferAttribute::InterleavedBufferAttribute(std::shared_ptr<InterleavedBuffer> data,
                                                       int64_t itemSize, int64_t offset,
                                                       bool normalized)
    : BufferAttribute(std::make_shared<zgl::Float32Array>(0), itemSize, normalized), offset(offset),
      data_(std::move(data)) {
    // Has to come before the offset test, which reads the stride through this pointer.
    if (!data_) {
        throw kit::ArgumentError("InterleavedBufferAttribute: buffer is null");
    }
    // With a stride of 8, offsets 0 to 7 pass and 8 throws.
    if (offset < 0 || offset >= data_->stride) {
        throw kit::ArgumentError("InterleavedBufferAttribute offset: " + std::to_string(offset) +
                                 " outside the stride " + std::to_string(data_->stride));
    }
    type = "InterleavedBufferAttribute";
}

std::optional<double> InterleavedBufferAttribute::read(int64_t i, int c) const {
    // A vertex not below the buffer's count reads nothing, even where the array would still have
    // room.
    if (i < 0 || i >= data_->count) {
        return std::nullopt;
    }
    const int64_t k = elementIndex(i, c);
    // The buffer's count is a public field that can be set apart from the array, so the flat index
    // is also held to the array's real length.
    if (k >= data_->array->length()) {
        return std::nullopt;
    }
    return data_->array->get(k);
}

// A reading that read() refuses becomes an empty Value, not 0, so a caller can tell it from a
// stored zero.
kit::Value InterleavedBufferAttribute::getComponent(int64_t i, int c) const {
    auto v = read(i, c);
    return v ? kit::Value(*v) : kit::Value();
}

BufferAttribute& InterleavedBufferAttribute::setXYZ(int64_t i, double x, double y, double z) {
    return BufferAttribute::setXYZ(i, x, y, z);
}

BufferAttribute& InterleavedBufferAttribute::setXYZW(int64_t i, double x, double y, double z,
                                                     double w) {
    return BufferAttribute::setXYZW(i, x, y, z, w);
}

BufferAttribute& InterleavedBufferAttribute::applyMatrix4(const Matrix4& m) {
    return BufferAttribute::applyMatrix4(m);
}

BufferAttribute& InterleavedBufferAttribute::applyNormalMatrix(const Matrix3& m) {
    return BufferAttribute::applyNormalMatrix(m);
}

BufferAttribute& InterleavedBufferAttribute::transformDirection(const Matrix4& m) {
    return BufferAttribute::transformDirection(m);
}

void InterleavedBufferAttribute::needsUpdate(bool value) {
    // The buffer ignores the flag, so passing false raises its version as well.
    data_->needsUpdate(value);
}

} // namespace lib3d
