#pragma once
// The copy of an interleaved view over another buffer, shared by the attribute's clone and the
// geometry's copy (whose views of one buffer share one copy of it).
#include "lib3d/core/InterleavedBufferAttribute.h"

#include <memory>

namespace lib3d::detail {

// A view like `view` (item size, offset, normalised flag, name, usage) over `buffer`.
inline std::shared_ptr<BufferAttribute> viewLike(const InterleavedBufferAttribute& view,
                                                 std::shared_ptr<InterleavedBuffer> buffer) {
    auto copy = std::make_shared<InterleavedBufferAttribute>(std::move(buffer), view.itemSize,
                                                             view.offset, view.normalized);
    copy->name = view.name;
    copy->usage = view.usage;
    return copy;
}

} // namespace lib3d::detail
