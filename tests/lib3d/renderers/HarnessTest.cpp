// The harness itself: both framebuffers read back exactly, a GL error fails the test that made it,
// and the state cache's reset reaches GL without a console line.
#include "TestFiles.h"
#include "kit/Console.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <array>
#include <filesystem>
#include <gtest/gtest-spi.h>

namespace lib3d::test {
namespace {

class HarnessTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        auto extensions = std::make_shared<WebGLExtensions>(gl);
        capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
        state = std::make_unique<WebGLState>(gl, capabilities);
    }

    void clearTo(double r, double g, double b, double a) {
        state->colorBuffer.setMask(true);
        state->colorBuffer.setClear(r, g, b, a);
        gl->clear(gl->COLOR_BUFFER_BIT);
    }

    std::shared_ptr<WebGLCapabilities> capabilities;
    std::unique_ptr<WebGLState> state;
};

TEST_F(HarnessTest, DefaultFramebufferAndTargetReadBackExactly) {
    constexpr int n = kDefaultFramebufferSize;
    state->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
    state->viewport(math::Vector4(0, 0, n, n));
    clearTo(1, 0, 0, 1);
    const Image fb0 = readPixels(*state, std::nullopt, n, n);
    ASSERT_EQ(fb0.pixels.size(), size_t{n * n * 4});
    EXPECT_EQ(fb0.pixel(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(fb0.pixel(n - 1, n - 1), (std::vector<uint8_t>{255, 0, 0, 255}));

    ColorTarget target(*gl, 4, 2);
    state->bindFramebuffer(gl->FRAMEBUFFER, target.framebuffer());
    state->viewport(math::Vector4(0, 0, 4, 2));
    clearTo(0, 1, 0, 1);
    // A scissored corner tells the rows apart: GL's bottom row must come back last.
    state->setScissorTest(true);
    state->scissor(math::Vector4(0, 0, 1, 1));
    clearTo(0, 0, 1, 1);
    state->setScissorTest(false);
    const Image image = readPixels(*state, target.framebuffer(), 4, 2);
    EXPECT_EQ(image.pixel(0, 1), (std::vector<uint8_t>{0, 0, 255, 255})) << "bottom-left";
    EXPECT_EQ(image.pixel(0, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(image.pixel(3, 1), (std::vector<uint8_t>{0, 255, 0, 255}));

    // The default framebuffer kept its colour.
    EXPECT_EQ(readPixels(*state, std::nullopt, 1, 1).pixel(0, 0),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    state->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
}

TEST_F(HarnessTest, FloatTargetReadsBackFloats) {
    ColorTarget target(*gl, 2, 2, true);
    state->bindFramebuffer(gl->FRAMEBUFFER, target.framebuffer());
    state->viewport(math::Vector4(0, 0, 2, 2));
    clearTo(0.25, 2.5, -1, 1);
    const FloatImage image = readFloatPixels(*state, target.framebuffer(), 2, 2);
    EXPECT_EQ(image.pixel(1, 1), (std::vector<float>{0.25f, 2.5f, -1.0f, 1.0f}));
    state->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
}

TEST_F(HarnessTest, GlErrorFailsTheRunningTestWithTheDriversText) {
    // An expected failure: the debug callback reports inside the offending call.
    EXPECT_NONFATAL_FAILURE(gl->enable(0x1234), "GL error: GL_INVALID_ENUM in glEnable");
    EXPECT_EQ(realContext()->getError(), static_cast<uint32_t>(0x0500)) << "INVALID_ENUM";
}

TEST_F(HarnessTest, ResetPrintsNothing) {
    kit::ConsoleCapture capture;
    gl->clear();
    state->reset();
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(gl->count("stencilMask"), 1);
}

TEST_F(HarnessTest, GoldenCompareWritesActualAndDiffOnMismatch) {
    Image image{2, 1, {10, 20, 30, 255, 200, 200, 200, 255}};
    const std::string path = zarvane::test::buildPath("golden-failures") + "/harness-roundtrip.png";
    std::filesystem::create_directories(zarvane::test::buildPath("golden-failures"));
    ASSERT_TRUE(writePng(path, image));
    const std::optional<Image> back = readPng(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->pixels, image.pixels);

    EXPECT_NONFATAL_FAILURE(expectMatchesGolden(image, "harness-no-such-reference", {}),
                            "no reference image");
}

// Four scissored clears: exact colours, so the reference must match with no tolerance at all.
TEST_F(HarnessTest, ReferenceImageMatchesAndAMismatchLeavesActualAndDiff) {
    ColorTarget target(*gl, 8, 8);
    state->bindFramebuffer(gl->FRAMEBUFFER, target.framebuffer());
    state->viewport(math::Vector4(0, 0, 8, 8));
    clearTo(1, 1, 1, 1);
    state->setScissorTest(true);
    const std::array<std::array<double, 4>, 3> quadrants{
            {{0, 0, 1, 0}, {4, 0, 0, 1}, {0, 4, 0.5, 0.25}}};
    for (const auto& [x, y, r, g] : quadrants) {
        state->scissor(math::Vector4(x, y, 4, 4));
        clearTo(r, g, 0, 1);
    }
    state->setScissorTest(false);
    Image image = readPixels(*state, target.framebuffer(), 8, 8);
    state->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
    expectMatchesGolden(image, "harness-quadrants", Tolerance{0, 0});

    if (updatingGoldens()) {
        return; // the altered image below must not become the reference
    }
    image.pixels[0] ^= 0x80;
    const Tolerance exact{0, 0};
    // The subject is the three quadrants away from the most common colour (the top-left one, the
    // earliest of four equal counts); the altered pixel lies outside it and still counts.
    EXPECT_NONFATAL_FAILURE(expectMatchesGolden(image, "harness-quadrants", exact),
                            "1 pixels (2.08333");
    const std::string failures = zarvane::test::buildPath("golden-failures");
    EXPECT_TRUE(std::filesystem::exists(failures + "/harness-quadrants-actual.png"));
    EXPECT_TRUE(std::filesystem::exists(failures + "/harness-quadrants-diff.png"));
    // Within a tolerance that admits one pixel of the 48, the same image passes.
    expectMatchesGolden(image, "harness-quadrants", Tolerance{0, 1.0 / 48});
}

// The share is of the subject: a 2x2 mark on a 32x32 clear, half of it wrong, is 0.2 % of the image
// but half of the subject, and fails a 1 % tolerance. Differences within the tolerance's channel
// difference neither make the subject nor fail it.
TEST(GoldenComparisonTest, TheShareIsOfTheSubjectsPixels) {
    Image reference{32, 32, std::vector<uint8_t>(32 * 32 * 4, 0)};
    for (size_t i = 3; i < reference.pixels.size(); i += 4) {
        reference.pixels[i] = 255;
    }
    const auto paint = [](Image& image, int x, int y, std::array<uint8_t, 4> rgba) {
        std::copy(rgba.begin(), rgba.end(),
                  image.pixels.begin() + (static_cast<size_t>(y) * image.width + x) * 4);
    };
    for (const auto& [x, y] : {std::pair{10, 10}, {11, 10}, {10, 11}, {11, 11}}) {
        paint(reference, x, y, {255, 128, 0, 255});
    }
    paint(reference, 20, 20, {3, 3, 3, 255}); // within the channel difference: background
    const Tolerance tolerance{4, 0.01};

    Image actual = reference;
    paint(actual, 10, 10, {0, 0, 0, 255});
    paint(actual, 11, 11, {0, 0, 0, 255});
    paint(actual, 0, 0, {2, 2, 2, 255}); // within the channel difference: no outlier
    const GoldenComparison halfWrong = compareWithReference(actual, reference, tolerance);
    EXPECT_EQ(halfWrong.subject, 4);
    EXPECT_EQ(halfWrong.outliers, 2);
    EXPECT_DOUBLE_EQ(halfWrong.share(), 0.5);
    EXPECT_FALSE(halfWrong.passes(tolerance));
    EXPECT_EQ(halfWrong.diff.pixel(10, 10), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(halfWrong.diff.pixel(11, 10), (std::vector<uint8_t>{63, 32, 0, 255}));

    // A mark drawn where the reference has none counts too, however small against the image.
    Image stray = reference;
    paint(stray, 30, 30, {255, 255, 255, 255});
    EXPECT_FALSE(
            compareWithReference(stray, reference, Tolerance{4, 0.2}).passes(Tolerance{4, 0.2}));
    EXPECT_TRUE(
            compareWithReference(stray, reference, Tolerance{4, 0.25}).passes(Tolerance{4, 0.25}));

    // A reference of background alone fails on any outlier.
    const Image blank{4, 4, std::vector<uint8_t>(64, 0)};
    Image mark = blank;
    paint(mark, 1, 1, {9, 0, 0, 0});
    EXPECT_TRUE(compareWithReference(blank, blank, tolerance).passes(tolerance));
    EXPECT_FALSE(compareWithReference(mark, blank, Tolerance{4, 0.5}).passes(Tolerance{4, 0.5}));
    EXPECT_EQ(compareWithReference(mark, blank, tolerance).worst, 9);
}

} // namespace
} // namespace lib3d::test
