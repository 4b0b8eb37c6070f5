/*
 * Starts one GL context for the whole test program, reads its pixels back and judges them against
 * stored PNGs. A gtest environment creates the context and installs a debug callback, which routes
 * GL errors either to the running test or to the innermost ExpectGlErrors scope. Pixel reads bind
 * through the caller's state cache, call glReadPixels and flip the rows into an image.
 * expectMatchesGolden then loads the reference, checks the sizes, and leaves the pixel count to
 * compareWithReference. The context and the current error scope are shared by all tests, so each
 * fixture and scope has to put back what it changed.
 */
#include "RenderHarness.h"

#include "TestFiles.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace lib3d::test {

namespace {

constexpr uint32_t kDebugOutput = 0x92E0;
constexpr uint32_t kDebugOutputSynchronous = 0x8242;
constexpr uint32_t kDebugTypeError = 0x824C;
constexpr uint32_t kPackAlignment = 0x0D05;

using DebugCallback = void (*)(uint32_t source, uint32_t type, uint32_t id, uint32_t severity,
                               int32_t length, const char* message, const void* user);
using DebugMessageCallback = void (*)(DebugCallback callback, const void* user);
using ReadPixelsFunction = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);

// Throws instead of returning null, so callers can call the result directly. The cast is
// unchecked: F has to match the real signature of the named function.
template <class F>
F entryPoint(const char* name) {
    auto f = reinterpret_cast<F>(zgl::GlEntryPoints::system()->loadFunction(name));
    if (f == nullptr) {
        throw std::runtime_error(std::string("render harness: no GL entry point ") + name);
    }
    return f;
}

// Head of the chain of live ExpectGlErrors scopes, null when there is none. It is returned by
// reference so that a scope can replace it and later restore it.
ExpectGlErrors*& expectedErrors() {
    static ExpectGlErrors* current = nullptr;
    return current;
}

// Runs inside the GL call that raised the error, so the failure lands in the test that made it.
void onDebugMessage(uint32_t, uint32_t type, uint32_t, uint32_t, int32_t length,
                    const char* message, const void*) {
    // Other message types, such as performance hints, are dropped.
    if (type == kDebugTypeError) {
        // A negative length is taken to mean a null-terminated message.
        std::string text = length >= 0 ? std::string(message, static_cast<size_t>(length))
                                       : std::string(message);
        if (ExpectGlErrors* expected = expectedErrors()) {
            expected->messages.push_back(std::move(text));
            return;
        }
        ADD_FAILURE() << "GL error: " << text;
    }
}

// Empty until GlEnvironment::SetUp fills it; realContext turns that early state into an exception.
std::shared_ptr<zgl::OpenGLContextDesktop>& sharedContext() {
    static std::shared_ptr<zgl::OpenGLContextDesktop> context;
    return context;
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Pinned before EGL starts, so a run by hand draws as the test script does.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        // The final 0 keeps a value that is already set, while the three settings above overwrite
        // theirs.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        // A directory chosen by the caller wins. Otherwise XDG_CACHE_HOME is tried, then HOME,
        // then /tmp: with only HOME=/home/me set, the cache goes to /home/me/.cache/zarvane-mesa.
        if (std::getenv("MESA_SHADER_CACHE_DIR") == nullptr) {
            const char* cache = std::getenv("XDG_CACHE_HOME");
            const char* home = std::getenv("HOME");
            const std::string root = cache != nullptr  ? cache
                                     : home != nullptr ? std::string(home) + "/.cache"
                                                       : std::string("/tmp");
            setenv("MESA_SHADER_CACHE_DIR", (root + "/zarvane-mesa").c_str(), 1);
        }
        zgl::HeadlessGlBackend::Options options;
        options.pbufferWidth = kDefaultFramebufferSize;
        options.pbufferHeight = kDefaultFramebufferSize;
        options.debug = true;
        // Kept for the whole program: tearing a GL context down during exit helps nobody.
        static zgl::HeadlessGlBackend* const backend = new zgl::HeadlessGlBackend(
                kDefaultFramebufferSize, kDefaultFramebufferSize, options);
        // The enables and the callback below act on the current context, so this has to succeed
        // first.
        if (!backend->makeCurrent()) {
            throw std::runtime_error("render harness: the GL context cannot be made current");
        }
        sharedContext() = zgl::getContext();
        sharedContext()->enable(kDebugOutput);
        // Without synchronous output a driver may deliver messages late or from another thread,
        // where they could be charged to the wrong test.
        sharedContext()->enable(kDebugOutputSynchronous);
        entryPoint<DebugMessageCallback>("glDebugMessageCallback")(&onDebugMessage, nullptr);
    }
};

// Static initialisation registers the environment before the tests run. gtest takes ownership of
// the object and deletes it, hence the bare new.
[[maybe_unused]] ::testing::Environment* const environment =
        ::testing::AddGlobalTestEnvironment(new GlEnvironment);

