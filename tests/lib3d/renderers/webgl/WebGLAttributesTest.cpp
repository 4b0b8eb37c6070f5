// Attribute buffers on the real context: each case is a setup, an action and the exact GL calls.
#include "lib3d/renderers/webgl/WebGLAttributes.h"

#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLState.h"

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;

// The values run 0, 1, 2 and so on up to n - 1. n counts floats, not vertices: floats(9) is three
// items of 3 and 36 bytes, floats(16, 4) is four items of 4 and 64 bytes.
std::shared_ptr<Float32BufferAttribute> floats(int64_t n, int64_t itemSize = 3) {
    std::vector<double> values(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] = static_cast<double>(i);
    }
    return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values), itemSize);
}

// Spells a buffer the way the recorded calls do, so it can be pasted into expected strings. A null
// record gives "none", so a lost record shows up as a failed comparison instead of a crash.
std::string name(const BufferRecord* record) {
    return record ? "Buffer(" + std::to_string(record->buffer.bufferId) + ")" : "none";
}

class WebGLAttributesTest : public RenderTest {
protected:
    // The base set-up runs first because the rest works through gl.
    void SetUp() override {
        RenderTest::SetUp();
        // Index buffers are vertex-array state: one is bound, as before every draw.
        vao = gl->createVertexArray();
        gl->bindVertexArray(vao);
        attributes = std::make_unique<WebGLAttributes>(gl);
        // Without arguments, clear() empties the list of recorded calls. Otherwise the vertex
        // array set-up above would show up in the first expected list of every case.
        gl->clear();
    }
    // The attributes are dropped before the base class tears down, and the vertex array is unbound
    // before it is deleted.
    void TearDown() override {
        attributes.reset();
        realContext()->bindVertexArray(0);
        realContext()->deleteVertexArray(vao);
        RenderTest::TearDown();
    }

    uint32_t vao = 0;
    std::unique_ptr<WebGLAttributes> attributes;
};

