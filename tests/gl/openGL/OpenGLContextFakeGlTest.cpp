// The context's argument conversions and memory checks, seen from the GL side through fake entry
// points.
#include "CountingGlLoader.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "kit/Console.h"
#include "kit/Errors.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace zgl::test {
namespace {

// What the fake GL saw last.
struct Seen {
    // Entry points are plain function pointers and cannot carry state, so the fakes report through
    // this one global. Calls are listed in the order they reached GL. createShader, getiv,
    // getInfoLog and getStringi leave no entry, so an empty list says nothing about those four.
    std::vector<std::string> calls;
    float floats[4] = {};
    // Kept as an address and not read through, because for vertex attributes and indexed draws it
    // is a byte offset in pointer form, not memory that can be read.
    const void* pointer = nullptr;
    int64_t size = 0;
    int64_t offset = 0;
    int32_t count = 0;
    uint8_t flag = 0;
    // Copied while the call runs, since the caller may reuse or free its memory as soon as the
    // entry point returns.
    std::vector<float> values;
    std::vector<int32_t> ints;
    // getiv reports this for shaders and programs alike, so one setting drives both info log
    // queries.
    int32_t infoLogLength = 0;
    // What glGetIntegerv answers per key (all four slots are written); unknown keys answer 0.
    std::map<uint32_t, std::array<int32_t, 4>> integers;
    // getStringi hands out pointers into these strings, so the list must not change while a caller
    // still reads one of them.
    std::vector<std::string> extensions;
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
    // GL gives -1 for a name that is no active uniform, and the context has to pass it on
    // unchanged.
    return -1;
}
// The name lies above the signed 32-bit range, so a context that carried it through int32_t would
// answer -16 instead.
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
// The count is in vectors, not floats, so count * N floats are read: a count of 2 with N = 2
// copies four. The context must therefore have rounded down to whole vectors before it calls.
template <int N>
void uniformNfv(int32_t, int32_t count, const float* value) {
    seen.calls.push_back("glUniform" + std::to_string(N) + "fv");
    seen.count = count;
    seen.values.assign(value, value + count * N);
}
// Here the count is in matrices of N * N floats: a count of 2 with N = 3 reads 18 floats.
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
// Only the key is logged, because the tests ask which keys get through and not which values they
// carry.
void pixelStorei(uint32_t pname, int32_t) {
    seen.calls.push_back("glPixelStorei " + std::to_string(pname));
}
// Stands in for both glGetShaderiv and glGetProgramiv. For a key other than the log length it
// leaves the output untouched, so the caller sees whatever it had put there.
void getiv(uint32_t, uint32_t pname, int32_t* params) {
    if (pname == OpenGL20Constant::INFO_LOG_LENGTH) {
        *params = seen.infoLogLength;
    }
}
// Needs a bufSize of at least 1, because bufSize - 1 is cast to size_t and would wrap round to a
// huge fill length at 0. A bufSize of 4 gives "xxx" and the NUL.
void getInfoLog(uint32_t, int32_t bufSize, int32_t*, char* log) {
    // A log of bufSize - 1 characters and its NUL.
    std::memset(log, 'x', static_cast<size_t>(bufSize - 1));
    log[bufSize - 1] = '\0';
}
// The attachment enums are stored as floats to share the values field. Integers up to 2^24 are
// exact in a float, so 36064 and 36065 compare equal without rounding.
void drawBuffers(int32_t n, const uint32_t* bufs) {
    seen.calls.push_back("glDrawBuffers");
    seen.count = n;
    seen.values.assign(bufs, bufs + n);
}

template <int N>
void uniformNiv(int32_t, int32_t count, const int32_t* value) {
    seen.calls.push_back("glUniform" + std::to_string(N) + "iv");
    seen.count = count;
    seen.ints.assign(value, value + count * N);
}
// Writes all four slots whatever the key, so the caller's buffer needs room for four integers even
// when it wants a single one.
void getIntegerv(uint32_t pname, int32_t* data) {
    seen.calls.push_back("glGetIntegerv " + std::to_string(pname));
    const auto it = seen.integers.find(pname);
    const std::array<int32_t, 4> answer =
            it == seen.integers.end() ? std::array<int32_t, 4>{} : it->second;
    std::copy(answer.begin(), answer.end(), data);
}
// An index past the end gives null, as GL does for an invalid index. The extension test uses this
// to act out a driver that reports more names than it can deliver.
const uint8_t* getStringi(uint32_t, uint32_t index) {
    return index < seen.extensions.size()
                   ? reinterpret_cast<const uint8_t*>(seen.extensions[index].c_str())
                   : nullptr;
}
void uniform3f(int32_t location, float x, float y, float z) {
    std::ostringstream call;
    // The parameters are already floats here, so the text shows each value after narrowing: 1e-50
    // passed as a double prints as 0.
    call << "glUniform3f " << location << " " << x << " " << y << " " << z;
    seen.calls.push_back(call.str());
}
void bindVertexArray(uint32_t array) {
    seen.calls.push_back("glBindVertexArray " + std::to_string(array));
}
void texImage2D(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                const void* pixels) {
    seen.calls.push_back("glTexImage2D");
    seen.pointer = pixels;
}
void texImage3D(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                const void* pixels) {
    seen.calls.push_back("glTexImage3D");
    seen.pointer = pixels;
}

class FakeGlContextTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, but the global record outlives them all and has to
    // be cleared by hand. The members are built before this runs, so the table takes effect only
    // because entry points are looked up after construction.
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
                {"glUniform2iv", reinterpret_cast<void*>(&uniformNiv<2>)},
                {"glUniform3iv", reinterpret_cast<void*>(&uniformNiv<3>)},
                {"glUniform4iv", reinterpret_cast<void*>(&uniformNiv<4>)},
                {"glGetIntegerv", reinterpret_cast<void*>(&getIntegerv)},
                {"glGetStringi", reinterpret_cast<void*>(&getStringi)},
                {"glTexImage2D", reinterpret_cast<void*>(&texImage2D)},
                {"glTexImage3D", reinterpret_cast<void*>(&texImage3D)},
                {"glUniform3f", reinterpret_cast<void*>(&uniform3f)},
                {"glBindVertexArray", reinterpret_cast<void*>(&bindVertexArray)},
        };
    }

    // Must stay declared above gl, whose initialiser takes it; members are built in declaration
    // order.
    std::shared_ptr<CountingGlLoader> loader = std::make_shared<CountingGlLoader>();
    OpenGLContextDesktop gl{std::make_shared<GlEntryPoints>(loader)};
};

