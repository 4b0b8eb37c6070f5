/*
 * Carries out the context object's calls on GlEntryPoints and adds what plain GL leaves to its
 * caller: array lengths are checked before pointers are passed, doubles are narrowed to float, and
 * text gets its terminating NUL. Most methods forward at once through gl(). While holding_ is on,
 * scalar float uniforms, single 3x3 and 4x4 matrices, vertex array binds and draws are written to
 * held_ in call order instead, and sendHeld() replays them when the array is full or holding is
 * switched off. GL must be current on the calling thread from getContext() on, because that
 * already sets two switches.
 */
#include "gl/openGL/OpenGLContextDesktop.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace zgl {

namespace {

// Desktop GL enums that the context uses itself and does not carry as properties.
constexpr uint32_t kProgramPointSize = 0x8642;
// Lets filtering cross the edges between cube map faces; getContext() switches it on.
constexpr uint32_t kTextureCubeMapSeamless = 0x884F;
// These pixel-store keys change how far GL reads into client memory during an upload, so
// uploadBytes() asks for their current values when it works out the size.
constexpr uint32_t kUnpackRowLength = 0x0CF2;
constexpr uint32_t kUnpackSkipRows = 0x0CF3;
constexpr uint32_t kUnpackSkipPixels = 0x0CF4;
constexpr uint32_t kUnpackImageHeight = 0x806E;
constexpr uint32_t kUnpackSkipImages = 0x806D;

// Put before shader and program logs alike; the closing newline starts the log on a line of its
// own.
const char* const kInfoLogPrefix = "\nError compiling shader:\n";

// Taking 64 bits lets a GL enum, which is a uint32_t, be widened without turning negative.
std::string text(int64_t v) {
    return kit::numberText(v);
}

// A real as GL's 32-bit float: the common in-range case inline, the rest (NaN, infinities,
// magnitudes beyond the largest float) by the careful conversion that never overflows.
inline float f32(double v) {
    constexpr double kMax = 3.4028234663852886e38;
    // NaN compares false here and so takes the careful path. Written the other way round, as a
    // test for being above kMax, the check would let NaN through to the plain cast.
    if (std::fabs(v) <= kMax) [[likely]] {
        return static_cast<float>(v);
    }
    return detail::toFloat32(v);
}

// Builds the message from both counts. With operation texImage2D, 64 needed, 48 available and what
// set to "bytes of pixels", it reads "texImage2D: needs 64 bytes of pixels but 48 are given"; an
// available count of 1 gives "1 is given".
[[noreturn]] void throwShort(const char* operation, int64_t needed, int64_t available,
                             const char* what) {
    throw kit::RangeError(std::string(operation) + ": needs " + text(needed) + " " + what +
                          " but " + text(available) + (available == 1 ? " is" : " are") + " given");
}

// Sets a lower bound only. Surplus values are accepted, and GL does not read them.
void checkCount(const char* operation, int64_t needed, int64_t available) {
    if (available < needed) {
        throwShort(operation, needed, available, "values");
    }
}

// Must come before the array's length or data is used, since a disposed array has no contents to
// hand over.
void checkLive(const NativeArrayBase& array) {
    if (array.disposed()) {
        throw kit::StateError(std::string(array.className()) + " handed to GL after dispose");
    }
}

// GL keeps the pointer parameter of these calls from the days of client memory; with a buffer
// bound it is read as a byte offset into that buffer. An offset of 12 becomes a pointer with the
// value 12, which is never dereferenced on this side.
const void* byteOffset(int64_t offset) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
}

// Whole items only, the remainder is dropped: 7 floats at 3 per item give 2, and 2 floats give 0.
// GL accepts a count of 0 and then sets nothing.
int32_t count(int64_t elements, int64_t perItem) {
    return static_cast<int32_t>(elements / perItem);
}

} // namespace

// owner_ keeps the table alive and gl_ is the same table as a plain pointer. Members are
// initialized in the order they are declared, so owner_ has to be declared before gl_, or get()
// would run on a pointer not yet constructed.
OpenGLContextDesktop::OpenGLContextDesktop(std::shared_ptr<GlEntryPoints> entryPoints)
    : owner_(std::move(entryPoints)), gl_(owner_.get()) {}

// Held draws.

bool OpenGLContextDesktop::holdDraws(bool on) {
    // Pending calls go out before holding_ changes. If one of them throws, the context is
    // therefore still in holding mode.
    if (!on && heldCount_ != 0) {
        sendHeld();
    }
    // Hands back the previous mode, so a caller can switch holding on for a stretch and afterwards
    // restore what it found, also when stretches are nested.
    return std::exchange(holding_, on);
}

// Claims the next slot of held_, or returns null when calls are to go out directly. The slot
// counts as used as soon as it is returned and still has the fields of whatever call used it
// before, so the caller must fill in every field that sendHeld() reads for this operation.
OpenGLContextDesktop::HeldCall* OpenGLContextDesktop::hold(Held operation) {
    if (!holding_) {
        return nullptr;
    }
    if (heldCount_ == held_.size()) {
        // A full array is replayed and then refilled from the start. Order is kept, because
        // everything replayed here was recorded before the call now asking for a slot.
        sendHeld();
    }
    HeldCall& call = held_[heldCount_++];
    call.operation = operation;
    return &call;
}

