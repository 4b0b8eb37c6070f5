#pragma once
// Encoded bytes as the platform layers hand them over: immutable once read, so a read's bytes can
// be shared by every waiter and handed to a worker thread without a copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// The cap on a whole-file read, an asset and an HTTP body: larger inputs are refused before they
// are allocated.
inline constexpr int64_t kMaxReadBytes = int64_t(256) << 20;

inline SharedBytes shareBytes(Bytes bytes) {
    return std::make_shared<const Bytes>(std::move(bytes));
}

// A range of shared bytes: the slices of one read (a container's chunks, the views of a buffer)
// hold its one block, which lives as long as any of them, so slicing never copies.
class ByteSlice {
public:
    ByteSlice() = default;
    // All of the bytes.
    explicit ByteSlice(SharedBytes whole)
        : owner_(std::move(whole)), data_(owner_ ? owner_->data() : nullptr),
          size_(owner_ ? owner_->size() : 0) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }
    std::span<const uint8_t> span() const { return {data_, size_}; }
    operator std::span<const uint8_t>() const { return span(); }

    // size bytes from offset; the caller has checked that they lie inside this slice.
    ByteSlice slice(size_t offset, size_t size) const {
        ByteSlice out = *this;
        out.data_ += offset;
        out.size_ = size;
        return out;
    }

private:
    SharedBytes owner_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace platform