TEST_F(FakeGlContextTest, ConvertsArgumentsAtTheWidthOfTheGlParameter) {
    // The arguments are doubles and GL takes floats. 0.1 must arrive as the nearest float, and
    // 1e-50, which is below the smallest float greater than zero, must arrive as 0.
    gl.clearColor(0.1, 1, 0.5, 1e-50);
    EXPECT_EQ(seen.floats[0], 0.1f);
    EXPECT_EQ(seen.floats[1], 1.0f);
    EXPECT_EQ(seen.floats[3], 0.0f);

    // Byte offsets travel at full pointer width.
    const int64_t big = int64_t{1} << 33;
    // The offset is 2^33 + 4. Passed through a 32-bit integer it would lose the high bits and
    // arrive as 4, which a test with a small offset could not tell from a correct result.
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

TEST_F(FakeGlContextTest, HeldDrawsReachGlInTheOrderTheyWereMade) {
    // From here the context queues uniforms, vertex array binds and draws instead of calling GL,
    // until another kind of operation, a full queue or the end of holding sends them.
    gl.holdDraws(true);
    std::array<float, 16> matrix{};
    matrix[0] = 1;
    gl.uniformMatrix4fv(3, false, GlFloats(std::span<const float>(matrix)));
    // Overwriting the source before anything is sent shows whether the queue copied the floats. If
    // it had kept only the pointer, GL would see 9 in each element.
    matrix.fill(9); // a caller's scratch matrix, used again at once
    gl.uniform3f(2, 0.25, 0.5, 1e-50);
    gl.bindVertexArray(7);
    gl.drawElements(gl.TRIANGLES, 36, gl.UNSIGNED_SHORT, 24);
    EXPECT_TRUE(seen.calls.empty()) << "held";

    // Any other operation sends them first.
    gl.clearColor(0, 0, 0, 1);
    // The held calls come out in the order they were made and ahead of glClearColor. Any other
    // order would let the clear or a draw run with the wrong state.
    EXPECT_EQ(seen.calls,
              (std::vector<std::string>{"glUniformMatrix4fv", "glUniform3f 2 0.25 0.5 0",
                                        "glBindVertexArray 7", "glDrawElements", "glClearColor"}));
    EXPECT_EQ(seen.values[0], 1.0f) << "the matrix as it was at the call";
    EXPECT_EQ(seen.values[1], 0.0f);
    EXPECT_EQ(seen.count, 36);
    EXPECT_EQ(reinterpret_cast<intptr_t>(seen.pointer), 24);

    // An array of matrices is not held: it goes at once, after what was held.
    seen.calls.clear();
    // This single vector is held, so the array call after it has to flush it first to keep the
    // order.
    gl.uniform3f(2, 1, 1, 1);
    const std::array<float, 32> bones{};
    // 32 floats make two matrices of 16, so the count is 2.
    gl.uniformMatrix4fv(4, false, GlFloats(std::span<const float>(bones)));
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"glUniform3f 2 1 1 1", "glUniformMatrix4fv"}));
    EXPECT_EQ(seen.count, 2);

    // A long run goes as the room fills, the rest when holding ends; then each call goes at once.
    seen.calls.clear();
    // The queue has a bounded size. A thousand binds overrun it, so some calls are sent during the
    // loop while the last ones are still waiting.
    for (int i = 0; i < 1000; ++i) {
        gl.bindVertexArray(1);
    }
    EXPECT_FALSE(seen.calls.empty());
    EXPECT_LT(seen.calls.size(), 1000u);
    gl.holdDraws(false);
    // The total is exactly 1000 once the rest is sent: no call is lost or sent twice where the
    // queue filled up.
    EXPECT_EQ(seen.calls.size(), 1000u);
    gl.bindVertexArray(2);
    EXPECT_EQ(seen.calls.back(), "glBindVertexArray 2");
}