// Dereferences the result of hold() untested, so it may be called only while holding_ is true; the
// four scalar uniform methods check that first. Values are narrowed here, at recording time, and
// the replay passes them on as they are.
void OpenGLContextDesktop::holdFloats(Held operation, int32_t location,
                                      std::initializer_list<double> values) {
    HeldCall& call = *hold(operation);
    call.at = location;
    std::transform(values.begin(), values.end(), call.values, f32);
}

// Returns true when the matrix has been recorded and false when the caller has to send it. The
// values are copied, so the caller may change or free its array before the replay.
bool OpenGLContextDesktop::holdMatrix(Held operation, int32_t location, bool transpose,
                                      const GlFloats& values, int64_t size) {
    // One matrix is held; an array of them goes at once.
    if (values.size() != size) {
        // Decided before hold() is called, because hold() would already have claimed a slot and
        // the replay would then send it half filled. For a 3x3 matrix size is 9: exactly 9 values
        // are held, while 18 values, two matrices, are refused.
        return false;
    }
    HeldCall* call = hold(operation);
    if (call == nullptr) {
        return false;
    }
    call->at = location;
    call->transpose = transpose;
    std::copy_n(values.data(), size, call->values);
    return true;
}

// Replays the recorded calls in order through gl_, whereas the direct calls elsewhere use gl().
// The count is cleared first, so if an entry point is missing and throws partway, the calls after
// it are dropped and the ones before it are not sent a second time.
void OpenGLContextDesktop::sendHeld() {
    const size_t count = heldCount_;
    heldCount_ = 0;
    for (size_t i = 0; i < count; ++i) {
        const HeldCall& call = held_[i];
        const float* v = call.values;
        switch (call.operation) {
            case Held::uniform1f:
                gl_->glUniform1f(call.at, v[0]);
                break;
            case Held::uniform2f:
                gl_->glUniform2f(call.at, v[0], v[1]);
                break;
            case Held::uniform3f:
                gl_->glUniform3f(call.at, v[0], v[1], v[2]);
                break;
            case Held::uniform4f:
                gl_->glUniform4f(call.at, v[0], v[1], v[2], v[3]);
                break;
            case Held::uniformMatrix3fv:
                // The count is a constant 1 because holdMatrix() records nothing but single
                // matrices.
                gl_->glUniformMatrix3fv(call.at, 1, call.transpose, v);
                break;
            case Held::uniformMatrix4fv:
                gl_->glUniformMatrix4fv(call.at, 1, call.transpose, v);
                break;
            case Held::bindVertexArray:
                gl_->glBindVertexArray(static_cast<uint32_t>(call.at));
                // Undoes the signed cast made when the bind was recorded; the 32 bits come back
                // unchanged.
                break;
            case Held::drawArrays:
                gl_->glDrawArrays(call.mode, call.at, call.count);
                break;
            case Held::drawElements:
                gl_->glDrawElements(call.mode, call.count, call.type, byteOffset(call.offset));
                break;
        }
    }
}

// Needs a current GL context, since the two switches below are sent at once and make the first
// bindings. A failure to load the GL library therefore surfaces here, as kit::StateError, and not
// at the first draw.
std::shared_ptr<OpenGLContextDesktop> getContext(const kit::Map& options,
                                                 std::shared_ptr<GlEntryPoints> entryPoints) {
    (void)options.find("gl");
    auto context = std::make_shared<OpenGLContextDesktop>(std::move(entryPoints));
    // Desktop GL ignores the point size a vertex shader writes until this is on, whereas web GL
    // has no such switch and honours it always. Shaders written for the web would otherwise draw
    // points of the fixed size.
    context->enable(kProgramPointSize);
    context->enable(kTextureCubeMapSeamless);
    return context;
}

// State and fixed-function switches.

void OpenGLContextDesktop::enable(uint32_t cap) {
    gl()->glEnable(cap);
}
void OpenGLContextDesktop::disable(uint32_t cap) {
    gl()->glDisable(cap);
}
void OpenGLContextDesktop::blendEquation(uint32_t mode) {
    gl()->glBlendEquation(mode);
}
void OpenGLContextDesktop::blendEquationSeparate(uint32_t modeRGB, uint32_t modeAlpha) {
    gl()->glBlendEquationSeparate(modeRGB, modeAlpha);
}
void OpenGLContextDesktop::blendFunc(uint32_t sfactor, uint32_t dfactor) {
    gl()->glBlendFunc(sfactor, dfactor);
}
void OpenGLContextDesktop::blendFuncSeparate(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                                             uint32_t dstAlpha) {
    gl()->glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}
