#pragma once
// Encoded bytes as the platform layers hand them over: immutable once read, so a read's bytes can
// be shared by every waiter and handed to a worker thread without a copy.
#include <cstdint>
#include <memory>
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

} // namespace platform
