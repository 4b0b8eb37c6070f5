/*
 * Sets up an off-screen GL target of a fixed size and reads its picture back as RGBA bytes. The
 * constructor derives the drawable size that both the pbuffer and readBackBuffer use. Reading goes
 * through a free function that works on whichever context is current, so makeCurrent has to come
 * first.
 */
#include "app/platform/HeadlessScreen.h"

#include "kit/Errors.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>
#include <cstring>

namespace app {

namespace {

// Halves round away from zero: 101 at ratio 1.5 is 151.5 and gives 152. A tiny product still gives
// one pixel, as 1 at 0.25 does.
int drawable(int logical, double ratio) {
    return std::max(1, static_cast<int>(std::lround(logical * ratio)));
}

} // namespace

HeadlessScreen::HeadlessScreen(const Options& options) : options_(options) {
    // Written as a negated comparison so that a NaN ratio is refused too.
    if (options.width <= 0 || options.height <= 0 || !(options.devicePixelRatio > 0)) {
        throw kit::ArgumentError("headless screen: size and pixel ratio must be positive");
    }
    drawableWidth_ = drawable(options.width, options.devicePixelRatio);
    drawableHeight_ = drawable(options.height, options.devicePixelRatio);
    zgl::HeadlessGlBackend::Options gl;
    gl.pbufferWidth = drawableWidth_;
    gl.pbufferHeight = drawableHeight_;
    // The back end's own view texture is not used: the plugin's view is the render target's.
    backend_ = std::make_unique<zgl::HeadlessGlBackend>(1, 1, gl);
}

void HeadlessScreen::swap() {
    glFinish();
}

std::vector<std::uint8_t> HeadlessScreen::readBackBuffer(int& width, int& height) const {
    width = drawableWidth_;
    height = drawableHeight_;
    return readDefaultBackBuffer(width, height);
}

std::vector<std::uint8_t> readDefaultBackBuffer(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    GLint framebuffer = 0;
    GLint readBuffer = 0;
    GLint packAlignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // The buffer has no padding between rows. Under an alignment of 8, a row 3 pixels wide would
    // take 16 bytes instead of 12 and the read would overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (framebuffer != 0) {
        glReadBuffer(static_cast<GLenum>(readBuffer));
    }
    // GL's rows run bottom to top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> line(row);
    // Swaps rows from both ends inwards; with 5 rows, 0 and 4 then 1 and 3 change places and the
    // middle one stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = pixels.data() + y * row;
        std::uint8_t* b = pixels.data() + (height - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    return pixels;
}

} // namespace app