void OpenGLContextDesktop::colorMask(bool red, bool green, bool blue, bool alpha) {
    // A bool widens to exactly 0 or 1, which are GL's false and true.
    gl()->glColorMask(red, green, blue, alpha);
}
void OpenGLContextDesktop::depthFunc(uint32_t func) {
    gl()->glDepthFunc(func);
}
void OpenGLContextDesktop::depthMask(bool flag) {
    gl()->glDepthMask(flag);
}
void OpenGLContextDesktop::cullFace(uint32_t mode) {
    gl()->glCullFace(mode);
}
void OpenGLContextDesktop::frontFace(uint32_t mode) {
    gl()->glFrontFace(mode);
}
void OpenGLContextDesktop::lineWidth(double width) {
    gl()->glLineWidth(f32(width));
}
void OpenGLContextDesktop::polygonOffset(double factor, double units) {
    gl()->glPolygonOffset(f32(factor), f32(units));
}
void OpenGLContextDesktop::clearColor(double red, double green, double blue, double alpha) {
    gl()->glClearColor(f32(red), f32(green), f32(blue), f32(alpha));
}
void OpenGLContextDesktop::clearDepth(double depth) {
    // The float form of the call, so the depth loses double precision here; GL clamps it to 0 to
    // 1.
    gl()->glClearDepthf(f32(depth));
}
void OpenGLContextDesktop::clearStencil(int32_t s) {
    gl()->glClearStencil(s);
}
void OpenGLContextDesktop::clear(uint32_t mask) {
    gl()->glClear(mask);
}
void OpenGLContextDesktop::viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    gl()->glViewport(x, y, width, height);
}
void OpenGLContextDesktop::scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    gl()->glScissor(x, y, width, height);
}

void OpenGLContextDesktop::pixelStorei(uint32_t pname, int32_t param) {
    // The two web-only keys mean nothing to desktop GL (it would only raise INVALID_ENUM): the
    // renderer flips and premultiplies on the CPU.
    if (pname == UNPACK_FLIP_Y_WEBGL || pname == UNPACK_PREMULTIPLY_ALPHA_WEBGL) {
        return;
    }
    gl()->glPixelStorei(pname, param);
}

// Plain GL calls: the state cache's reset sends all three after every UI draw, so a stub would
// leave the UI's stencil state in place and print a line per frame.
void OpenGLContextDesktop::stencilFunc(uint32_t func, int32_t ref, uint32_t mask) {
    gl()->glStencilFunc(func, ref, mask);
}
void OpenGLContextDesktop::stencilOp(uint32_t fail, uint32_t zfail, uint32_t zpass) {
    gl()->glStencilOp(fail, zfail, zpass);
}
void OpenGLContextDesktop::stencilMask(uint32_t mask) {
    gl()->glStencilMask(mask);
}
void OpenGLContextDesktop::flush() {
    gl()->glFlush();
}

// GL objects.

Buffer OpenGLContextDesktop::createBuffer() {
    // Starts at 0, GL's name for no object, so a call that fails and writes nothing yields 0 and
    // not a random name. The other create methods that pass an address do the same.
    uint32_t name = 0;
    gl()->glGenBuffers(1, &name);
    return Buffer{name};
}
uint32_t OpenGLContextDesktop::createTexture() {
    uint32_t name = 0;
    gl()->glGenTextures(1, &name);
    return name;
}
uint32_t OpenGLContextDesktop::createFramebuffer() {
    uint32_t name = 0;
    gl()->glGenFramebuffers(1, &name);
    return name;
}
uint32_t OpenGLContextDesktop::createRenderbuffer() {
    uint32_t name = 0;
    gl()->glGenRenderbuffers(1, &name);
    return name;
}
uint32_t OpenGLContextDesktop::createVertexArray() {
    uint32_t name = 0;
    gl()->glGenVertexArrays(1, &name);
    return name;
}
uint32_t OpenGLContextDesktop::createProgram() {
    return gl()->glCreateProgram();
}
uint32_t OpenGLContextDesktop::createShader(uint32_t type) {
    return gl()->glCreateShader(type);
}

// GL takes an array of names, so one name is passed as an array of length 1. Name 0 is silently
// ignored by GL, here and in the delete methods for the other objects.
void OpenGLContextDesktop::deleteBuffer(const Buffer& buffer) {
    gl()->glDeleteBuffers(1, &buffer.bufferId);
}
void OpenGLContextDesktop::deleteTexture(uint32_t texture) {
    gl()->glDeleteTextures(1, &texture);
}
void OpenGLContextDesktop::deleteFramebuffer(uint32_t framebuffer) {
    gl()->glDeleteFramebuffers(1, &framebuffer);
}
void OpenGLContextDesktop::deleteRenderbuffer(uint32_t renderbuffer) {
    gl()->glDeleteRenderbuffers(1, &renderbuffer);
}
void OpenGLContextDesktop::deleteVertexArray(uint32_t vertexArray) {
    gl()->glDeleteVertexArrays(1, &vertexArray);
}
void OpenGLContextDesktop::deleteProgram(uint32_t program) {
    gl()->glDeleteProgram(program);
}
void OpenGLContextDesktop::deleteShader(uint32_t shader) {
    gl()->glDeleteShader(shader);
}

void OpenGLContextDesktop::bindBuffer(uint32_t target, const Buffer& buffer) {
    gl()->glBindBuffer(target, buffer.bufferId);
}
void OpenGLContextDesktop::bindTexture(uint32_t target, uint32_t texture) {
    gl()->glBindTexture(target, texture);
}
void OpenGLContextDesktop::activeTexture(uint32_t texture) {
    gl()->glActiveTexture(texture);
}
void OpenGLContextDesktop::bindFramebuffer(uint32_t target, std::optional<uint32_t> framebuffer) {
    // No value means name 0, which is the window's default framebuffer and not merely an unbound
    // state.
    gl()->glBindFramebuffer(target, framebuffer.value_or(0));
}
void OpenGLContextDesktop::bindRenderbuffer(uint32_t target, std::optional<uint32_t> renderbuffer) {
    // Here name 0 does mean that nothing is bound.
    gl()->glBindRenderbuffer(target, renderbuffer.value_or(0));
}
// Recorded together with the draws, because a held draw has to run with the vertex array that was
// bound when it was issued.
void OpenGLContextDesktop::bindVertexArray(uint32_t vertexArray) {
    if (HeldCall* call = hold(Held::bindVertexArray)) {
        // The slot's at field is signed and shared with locations and first vertices. The cast
        // keeps the bits: 4294967295 is stored as -1 and turns back into 4294967295 in sendHeld().
        call->at = static_cast<int32_t>(vertexArray);
        return;
    }
    gl()->glBindVertexArray(vertexArray);
}

