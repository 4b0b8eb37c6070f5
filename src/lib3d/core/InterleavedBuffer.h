#pragma once
// Several attributes' data in one float array, `stride` floats per vertex. Owns its array; any
// number of InterleavedBufferAttribute views share the buffer by shared_ptr and see each other's
// writes.
#include "gl/native_array/NativeArray.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/ChangeCount.h"
#include "lib3d/core/IdText.h"
#include "lib3d/core/RendererSlots.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lib3d {

class InterleavedBuffer : public kit::Object {
public:
    // A stride below 1 is an ArgumentError.
    InterleavedBuffer(std::shared_ptr<zgl::Float32Array> array, int64_t stride);

    std::shared_ptr<zgl::Float32Array> array;
    int64_t stride;
    int64_t count;
    int64_t usage = StaticDrawUsageHint;
    UpdateRange updateRange;
    // Moved on by needsUpdate; the geometries holding a view of the buffer hear of every change.
    ChangeCount version;
    IdText uuid;
    std::function<void()> onUploadCallback;
    std::string type = "InterleavedBuffer";
    // Where renderers keep their records of this buffer (its GL buffer).
    mutable RendererSlots<2> rendererSlots;

    // The write-only trigger: any write raises `version` by one.
    void needsUpdate(bool value = true);
    // A new buffer (own uuid, version 0) over a copy of the array, with stride, count and usage.
    std::shared_ptr<InterleavedBuffer> clone() const;
};

} // namespace lib3d
