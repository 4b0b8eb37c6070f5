// The context over the real GL library, on the shared headless context.
#include "gl/openGL/OpenGLContextDesktop.h"

#include "gl/openGL/RecordingGlContext.h"
#include "gl/support/HeadlessContext.h"
#include "kit/Console.h"
#include "kit/Errors.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zgl::test {
namespace {

// GL enum values that the constant tables in GlConstantsTest.cpp do not contain, so the tests
// spell them out.
constexpr uint32_t kFramebufferBinding = 0x8CA6;
constexpr uint32_t kRenderbufferBinding = 0x8CA7;
constexpr uint32_t kStencilFunc = 0x0B92;
constexpr uint32_t kStencilWritemask = 0x0B98;
constexpr uint32_t kStencilValueMask = 0x0B93;
constexpr uint32_t kStencilFail = 0x0B94;
constexpr uint32_t kStencilPassDepthFail = 0x0B95;
constexpr uint32_t kStencilPassDepthPass = 0x0B96;
constexpr uint32_t kIncr = 0x1E02;
constexpr uint32_t kProgramPointSize = 0x8642;
constexpr uint32_t kTextureCubeMapSeamless = 0x884F;
constexpr uint32_t kStaticDraw = 35044;
constexpr uint32_t kFloatVec3 = 35665;

const char* const kVertexShader = R"(#version 300 es
in vec3 position;
uniform mat4 modelMatrix;
void main() { gl_Position = modelMatrix * vec4(position, 1.0); }
)";

// `opacity` is an array so that the tests cover array uniforms. Both elements are added into
// alpha, so a missing element would change the pixel that is read back.
const char* const kFragmentShader = R"(#version 300 es
precision mediump float;
uniform vec3 color;
uniform float opacity[2];
out vec4 fragColor;
void main() { fragColor = vec4(color, opacity[0] + opacity[1]); }
)";

// Adds shader, program and draw helpers to the shared headless context. That context outlives each
// test, so the helpers and tests delete what they create and put changed state back.
class ContextTest : public GlTest {
protected:
    // Returns the shader whether or not it compiled, so that a test can inspect a failure; the
    // caller checks COMPILE_STATUS.
    uint32_t compile(uint32_t type, const char* source) {
        const uint32_t shader = gl->createShader(type);
        gl->shaderSource(shader, source);
        gl->compileShader(shader);
        return shader;
    }

    uint32_t link(const char* vertex, const char* fragment) {
        const uint32_t program = gl->createProgram();
        const uint32_t vs = compile(gl->VERTEX_SHADER, vertex);
        const uint32_t fs = compile(gl->FRAGMENT_SHADER, fragment);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The info log is optional, hence the fallback text.
        EXPECT_EQ(gl->getShaderParameter(vs, gl->COMPILE_STATUS), 1)
                << gl->getShaderInfoLog(vs).value_or("");
        EXPECT_EQ(gl->getShaderParameter(fs, gl->COMPILE_STATUS), 1)
                << gl->getShaderInfoLog(fs).value_or("");
        gl->attachShader(program, vs);
        gl->attachShader(program, fs);
        // Attribute locations take effect at link time, so this must come before `linkProgram`.
        // `draw` relies on location 0. Naming an attribute that the shader lacks is no error in
        // GL, so shaders without `position` can be linked here too.
        gl->bindAttribLocation(program, 0, "position");
        gl->linkProgram(program);
        // A shader attached to a program is only marked for deletion; GL frees it when the program
        // goes.
        gl->deleteShader(vs);
        gl->deleteShader(fs);
        EXPECT_EQ(gl->getProgramParameter(program, gl->LINK_STATUS), 1);
        return program;
    }

