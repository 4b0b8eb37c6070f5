#pragma once
// The two draw-call objects that every draw of the renderer ends in: WebGLBufferRenderer draws
// vertices in order, WebGLIndexedBufferRenderer through the bound index buffer. Both report each
// call to the renderer's WebGLInfo. The draw step sets `mode` (and the index record) before each
// render. Hold the GL context and the statistics shared with the renderer.
#include "gl/openGL/GlContext.h"

#include <cstdint>
#include <memory>

namespace lib3d {

class WebGLInfo;
class WebGLCapabilities;

// What the attribute manager keeps per uploaded buffer: the GL buffer, the GL type of its elements,
// their size and the attribute version uploaded, and the bytes the buffer was allocated with.
struct BufferRecord {
    zgl::Buffer buffer;
    int type = 0;
    int bytesPerElement = 0;
    int64_t version = 0;
    int64_t byteLength = 0;
};

class BaseWebGLBufferRenderer {
public:
    virtual ~BaseWebGLBufferRenderer() = default;
    // Only the indexed draw takes an index; the others throw kit::StateError.
    virtual void setIndex(const BufferRecord& value);
    virtual void render(int64_t start, int64_t count) = 0;
};

class WebGLBufferRenderer final : public BaseWebGLBufferRenderer {
public:
    WebGLBufferRenderer(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLInfo> info,
                        std::shared_ptr<WebGLCapabilities> capabilities);

    void setMode(int value) { mode = value; }
    // drawArrays(mode, start, count), then one call in the statistics.
    void render(int64_t start, int64_t count) override;

    std::shared_ptr<zgl::GlContext> gl;
    int mode = 0;
    std::shared_ptr<WebGLInfo> info;
};

class WebGLIndexedBufferRenderer final : public BaseWebGLBufferRenderer {
public:
    WebGLIndexedBufferRenderer(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLInfo> info,
                               std::shared_ptr<WebGLCapabilities> capabilities);

    void setMode(int value) { mode = value; }
    // Takes the index buffer's element type and size.
    void setIndex(const BufferRecord& value) override {
        type = value.type;
        bytesPerElement = value.bytesPerElement;
    }
    // drawElements from index `start` (a byte offset of start x bytesPerElement), then one call in
    // the statistics.
    void render(int64_t start, int64_t count) override;

    int mode = 0;
    int type = 0;
    int bytesPerElement = 0;
    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLInfo> info;
};

} // namespace lib3d
