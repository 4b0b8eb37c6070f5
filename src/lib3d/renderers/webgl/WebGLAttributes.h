#pragma once
// WebGLAttributes: the GL buffer behind every vertex and index attribute the renderer draws. An
// attribute is uploaded when first seen and again when its version moves on (the whole array, or
// its update range); interleaved attributes share the one buffer of their InterleavedBuffer. An
// array whose byte length changed is allocated anew. Records are keyed by weak reference: the
// buffer of an attribute dropped without `remove` is deleted at the next frame; the attributes'
// renderer slots find the records of a draw without hashing. Holds the GL context shared with the
// renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/WeakMap.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d {

class BufferAttribute;
class WebGLCapabilities;

class WebGLAttributes {
public:
    // The capabilities are not consulted.
    WebGLAttributes(std::shared_ptr<zgl::GlContext> gl,
                    std::shared_ptr<WebGLCapabilities> capabilities = nullptr);
    WebGLAttributes(const WebGLAttributes&) = delete;
    WebGLAttributes& operator=(const WebGLAttributes&) = delete;

    // Makes sure the attribute's GL buffer exists and holds its current data; bufferType is
    // ARRAY_BUFFER or ELEMENT_ARRAY_BUFFER. Returns the attribute's record (as `get` would).
    BufferRecord* update(const std::shared_ptr<BufferAttribute>& attribute, int bufferType);
    // The record of the attribute (of its interleaved buffer), or null when it has none.
    BufferRecord* get(const std::shared_ptr<BufferAttribute>& attribute);
    // Deletes the attribute's GL buffer and forgets its record; nothing when it has none.
    void remove(const std::shared_ptr<BufferAttribute>& attribute);
    // Deletes the GL buffers of attributes dropped without `remove`.
    void releaseDropped();

    // Counted up before each upload callback runs: the renderer takes a draw's checks for still
    // valid only while no callback (code of the game's own) has run since.
    uint64_t callbacksRun() const { return callbacksRun_; }

    std::shared_ptr<zgl::GlContext> gl;
    WeakMap<BufferRecord> buffers;

private:
    template <class Source>
    BufferRecord createBuffer(Source& object, const BufferAttribute& attribute, int bufferType);
    template <class Source>
    void updateBuffer(BufferRecord& record, Source& object, int bufferType);
    template <class Source>
    BufferRecord* updateRecord(const std::shared_ptr<Source>& object,
                               const BufferAttribute& attribute, int bufferType);

    std::vector<zgl::Buffer> dropped_;
    uint64_t callbacksRun_ = 0;
};

} // namespace lib3d
