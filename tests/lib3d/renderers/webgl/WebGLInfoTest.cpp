// Frame statistics and the two draw-call objects.
#include "lib3d/renderers/webgl/WebGLInfo.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/renderers/support/ScriptedGlContext.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"

#include <gtest/gtest.h>

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;

// These tests check the frame statistics of WebGLInfo and the two draw-call objects that feed
// them. A draw object issues its GL call and passes the vertex count, mode and instance count on
// to update(), which turns them into calls, lines, points or triangles. The scripted context
// records the calls, so the arguments can be compared as text.
TEST(WebGLInfoTest, CountsPerMode) {
    struct Case {
        int mode;
        double lines;
        double points;
        double triangles;
    };
    // Five vertices make 5 / 2 = 2.5 lines, a strip of 5 - 1 = 4 or a closed loop of 5. Fractions
    // are kept, not rounded, as 5 / 3 triangles shows.
    const Case cases[] = {
            {C::LINES, 2.5, 0, 0}, {C::LINE_STRIP, 4, 0, 0},      {C::LINE_LOOP, 5, 0, 0},
            {C::POINTS, 0, 5, 0},  {C::TRIANGLES, 0, 0, 5.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WebGLInfo info(nullptr);
        kit::ConsoleCapture capture;
        info.update(5, c.mode, 1);
        EXPECT_EQ(info.render.calls, 1);
        EXPECT_EQ(info.render.lines, c.lines);
        EXPECT_EQ(info.render.points, c.points);
        EXPECT_EQ(info.render.triangles, c.triangles);
        EXPECT_TRUE(capture.lines().empty());
    }
    WebGLInfo info(nullptr);
    // Instances multiply the result: 6 / 3 = 2 triangles, drawn 3 times.
    info.update(6, C::TRIANGLES, 3);
    EXPECT_EQ(info.render.triangles, 6);
}

TEST(WebGLInfoTest, UnknownModeCountsACallAndPrints) {
    WebGLInfo info(nullptr);
    kit::ConsoleCapture capture;
    info.update(5, 9, 1);
    EXPECT_EQ(info.render.calls, 1);
    EXPECT_EQ(info.render.lines + info.render.points + info.render.triangles, 0);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"LIB3D.WebGLInfo: Unknown draw mode: 9 "}));
}

TEST(WebGLInfoTest, ResetStartsTheNextFrame) {
    WebGLInfo info(nullptr);
    // The memory counts describe objects that live across frames, so reset() must leave them alone
    // while it zeroes the render counts.
    info.memory.geometries = 2;
    info.memory.textures = 3;
    for (int i = 0; i < 3; ++i) {
        info.update(3, C::TRIANGLES, 1);
    }
    info.reset();
    EXPECT_EQ(info.render.calls, 0);
    EXPECT_EQ(info.render.triangles, 0);
    EXPECT_EQ(info.render.frame, 1);
    EXPECT_EQ(info.memory.geometries, 2);
    EXPECT_EQ(info.memory.textures, 3);
}

TEST(WebGLBufferRendererTest, DrawsAndCounts) {
    auto gl = std::make_shared<ScriptedGlContext>();
    auto info = std::make_shared<WebGLInfo>(gl);

    WebGLIndexedBufferRenderer indexed(gl, info, nullptr);
    indexed.setMode(C::TRIANGLES);
    indexed.setIndex(BufferRecord{zgl::Buffer{4}, C::UNSIGNED_SHORT, 2, 1});
    // The first index becomes a byte offset: 6 * 2 bytes = 12. The leading 4 in the recorded call
    // is the mode, not the buffer id 4.
    indexed.render(6, 36);
    EXPECT_EQ(gl->calls(), (std::vector<std::string>{"drawElements(4, 36, 5123, 12)"}));
    EXPECT_EQ(info->render.calls, 1);
    EXPECT_EQ(info->render.triangles, 12);

    gl->clear();
    WebGLBufferRenderer plain(gl, info, nullptr);
    plain.setMode(C::LINES);
    plain.render(2, 5);
    EXPECT_EQ(gl->calls(), (std::vector<std::string>{"drawArrays(1, 2, 5)"}));
    EXPECT_EQ(info->render.lines, 2.5);
    EXPECT_THROW(plain.render(-1, 3), kit::RangeError);
}

TEST(WebGLBufferRendererTest, TheNonIndexedDrawRefusesAnIndex) {
    // The refusal comes before the context or the statistics are needed, so null will do for both.
    WebGLBufferRenderer plain(nullptr, nullptr, nullptr);
    try {
        plain.setIndex(BufferRecord{zgl::Buffer{4}, C::UNSIGNED_SHORT, 2, 1});
        FAIL() << "no throw";
    } catch (const kit::StateError& e) {
        // The comparison is exact, including the leading space and the two trailing ones.
        EXPECT_STREQ(e.what(), " BaseWebGLBufferRenderer.setIndex value: {buffer: 4, type: 5123, "
                               "bytesPerElement: 2, version: 1}  ");
    }
}

} // namespace
} // namespace lib3d::test