// A list holds its draws, a hook within it holds nothing, a render nested in the hook holds its
// own; each scope puts back what it found.
TEST_F(FakeGlContextTest, HeldDrawsScopesPutBackWhatTheyFound) {
    const auto sent = [] { return seen.calls.size(); };
    {
        // DrawsHeld sets the mode when built and restores the earlier one when destroyed, so
        // nested blocks are enough to order the changes.
        const DrawsHeld list{gl, true};
        gl.bindVertexArray(1);
        EXPECT_EQ(sent(), 0u);
        {
            // Turning holding off sends what is queued, which is why the count goes from 0 to 1
            // before the hook has made any call.
            const DrawsHeld hook{gl, false};
            EXPECT_EQ(sent(), 1u) << "what the list held goes before the hook";
            gl.bindVertexArray(2);
            EXPECT_EQ(sent(), 2u) << "the hook's own call goes at once";
            {
                // Holding starts again inside the hook, so bind 3 waits and the count stays at 2
                // until this scope closes and returns to the hook's mode.
                const DrawsHeld nested{gl, true};
                gl.bindVertexArray(3);
                EXPECT_EQ(sent(), 2u);
            }
            EXPECT_EQ(sent(), 3u) << "the nested list's calls go when it ends";
        }
        gl.bindVertexArray(4);
        EXPECT_EQ(sent(), 3u) << "the list holds again after the hook";
    }
    // The order in GL equals the order of the calls in the source, although binds 1, 3 and 4 were
    // held and bind 2 was not.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"glBindVertexArray 1", "glBindVertexArray 2",
                                                    "glBindVertexArray 3", "glBindVertexArray 4"}));
    EXPECT_FALSE(gl.holdDraws(false)) << "nothing held after the outermost scope";
}