TEST_F(WebGLAttributesTest, VersionsDecideUploads) {
    auto position = floats(9);
    // No record exists yet, so this update creates the buffer and uploads everything: 9 floats of
    // 4 bytes are 36 bytes.
    attributes->update(position, C::ARRAY_BUFFER);
    const BufferRecord* record = attributes->get(position);
    ASSERT_NE(record, nullptr);
    const std::string b = name(record);
    EXPECT_EQ(gl->calls(), (Calls{"createBuffer()", "bindBuffer(34962, " + b + ")",
                                  "bufferData(34962, 36, Float32Array(9), 35044)"}));
    EXPECT_EQ(record->type, C::FLOAT);
    EXPECT_EQ(record->bytesPerElement, 4);
    EXPECT_EQ(record->version, 0);

    // The rows share one attribute and run in order, each starting from the version and range the
    // previous one left. The row after the range of 4 from 2 only proves that the range was used
    // up because it follows it, so keep the order.
    struct Row {
        const char* name;
        std::function<void()> action;
        Calls expected;
    };
    const Row rows[] = {
            {"an equal version uploads nothing", [] {}, {}},
            {"a version bump writes the whole array",
             [&] { position->needsUpdate(); },
             {"bindBuffer(34962, " + b + ")", "bufferSubData(34962, 0, Float32Array(9), 0, 36)"}},
            {"a range of 4 from 2 writes 16 bytes at byte 8",
             [&] {
                 // A range is {offset, count} in array elements, while GL wants bytes: 2 * 4 = 8
                 // for the destination and 4 * 4 = 16 for the length. The source offset in the
                 // call stays in elements, hence the 2 after the array.
                 position->updateRange = {2, 4};
                 position->needsUpdate();
             },
             {"bindBuffer(34962, " + b + ")", "bufferSubData(34962, 8, Float32Array(9), 2, 16)"}},
            {"the next bump without a range writes the whole array again",
             [&] { position->needsUpdate(); },
             {"bindBuffer(34962, " + b + ")", "bufferSubData(34962, 0, Float32Array(9), 0, 36)"}},
            {"a range past the end writes only what lies in the array",
             [&] {
                 // Elements 7 to 16 are asked for, but the array ends at 8. The count is cut to 9
                 // - 7 = 2 floats, which is 8 bytes, written at byte 7 * 4 = 28.
                 position->updateRange = {7, 10};
                 position->needsUpdate();
             },
             {"bindBuffer(34962, " + b + ")", "bufferSubData(34962, 28, Float32Array(9), 7, 8)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gl->clear();
        // The action runs after the clear and before the update, so the list compared below holds
        // just what this one update sent.
        row.action();
        attributes->update(position, C::ARRAY_BUFFER);
        EXPECT_EQ(gl->calls(), row.expected);
        // A count of -1 means that no range is set. The update has to put it back, or the next
        // bump would again write only the old part.
        EXPECT_EQ(position->updateRange.count, -1);
        // The record takes over the attribute's version after an upload. This equality is what
        // lets the next update skip the work.
        EXPECT_EQ(attributes->get(position)->version, position->version);
    }

    // A sub-range update: offset 8, count 4 of a 16-float attribute.
    auto big = floats(16, 4);
    attributes->update(big, C::ARRAY_BUFFER);
    gl->clear();
    big->updateRange = {8, 4};
    big->needsUpdate();
    attributes->update(big, C::ARRAY_BUFFER);
    EXPECT_EQ(gl->calls(), (Calls{"bindBuffer(34962, " + name(attributes->get(big)) + ")",
                                  "bufferSubData(34962, 32, Float32Array(16), 8, 16)"}));
    EXPECT_EQ(big->updateRange.count, -1);
    // Only the count is reset; the offset keeps its old value. Code that reads a range must
    // therefore look at the count first, since the offset alone says nothing.
    EXPECT_EQ(big->updateRange.offset, 8);
}

TEST_F(WebGLAttributesTest, ComponentTypeFollowsTheKind) {
    // type and bytes are what the record should hold for the array's element kind. bufferType is
    // the target handed to update and has no influence on either of them.
    struct Row {
        std::shared_ptr<BufferAttribute> attribute;
        int bufferType;
        int type;
        int bytes;
    };
    const Row rows[] = {
            {floats(3), C::ARRAY_BUFFER, C::FLOAT, 4},
            {std::make_shared<Uint32BufferAttribute>(zgl::Uint32Array::from({0, 1, 2}), 1),
             C::ELEMENT_ARRAY_BUFFER, C::UNSIGNED_INT, 4},
            {std::make_shared<Int32BufferAttribute>(std::make_shared<zgl::Int32Array>(3), 1),
             C::ARRAY_BUFFER, C::INT, 4},
            {std::make_shared<Uint16BufferAttribute>(zgl::Uint16Array::from({0, 1, 2}), 1),
             C::ELEMENT_ARRAY_BUFFER, C::UNSIGNED_SHORT, 2},
            {std::make_shared<Int16BufferAttribute>(zgl::Int16Array::from({0, 1, 2}), 1),
             C::ARRAY_BUFFER, C::SHORT, 2},
            {std::make_shared<Uint8BufferAttribute>(zgl::Uint8Array::from({0, 1, 2}), 1),
             C::ARRAY_BUFFER, C::UNSIGNED_BYTE, 1},
            {std::make_shared<Int8BufferAttribute>(zgl::Int8Array::from({0, 1, 2}), 1),
             C::ARRAY_BUFFER, C::BYTE, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attribute->type);
        gl->clear();
        attributes->update(row.attribute, row.bufferType);
        const BufferRecord* record = attributes->get(row.attribute);
        // The lines below dereference the record, so a missing one has to end the test here.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, row.type);
        EXPECT_EQ(record->bytesPerElement, row.bytes);
        // The target passed to update is the one bound: the index rows bind to
        // ELEMENT_ARRAY_BUFFER, the others to ARRAY_BUFFER. Comparing the whole list also shows
        // that one upload needs a single bind.
        EXPECT_EQ(gl->callsOf("bindBuffer"), Calls{"bindBuffer(" + std::to_string(row.bufferType) +
                                                   ", " + name(record) + ")"});
    }
}

TEST_F(WebGLAttributesTest, InterleavedSiblingsShareOneBufferAndItsVersion) {
    // 20 floats with a stride of 5 make four vertices, each with 3 floats of position at offset 0
    // followed by 2 floats of uv at offset 3.
    auto buffer = std::make_shared<InterleavedBuffer>(
            zgl::Float32Array::from(std::vector<double>(20, 0.5)), 5);
    auto position = std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0);
    auto uv = std::make_shared<InterleavedBufferAttribute>(buffer, 2, 3);
    attributes->update(position, C::ARRAY_BUFFER);
    attributes->update(uv, C::ARRAY_BUFFER);
    EXPECT_EQ(gl->count("createBuffer"), 1);
    // Both lookups return the same record, so it belongs to the shared buffer and not to either
    // attribute.
    ASSERT_EQ(attributes->get(position), attributes->get(uv));
    const std::string b = name(attributes->get(uv));

    // The attribute's own bump raises the buffer's version: one upload for both.
    gl->clear();
    uv->needsUpdate();
    // The bump was made through uv, yet the update of position does the upload. It leaves the
    // shared record at the new version, so the update of uv that follows sends nothing. The write
    // covers the whole array, 20 * 4 = 80 bytes.
    attributes->update(position, C::ARRAY_BUFFER);
    attributes->update(uv, C::ARRAY_BUFFER);
    EXPECT_EQ(gl->calls(), (Calls{"bindBuffer(34962, " + b + ")",
                                  "bufferSubData(34962, 0, Float32Array(20), 0, 80)"}));

    // Removing one deletes the shared buffer; the sibling gets a new one at its next update.
    gl->clear();
    attributes->remove(position);
    EXPECT_EQ(gl->calls(), Calls{"deleteBuffer(" + b + ")"});
    // The sibling loses its record too, so it must be updated again before anything is drawn with
    // it.
    EXPECT_EQ(attributes->get(uv), nullptr);
    attributes->update(uv, C::ARRAY_BUFFER);
    EXPECT_EQ(gl->count("createBuffer"), 1);

    // Removing what has no record does nothing.
    gl->clear();
    attributes->remove(floats(3));
    EXPECT_TRUE(gl->calls().empty());
}

TEST_F(WebGLAttributesTest, ADroppedAttributeGivesBackItsBufferAtTheRelease) {
    auto position = floats(6);
    attributes->update(position, C::ARRAY_BUFFER);
    // The name is taken while the attribute is alive, because there is nothing left to look the
    // record up with after the reset.
    const std::string b = name(attributes->get(position));
    gl->clear();
    attributes->releaseDropped();
    EXPECT_TRUE(gl->calls().empty()) << "a live attribute keeps its buffer";
    // This gives up the test's own reference. The buffer can be released afterwards only because
    // the attributes object does not keep the attribute alive itself.
    position.reset();
    attributes->releaseDropped();
    EXPECT_EQ(gl->calls(), Calls{"deleteBuffer(" + b + ")"});
}

// An array that grew is allocated anew: no write past the end (the debug callback stays silent)
// and a draw shows the new vertices.
TEST_F(WebGLAttributesTest, AGrownArrayIsAllocatedAnewAndDraws) {
    auto extensions = std::make_shared<WebGLExtensions>(gl);
    auto capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
    WebGLState state(gl, capabilities);
    ColorTarget target(*gl, 4, 4);
    RawProgram program(gl,
                       "#version 330 core\nlayout(location = 0) in vec3 position;\n"
                       "void main() { gl_Position = vec4(position, 1.0); }\n",
                       "#version 330 core\nout vec4 color;\n"
                       "void main() { color = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    // One triangle over the left half, then two more covering the right half.
    const std::vector<double> left{-1, -1, 0, 0, -1, 0, -1, 1, 0};
    const std::vector<double> both{-1, -1, 0, 0, -1, 0,  -1, 1, 0, 0, -1, 0, 1, -1,
                                   0,  1,  1, 0, 0,  -1, 0,  1, 1, 0, 0,  1, 0};
    auto buffer = std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(left), 3);
    auto position = std::make_shared<InterleavedBufferAttribute>(buffer, 3, 0);
    attributes->update(position, C::ARRAY_BUFFER);

    gl->clear();
    // The array is replaced and the count set by hand to 27 / 3 = 9 vertices. The buffer held 36
    // bytes and now needs 108, so the update answers with bufferData on the same buffer, not with
    // bufferSubData.
    buffer->array = zgl::Float32Array::from(both);
    buffer->count = 9;
    buffer->needsUpdate();
    attributes->update(position, C::ARRAY_BUFFER);
    const std::string b = name(attributes->get(position));
    EXPECT_EQ(gl->calls(), (Calls{"bindBuffer(34962, " + b + ")",
                                  "bufferData(34962, 108, Float32Array(27), 35044)"}));

    gl->enableVertexAttribArray(0);
    // The pointer refers to whichever buffer is bound to ARRAY_BUFFER at this moment, which is the
    // one the update above left bound. The stride of 12 is 3 floats of 4 bytes.
    gl->vertexAttribPointer(0, 3, C::FLOAT, false, 12, 0);
    state.bindFramebuffer(C::FRAMEBUFFER, target.framebuffer());
    state.viewport(math::Vector4(0, 0, 4, 4));
    state.colorBuffer.setClear(0, 0, 0, 1);
    // With a mask this is the GL clear, not the emptying of the recorded calls.
    gl->clear(C::COLOR_BUFFER_BIT);
    state.useProgram(program.program());
    gl->drawArrays(C::TRIANGLES, 0, 9);
    const Image image = readPixels(state, target.framebuffer(), 4, 4);
    // The centre of column 3 lies at x = 3.5 / 4 * 2 - 1 = 0.75. The first triangle ends at x = 0,
    // so this pixel is green only if the added vertices reached the buffer.
    EXPECT_EQ(image.pixel(3, 2), (std::vector<uint8_t>{0, 255, 0, 255})) << "right half drawn";
    // The array, the program and the framebuffer are let go before the objects behind them leave
    // scope.
    gl->disableVertexAttribArray(0);
    state.useProgram(0);
    state.bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
}

} // namespace
} // namespace lib3d::test