// Buffers, vertex attributes and drawing.

void OpenGLContextDesktop::bufferData(uint32_t target, int64_t size, const NativeArrayBase& data,
                                      uint32_t usage) {
    checkLive(data);
    // GL reads size bytes from the pointer without knowing where the array ends, so the limit has
    // to be enforced here. A size below the array's length is fine and uploads its first bytes.
    if (size < 0 || size > data.lengthInBytes()) {
        throwShort("bufferData", size, data.lengthInBytes(), "bytes");
    }
    gl()->glBufferData(target, size, data.rawData(), usage);
}

void OpenGLContextDesktop::bufferSubData(uint32_t target, int64_t dstByteOffset,
                                         const NativeArrayBase& data, int64_t srcOffset,
                                         int64_t size) {
    checkLive(data);
    // srcOffset counts elements of the array, size counts bytes.
    if (srcOffset < 0 || srcOffset > data.length()) {
        throw kit::RangeError("bufferSubData: source offset " + text(srcOffset) +
                              " is outside the array of " + text(data.length()) + " elements");
    }
    // Converts elements to bytes. With 4-byte elements, a srcOffset of 3 starts at byte 12, and an
    // array of 40 bytes then has 28 left to send.
    const int64_t start = srcOffset * data.oneByteSize();
    // Compared by subtraction because start + size could overflow for a huge size, while the
    // array's length minus start cannot go below 0 after the check above.
    if (size < 0 || size > data.lengthInBytes() - start) {
        throwShort("bufferSubData", size, data.lengthInBytes() - start, "bytes");
    }
    gl()->glBufferSubData(target, dstByteOffset, size,
                          static_cast<const std::byte*>(data.rawData()) + start);
}

void OpenGLContextDesktop::vertexAttribPointer(uint32_t index, int32_t size, uint32_t type,
                                               bool normalized, int32_t stride, int64_t offset) {
    // The pointer refers to the buffer bound as the array buffer at this moment, so that buffer
    // has to be bound before the call; GL remembers it with the attribute.
    gl()->glVertexAttribPointer(index, size, type, normalized, stride, byteOffset(offset));
}
void OpenGLContextDesktop::vertexAttribIPointer(uint32_t index, int32_t size, uint32_t type,
                                                int32_t stride, int64_t offset) {
    // Integers reach the shader as integers through this form, which is why it has no normalized
    // flag; the other form converts them to float.
    gl()->glVertexAttribIPointer(index, size, type, stride, byteOffset(offset));
}
void OpenGLContextDesktop::vertexAttribDivisor(uint32_t index, uint32_t divisor) {
    gl()->glVertexAttribDivisor(index, divisor);
}
void OpenGLContextDesktop::enableVertexAttribArray(uint32_t index) {
    gl()->glEnableVertexAttribArray(index);
}
void OpenGLContextDesktop::disableVertexAttribArray(uint32_t index) {
    gl()->glDisableVertexAttribArray(index);
}
void OpenGLContextDesktop::vertexAttrib1fv(uint32_t index, const GlFloats& values) {
    // GL reads a fixed number of floats through the pointer and is told no length, so a short
    // array must be stopped before the call. The same holds for the three methods that follow.
    checkCount("vertexAttrib1fv", 1, values.size());
    gl()->glVertexAttrib1fv(index, values.data());
}
void OpenGLContextDesktop::vertexAttrib2fv(uint32_t index, const GlFloats& values) {
    checkCount("vertexAttrib2fv", 2, values.size());
    gl()->glVertexAttrib2fv(index, values.data());
}
void OpenGLContextDesktop::vertexAttrib3fv(uint32_t index, const GlFloats& values) {
    checkCount("vertexAttrib3fv", 3, values.size());
    gl()->glVertexAttrib3fv(index, values.data());
}
void OpenGLContextDesktop::vertexAttrib4fv(uint32_t index, const GlFloats& values) {
    checkCount("vertexAttrib4fv", 4, values.size());
    gl()->glVertexAttrib4fv(index, values.data());
}
void OpenGLContextDesktop::drawArrays(uint32_t mode, int32_t first, int32_t count) {
    // The held copy records just the draw's parameters. Vertex data is read when the replay runs,
    // not now.
    if (HeldCall* call = hold(Held::drawArrays)) {
        call->mode = mode;
        call->at = first;
        call->count = count;
        return;
    }
    gl()->glDrawArrays(mode, first, count);
}
void OpenGLContextDesktop::drawElements(uint32_t mode, int32_t count, uint32_t type,
                                        int64_t offset) {
    if (HeldCall* call = hold(Held::drawElements)) {
        call->mode = mode;
        call->count = count;
        call->type = type;
        // Kept as a number and turned into a pointer by byteOffset() at the replay, as the direct
        // call below does.
        call->offset = offset;
        return;
    }
    gl()->glDrawElements(mode, count, type, byteOffset(offset));
}
void OpenGLContextDesktop::drawBuffers(const GlUints& buffers) {
    // The list replaces the whole set of draw buffers: outputs beyond its end are switched off, so
    // an empty list switches off all of them.
    gl()->glDrawBuffers(static_cast<int32_t>(buffers.size()), buffers.data());
}

