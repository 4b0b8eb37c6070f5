// The context's argument conversions and memory checks, seen from the GL side through fake entry
// points.
#include "CountingGlLoader.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "kit/Console.h"
#include "kit/Errors.h"

#include <cstring>
#include <gtest/gtest.h>

namespace zgl::test {
namespace {

// What the fake GL saw last.
struct Seen {
    std::vector<std::string> calls;
    float floats[4] = {};
    const void* pointer = nullptr;
    int64_t size = 0;
    int64_t offset = 0;
    int32_t count = 0;
    uint8_t flag = 0;
    std::vector<float> values;
    int32_t infoLogLength = 0;
} seen;

void clearColor(float r, float g, float b, float a) {
    seen.calls.push_back("glClearColor");
    const float v[4] = {r, g, b, a};
    std::memcpy(seen.floats, v, sizeof v);
}
void vertexAttribPointer(uint32_t, int32_t, uint32_t, uint8_t normalized, int32_t,
                         const void* pointer) {
    seen.calls.push_back("glVertexAttribPointer");
    seen.flag = normalized;
    seen.pointer = pointer;
}
void drawElements(uint32_t, int32_t count, uint32_t, const void* pointer) {
    seen.calls.push_back("glDrawElements");
    seen.count = count;
    seen.pointer = pointer;
}
int32_t getUniformLocation(uint32_t, const char* name) {
    seen.calls.push_back(std::string("glGetUniformLocation ") + name);
    return -1;
}
uint32_t createShader(uint32_t) {
    return 0xFFFFFFF0u;
}
void bufferData(uint32_t, int64_t size, const void* data, uint32_t) {
    seen.calls.push_back("glBufferData");
    seen.size = size;
    seen.pointer = data;
}
void bufferSubData(uint32_t, int64_t offset, int64_t size, const void* data) {
    seen.calls.push_back("glBufferSubData");
    seen.offset = offset;
    seen.size = size;
    seen.pointer = data;
}
template <int N>
void uniformNfv(int32_t, int32_t count, const float* value) {
    seen.calls.push_back("glUniform" + std::to_string(N) + "fv");
    seen.count = count;
    seen.values.assign(value, value + count * N);
}
template <int N>
void uniformMatrixNfv(int32_t, int32_t count, uint8_t transpose, const float* value) {
    seen.calls.push_back("glUniformMatrix" + std::to_string(N) + "fv");
    seen.count = count;
    seen.flag = transpose;
    seen.values.assign(value, value + count * N * N);
}
void vertexAttrib4fv(uint32_t, const float* v) {
    seen.calls.push_back("glVertexAttrib4fv");
    seen.values.assign(v, v + 4);
}
void pixelStorei(uint32_t pname, int32_t) {
    seen.calls.push_back("glPixelStorei " + std::to_string(pname));
}
void getiv(uint32_t, uint32_t pname, int32_t* params) {
    if (pname == OpenGL20Constant::INFO_LOG_LENGTH) {
        *params = seen.infoLogLength;
    }
}
void getInfoLog(uint32_t, int32_t bufSize, int32_t*, char* log) {
    // A log of bufSize - 1 characters and its NUL.
    std::memset(log, 'x', static_cast<size_t>(bufSize - 1));
    log[bufSize - 1] = '\0';
}
void drawBuffers(int32_t n, const uint32_t* bufs) {
    seen.calls.push_back("glDrawBuffers");
    seen.count = n;
    seen.values.assign(bufs, bufs + n);
}

class FakeGlContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        loader->exported = {
                {"glClearColor", reinterpret_cast<void*>(&clearColor)},
                {"glVertexAttribPointer", reinterpret_cast<void*>(&vertexAttribPointer)},
                {"glDrawElements", reinterpret_cast<void*>(&drawElements)},
                {"glGetUniformLocation", reinterpret_cast<void*>(&getUniformLocation)},
                {"glCreateShader", reinterpret_cast<void*>(&createShader)},
                {"glBufferData", reinterpret_cast<void*>(&bufferData)},
                {"glBufferSubData", reinterpret_cast<void*>(&bufferSubData)},
                {"glUniform2fv", reinterpret_cast<void*>(&uniformNfv<2>)},
                {"glUniform4fv", reinterpret_cast<void*>(&uniformNfv<4>)},
                {"glUniformMatrix3fv", reinterpret_cast<void*>(&uniformMatrixNfv<3>)},
                {"glUniformMatrix4fv", reinterpret_cast<void*>(&uniformMatrixNfv<4>)},
                {"glVertexAttrib4fv", reinterpret_cast<void*>(&vertexAttrib4fv)},
                {"glPixelStorei", reinterpret_cast<void*>(&pixelStorei)},
                {"glGetShaderiv", reinterpret_cast<void*>(&getiv)},
                {"glGetProgramiv", reinterpret_cast<void*>(&getiv)},
                {"glGetShaderInfoLog", reinterpret_cast<void*>(&getInfoLog)},
                {"glGetProgramInfoLog", reinterpret_cast<void*>(&getInfoLog)},
                {"glDrawBuffers", reinterpret_cast<void*>(&drawBuffers)},
        };
    }

