#pragma once
// A view of one attribute inside an InterleavedBuffer: `itemSize` components starting at `offset`
// within each vertex's stride. Its array and count are the buffer's; its own inherited array is an
// empty Float32Array that nothing reads. Reads at a vertex not below the buffer's count give
// nothing.
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/InterleavedBuffer.h"

#include <memory>

namespace lib3d {

class InterleavedBufferAttribute : public BufferAttribute {
public:
    // Not normalised unless asked. An offset outside the stride is an ArgumentError.
    InterleavedBufferAttribute(std::shared_ptr<InterleavedBuffer> data, int64_t itemSize,
                               int64_t offset, bool normalized = false);

    int64_t offset;

    Array array() const override { return data_->array; }
    int64_t count() const override { return data_->count; }
    std::shared_ptr<InterleavedBuffer> data() const override { return data_; }
    const std::shared_ptr<InterleavedBuffer>& dataRef() const override { return data_; }
    const std::shared_ptr<InterleavedBuffer>& buffer() const { return data_; }
    ItemLayout itemLayout() const override {
        return {data_->array.get(), data_->stride, offset, data_->count};
    }

    std::optional<double> getX(int64_t i) const override { return read(i, 0); }
    std::optional<double> getY(int64_t i) const override { return read(i, 1); }
    std::optional<double> getZ(int64_t i) const override { return read(i, 2); }
    std::optional<double> getW(int64_t i) const override { return read(i, 3); }
    kit::Value getComponent(int64_t i, int c) const override;
    BufferAttribute& setY(int64_t i, double v) override { return setComponent(i, 1, v); }
    BufferAttribute& setXYZ(int64_t i, double x, double y, double z) override;
    BufferAttribute& setXYZW(int64_t i, double x, double y, double z, double w) override;

    BufferAttribute& applyMatrix4(const Matrix4& m) override;
    BufferAttribute& applyNormalMatrix(const Matrix3& m) override;
    BufferAttribute& transformDirection(const Matrix4& m) override;

    // Raises the buffer's version; the view's own stays 0.
    void needsUpdate(bool value = true) override;

protected:
    int64_t elementIndex(int64_t i, int c) const override {
        return flatIndex(i, data_->stride, offset + c);
    }
    zgl::NativeArrayBase& arrayRef() const override { return *data_->array; }

private:
    std::optional<double> read(int64_t i, int c) const;

    std::shared_ptr<InterleavedBuffer> data_;
};

} // namespace lib3d