// Textures.

int64_t OpenGLContextDesktop::uploadBytes(const char* operation, int32_t width, int32_t height,
                                          int32_t depth, uint32_t format, uint32_t type,
                                          bool threeD) {
    // An empty or negative size needs no bytes and returns 0, so it passes the length check and GL
    // itself judges the dimensions. The format and type are still verified.
    if (width <= 0 || height <= 0 || depth <= 0) {
        // Asks about a single pixel with a default layout, which is enough to learn whether the
        // pair is known and takes no GL queries.
        if (unpackBytes({}, 1, 1, 1, format, type) < 0) {
            throw kit::ArgumentError(std::string(operation) + ": pixel format " + text(format) +
                                     " with type " + text(type) + " is not known");
        }
        return 0;
    }
    UnpackLayout layout;
    // Read back from GL instead of tracked here, so the size follows whatever pixelStorei() last
    // set. Alignment pads rows: a row of 3 RGB pixels in bytes is 9 bytes long, but at alignment 4
    // the next row starts 12 bytes on.
    layout.alignment = getIntegerv(UNPACK_ALIGNMENT);
    layout.rowLength = getIntegerv(kUnpackRowLength);
    layout.skipPixels = getIntegerv(kUnpackSkipPixels);
    layout.skipRows = getIntegerv(kUnpackSkipRows);
    // Two-dimensional uploads ignore the image height and image skips.
    layout.imageHeight = threeD ? getIntegerv(kUnpackImageHeight) : 0;
    layout.skipImages = threeD ? getIntegerv(kUnpackSkipImages) : 0;
    const int64_t bytes = unpackBytes(layout, width, height, depth, format, type);
    // A negative size is how unpackBytes() reports a format and type pair it does not know; it
    // must not reach the comparison in checkPixels(), which it would always pass.
    if (bytes < 0) {
        throw kit::ArgumentError(std::string(operation) + ": pixel format " + text(format) +
                                 " with type " + text(type) + " is not known");
    }
    return bytes;
}

void OpenGLContextDesktop::checkPixels(const char* operation, const GlPixels& pixels, int32_t width,
                                       int32_t height, int32_t depth, uint32_t format,
                                       uint32_t type, bool threeD) {
    // With no pixels there is no length to compare. The texImage calls accept a null pointer as a
    // request for storage without contents.
    if (pixels.isNull()) {
        return;
    }
    const int64_t needed = uploadBytes(operation, width, height, depth, format, type, threeD);
    // More bytes than needed are accepted. If uploadBytes() gives 64 and the pixels hold 48, the
    // upload is refused before GL could read past the end.
    if (needed > pixels.byteLength()) {
        throwShort(operation, needed, pixels.byteLength(), "bytes of pixels");
    }
}

void OpenGLContextDesktop::texImage2D(uint32_t target, int32_t level, int32_t internalformat,
                                      int32_t width, int32_t height, int32_t border,
                                      uint32_t format, uint32_t type, const GlPixels& pixels) {
    // Depth 1 and a false threeD make the check treat the image as a single layer.
    checkPixels("texImage2D", pixels, width, height, 1, format, type, false);
    gl()->glTexImage2D(target, level, internalformat, width, height, border, format, type,
                       pixels.data());
}
void OpenGLContextDesktop::texImage3D(uint32_t target, int32_t level, int32_t internalformat,
                                      int32_t width, int32_t height, int32_t depth, int32_t border,
                                      uint32_t format, uint32_t type, const GlPixels& pixels) {
    // The true flag brings the image height and skipped images into the size, as GL applies them
    // to uploads with depth.
    checkPixels("texImage3D", pixels, width, height, depth, format, type, true);
    gl()->glTexImage3D(target, level, internalformat, width, height, depth, border, format, type,
                       pixels.data());
}
void OpenGLContextDesktop::texSubImage2D(uint32_t target, int32_t level, int32_t xoffset,
                                         int32_t yoffset, int32_t width, int32_t height,
                                         uint32_t format, uint32_t type, const GlPixels& pixels) {
    checkPixels("texSubImage2D", pixels, width, height, 1, format, type, false);
    gl()->glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type,
                          pixels.data());
}
void OpenGLContextDesktop::texSubImage3D(uint32_t target, int32_t level, int32_t xoffset,
                                         int32_t yoffset, int32_t zoffset, int32_t width,
                                         int32_t height, int32_t depth, uint32_t format,
                                         uint32_t type, const GlPixels& pixels) {
    checkPixels("texSubImage3D", pixels, width, height, depth, format, type, true);
    gl()->glTexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format,
                          type, pixels.data());
}
void OpenGLContextDesktop::texStorage2D(uint32_t target, int32_t levels, uint32_t internalformat,
                                        int32_t width, int32_t height) {
    // Storage made this way is immutable: size and format are fixed for the texture's life, and
    // contents are filled in afterwards by the texSubImage calls.
    gl()->glTexStorage2D(target, levels, internalformat, width, height);
}
void OpenGLContextDesktop::texStorage3D(uint32_t target, int32_t levels, uint32_t internalformat,
                                        int32_t width, int32_t height, int32_t depth) {
    gl()->glTexStorage3D(target, levels, internalformat, width, height, depth);
}
void OpenGLContextDesktop::texParameteri(uint32_t target, uint32_t pname, int32_t param) {
    gl()->glTexParameteri(target, pname, param);
}
void OpenGLContextDesktop::texParameterf(uint32_t target, uint32_t pname, double param) {
    gl()->glTexParameterf(target, pname, f32(param));
}
void OpenGLContextDesktop::generateMipmap(uint32_t target) {
    gl()->glGenerateMipmap(target);
}

