/*
 * Issues draw calls, through drawArrays for plain vertices and drawElements for indexed ones, and
 * then adds the draw to the shared statistics. A start or count that does not fit a non-negative
 * 32-bit integer throws before GL is called, so a refused draw is not counted either. The mode,
 * and for indexed draws the element type and size, must already be set, since render just reads
 * them.
 */
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"

#include "kit/Checked.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"

#include <limits>

namespace lib3d {

namespace {

// GL takes 32-bit counts and firsts; a larger request is a caller's fault, not a wrapped draw.
[[noreturn]] __attribute__((noinline, cold)) void outOfRange(int64_t v, const char* what) {
    throw kit::RangeError(std::string("draw ") + what + " out of range: " + kit::numberText(v));
}

// Inline, with the throw out of line: it runs twice per draw.
inline int32_t glInt(int64_t v, const char* what) {
    // The largest value let through is 2147483647; both 2147483648 and -1 throw.
    if (v < 0 || v > std::numeric_limits<int32_t>::max()) {
        outOfRange(v, what);
    }
    return static_cast<int32_t>(v);
}

} // namespace

void BaseWebGLBufferRenderer::setIndex(const BufferRecord& value) {
    throw kit::StateError(" BaseWebGLBufferRenderer.setIndex value: {buffer: " +
                          kit::numberText(static_cast<int64_t>(value.buffer.bufferId)) +
                          ", type: " + kit::numberText(value.type) +
                          ", bytesPerElement: " + kit::numberText(value.bytesPerElement) +
                          ", version: " + kit::numberText(value.version) + "}  ");
}

WebGLBufferRenderer::WebGLBufferRenderer(std::shared_ptr<zgl::GlContext> gl,
                                         std::shared_ptr<WebGLInfo> info,
                                         std::shared_ptr<WebGLCapabilities>)
    : gl(std::move(gl)), info(std::move(info)) {}

void WebGLBufferRenderer::render(int64_t start, int64_t count) {
    gl->drawArrays(mode, glInt(start, "start"), glInt(count, "count"));
    info->update(count, mode, 1);
}

WebGLIndexedBufferRenderer::WebGLIndexedBufferRenderer(std::shared_ptr<zgl::GlContext> gl,
                                                       std::shared_ptr<WebGLInfo> info,
                                                       std::shared_ptr<WebGLCapabilities>)
    : gl(std::move(gl)), info(std::move(info)) {}

void WebGLIndexedBufferRenderer::render(int64_t start, int64_t count) {
    // Called for its check alone: the result is dropped because drawElements gets a byte offset,
    // not start itself.
    glInt(start, "start");
    // Most draws start at the first index.
    const int64_t offset = start == 0 ? 0 : kit::saturatingMul(start, bytesPerElement);
    // The offset is in bytes: start 300 with 2-byte elements gives 600. It is 64-bit because the
    // product can pass the 32-bit range even when start does not.
    gl->drawElements(mode, glInt(count, "count"), type, offset);
    info->update(count, mode, 1);
}

} // namespace lib3d
