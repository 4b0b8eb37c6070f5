// The view is measured once, at the first build: the plugin's size is the view's, the render
// target's the view's times the pixel ratio and the render scale, each truncated towards zero. The
// scale follows what frames cost, and the window shows the target over the whole view: texel for
// pixel at scale 1, magnified with linear filtering below it.
#include "PageFixture.h"
#include "gl/KestovanGlPlugin.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>

namespace app::test {
namespace {

struct SizeRow {
    int width;
    int height;
    double dpr;
    const char* screenLine;
    int targetWidth;
    int targetHeight;
};

class ViewSizeTest : public PageTest, public ::testing::WithParamInterface<SizeRow> {
protected:
    void SetUp() override {
        PageOptions o;
        o.width = GetParam().width;
        o.height = GetParam().height;
        o.devicePixelRatio = GetParam().dpr;
        start(o);
    }
};

TEST_P(ViewSizeTest, TheViewIsMeasuredOnceAndTheTargetIsItsPixelSize) {
    const SizeRow& row = GetParam();
    ZarvanePage* p = startUp();
    ASSERT_NE(p, nullptr);
    step(200);
    EXPECT_EQ(linesStartingWith("screen"), std::vector<std::string>{row.screenLine});
    EXPECT_EQ(linesStartingWith("begin initialize").size(), 1u);
    EXPECT_EQ(p->state().width, row.width);
    EXPECT_EQ(p->state().height, row.height);
    ASSERT_NE(p->state().rendertarget, nullptr);
    EXPECT_EQ(p->state().rendertarget->width, row.targetWidth);
    EXPECT_EQ(p->state().rendertarget->height, row.targetHeight);
    // The plugin was brought up once, for this page.
    ASSERT_TRUE(p->state().glRender->textureId());
    EXPECT_NE(app->glPlugin().backend(*p->state().glRender->textureId()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
        Sizes, ViewSizeTest,
        ::testing::Values(SizeRow{1440, 900, 1.0, "screen1440.0 dpr1.0", 1440, 900},
                          SizeRow{1440, 900, 1.5, "screen1440.0 dpr1.5", 2160, 1350},
                          // 1441 x 1.5 = 2161.5 and 901 x 1.5 = 1351.5.
                          SizeRow{1441, 901, 1.5, "screen1441.0 dpr1.5", 2161, 1351}));

class RenderScalePageTest : public StartedPageTest {
protected:
    // One pixel per point, so that a view pixel is a window pixel; a saved place, so that no
    // first-run tips dim the view.
    PageOptions setUpOptions() const override {
        PageOptions o;
        o.width = 480;
        o.height = 300;
        o.preferences = R"({"posx": 8.59, "posy": 1.31, "turn": -90})";
        // As the game draws: multisampled at the window's size.
        o.viewSamples = 4;
        return o;
    }
    void SetUp() override {
        StartedPageTest::SetUp();
        if (!IsSkipped()) {
            app->keepFrames(true);
        }
    }
    // The target's pixels as RGBA, rows bottom first.
    std::vector<std::uint8_t> targetPixels() const {
        const auto& target = p->state().rendertarget;
        std::vector<std::uint8_t> pixels(static_cast<size_t>(target->width) * target->height * 4);
        glGetTextureImage(p->state().sourcetexture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          static_cast<GLsizei>(pixels.size()), pixels.data());
        return pixels;
    }
    // The last frame's pixels of the view where the UI drew nothing (its recorded items, grown
    // by their edges' smoothing) against the target's picture sampled as the view's quad samples
    // it: bilinear, clamped at the edges. The largest channel difference.
    int largestDifferenceFromTarget() const {
        int w = 0;
        int h = 0;
        const std::vector<std::uint8_t>& frame = app->lastFramePixels(w, h);
        const std::vector<std::uint8_t> texels = targetPixels();
        const int tw = p->state().rendertarget->width;
        const int th = p->state().rendertarget->height;
        const auto texel = [&](int x, int y, int c) {
            x = std::clamp(x, 0, tw - 1);
            y = std::clamp(y, 0, th - 1);
            return static_cast<double>(texels[(static_cast<size_t>(y) * tw + x) * 4 + c]);
        };
        std::vector<ui::Rect> masked;
        for (const ui::InventoryItem& item : app->ui().inventory()) {
            masked.push_back({item.rect.x - 2, item.rect.y - 2, item.rect.w + 4, item.rect.h + 4});
        }
        int largest = 0;
        int compared = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float cx = static_cast<float>(x) + 0.5f;
                const float cy = static_cast<float>(y) + 0.5f;
                if (std::any_of(masked.begin(), masked.end(),
                                [&](const ui::Rect& r) { return r.contains(cx, cy); })) {
                    continue;
                }
                ++compared;
                // The quad's texture rows run bottom up.
                const double tx = cx / w * tw - 0.5;
                const double ty = (1 - cy / h) * th - 0.5;
                const int x0 = static_cast<int>(std::floor(tx));
                const int y0 = static_cast<int>(std::floor(ty));
                const double fx = tx - x0;
                const double fy = ty - y0;
                for (int c = 0; c < 3; ++c) {
                    const double want =
                            (texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx) * (1 - fy) +
                            (texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx) * fy;
                    const int got = frame[(static_cast<size_t>(y) * w + x) * 4 + c];
                    largest =
                            std::max(largest, static_cast<int>(std::lround(std::abs(got - want))));
                }
            }
        }
        // Most of the view is world, not UI.
        EXPECT_GT(compared, w * h / 2);
        return largest;
    }
};

TEST_F(RenderScalePageTest, TheScaleStepsDownWhileFramesAreSlowAndBackUpWithoutChangingThePicture) {
    frameSteps(3);
    // Quick frames keep the view's own size, and the window shows the picture byte for byte.
    EXPECT_EQ(p->state().renderScale.scale(), 1.0);
    EXPECT_TRUE(p->state().renderScale.automatic());
    EXPECT_EQ(p->state().rendertarget->width, 480);
    EXPECT_EQ(p->state().rendertarget->samples(), 4);
    EXPECT_EQ(largestDifferenceFromTarget(), 0);

    // Frames of a second: after the hold, one step down and no further within the next hold.
    console->clear();
    costRender(1000);
    ASSERT_TRUE(stepUntil([&] { return printed("render scale 0.75"); }, 12000));
    frameSteps(2);
    EXPECT_EQ(p->state().rendertarget->width, 360);
    EXPECT_EQ(p->state().rendertarget->height, 225);
    // Magnified anyway, the smaller picture is drawn single-sampled.
    EXPECT_EQ(p->state().rendertarget->samples(), 0);
    // What follows the pixels drawn (points, the transmission pass) follows the scale.
    lib3d::math::Vector2 drawn;
    p->state().renderer->getDrawingBufferSize(drawn);
    EXPECT_EQ(drawn.x, 360);
    // The smaller picture magnified with linear filtering (the rasteriser weighs texels in
    // steps of 1/256, which is worth a unit or two of a channel).
    EXPECT_LE(largestDifferenceFromTarget(), 2);
    EXPECT_EQ(linesStartingWith("render scale"), std::vector<std::string>{"render scale 0.75"});

    // Quick frames again: back up to the view's size, and its picture byte for byte.
    costRender(0);
    ASSERT_TRUE(stepUntil([&] { return printed("render scale 1.0"); }, 12000));
    frameSteps(2);
    EXPECT_EQ(linesStartingWith("render scale"),
              (std::vector<std::string>{"render scale 0.75", "render scale 1.0"}));
    EXPECT_EQ(p->state().rendertarget->width, 480);
    EXPECT_EQ(p->state().rendertarget->samples(), 4);
    p->state().renderer->getDrawingBufferSize(drawn);
    EXPECT_EQ(drawn.x, 480);
    EXPECT_EQ(largestDifferenceFromTarget(), 0);
}

// The player's preference fixes the scale when no setting does; the setting comes first.
class PreferredScaleTest : public PageTest,
                           public ::testing::WithParamInterface<std::pair<const char*, int>> {
protected:
    PageOptions setUpOptions() const override {
        PageOptions o;
        o.width = 480;
        o.height = 300;
        o.preferences = R"({"renderscale": 0.5})";
        o.renderScale = GetParam().first;
        return o;
    }
};

TEST_P(PreferredScaleTest, TheTargetFollowsTheChosenScale) {
    ZarvanePage* page = startUp();
    ASSERT_NE(page, nullptr);
    step(200);
    EXPECT_FALSE(page->state().renderScale.automatic());
    EXPECT_EQ(page->state().rendertarget->width, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Choices, PreferredScaleTest,
                         ::testing::Values(std::pair{"", 240}, std::pair{"0.75", 360}));

} // namespace
} // namespace app::test