    std::shared_ptr<CountingGlLoader> loader = std::make_shared<CountingGlLoader>();
    OpenGLContextDesktop gl{std::make_shared<GlEntryPoints>(loader)};
};

TEST_F(FakeGlContextTest, ConvertsArgumentsAtTheWidthOfTheGlParameter) {
    gl.clearColor(0.1, 1, 0.5, 1e-50);
    EXPECT_EQ(seen.floats[0], 0.1f);
    EXPECT_EQ(seen.floats[1], 1.0f);
    EXPECT_EQ(seen.floats[3], 0.0f);

    // Byte offsets travel at full pointer width.
    const int64_t big = int64_t{1} << 33;
    gl.vertexAttribPointer(0, 3, gl.FLOAT, true, 12, big + 4);
    EXPECT_EQ(reinterpret_cast<intptr_t>(seen.pointer), big + 4);
    EXPECT_EQ(seen.flag, 1);
    gl.drawElements(gl.TRIANGLES, 6, gl.UNSIGNED_SHORT, 24);
    EXPECT_EQ(reinterpret_cast<intptr_t>(seen.pointer), 24);
    EXPECT_EQ(seen.count, 6);

    EXPECT_EQ(gl.getUniformLocation(1, "missing"), -1);
    EXPECT_EQ(seen.calls.back(), "glGetUniformLocation missing");
    EXPECT_EQ(gl.createShader(gl.VERTEX_SHADER), 0xFFFFFFF0u) << "names arrive as unsigned";
}

TEST_F(FakeGlContextTest, VectorUniformsSendWholeItems) {
    auto array = Float32Array::from({1, 2, 3, 4, 5});
    gl.uniform2fv(0, array);
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.values, (std::vector<float>{1, 2, 3, 4})) << "read straight from the array";

    // The same array held in a Value, as uniform values are.
    gl.uniform2fv(0, kit::Value(array));
    EXPECT_EQ(seen.count, 2);

    gl.uniform4fv(0, kit::List{1, 2.5, 3, 4, 5, 6});
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.values, (std::vector<float>{1, 2.5f, 3, 4}));

    auto matrices = std::make_shared<Float32Array>(18);
    gl.uniformMatrix3fv(0, false, matrices);
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.flag, 0);

    // A matrix's inline floats go without a copy.
    std::array<float, 16> elements{};
    elements[15] = 1;
    gl.uniformMatrix4fv(0, true, elements);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.values.back(), 1.0f);
    EXPECT_EQ(seen.flag, 1);

    gl.drawBuffers(kit::List{36064, 36065});
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.values, (std::vector<float>{36064, 36065}));
}

TEST_F(FakeGlContextTest, WrongKindsAreTypeErrorsAndReachNoGl) {
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
            {"list with a text",
             [&] {
                 gl.uniform4fv(0, kit::List{1, "a", 3, 4});
             }},
            {"integer array for floats",
             [&] {
                 gl.uniform2fv(0, kit::Value(Uint16Array::from({1, 2})));
             }},
            {"map for floats", [&] { gl.uniformMatrix4fv(0, false, kit::Value(kit::Map{})); }},
            {"reals for integers", [&] { gl.drawBuffers(kit::List{1.5}); }},
            {"null array", [&] { gl.uniform2fv(0, std::shared_ptr<Float32Array>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::TypeError);
    }
    EXPECT_TRUE(seen.calls.empty());
    try {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      kit::Value("pixels"));
        ADD_FAILURE() << "no error";
    } catch (const kit::TypeError& e) {
        EXPECT_STREQ(e.what(), " OpenGLContextES toPointer String TODO ");
    }
}

