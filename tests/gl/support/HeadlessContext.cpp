#include "gl/support/HeadlessContext.h"

#include "gl/plugin/HeadlessGlBackend.h"

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>

namespace zgl::test {

namespace {

using ReadPixels = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);

HeadlessGlBackend& backend() {
    // Forced here too, so that a test program run by hand behaves as under the test script.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    // Kept for the whole program: tearing a GL context down during static destruction helps nobody.
    static HeadlessGlBackend* shared = new HeadlessGlBackend(64, 64);
    return *shared;
}

} // namespace

void makeHeadlessContextCurrent() {
    if (!backend().makeCurrent()) {
        throw std::runtime_error("the headless GL context cannot be made current");
    }
}

std::array<uint8_t, 4> readPixel(int x, int y) {
    static auto readPixels = [] {
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        return reinterpret_cast<ReadPixels>(library ? dlsym(library, "glReadPixels") : nullptr);
    }();
    if (readPixels == nullptr) {
        throw std::runtime_error("glReadPixels is not available");
    }
    std::array<uint8_t, 4> pixel{};
    readPixels(x, y, 1, 1, OpenGL20Constant::RGBA, OpenGL20Constant::UNSIGNED_BYTE, pixel.data());
    return pixel;
}

void GlTest::SetUp() {
    makeHeadlessContextCurrent();
    gl = std::make_shared<OpenGLContextDesktop>();
    // Earlier tests must not leak an error into this one.
    while (gl->getError() != 0) {
    }
}

void GlTest::TearDown() {
    EXPECT_EQ(gl->getError(), 0u) << "GL error left at the end of the test";
    if (framebuffer_ != 0) {
        gl->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
        gl->deleteFramebuffer(framebuffer_);
        gl->deleteTexture(texture_);
    }
}

void GlTest::bindColorTarget(int width, int height) {
    texture_ = gl->createTexture();
    gl->bindTexture(gl->TEXTURE_2D, texture_);
    gl->texStorage2D(gl->TEXTURE_2D, 1, gl->RGBA8, width, height);
    framebuffer_ = gl->createFramebuffer();
    gl->bindFramebuffer(gl->FRAMEBUFFER, framebuffer_);
    gl->framebufferTexture2D(gl->FRAMEBUFFER, gl->COLOR_ATTACHMENT0, gl->TEXTURE_2D, texture_, 0);
    gl->viewport(0, 0, width, height);
}

} // namespace zgl::test