// T has to agree with `type` (uint8_t with UNSIGNED_BYTE, float with FLOAT), because glReadPixels
// writes through an untyped pointer and cannot check the buffer.
template <class T>
void readInto(WebGLState& state, std::optional<uint32_t> framebuffer, int width, int height,
              uint32_t type, std::vector<T>& pixels) {
    state.bindFramebuffer(zgl::GlContext::READ_FRAMEBUFFER, framebuffer);
    static const auto glReadPixels = entryPoint<ReadPixelsFunction>("glReadPixels");
    // Counted in elements of T, not bytes, so the same offsets serve both pixel formats.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<T> bottomUp(row * static_cast<size_t>(height));
    // Alignment 1 means no padding between rows, which the buffer size and row offsets rely on.
    // With 8, a row of three RGBA8 pixels (12 bytes) would be padded to 16.
    state.gl->pixelStorei(kPackAlignment, 1);
    glReadPixels(0, 0, width, height, zgl::GlContext::RGBA, type, bottomUp.data());
    // GL's rows start at the bottom; images start at the top.
    pixels.resize(bottomUp.size());
    // With height 4, image row 0 comes from GL row 3 and image row 3 from GL row 0.
    for (int y = 0; y < height; ++y) {
        std::copy_n(&bottomUp[static_cast<size_t>(height - 1 - y) * row], row,
                    &pixels[static_cast<size_t>(y) * row]);
    }
}

std::string goldensDir() {
    return zarvane::test::sourcePath("lib3d/renderers/goldens");
}

std::string failuresDir() {
    return zarvane::test::buildPath("golden-failures");
}

} // namespace

const std::shared_ptr<zgl::OpenGLContextDesktop>& realContext() {
    if (!sharedContext()) {
        throw std::runtime_error("render harness: the GL environment has not started");
    }
    return sharedContext();
}

Image readPixels(WebGLState& state, std::optional<uint32_t> framebuffer, int width, int height) {
    Image image{width, height, {}};
    readInto(state, framebuffer, width, height, zgl::GlContext::UNSIGNED_BYTE, image.pixels);
    return image;
}

FloatImage readFloatPixels(WebGLState& state, std::optional<uint32_t> framebuffer, int width,
                           int height) {
    FloatImage image{width, height, {}};
    readInto(state, framebuffer, width, height, zgl::GlContext::FLOAT, image.pixels);
    return image;
}

bool writePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                          image.width * 4) != 0;
}

std::optional<Image> readPng(const std::string& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument makes stb expand every file to four channels; `channels` receives the
    // file's own count and is not used.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (data == nullptr) {
        return std::nullopt;
    }
    // The pixels are copied out because stb's buffer is released just below.
    Image image{width, height,
                std::vector<uint8_t>(data, data + static_cast<size_t>(width) * height * 4)};
    stbi_image_free(data);
    return image;
}