    // Draws `positions` (x, y, z triples) as triangles with `indices` if given, in the colour (r,
    // g, b).
    void draw(const std::vector<double>& positions, const std::vector<int64_t>& indices,
              int64_t indexOffset) {
        const uint32_t program = link(kVertexShader, kFragmentShader);
        gl->useProgram(program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gl->uniformMatrix4fv(gl->getUniformLocation(program, "modelMatrix"), false,
                             std::span<const float>(identity));
        // The colour is fixed to green, and the opacities 0.25 and 0.75 add up to alpha 1, so a
        // covered pixel reads {0, 255, 0, 255} in an 8-bit target.
        gl->uniform3f(gl->getUniformLocation(program, "color"), 0, 1, 0);
        gl->uniform1fv(gl->getUniformLocation(program, "opacity"), kit::List{0.25, 0.75});

        const uint32_t vao = gl->createVertexArray();
        // Bound before the buffers are set up, because the vertex array records the attribute
        // layout and the element buffer binding.
        gl->bindVertexArray(vao);
        auto vertices = Float32Array::from(positions);
        const Buffer vbo = gl->createBuffer();
        gl->bindBuffer(gl->ARRAY_BUFFER, vbo);
        gl->bufferData(gl->ARRAY_BUFFER, vertices->lengthInBytes(), *vertices, kStaticDraw);
        // Three floats of 4 bytes make the stride of 12; the data starts at byte 0 of the buffer.
        gl->vertexAttribPointer(0, 3, gl->FLOAT, false, 12, 0);
        gl->enableVertexAttribArray(0);
        Buffer ibo;
        if (indices.empty()) {
            // Three coordinates make one vertex, so 9 numbers draw 3 vertices.
            gl->drawArrays(gl->TRIANGLES, 0, static_cast<int32_t>(positions.size() / 3));
        } else {
            // 16-bit elements, to match UNSIGNED_SHORT in the draw call; each index takes 2 bytes,
            // which matters for `indexOffset`.
            auto elements = Uint16Array::from(indices);
            ibo = gl->createBuffer();
            gl->bindBuffer(gl->ELEMENT_ARRAY_BUFFER, ibo);
            gl->bufferData(gl->ELEMENT_ARRAY_BUFFER, elements->lengthInBytes(), *elements,
                           kStaticDraw);
            // Draws 3 indices however many are given, starting at `indexOffset`, which counts
            // bytes and not indices.
            gl->drawElements(gl->TRIANGLES, 3, gl->UNSIGNED_SHORT, indexOffset);
            gl->deleteBuffer(ibo);
        }
        gl->bindVertexArray(0);
        gl->deleteVertexArray(vao);
        gl->deleteBuffer(vbo);
        // A program in use is only marked for deletion, so it is released first.
        gl->useProgram(0);
        gl->deleteProgram(program);
    }
};

TEST_F(ContextTest, ListsTheActiveUniformsAndAttributesOfAProgram) {
    const uint32_t program = link(kVertexShader, kFragmentShader);
    // ASSERT, because the loop below asks for indices 0 to 2, which must exist.
    ASSERT_EQ(gl->getProgramParameter(program, gl->ACTIVE_UNIFORMS), 3);
    std::vector<std::tuple<std::string, int32_t, uint32_t>> uniforms;
    for (uint32_t i = 0; i < 3; ++i) {
        const ActiveInfo info = gl->getActiveUniform(program, i);
        uniforms.emplace_back(info.name, info.size, info.type);
    }
    // GL leaves the order of active uniforms to the driver, so the list is sorted by name before
    // it is compared. An array is reported once, under the name of its first element and with its
    // length as the size: "opacity[0]", 2.
    std::sort(uniforms.begin(), uniforms.end());
    EXPECT_EQ(uniforms, (std::vector<std::tuple<std::string, int32_t, uint32_t>>{
                                {"color", 1, kFloatVec3},
                                {"modelMatrix", 1, static_cast<uint32_t>(gl->FLOAT_MAT4)},
                                {"opacity[0]", 2, static_cast<uint32_t>(gl->FLOAT)},
                        }));

    ASSERT_EQ(gl->getProgramParameter(program, gl->ACTIVE_ATTRIBUTES), 1);
    const ActiveInfo attribute = gl->getActiveAttrib(program, 0);
    EXPECT_EQ(attribute.name, "position");
    EXPECT_EQ(attribute.type, kFloatVec3);
    EXPECT_EQ(gl->getAttribLocation(program, "position"), 0);

    // The driver chooses uniform locations, so only the sign is checked. An unknown name gives -1
    // and no exception.
    EXPECT_GE(gl->getUniformLocation(program, "color"), 0);
    EXPECT_EQ(gl->getUniformLocation(program, "unknown"), -1);
    EXPECT_EQ(gl->getAttribLocation(program, "unknown"), -1);
    gl->deleteProgram(program);
}

TEST_F(ContextTest, ABrokenShaderHasAPrefixedInfoLogAndAGoodOneNone) {
    const uint32_t broken =
            compile(gl->FRAGMENT_SHADER, "#version 300 es\nvoid main() { undefined(); }\n");
    EXPECT_EQ(gl->getShaderParameter(broken, gl->COMPILE_STATUS), 0);
    const auto log = gl->getShaderInfoLog(broken);
    ASSERT_TRUE(log.has_value());
    // `rfind` with position 0 matches only at the start, so this is a prefix test. The size check
    // after it makes sure that the driver's own text follows the prefix.
    EXPECT_EQ(log->rfind("\nError compiling shader:\n", 0), 0u) << *log;
    EXPECT_GT(log->size(), std::string("\nError compiling shader:\n").size());
    gl->deleteShader(broken);

    const uint32_t good = compile(gl->VERTEX_SHADER, kVertexShader);
    EXPECT_EQ(gl->getShaderInfoLog(good), std::nullopt);
    gl->deleteShader(good);
}

TEST_F(ContextTest, DrawsATriangleIntoAFramebuffer) {
    bindColorTarget(16, 16);
    // Red first, so that the green read later can only come from the draw.
    gl->clearColor(1, 0, 0, 1);
    gl->clear(gl->COLOR_BUFFER_BIT);
    EXPECT_EQ(readPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // One oversized triangle with corners (-1,-1), (3,-1) and (-1,3): its long edge passes through
    // (1,1), so it covers the whole target.
    draw({-1, -1, 0, 3, -1, 0, -1, 3, 0}, {}, 0);
    EXPECT_EQ(readPixel(8, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(ContextTest, DrawElementsStartsAtTheByteOffset) {
    bindColorTarget(16, 16);
    gl->clearColor(0, 0, 0, 0);
    gl->clear(gl->COLOR_BUFFER_BIT);
    // Indices 0-11 name a triangle off to the left half; the six at byte 24 cover the whole target.
    const std::vector<double> positions = {-1, -1, 0, 0, -1, 0, -1, 0, 0,
                                           -1, -1, 0, 3, -1, 0, -1, 3, 0};
    // Twelve indices of 2 bytes fill bytes 0 to 23, so byte 24 is entry 12 and the draw uses
    // vertices 3, 4 and 5, the covering triangle. Starting at entry 0 it would use vertex 0 three
    // times, a triangle without area, and the pixel would stay at the clear colour.
    std::vector<int64_t> indices(12, 0);
    indices.insert(indices.end(), {3, 4, 5});
    draw(positions, indices, 24);
    EXPECT_EQ(readPixel(12, 12), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(ContextTest, TextureUploadsNeedEveryRowUnderTheUnpackAlignment) {
    const uint32_t texture = gl->createTexture();
    gl->bindTexture(gl->TEXTURE_2D, texture);
    // 3 x 2 RGB bytes: rows of 9 bytes, padded to 12 under the default alignment 4.
    gl->texImage2D(gl->TEXTURE_2D, 0, gl->RGB8, 3, 2, 0, gl->RGB, gl->UNSIGNED_BYTE,
                   std::make_shared<Uint8Array>(21));
    // The last row needs no padding: 12 + 9 = 21 bytes are enough, and 20 are one short.
    EXPECT_THROW(gl->texImage2D(gl->TEXTURE_2D, 0, gl->RGB8, 3, 2, 0, gl->RGB, gl->UNSIGNED_BYTE,
                                std::make_shared<Uint8Array>(20)),
                 kit::RangeError);
    // With alignment 1 the rows are packed, so the need drops to 2 x 9 = 18 bytes. The size check
    // has to follow the current setting.
    gl->pixelStorei(gl->UNPACK_ALIGNMENT, 1);
    gl->texSubImage2D(gl->TEXTURE_2D, 0, 0, 0, 3, 2, gl->RGB, gl->UNSIGNED_BYTE,
                      std::make_shared<Uint8Array>(18));
    EXPECT_THROW(gl->texSubImage2D(gl->TEXTURE_2D, 0, 0, 0, 3, 2, gl->RGB, gl->UNSIGNED_BYTE,
                                   std::make_shared<Uint8Array>(17)),
                 kit::RangeError);
    // The setting belongs to the shared context, so the default comes back before the next
    // uploads.
    gl->pixelStorei(gl->UNPACK_ALIGNMENT, 4);
    // Floats from a plain list; no pixels at all allocates the level.
    gl->texImage2D(gl->TEXTURE_2D, 0, gl->RGBA32F, 1, 1, 0, gl->RGBA, gl->FLOAT,
                   kit::List{0.5, 0.25, 1.0, 1.0});
    // One RGBA texel takes four floats; two are refused just as a short byte array is.
    EXPECT_THROW(gl->texImage2D(gl->TEXTURE_2D, 0, gl->RGBA32F, 1, 1, 0, gl->RGBA, gl->FLOAT,
                                kit::List{0.5, 0.25}),
                 kit::RangeError);
    gl->texImage2D(gl->TEXTURE_2D, 0, gl->RGBA8, 256, 256, 0, gl->RGBA, gl->UNSIGNED_BYTE, nullptr);
    gl->deleteTexture(texture);

    const uint32_t array = gl->createTexture();
    gl->bindTexture(gl->TEXTURE_2D_ARRAY, array);
    // Two layers of 4 x 4 single-byte texels need 32 bytes. Rows of 4 bytes already meet alignment
    // 4, so no padding is added.
    gl->texImage3D(gl->TEXTURE_2D_ARRAY, 0, gl->R8, 4, 4, 2, 0, gl->RED, gl->UNSIGNED_BYTE,
                   std::make_shared<Uint8Array>(32));
    EXPECT_THROW(gl->texImage3D(gl->TEXTURE_2D_ARRAY, 0, gl->R8, 4, 4, 2, 0, gl->RED,
                                gl->UNSIGNED_BYTE, std::make_shared<Uint8Array>(31)),
                 kit::RangeError);
    gl->deleteTexture(array);
}

TEST_F(ContextTest, ParametersAndExtensions) {
    gl->viewport(3, 4, 10, 20);
    // `getParameter` gives a single integer, so for state with four values, such as the viewport
    // and the scissor box, it answers the first one, x.
    EXPECT_EQ(gl->getParameter(gl->VIEWPORT), 3);
    gl->scissor(5, 6, 7, 8);
    EXPECT_EQ(gl->getParameter(gl->SCISSOR_BOX), 5);
    // Limits differ between drivers, so these checks are lower bounds.
    EXPECT_GE(gl->getParameter(gl->MAX_TEXTURE_SIZE), 2048);
    EXPECT_GE(gl->getParameter(gl->MAX_VERTEX_ATTRIBS), 16);
    EXPECT_GE(gl->getParameter(gl->MAX_TEXTURE_MAX_ANISOTROPY_EXT), 1);

    const auto extensions = gl->getExtension("");
    // An empty list would let the loop below pass without checking a name.
    ASSERT_FALSE(extensions.empty());
    // Asking for one extension by name gives the same whole list, so the argument does not narrow
    // the result; callers must search the list themselves.
    EXPECT_EQ(gl->getExtension("GL_EXT_texture_filter_anisotropic"), extensions);
    for (const std::string& name : extensions) {
        EXPECT_EQ(name.rfind("GL_", 0), 0u) << name;
    }
}

TEST_F(ContextTest, NullBindsNameZero) {
    const uint32_t framebuffer = gl->createFramebuffer();
    const uint32_t renderbuffer = gl->createRenderbuffer();
    gl->bindFramebuffer(gl->FRAMEBUFFER, framebuffer);
    gl->bindRenderbuffer(gl->RENDERBUFFER, renderbuffer);
    // Shows that a real name was bound, so that the 0 read later is the work of `std::nullopt` and
    // not the starting state.
    EXPECT_EQ(gl->getIntegerv(kFramebufferBinding), static_cast<int32_t>(framebuffer));
    gl->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
    gl->bindRenderbuffer(gl->RENDERBUFFER, std::nullopt);
    EXPECT_EQ(gl->getIntegerv(kFramebufferBinding), 0);
    EXPECT_EQ(gl->getIntegerv(kRenderbufferBinding), 0);
    gl->deleteFramebuffer(framebuffer);
    gl->deleteRenderbuffer(renderbuffer);
}

TEST_F(ContextTest, BuffersAreDistinctHandlesThatDeletingLeavesAlone) {
    const Buffer a = gl->createBuffer();
    const Buffer b = gl->createBuffer();
    EXPECT_NE(a.bufferId, b.bufferId);
    EXPECT_NE(a.bufferId, 0u);
    Buffer copy = a;
    gl->deleteBuffer(copy);
    // Deleting frees the GL name but leaves the handle as it was, so a stale handle cannot be told
    // from a live one by its id.
    EXPECT_EQ(copy, a);
    // `a` is not deleted again, since `copy` held the same GL name.
    gl->deleteBuffer(b);
}

TEST_F(ContextTest, StencilOperationsReachGl) {
    // Captures console output for the whole test, so that the check further down can show that
    // these calls print nothing.
    kit::ConsoleCapture capture;
    gl->stencilFunc(gl->EQUAL, 1, 0x0F);
    gl->stencilMask(0x0F);
    // Three different operations, in the order stencil fail, depth fail, depth pass, so that
    // swapped arguments would show in the values read back.
    gl->stencilOp(gl->KEEP, gl->ZERO, kIncr);
    EXPECT_EQ(gl->getIntegerv(kStencilFunc), static_cast<int32_t>(gl->EQUAL));
    EXPECT_EQ(gl->getIntegerv(kStencilValueMask), 0x0F);
    EXPECT_EQ(gl->getIntegerv(kStencilWritemask), 0x0F);
    EXPECT_EQ(gl->getIntegerv(kStencilFail), static_cast<int32_t>(gl->KEEP));
    EXPECT_EQ(gl->getIntegerv(kStencilPassDepthFail), static_cast<int32_t>(gl->ZERO));
    EXPECT_EQ(gl->getIntegerv(kStencilPassDepthPass), static_cast<int32_t>(kIncr));
    EXPECT_TRUE(capture.lines().empty());
    // Back to GL's defaults for the tests that follow.
    gl->stencilFunc(gl->ALWAYS, 0, 0xFFFFFFFFu);
    gl->stencilMask(0xFFFFFFFFu);
    gl->stencilOp(gl->KEEP, gl->KEEP, gl->KEEP);
}

TEST_F(ContextTest, GetContextSettlesTheDesktopDefaults) {
    // Both are switched off first, so that the values read below can only come from `getContext`
    // and not from an earlier test.
    gl->disable(kProgramPointSize);
    gl->disable(kTextureCubeMapSeamless);
    auto context = getContext();
    EXPECT_EQ(context->getIntegerv(kProgramPointSize), 1);
    EXPECT_EQ(context->getIntegerv(kTextureCubeMapSeamless), 1);
}

TEST_F(ContextTest, TheWebOnlyPixelStoreKeysLeaveNoError) {
    gl->pixelStorei(gl->UNPACK_FLIP_Y_WEBGL, 1);
    gl->pixelStorei(gl->UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    // Desktop GL does not know these two keys and would raise an invalid enum error if they
    // reached glPixelStorei. GL keeps an error until it is read, so one left by an earlier call
    // would show up here as well.
    EXPECT_EQ(gl->getError(), 0u);
}

TEST_F(ContextTest, ARecordingWrapperLogsAndForwards) {
    auto recording = std::make_shared<RecordingGlContext>(gl);
    GlContext& context = *recording;
    const Buffer buffer = context.createBuffer();
    context.bindBuffer(context.ARRAY_BUFFER, buffer);
    context.bufferData(context.ARRAY_BUFFER, 8, *Float32Array::from({1, 2}), kStaticDraw);
    context.bindFramebuffer(context.FRAMEBUFFER, std::nullopt);
    context.vertexAttrib4fv(1, kit::List{1, 0.5, 0, 1});
    context.deleteBuffer(buffer);
    // GL picks the buffer name at run time, so the expected log is built from the id that came
    // back.
    const std::string id = std::to_string(buffer.bufferId);
    // The log keeps the order of the calls. Enums appear as numbers, an absent framebuffer as
    // null, a typed array as its type and length, and list values as decimals, so 1 becomes 1.0.
    EXPECT_EQ(recording->calls(), (std::vector<std::string>{
                                          "createBuffer()",
                                          "bindBuffer(34962, Buffer(" + id + "))",
                                          "bufferData(34962, 8, Float32Array(2), 35044)",
                                          "bindFramebuffer(36160, null)",
                                          "vertexAttrib4fv(1, [1.0, 0.5, 0.0, 1.0])",
                                          "deleteBuffer(Buffer(" + id + "))",
                                  }));
    EXPECT_EQ(recording->count("bindBuffer"), 1);
    EXPECT_NE(buffer.bufferId, 0u) << "forwarded to GL";
}

// Integer, unsigned and 2x2 matrix uniforms reach a real program with their exact values: each
// colour channel reports one group as the shader sees it.
TEST_F(ContextTest, IntegerUnsignedAndMat2UniformsReachTheProgram) {
    // Needs no vertex buffer: vertex numbers 0, 1 and 2 give the corners (-1,-1), (3,-1) and
    // (-1,3), which cover the whole target.
    const char* const vertex = R"(#version 300 es
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";
    // High precision is asked for because the values use the full 32 bits. Alpha is 1 whatever the
    // comparisons give, so a pixel with alpha 0 means that nothing was drawn, while a 0 in a
    // colour channel means that its group did not match.
    const char* const fragment = R"(#version 300 es
precision highp float;
precision highp int;
uniform int i1;
uniform int ia[2];
uniform ivec2 i2[2];
uniform ivec3 i3;
uniform ivec4 i4;
uniform uint u1;
uniform uint ua[2];
uniform uvec2 u2;
uniform uvec3 u3;
uniform uvec4 u4;
uniform mat2 m2;
out vec4 c;
void main() {
    bool ints = i1 == -7 && ia[0] == 1 && ia[1] == 2 && i2[0] == ivec2(3, -4) &&
                i2[1] == ivec2(5, 6) && i3 == ivec3(7, 8, 9) && i4 == ivec4(10, 11, 12, -2147483648);
    bool uints = u1 == 4000000000u && ua[0] == 1u && ua[1] == 4294967295u && u2 == uvec2(2u, 3u) &&
                 u3 == uvec3(4u, 5u, 6u) && u4 == uvec4(7u, 8u, 9u, 10u);
    bool matrix = m2 == mat2(1.0, 2.0, 3.0, 4.0);
    c = vec4(ints ? 1.0 : 0.0, uints ? 1.0 : 0.0, matrix ? 1.0 : 0.0, 1.0);
}
)";
    bindColorTarget(4, 4);
    gl->clearColor(0, 0, 0, 0);
    gl->clear(gl->COLOR_BUFFER_BIT);
    const uint32_t program = link(vertex, fragment);
    // Uniform calls act on the program in use, so this has to come before them.
    gl->useProgram(program);
    const auto at = [&](const char* name) { return gl->getUniformLocation(program, name); };
    gl->uniform1i(at("i1"), -7);
    gl->uniform1iv(at("ia"), kit::List{1, 2});
    // This call is given the number of vectors, 2, for its four integers.
    gl->uniform2iv(at("i2"), 2, kit::List{3, -4, 5, 6});
    gl->uniform3iv(at("i3"), kit::List{7, 8, 9});
    // The lowest 32-bit integer needs the LL suffix, because the literal is read as 2147483648
    // first and then negated.
    gl->uniform4iv(at("i4"), kit::List{10, 11, 12, -2147483648LL});
    gl->uniform1ui(at("u1"), 4000000000u);
    // 4294967295 is the largest unsigned 32-bit value; it does not fit a signed one, so it shows
    // that no bits are lost on the way.
    gl->uniform1uiv(at("ua"), kit::List{1, 4294967295LL});
    gl->uniform2uiv(at("u2"), kit::List{2, 3});
    gl->uniform3uiv(at("u3"), kit::List{4, 5, 6});
    gl->uniform4uiv(at("u4"), kit::List{7, 8, 9, 10});
    // Values go in column by column without transposing, the same order in which the shader's
    // mat2(1.0, 2.0, 3.0, 4.0) takes them.
    gl->uniformMatrix2fv(at("m2"), false, kit::List{1.0, 2.0, 3.0, 4.0});
    // The draw reads no attributes, but a core profile still wants a vertex array bound.
    const uint32_t vao = gl->createVertexArray();
    gl->bindVertexArray(vao);
    gl->drawArrays(gl->TRIANGLES, 0, 3);
    EXPECT_EQ(readPixel(2, 2), (std::array<uint8_t, 4>{255, 255, 255, 255}))
            << "red: signed integers, green: unsigned integers, blue: the matrix";
    gl->bindVertexArray(0);
    gl->deleteVertexArray(vao);
    gl->useProgram(0);
    gl->deleteProgram(program);
}

TEST_F(ContextTest, LongVariableNamesComeBackCutAt98Bytes) {
    // One letter and 119 more make 120 bytes, well past the cut at 98. The shader uses both long
    // names in `gl_Position`, since an unused variable may be dropped and then not be listed as
    // active.
    const std::string longName = "u" + std::string(119, 'a');
    const std::string vertex = "#version 300 es\nin vec4 a" + std::string(119, 'b') +
                               ";\nuniform float " + longName + ";\nvoid main() { gl_Position = a" +
                               std::string(119, 'b') + " * " + longName + "; }\n";
    const uint32_t program = link(vertex.c_str(), "#version 300 es\nprecision mediump float;\n"
                                                  "out vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_EQ(gl->getProgramParameter(program, gl->ACTIVE_UNIFORMS), 1);
    const ActiveInfo uniform = gl->getActiveUniform(program, 0);
    EXPECT_EQ(uniform.name, longName.substr(0, 98));
    EXPECT_EQ(uniform.type, static_cast<uint32_t>(gl->FLOAT));
    EXPECT_EQ(gl->getActiveAttrib(program, 0).name, ("a" + std::string(119, 'b')).substr(0, 98));
    // Only the listed name is cut. Code that looks up a location by a name from `getActiveUniform`
    // would miss variables as long as this one.
    EXPECT_GE(gl->getUniformLocation(program, longName), 0) << "the full name still finds it";
    gl->deleteProgram(program);
}

} // namespace
} // namespace zgl::test
