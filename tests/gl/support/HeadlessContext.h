#pragma once
// GL test support: one headless desktop GL 4.5 core context (EGL surfaceless, Mesa's software
// rasteriser) shared by the whole test program and made current on first use, and a fixture that
// hands each test a context object and fails the test when GL has an error left at its end. A
// surfaceless context has no default framebuffer: tests draw into framebuffer objects.
#include "gl/openGL/OpenGLContextDesktop.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>

namespace zgl::test {

// Makes the shared context current on the calling thread, creating it on the first call. Throws
// when the platform cannot give one.
void makeHeadlessContextCurrent();

// Reads the RGBA8 pixel at (x, y) of the bound read framebuffer.
std::array<uint8_t, 4> readPixel(int x, int y);

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Fails the test when GL reports an error; a test that provokes one on purpose takes it with
    // gl->getError().
    void TearDown() override;

    // A framebuffer of width x height with an RGBA8 colour texture, bound for drawing and reading;
    // deleted with the fixture.
    void bindColorTarget(int width, int height);

    std::shared_ptr<OpenGLContextDesktop> gl;

private:
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
};

} // namespace zgl::test