// Only the exact value 1 counts; "true" or "0" leaves the comparison on.
bool updatingGoldens() {
    const char* update = std::getenv("UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

// Makes one pass over the reference to find its background and a second to measure the
// differences. Both images must have the same size, since the second pass indexes the reference by
// the length of `actual`.
GoldenComparison compareWithReference(const Image& actual, const Image& expected,
                                      const Tolerance& tolerance) {
    // The packed value depends on byte order, but it is only compared and copied back to bytes, so
    // the order does not matter.
    const auto rgba = [](const Image& image, size_t i) {
        uint32_t v = 0;
        std::memcpy(&v, &image.pixels[i], 4);
        return v;
    };
    // The largest gap over all four channels, alpha included: (10, 0, 0, 255) against (14, 0, 1,
    // 255) gives 4. Widening to int keeps the subtraction from wrapping.
    const auto difference = [](const uint8_t* a, const uint8_t* b) {
        int d = 0;
        for (size_t c = 0; c < 4; ++c) {
            d = std::max(d, std::abs(int(a[c]) - int(b[c])));
        }
        return d;
    };
    // The background: the reference's most common colour, the earliest one on a tie.
    std::unordered_map<uint32_t, int64_t> counts;
    uint32_t background = 0;
    int64_t most = 0;
    for (size_t i = 0; i < expected.pixels.size(); i += 4) {
        const int64_t n = ++counts[rgba(expected, i)];
        // Strictly greater, so the colour that reaches the top count first keeps it: for pixels A
        // B B A, B gets to 2 first and stays the background.
        if (n > most) {
            most = n;
            background = rgba(expected, i);
        }
    }
    uint8_t clear[4];
    std::memcpy(clear, &background, 4);

    GoldenComparison result;
    result.diff = expected;
    for (size_t i = 0; i < actual.pixels.size(); i += 4) {
        const int d = difference(&actual.pixels[i], &expected.pixels[i]);
        result.worst = std::max(result.worst, d);
        // A difference equal to the tolerance still matches. Outliers on the background count too,
        // though the background adds nothing to `subject`, so the share can exceed 1.
        const bool outlier = d > tolerance.maxChannelDifference;
        result.outliers += outlier ? 1 : 0;
        result.subject +=
                difference(&expected.pixels[i], clear) > tolerance.maxChannelDifference ? 1 : 0;
        // Matching pixels are dimmed to a quarter (200 becomes 50) and outliers become pure red;
        // alpha is forced opaque so that transparent areas stay visible in the diff.
        for (size_t c = 0; c < 3; ++c) {
            result.diff.pixels[i + c] =
                    outlier ? (c == 0 ? 255 : 0) : result.diff.pixels[i + c] / 4;
        }
        result.diff.pixels[i + 3] = 255;
    }
    return result;
}

void expectMatchesGolden(const Image& actual, const std::string& name, Tolerance tolerance) {
    const std::string reference = goldensDir() + "/" + name + ".png";
    // Returns before anything is compared, so in this mode the test fails here only if the file
    // cannot be written.
    if (updatingGoldens()) {
        EXPECT_TRUE(writePng(reference, actual)) << "cannot write " << reference;
        return;
    }
    std::filesystem::create_directories(failuresDir());
    const std::string actualPath = failuresDir() + "/" + name + "-actual.png";
    const std::optional<Image> expected = readPng(reference);
    if (!expected) {
        writePng(actualPath, actual);
        ADD_FAILURE() << "no reference image " << reference << "; the rendering is in "
                      << actualPath << " (UPDATE_GOLDENS=1 writes it as the reference)";
        return;
    }
    // Has to come before compareWithReference, which assumes equal sizes.
    if (expected->width != actual.width || expected->height != actual.height) {
        writePng(actualPath, actual);
        ADD_FAILURE() << name << ": the reference is " << expected->width << "x" << expected->height
                      << ", the rendering " << actual.width << "x" << actual.height << " ("
                      << actualPath << ")";
        return;
    }
    const GoldenComparison result = compareWithReference(actual, *expected, tolerance);
    if (!result.passes(tolerance)) {
        const std::string diffPath = failuresDir() + "/" + name + "-diff.png";
        writePng(actualPath, actual);
        writePng(diffPath, result.diff);
        ADD_FAILURE() << name << ": " << result.outliers << " pixels (" << result.share() * 100
                      << " % of the subject's " << result.subject << ") differ by more than "
                      << tolerance.maxChannelDifference << " (largest difference " << result.worst
                      << "); see " << actualPath << " and " << diffPath;
    }
}

// The old head is saved in the initialiser list, before the body replaces it. Scopes must end in
// reverse order of creation, as locals do, or the chain would point to a destroyed scope.
ExpectGlErrors::ExpectGlErrors() : previous_(expectedErrors()) {
    expectedErrors() = this;
}

ExpectGlErrors::~ExpectGlErrors() {
    expectedErrors() = previous_;
}

// Goes straight to the context, past any WebGLState, so a cache that is still in use would no
// longer match GL afterwards.
void resetContextState() {
    const auto& real = realContext();
    real->activeTexture(real->TEXTURE0);
    real->useProgram(0);
    real->bindVertexArray(0);
    real->bindFramebuffer(real->FRAMEBUFFER, std::nullopt);
    real->bindRenderbuffer(real->RENDERBUFFER, std::nullopt);
    real->disable(real->SCISSOR_TEST);
    real->disable(real->CULL_FACE);
    real->disable(real->BLEND);
    real->disable(real->DEPTH_TEST);
    real->frontFace(real->CCW);
}

void RenderTest::SetUp() {
    const auto& real = realContext();
    // getError returns and clears one flag per call, so it is repeated until none is left.
    while (real->getError() != 0) {
    }
    // A new recorder for each test, so its log does not carry over calls from an earlier one.
    gl = std::make_shared<zgl::RecordingGlContext>(real);
}

void RenderTest::TearDown() {
    EXPECT_EQ(realContext()->getError(), 0u) << "GL error left at the end of the test";
}

// Keeps only a reference to the context, which therefore has to outlive the target. The float
// format stores values outside 0 to 1 that RGBA8 would clamp.
ColorTarget::ColorTarget(zgl::GlContext& gl, int width, int height, bool floatColor) : gl_(gl) {
    texture_ = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture_);
    gl.texStorage2D(gl.TEXTURE_2D, 1, floatColor ? gl.RGBA32F : gl.RGBA8, width, height);
    framebuffer_ = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer_);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture_, 0);
    // Back to what a fresh state cache assumes, so tests bind through the cache.
    gl.bindFramebuffer(gl.FRAMEBUFFER, std::nullopt);
    gl.bindTexture(gl.TEXTURE_2D, 0);
}

ColorTarget::~ColorTarget() {
    gl_.deleteFramebuffer(framebuffer_);
    gl_.deleteTexture(texture_);
}

} // namespace lib3d::test
