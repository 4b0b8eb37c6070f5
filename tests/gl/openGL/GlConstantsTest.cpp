#include "gl/openGL/GlConstants.h"

#include "gl/openGL/OpenGLContextDesktop.h"

#include <gtest/gtest.h>

namespace zgl {
namespace {

TEST(GlConstantsTest, EveryContextAnswersTheSameValuesUnderTheGlNames) {
    OpenGLContextDesktop a;
    OpenGLContextDesktop b;
    const GlContext& context = a;
    // Shared values, the web-only keys and the extension's pair from the root of the chain.
    EXPECT_EQ(context.POINTS, 0);
    EXPECT_EQ(context.ZERO, 0);
    EXPECT_EQ(context.LINES, 1);
    EXPECT_EQ(context.ONE, 1);
    EXPECT_EQ(context.UNPACK_FLIP_Y_WEBGL, 37440);
    EXPECT_EQ(context.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 37441);
    EXPECT_EQ(OpenGLEXTConstant::TEXTURE_MAX_ANISOTROPY_EXT, 34046);
    EXPECT_EQ(OpenGLEXTConstant::MAX_TEXTURE_MAX_ANISOTROPY_EXT, 34047);
    EXPECT_EQ(a.TEXTURE_2D, b.TEXTURE_2D);
}

} // namespace
} // namespace zgl