TEST_F(FakeGlContextTest, BufferUploadsStayInsideTheArray) {
    auto data = std::make_shared<Float32Array>(8); // 32 bytes
    gl.bufferData(gl.ARRAY_BUFFER, 32, *data, 35044);
    EXPECT_EQ(seen.pointer, data->rawData());
    EXPECT_EQ(seen.size, 32);

    // The source offset counts elements and is honoured.
    gl.bufferSubData(gl.ARRAY_BUFFER, 4, *data, 5, 12);
    EXPECT_EQ(seen.pointer, static_cast<const void*>(data->data() + 5));
    EXPECT_EQ(seen.offset, 4);
    EXPECT_EQ(seen.size, 12);
    seen.calls.clear();

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
            {"data size", [&] { gl.bufferData(gl.ARRAY_BUFFER, 33, *data, 35044); }},
            {"negative size", [&] { gl.bufferData(gl.ARRAY_BUFFER, -1, *data, 35044); }},
            {"sub-data past the end", [&] { gl.bufferSubData(gl.ARRAY_BUFFER, 0, *data, 5, 13); }},
            {"offset past the end", [&] { gl.bufferSubData(gl.ARRAY_BUFFER, 0, *data, 9, 0); }},
            {"negative offset", [&] { gl.bufferSubData(gl.ARRAY_BUFFER, 0, *data, -1, 4); }},
            {"three floats for four",
             [&] {
                 gl.vertexAttrib4fv(0, kit::List{1, 2, 3});
             }},
            {"one integer for two", [&] { gl.uniform2iv(0, kit::List{1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::RangeError);
    }
    EXPECT_TRUE(seen.calls.empty());

    data->dispose();
    EXPECT_THROW(gl.bufferData(gl.ARRAY_BUFFER, 0, *data, 35044), kit::StateError);
}

TEST_F(FakeGlContextTest, WebOnlyPixelStoreKeysNeverReachGl) {
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, 1);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"glPixelStorei 3317"}));
}

TEST_F(FakeGlContextTest, InfoLogsByReportedLength) {
    const std::string prefix = "\nError compiling shader:\n";
    struct Case {
        int32_t length;
        std::optional<std::string> shader;
        std::optional<std::string> program;
    };
    const Case cases[] = {
            {0, std::nullopt, std::nullopt},
            {1, std::nullopt, prefix},
            {4, prefix + "xxx", prefix + "xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        seen.infoLogLength = c.length;
        EXPECT_EQ(gl.getShaderInfoLog(1), c.shader);
        EXPECT_EQ(gl.getProgramInfoLog(1), c.program);
    }
}

TEST_F(FakeGlContextTest, StencilOperationsOnlyPrint) {
    kit::ConsoleCapture capture;
    gl.stencilFunc(gl.ALWAYS, 1, 0xFF);
    gl.stencilOp(gl.KEEP, gl.KEEP, gl.KEEP);
    gl.stencilMask(0xFF);
    gl.stencilMask(0xFF);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{" OpenGL stencilFunc ...  ", " OpenGL stencilOp ...  ",
                                        " OpenGL stencilMask ...  ", " OpenGL stencilMask ...  "}));
    EXPECT_TRUE(loader->opens.empty()) << "no GL at all";
}

TEST_F(FakeGlContextTest, UnsupportedParameterKeys) {
    for (uint32_t key : {34046u, 1234u, 0u}) {
        SCOPED_TRACE(key);
        try {
            gl.getParameter(key);
            ADD_FAILURE() << "no error";
        } catch (const kit::ArgumentError& e) {
            EXPECT_EQ(std::string(e.what()),
                      " OpenGL getParameter key: " + std::to_string(key) + " is not support ");
        }
    }
    EXPECT_TRUE(loader->opens.empty());
}

} // namespace
} // namespace zgl::test
