#pragma once
// The headless render harness every renderer test draws through. One GL 4.5 core context per test
// program (a gtest Environment), on Mesa's software rasteriser, with a 16x16 pbuffer current so the
// default framebuffer exists. GL's debug output is synchronous and fails the running test on every
// error message, with the driver's text. Each test gets the real context behind a recording wrapper
// (so call-log tests run on real GL), reads pixels back through the renderer's state cache, writes
// PNGs and compares with reviewed reference images.
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/openGL/RecordingGlContext.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {
class WebGLState;
}

namespace lib3d::test {

// The default framebuffer's size.
inline constexpr int kDefaultFramebufferSize = 16;

// The shared context, made by the environment before the first test.
const std::shared_ptr<zgl::OpenGLContextDesktop>& realContext();

// RGBA8 pixels, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4

    const uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
    std::vector<uint8_t> pixel(int x, int y) const { return {at(x, y), at(x, y) + 4}; }
};

// RGBA float pixels, top row first.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    std::vector<float> pixel(int x, int y) const {
        const float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p, p + 4};
    }
};

// Reads width x height pixels from (0, 0) of `framebuffer` (none: the default framebuffer), bound
// to READ_FRAMEBUFFER through `state` so that its cache stays right. Rows come back top first.
Image readPixels(WebGLState& state, std::optional<uint32_t> framebuffer, int width, int height);
FloatImage readFloatPixels(WebGLState& state, std::optional<uint32_t> framebuffer, int width,
                           int height);

// Writes an RGBA8 PNG; false when the file cannot be written.
bool writePng(const std::string& path, const Image& image);
// Reads a PNG as RGBA8; none when it cannot be read.
std::optional<Image> readPng(const std::string& path);

// How far an image may stray from its reference: the largest channel difference a pixel may have
// and still match, and the share (0 to 1) of the subject's pixels that may exceed it. The subject
// is every pixel of the reference that differs from its background (the reference's most common
// colour) by more than that difference: a share of the whole image would let a small subject on a
// wide clear colour be mostly wrong and still pass.
struct Tolerance {
    int maxChannelDifference = 0;
    double maxOutlierShare = 0;
};

// An image against its reference (same size): the pixels that exceed the tolerance's difference,
// anywhere in the image, over the reference's subject; with the largest difference and a diff image
// (failing pixels red over a dimmed copy of the reference).
struct GoldenComparison {
    int64_t outliers = 0;
    int64_t subject = 0;
    int worst = 0;
    Image diff;

    // Outliers over the subject's pixels; a reference that is all background has a one-pixel
    // subject, so that any outlier fails it.
    double share() const {
        return static_cast<double>(outliers) / static_cast<double>(std::max<int64_t>(subject, 1));
    }
    bool passes(const Tolerance& tolerance) const { return share() <= tolerance.maxOutlierShare; }
};
GoldenComparison compareWithReference(const Image& actual, const Image& expected,
                                      const Tolerance& tolerance);

// Compares `actual` with the reference image `name`.png of the goldens folder. On a mismatch (or a
// missing reference) the test fails, and `name`-actual.png and `name`-diff.png are written to the
// build's golden-failures folder. With UPDATE_GOLDENS=1 the reference is rewritten instead, for
// review.
void expectMatchesGolden(const Image& actual, const std::string& name, Tolerance tolerance);
// UPDATE_GOLDENS=1 is set: comparisons rewrite their references.
bool updatingGoldens();

// While alive, GL error messages are collected instead of failing the running test: for tests that
// provoke one on purpose (a shader stage that does not compile). Scopes nest.
class ExpectGlErrors {
public:
    ExpectGlErrors();
    ~ExpectGlErrors();
    ExpectGlErrors(const ExpectGlErrors&) = delete;
    ExpectGlErrors& operator=(const ExpectGlErrors&) = delete;

    std::vector<std::string> messages;

private:
    ExpectGlErrors* previous_;
};

// Puts back on the shared context what renderer tests leave bound or enabled (texture unit 0, no
// program, vertex array or framebuffer, scissor, culling, blending and depth test off, front faces
// counter-clockwise), so the next test's fresh state cache matches GL.
void resetContextState();

// A test on the shared context: `gl` records every call and forwards it to the real context. The
// fixture clears errors left by earlier tests and fails a test that leaves one behind.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<zgl::RecordingGlContext> gl;
};

// A framebuffer with an RGBA8 (or RGBA32F) colour texture, deleted with the object. Made straight
// on the context, which is left with the default framebuffer bound.
class ColorTarget {
public:
    ColorTarget(zgl::GlContext& gl, int width, int height, bool floatColor = false);
    ~ColorTarget();
    ColorTarget(const ColorTarget&) = delete;
    ColorTarget& operator=(const ColorTarget&) = delete;

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t texture() const { return texture_; }

private:
    zgl::GlContext& gl_;
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
};

} // namespace lib3d::test