TEST_F(FakeGlContextTest, VectorUniformsSendWholeItems) {
    // Five floats hold two whole two-vectors, 5 / 2 = 2, and the fifth is left out rather than
    // padded or refused.
    auto array = Float32Array::from({1, 2, 3, 4, 5});
    gl.uniform2fv(0, array);
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.values, (std::vector<float>{1, 2, 3, 4})) << "read straight from the array";

    // The same array held in a Value, as uniform values are.
    gl.uniform2fv(0, kit::Value(array));
    EXPECT_EQ(seen.count, 2);

    // Integers and reals may be mixed in a list. Six numbers give one four-vector, 6 / 4 = 1, and
    // the last two are not sent.
    gl.uniform4fv(0, kit::List{1, 2.5, 3, 4, 5, 6});
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.values, (std::vector<float>{1, 2.5f, 3, 4}));

    // 18 floats are two 3 x 3 matrices of nine. The shared pointer is accepted directly, without
    // wrapping it in a Value.
    auto matrices = std::make_shared<Float32Array>(18);
    gl.uniformMatrix3fv(0, false, matrices);
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.flag, 0);

    // A matrix's inline floats go without a copy.
    std::array<float, 16> elements{};
    elements[15] = 1;
    // Only the last element is set, so reading 1 at the back shows that all sixteen floats
    // arrived. The transpose flag must come through as 1.
    gl.uniformMatrix4fv(0, true, elements);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.values.back(), 1.0f);
    EXPECT_EQ(seen.flag, 1);

    gl.drawBuffers(kit::List{36064, 36065});
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.values, (std::vector<float>{36064, 36065}));
}

// The kind of each argument is checked before the entry point is called. The list with a text has
// a valid number first, so a conversion that sent items as it went would be caught by the empty
// call log.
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
        // Names the failing row in the output, since all rows share the same two lines of checks.
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::TypeError);
    }
    EXPECT_TRUE(seen.calls.empty());
    try {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      kit::Value("pixels"));
        ADD_FAILURE() << "no error";
    } catch (const kit::TypeError& e) {
        // The whole message is compared, blanks at both ends included, so a change to its wording
        // or spacing fails here.
        EXPECT_STREQ(e.what(), " OpenGLContextES toPointer String TODO ");
    }
}