// Framebuffers and renderbuffers.

void OpenGLContextDesktop::framebufferTexture2D(uint32_t target, uint32_t attachment,
                                                uint32_t textarget, uint32_t texture,
                                                int32_t level) {
    gl()->glFramebufferTexture2D(target, attachment, textarget, texture, level);
}
void OpenGLContextDesktop::framebufferRenderbuffer(uint32_t target, uint32_t attachment,
                                                   uint32_t renderbuffertarget,
                                                   uint32_t renderbuffer) {
    gl()->glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
void OpenGLContextDesktop::renderbufferStorage(uint32_t target, uint32_t internalformat,
                                               int32_t width, int32_t height) {
    gl()->glRenderbufferStorage(target, internalformat, width, height);
}
void OpenGLContextDesktop::renderbufferStorageMultisample(uint32_t target, int32_t samples,
                                                          uint32_t internalformat, int32_t width,
                                                          int32_t height) {
    gl()->glRenderbufferStorageMultisample(target, samples, internalformat, width, height);
}
void OpenGLContextDesktop::blitFramebuffer(int32_t srcX0, int32_t srcY0, int32_t srcX1,
                                           int32_t srcY1, int32_t dstX0, int32_t dstY0,
                                           int32_t dstX1, int32_t dstY1, uint32_t mask,
                                           uint32_t filter) {
    gl()->glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}
// Does nothing on purpose of the call's meaning: invalidating only permits a driver to discard
// contents, so keeping them is also a valid result.
void OpenGLContextDesktop::invalidateFramebuffer(uint32_t, const GlUints&) {}

// Shaders and programs.

void OpenGLContextDesktop::shaderSource(uint32_t shader, std::string_view source) {
    // A string_view need not end in a NUL, and the null length array below tells GL to read up to
    // one. GL copies the source during the call, so this copy may end with the method. A NUL
    // inside the source would cut it short there.
    const std::string copy(source);
    const char* text = copy.c_str();
    gl()->glShaderSource(shader, 1, &text, nullptr);
}
void OpenGLContextDesktop::compileShader(uint32_t shader) {
    gl()->glCompileShader(shader);
}
int32_t OpenGLContextDesktop::getShaderParameter(uint32_t shader, uint32_t pname) {
    int32_t value = 0;
    gl()->glGetShaderiv(shader, pname, &value);
    return value;
}

std::optional<std::string> OpenGLContextDesktop::getShaderInfoLog(uint32_t shader) {
    int32_t length = 0;
    gl()->glGetShaderiv(shader, INFO_LOG_LENGTH, &length);
    // 0 is no log, 1 would be the terminating NUL alone.
    if (length < 2) {
        return std::nullopt;
    }
    // The length GL reports includes the terminating NUL, so the buffer is exactly large enough
    // for the whole log.
    std::string log(static_cast<size_t>(length), '\0');
    gl()->glGetShaderInfoLog(shader, length, nullptr, log.data());
    // Cuts the string at the first NUL, so that neither the terminator nor unused bytes remain in
    // the result.
    log.resize(strnlen(log.data(), log.size()));
    return kInfoLogPrefix + log;
}

void OpenGLContextDesktop::attachShader(uint32_t program, uint32_t shader) {
    gl()->glAttachShader(program, shader);
}
void OpenGLContextDesktop::bindAttribLocation(uint32_t program, uint32_t index,
                                              std::string_view name) {
    // The temporary string provides the NUL and lives until the call returns, which suffices
    // because GL copies the name. The binding takes effect at the next linkProgram(), not in a
    // program already linked.
    gl()->glBindAttribLocation(program, index, std::string(name).c_str());
}
void OpenGLContextDesktop::linkProgram(uint32_t program) {
    gl()->glLinkProgram(program);
}
int32_t OpenGLContextDesktop::getProgramParameter(uint32_t program, uint32_t pname) {
    int32_t value = 0;
    gl()->glGetProgramiv(program, pname, &value);
    return value;
}

std::optional<std::string> OpenGLContextDesktop::getProgramInfoLog(uint32_t program) {
    int32_t length = 0;
    gl()->glGetProgramiv(program, INFO_LOG_LENGTH, &length);
    // Just a length of 0 counts as no log here. A length of 1, the NUL alone, gives the prefix
    // with nothing after it.
    if (length < 1) {
        return std::nullopt;
    }
    std::string log(static_cast<size_t>(length), '\0');
    gl()->glGetProgramInfoLog(program, length, nullptr, log.data());
    log.resize(strnlen(log.data(), log.size()));
    return kInfoLogPrefix + log;
}

void OpenGLContextDesktop::useProgram(uint32_t program) {
    gl()->glUseProgram(program);
}

namespace {

// The name buffer holds 100 bytes and GL is told 99, so a cut name always ends in a NUL.
template <class Query>
ActiveInfo activeInfo(Query query) {
    int32_t length = 0;
    int32_t size = 0;
    uint32_t type = 0;
    char name[100] = {};
    // The size passed to GL includes the NUL, so names of up to 98 characters come back whole and
    // longer ones are cut. If GL rejects the index it writes nothing, and the initial values give
    // an empty name with size 0 and type 0.
    query(99, &length, &size, &type, name);
    return ActiveInfo{std::string(name, strnlen(name, sizeof name)), size, type};
}

} // namespace

ActiveInfo OpenGLContextDesktop::getActiveUniform(uint32_t program, uint32_t index) {
    // The lambda adds the program and index to the parameters that activeInfo() supplies.
    // Capturing by reference is sound because activeInfo() calls it before returning and does not
    // keep it.
    return activeInfo(
            [&](int32_t bufSize, int32_t* length, int32_t* size, uint32_t* type, char* name) {
                gl()->glGetActiveUniform(program, index, bufSize, length, size, type, name);
            });
}
ActiveInfo OpenGLContextDesktop::getActiveAttrib(uint32_t program, uint32_t index) {
    return activeInfo(
            [&](int32_t bufSize, int32_t* length, int32_t* size, uint32_t* type, char* name) {
                gl()->glGetActiveAttrib(program, index, bufSize, length, size, type, name);
            });
}
int32_t OpenGLContextDesktop::getUniformLocation(uint32_t program, std::string_view name) {
    // GL answers -1 for a name that is not an active uniform, and ignores uniform values sent to
    // location -1.
    return gl()->glGetUniformLocation(program, std::string(name).c_str());
}
int32_t OpenGLContextDesktop::getAttribLocation(uint32_t program, std::string_view name) {
    return gl()->glGetAttribLocation(program, std::string(name).c_str());
}

// Uniforms. Vector forms send as many whole items as the values hold; the fixed single-item forms
// need a whole item.

void OpenGLContextDesktop::uniform1i(int32_t location, int32_t x) {
    // Integer uniforms have no held form, so they take this direct path in either mode.
    gl()->glUniform1i(location, x);
}
void OpenGLContextDesktop::uniform1ui(int32_t location, uint32_t x) {
    gl()->glUniform1ui(location, x);
}
void OpenGLContextDesktop::uniform1f(int32_t location, double x) {
    // Tested here because holdFloats() relies on it. In this mode nothing reaches GL until
    // sendHeld() runs.
    if (holding_) {
        return holdFloats(Held::uniform1f, location, {x});
    }
    gl()->glUniform1f(location, f32(x));
}
void OpenGLContextDesktop::uniform2f(int32_t location, double x, double y) {
    if (holding_) {
        return holdFloats(Held::uniform2f, location, {x, y});
    }
    gl()->glUniform2f(location, f32(x), f32(y));
}
void OpenGLContextDesktop::uniform3f(int32_t location, double x, double y, double z) {
    if (holding_) {
        return holdFloats(Held::uniform3f, location, {x, y, z});
    }
    gl()->glUniform3f(location, f32(x), f32(y), f32(z));
}
void OpenGLContextDesktop::uniform4f(int32_t location, double x, double y, double z, double w) {
    if (holding_) {
        return holdFloats(Held::uniform4f, location, {x, y, z, w});
    }
    gl()->glUniform4f(location, f32(x), f32(y), f32(z), f32(w));
}
void OpenGLContextDesktop::uniform1fv(int32_t location, const GlFloats& values) {
    // The array form is sent directly even while holding, since a held slot has room for a fixed
    // number of values and arrays can be of any length.
    gl()->glUniform1fv(location, count(values.size(), 1), values.data());
}
void OpenGLContextDesktop::uniform2fv(int32_t location, const GlFloats& values) {
    gl()->glUniform2fv(location, count(values.size(), 2), values.data());
}
void OpenGLContextDesktop::uniform3fv(int32_t location, const GlFloats& values) {
    gl()->glUniform3fv(location, count(values.size(), 3), values.data());
}
void OpenGLContextDesktop::uniform4fv(int32_t location, const GlFloats& values) {
    gl()->glUniform4fv(location, count(values.size(), 4), values.data());
}
void OpenGLContextDesktop::uniform1iv(int32_t location, const GlInts& values) {
    gl()->glUniform1iv(location, count(values.size(), 1), values.data());
}
// The two-vector form sends the items its count names, and the values must hold them.
void OpenGLContextDesktop::uniform2iv(int32_t location, int32_t itemCount, const GlInts& values) {
    if (itemCount < 0) {
        throw kit::RangeError("uniform2iv: count " + text(itemCount) + " is negative");
    }
    // The product is formed in 64 bits: an itemCount of 1500000000 needs 3000000000 values, which
    // would overflow 32 bits and could slip past the check.
    checkCount("uniform2iv", int64_t{itemCount} * 2, values.size());
    gl()->glUniform2iv(location, itemCount, values.data());
}
// The other integer vector forms need one whole item and, like the float forms, send every whole
// item the values hold, so that an integer-vector array uniform is uploaded whole.
void OpenGLContextDesktop::uniform3iv(int32_t location, const GlInts& values) {
    checkCount("uniform3iv", 3, values.size());
    // For 7 values this sends 2 items and leaves the last value out; 2 values have already been
    // refused by the check.
    gl()->glUniform3iv(location, count(values.size(), 3), values.data());
}
void OpenGLContextDesktop::uniform4iv(int32_t location, const GlInts& values) {
    checkCount("uniform4iv", 4, values.size());
    gl()->glUniform4iv(location, count(values.size(), 4), values.data());
}
void OpenGLContextDesktop::uniform1uiv(int32_t location, const GlUints& values) {
    gl()->glUniform1uiv(location, count(values.size(), 1), values.data());
}
void OpenGLContextDesktop::uniform2uiv(int32_t location, const GlUints& values) {
    gl()->glUniform2uiv(location, count(values.size(), 2), values.data());
}
void OpenGLContextDesktop::uniform3uiv(int32_t location, const GlUints& values) {
    // The unsigned forms set no minimum: 2 values make 0 items of 3, and GL then changes nothing.
    gl()->glUniform3uiv(location, count(values.size(), 3), values.data());
}
void OpenGLContextDesktop::uniform4uiv(int32_t location, const GlUints& values) {
    gl()->glUniform4uiv(location, count(values.size(), 4), values.data());
}
void OpenGLContextDesktop::uniformMatrix2fv(int32_t location, bool transpose,
                                            const GlFloats& values) {
    // Four floats per matrix. This size has no held form and goes out directly.
    gl()->glUniformMatrix2fv(location, count(values.size(), 4), transpose, values.data());
}
void OpenGLContextDesktop::uniformMatrix3fv(int32_t location, bool transpose,
                                            const GlFloats& values) {
    // Falls through to the direct call when holding is off or when the values are not exactly one
    // matrix; 18 values are then sent as 2 matrices.
    if (!holdMatrix(Held::uniformMatrix3fv, location, transpose, values, 9)) {
        gl()->glUniformMatrix3fv(location, count(values.size(), 9), transpose, values.data());
    }
}
void OpenGLContextDesktop::uniformMatrix4fv(int32_t location, bool transpose,
                                            const GlFloats& values) {
    if (!holdMatrix(Held::uniformMatrix4fv, location, transpose, values, 16)) {
        gl()->glUniformMatrix4fv(location, count(values.size(), 16), transpose, values.data());
    }
}

// Queries.

int32_t OpenGLContextDesktop::getIntegerv(uint32_t pname) {
    // Room for the largest answer of the supported keys (a box of four).
    int32_t values[4] = {};
    // GL writes as many integers as the key has, with no length given, so a key with more than
    // four values must not be passed. For an unknown key GL writes nothing and the result is the
    // initial 0.
    gl()->glGetIntegerv(pname, values);
    return values[0];
}

int32_t OpenGLContextDesktop::getParameter(uint32_t pname) {
    // Works as an allow-list: a key outside it is refused before GL sees it. Before adding one,
    // check that its answer fits the four integers in getIntegerv().
    switch (pname) {
        case MAX_TEXTURE_IMAGE_UNITS:
        case MAX_VERTEX_TEXTURE_IMAGE_UNITS:
        case MAX_TEXTURE_SIZE:
        case MAX_CUBE_MAP_TEXTURE_SIZE:
        case MAX_VERTEX_ATTRIBS:
        case MAX_VERTEX_UNIFORM_VECTORS:
        case MAX_VARYING_VECTORS:
        case MAX_FRAGMENT_UNIFORM_VECTORS:
        case MAX_SAMPLES:
        case MAX_COMBINED_TEXTURE_IMAGE_UNITS:
        // The two boxes have four values but the return type carries one, so the caller gets the
        // first: a viewport of 10, 20, 300, 200 answers 10.
        case SCISSOR_BOX:
        case VIEWPORT:
        case MAX_TEXTURE_MAX_ANISOTROPY_EXT:
            return getIntegerv(pname);
        default:
            throw kit::ArgumentError(" OpenGL getParameter key: " + text(pname) +
                                     " is not support ");
    }
}

// Ignores the name asked for and returns the full list, so a caller has to search it. The names
// are fetched one by one by index, since core-profile GL no longer offers them as a single string.
std::vector<std::string> OpenGLContextDesktop::getExtension(std::string_view) {
    const int32_t n = getIntegerv(NUM_EXTENSIONS);
    std::vector<std::string> names;
    names.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* name = gl()->glGetStringi(EXTENSIONS, static_cast<uint32_t>(i));
        // Building a std::string from a null pointer is undefined, so this is stopped first. One
        // missing name fails the whole query; no partial list is returned.
        if (name == nullptr) {
            throw kit::StateError("getExtension: GL gives no name for extension " + text(i));
        }
        names.emplace_back(reinterpret_cast<const char*>(name));
    }
    return names;
}

uint32_t OpenGLContextDesktop::getError() {
    // Reading an error also clears it in GL, so a second call does not report the same one again.
    return gl()->glGetError();
}

} // namespace zgl
