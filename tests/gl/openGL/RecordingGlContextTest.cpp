/*
 * Checks a recording context that has no real context behind it: calls made through the GlContext
 * interface return neutral answers and are kept as text in call order. Queries by operation name
 * then pick from that same log.
 */
#include "gl/openGL/RecordingGlContext.h"

#include "kit/Errors.h"

#include <gtest/gtest.h>

namespace zgl {
namespace {

TEST(RecordingGlContextTest, WithoutAContextItOnlyLogs) {
    RecordingGlContext recording;
    GlContext& gl = recording;
    EXPECT_EQ(gl.createTexture(), 0u);
    EXPECT_EQ(gl.getShaderInfoLog(3), std::nullopt);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  std::make_shared<Uint8Array>(16));
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 2, 2, 0, gl.RGBA, gl.UNSIGNED_BYTE, nullptr);
    gl.shaderSource(3, "void main() {}");
    gl.colorMask(true, false, true, false);
    gl.clearColor(0.5, 1, 0, 1);
    // The argument check still applies, and a call that throws leaves no line in the log expected
    // below.
    EXPECT_THROW(gl.uniform3fv(0, kit::List{"x"}), kit::TypeError);
    // Pixels are logged by size only, and whole reals keep a decimal, so 1 becomes 1.0.
    EXPECT_EQ(recording.calls(),
              (std::vector<std::string>{
                      "createTexture()",
                      "getShaderInfoLog(3)",
                      "texImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, <16 bytes>)",
                      "texImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, null)",
                      "shaderSource(3, \"void main() {}\")",
                      "colorMask(true, false, true, false)",
                      "clearColor(0.5, 1.0, 0.0, 1.0)",
              }));
    EXPECT_EQ(recording.callsOf("texImage2D").size(), 2u);
    EXPECT_EQ(recording.count("texImage"), 0) << "whole operation names only";
}

} // namespace
} // namespace zgl