TEST_F(FakeGlContextTest, BufferUploadsStayInsideTheArray) {
    // Sizes are in bytes while the array counts elements: 8 floats of 4 bytes make 32, so an
    // upload of 32 is the largest that fits.
    auto data = std::make_shared<Float32Array>(8); // 32 bytes
    gl.bufferData(gl.ARRAY_BUFFER, 32, *data, 35044);
    EXPECT_EQ(seen.pointer, data->rawData());
    EXPECT_EQ(seen.size, 32);

    // The source offset counts elements and is honoured.
    gl.bufferSubData(gl.ARRAY_BUFFER, 4, *data, 5, 12);
    // The source offset 5 is in floats, 20 bytes in, while the destination offset 4 is in bytes.
    // 20 + 12 = 32 ends exactly at the end of the array, the last case that is allowed.
    EXPECT_EQ(seen.pointer, static_cast<const void*>(data->data() + 5));
    EXPECT_EQ(seen.offset, 4);
    EXPECT_EQ(seen.size, 12);
    seen.calls.clear();

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Each row breaks one bound. With source offset 5, 13 bytes reach 33 of 32. Offset 9 lies
    // beyond the 8 elements and is refused even though no bytes are asked for.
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
            {"one integer for two", [&] { gl.uniform2iv(0, 1, kit::List{1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::RangeError);
    }
    EXPECT_TRUE(seen.calls.empty());

    data->dispose();
    // A size of 0 would pass the range checks, so the StateError comes from the disposed array
    // itself.
    EXPECT_THROW(gl.bufferData(gl.ARRAY_BUFFER, 0, *data, 35044), kit::StateError);
}

// The two WEBGL keys exist only in WebGL, and desktop GL would raise an invalid enum error for
// them. The context drops them and forwards only the alignment key, 3317.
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
    // The reported length includes the NUL, so 1 means an empty log. A shader then answers
    // nothing, while a program answers the bare prefix; only 0 gives nothing for both. A length of
    // 4 gives three characters after the prefix.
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

TEST_F(FakeGlContextTest, UnsupportedParameterKeys) {
    for (uint32_t key : {34046u, 1234u, 0u}) {
        SCOPED_TRACE(key);
        try {
            gl.getParameter(key);
            ADD_FAILURE() << "no error";
        } catch (const kit::ArgumentError& e) {
            // Compared as a whole, with the key in decimal and the blanks at both ends.
            EXPECT_EQ(std::string(e.what()),
                      " OpenGL getParameter key: " + std::to_string(key) + " is not support ");
        }
    }
    // The key is refused before the loader has opened anything, so an unsupported key costs no GL
    // work.
    EXPECT_TRUE(loader->opens.empty());
}

TEST_F(FakeGlContextTest, IntegerVectorUniformsSendEveryWholeItem) {
    // New elements start at zero, so setting only the last one gives 0, 0, 0, 9 and shows that the
    // whole array is read.
    auto ints = std::make_shared<Int32Array>(4);
    (*ints)[3] = 9;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* entryPoint;
        int32_t count;
        std::vector<int32_t> values;
    };
    // uniform2iv takes its count from the caller and ignores the surplus: count 1 with four
    // integers sends the first pair. uniform3iv and uniform4iv work the count out from the length:
    // 7 / 3 = 2, and the seventh integer is dropped.
    const Case cases[] = {
            {"the first of two two-vectors by count",
             [&] {
                 gl.uniform2iv(0, 1, kit::List{1, 2, 3, 4});
             },
             "glUniform2iv",
             1,
             {1, 2}},
            {"a two-vector with its count",
             [&] {
                 gl.uniform2iv(0, 1, kit::List{7, 8});
             },
             "glUniform2iv",
             1,
             {7, 8}},
            {"two of three two-vectors by count",
             [&] {
                 gl.uniform2iv(0, 2, kit::List{1, 2, 3, 4, 5, 6});
             },
             "glUniform2iv",
             2,
             {1, 2, 3, 4}},
            {"an array of two three-vectors",
             [&] {
                 gl.uniform3iv(0, kit::List{1, 2, 3, 4, 5, 6, 7});
             },
             "glUniform3iv",
             2,
             {1, 2, 3, 4, 5, 6}},
            {"a four-vector from native memory",
             [&] { gl.uniform4iv(0, ints); },
             "glUniform4iv",
             1,
             {0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.calls.clear();
        c.call();
        EXPECT_EQ(seen.calls, (std::vector<std::string>{c.entryPoint}));
        EXPECT_EQ(seen.count, c.count);
        EXPECT_EQ(seen.ints, c.values);
    }

    seen.calls.clear();
    // Count 2 needs four integers and the list has three. A negative count is refused too, and
    // input shorter than one whole vector is an error instead of a call with count 0.
    EXPECT_THROW(gl.uniform2iv(0, 2, kit::List{1, 2, 3}), kit::RangeError);
    EXPECT_THROW(gl.uniform2iv(0, -1, kit::List{1, 2}), kit::RangeError);
    EXPECT_THROW(gl.uniform3iv(0, kit::List{1, 2}), kit::RangeError);
    EXPECT_THROW(gl.uniform4iv(0, std::make_shared<Int32Array>(3)), kit::RangeError);
    EXPECT_TRUE(seen.calls.empty());
}

// The key list here is what getParameter must support; a key outside its set throws, as the test
// of unsupported keys shows.
TEST_F(FakeGlContextTest, GetParameterAnswersTheFirstIntegerOfItsKeys) {
    const uint32_t keys[] = {
            gl.MAX_TEXTURE_IMAGE_UNITS,
            gl.MAX_VERTEX_TEXTURE_IMAGE_UNITS,
            gl.MAX_TEXTURE_SIZE,
            gl.MAX_CUBE_MAP_TEXTURE_SIZE,
            gl.MAX_VERTEX_ATTRIBS,
            gl.MAX_VERTEX_UNIFORM_VECTORS,
            gl.MAX_VARYING_VECTORS,
            gl.MAX_FRAGMENT_UNIFORM_VECTORS,
            gl.MAX_SAMPLES,
            gl.MAX_COMBINED_TEXTURE_IMAGE_UNITS,
            gl.SCISSOR_BOX,
            gl.VIEWPORT,
            gl.MAX_TEXTURE_MAX_ANISOTROPY_EXT,
    };
    for (const uint32_t key : keys) {
        SCOPED_TRACE(key);
        // GL writes four integers for the boxes; the answer is the first (a box's x).
        seen.integers[key] = {static_cast<int32_t>(key) + 1, -2, -3, -4};
        seen.calls.clear();
        EXPECT_EQ(gl.getParameter(key), static_cast<int32_t>(key) + 1);
        // Exactly one query per key: the answer comes from GL and from no second call.
        EXPECT_EQ(seen.calls, (std::vector<std::string>{"glGetIntegerv " + std::to_string(key)}));
    }
}

// Unlike WebGL, the name does not select anything: each call returns the complete list in index
// order, even for a name that is absent.
TEST_F(FakeGlContextTest, GetExtensionListsEveryNameWhateverItIsAskedFor) {
    seen.extensions = {"GL_ARB_one", "GL_EXT_two", "GL_KHR_three"};
    seen.integers[gl.NUM_EXTENSIONS] = {3, 0, 0, 0};
    for (const char* name : {"", "GL_EXT_two", "anything"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gl.getExtension(name), seen.extensions);
    }
    // A name that GL does not give is an error, not a null read.
    seen.integers[gl.NUM_EXTENSIONS] = {4, 0, 0, 0};
    // GL now claims four names but index 3 gives null. Building a string from that null would be
    // undefined behaviour, so the context has to check each pointer.
    EXPECT_THROW(gl.getExtension(""), kit::StateError);
}

TEST_F(FakeGlContextTest, ADisposedArrayNeverReachesGl) {
    // The arrays are large enough for every call below, so only the disposed state can make the
    // calls fail.
    auto floats = Float32Array::from({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    auto ints = std::make_shared<Int32Array>(4);
    auto bytes = std::make_shared<Uint8Array>(16);
    floats->dispose();
    ints->dispose();
    bytes->dispose();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
            {"bufferData", [&] { gl.bufferData(gl.ARRAY_BUFFER, 0, *floats, 35044); }},
            {"bufferSubData", [&] { gl.bufferSubData(gl.ARRAY_BUFFER, 0, *bytes, 0, 0); }},
            {"uniform2fv", [&] { gl.uniform2fv(0, floats); }},
            {"uniformMatrix4fv in a value",
             [&] { gl.uniformMatrix4fv(0, false, kit::Value(floats)); }},
            {"vertexAttrib4fv", [&] { gl.vertexAttrib4fv(0, *floats); }},
            {"uniform4iv", [&] { gl.uniform4iv(0, ints); }},
            {"texImage2D",
             [&] {
                 gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                               bytes);
             }},
            {"texImage3D in a value",
             [&] {
                 gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA, 2, 2, 1, 0, gl.RGBA,
                               gl.UNSIGNED_BYTE, kit::Value(bytes));
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::StateError);
    }
    // Not even glGetIntegerv is logged, so the texture uploads notice the disposed array before
    // they query the pixel store state.
    EXPECT_TRUE(seen.calls.empty());
}

TEST_F(FakeGlContextTest, PixelsMustCoverTheUpload) {
    // The fake answers 0 for unknown keys, which is no valid alignment, so it is set to 1. Rows
    // are then unpadded: 2 pixels x 4 bytes x 2 rows = 16.
    seen.integers[gl.UNPACK_ALIGNMENT] = {1, 0, 0, 0};
    // Image skips and image height shape three-dimensional uploads only.
    constexpr uint32_t kUnpackSkipImages = 0x806D;
    seen.integers[kUnpackSkipImages] = {1, 0, 0, 0};
    auto exact = std::make_shared<Uint8Array>(16); // 2 x 2 RGBA bytes
    // Accepted although one image is set to be skipped, because that setting has no effect on a
    // two-dimensional upload.
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, exact);
    EXPECT_EQ(seen.pointer, exact->rawData());
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(seen.pointer, nullptr) << "no pixels: GL allocates the level";
    seen.calls.clear();

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Empty pixels are not the same as null: null asks GL to allocate, while an empty source is
    // too short. In the last row one skipped image adds 16 bytes, so 32 are needed and 16 are
    // given.
    const Case cases[] = {
            {"an empty array",
             [&] {
                 gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                               std::make_shared<Uint8Array>(0));
             }},
            {"empty bytes",
             [&] {
                 gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                               std::span<const uint8_t>());
             }},
            {"an empty list",
             [&] {
                 gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, 1, 1, 0, gl.RGBA, gl.FLOAT,
                               kit::List{});
             }},
            {"a skipped image",
             [&] {
                 gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA, 2, 2, 1, 0, gl.RGBA,
                               gl.UNSIGNED_BYTE, exact);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), kit::RangeError);
    }
    // Reading the pixel store state is allowed, since the needed size depends on it. rfind with
    // position 0 matches only at the start, so any upload call in the log fails.
    for (const std::string& call : seen.calls) {
        EXPECT_EQ(call.rfind("glGetIntegerv", 0), 0u) << call;
    }
}

} // namespace
} // namespace zgl::test
