// The view is measured once, at the first build: the plugin's size is the view's, the render
// target's the view's times the pixel ratio, each truncated towards zero.
#include "PageFixture.h"
#include "gl/KestovanGlPlugin.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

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

} // namespace
} // namespace app::test
