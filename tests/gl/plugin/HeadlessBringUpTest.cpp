// The whole bring-up as the game page runs it, headless: the facade over the in-process channel,
// the native side with the headless back end, the plugin library opened by its absolute path, 1 s
// on the fake clock, then drawing through the context object that `gl` gives.
#include "gl/KestovanGlPlugin.h"
#include "gl/native_array/NativeArray.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/platform/MethodChannelKestovanGl.h"
#include "gl/plugin/CurrentContextKeeper.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "gl/support/HeadlessContext.h"
#include "kit/Console.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zgl {
namespace {

using kit::Map;
using kit::Value;

constexpr std::uint32_t kStaticDraw = 35044;
// Physical pixels. The plugin is given half of each side with a dpr of 2, which comes to 64 x 32.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// One unorm step of tolerance: the float-to-8-bit rounding of a colour is the driver's choice.
void expectPixel(const std::array<std::uint8_t, 4>& actual, const std::array<int, 4>& expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1) << "channel " << i;
    }
}

// A compile error is reported with the driver's log but does not stop the test; the shader name is
// returned either way, and the later link check is the one that aborts.
std::uint32_t compile(OpenGLContextDesktop& gl, std::uint32_t type, const char* source) {
    const std::uint32_t shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    EXPECT_EQ(gl.getShaderParameter(shader, gl.COMPILE_STATUS), 1)
            << gl.getShaderInfoLog(shader).value_or("");
    return shader;
}

class HeadlessBringUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a value already present in the environment, so a run can choose
        // another driver or platform from outside.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        // The messenger and the platform instance are process-wide, so both are set for this test
        // and cleared again in TearDown.
        setPlatformMessenger(messenger);
        KestovanGlPlatform::setInstance(nullptr);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the globals are reset while the
        // messenger and loop still exist.
        setPlatformMessenger(nullptr);
        KestovanGlPlatform::setInstance(nullptr);
    }

    // Declared first so that it is built first and destroyed last: the earlier context comes back
    // only after the plugin and the native side are gone.
    test::CurrentContextKeeper keep;
    kit::ConsoleCapture console;
    // The order of these members matters: the loop takes the clock, the messenger takes the loop,
    // and the native side takes the messenger.
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop loop{clock};
    std::shared_ptr<InProcessMessenger> messenger = std::make_shared<InProcessMessenger>(loop);
    KestovanGlNativePlugin native{*messenger, HeadlessGlBackend::factory()};
    KestovanGlPlugin plugin{loop};
};

TEST_F(HeadlessBringUpTest, TheBroughtUpContextClearsResolvesDrawsAndShowsTheFrame) {
    kit::Future<Map> initialized = plugin.initialize(Map{{"antialias", Value(true)},
                                                         {"alpha", Value(false)},
                                                         {"width", Value(kWidth / 2)},
                                                         {"height", Value(kHeight / 2)},
                                                         {"dpr", Value(2.0)}});
    // Channel replies arrive through the loop, so each request has to be followed by a run before
    // its future is read.
    loop.runUntilIdle();
    ASSERT_NO_THROW(initialized.get());
    ASSERT_TRUE(plugin.textureId());
    // The cast holds because the native side was given the headless factory.
    auto* backend = static_cast<HeadlessGlBackend*>(native.backend(*plugin.textureId()));
    ASSERT_NE(backend, nullptr);

    kit::Future<void> prepared = plugin.prepareContext();
    loop.runUntilIdle();
    // prepareContext waits one second before the context becomes current. Only the advance of 1000
    // ms on the fake clock lets it finish, so the context must not be current yet.
    EXPECT_NE(eglGetCurrentContext(), backend->context());
    clock->advance(1000);
    ASSERT_TRUE(prepared.isReady());
    ASSERT_NO_THROW(prepared.get());
    EXPECT_EQ(eglGetCurrentContext(), backend->context());
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"egl bindings makecurrenct" +
                                                         std::to_string(plugin.egls()[5])}));

    const std::shared_ptr<OpenGLContextDesktop> gl = plugin.gl();
    ASSERT_TRUE(gl);
    EXPECT_EQ(plugin.gl(), gl);

    // A 4-sample colour renderbuffer, cleared, resolved into a texture.
    const std::uint32_t samples = gl->createRenderbuffer();
    gl->bindRenderbuffer(gl->RENDERBUFFER, samples);
    // A multisampled buffer cannot be read back directly, so each check first blits it into a
    // single-sample texture. Both use RGBA8 and the same size, which a multisample resolve in GLES
    // requires.
    gl->renderbufferStorageMultisample(gl->RENDERBUFFER, 4, gl->RGBA8, kWidth, kHeight);
    const std::uint32_t multisampled = gl->createFramebuffer();
    gl->bindFramebuffer(gl->FRAMEBUFFER, multisampled);
    gl->framebufferRenderbuffer(gl->FRAMEBUFFER, gl->COLOR_ATTACHMENT0, gl->RENDERBUFFER, samples);
    const std::uint32_t frame = gl->createTexture();
    gl->bindTexture(gl->TEXTURE_2D, frame);
    gl->texStorage2D(gl->TEXTURE_2D, 1, gl->RGBA8, kWidth, kHeight);
    const std::uint32_t resolved = gl->createFramebuffer();
    gl->bindFramebuffer(gl->FRAMEBUFFER, resolved);
    gl->framebufferTexture2D(gl->FRAMEBUFFER, gl->COLOR_ATTACHMENT0, gl->TEXTURE_2D, frame, 0);
    auto resolve = [&] {
        gl->bindFramebuffer(gl->READ_FRAMEBUFFER, multisampled);
        gl->bindFramebuffer(gl->DRAW_FRAMEBUFFER, resolved);
        gl->blitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, gl->COLOR_BUFFER_BIT,
                            gl->NEAREST);
        // Binds the resolved buffer for reading and drawing, so readPixel sees the result. Drawing
        // into the multisampled buffer again needs a new bind first.
        gl->bindFramebuffer(gl->FRAMEBUFFER, resolved);
    };

    gl->bindFramebuffer(gl->FRAMEBUFFER, multisampled);
    gl->viewport(0, 0, kWidth, kHeight);
    gl->clearColor(0.2, 0.4, 0.6, 1.0);
    gl->clear(gl->COLOR_BUFFER_BIT);
    resolve();
    // Each channel is the clear value times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153.
    expectPixel(test::readPixel(kWidth / 2, kHeight / 2), {51, 102, 153, 255});

    // A GLSL ES 3.00 triangle over the lower-left half, drawn multisampled and resolved.
    const std::uint32_t vs = compile(*gl, gl->VERTEX_SHADER,
                                     "#version 300 es\nin vec2 position;\nvoid main() { "
                                     "gl_Position = vec4(position, 0.0, 1.0); }\n");
    const std::uint32_t fs = compile(
            *gl, gl->FRAGMENT_SHADER,
            "#version 300 es\nprecision mediump float;\nuniform vec4 color;\nout vec4 fragColor;\n"
            "void main() { fragColor = color; }\n");
    const std::uint32_t program = gl->createProgram();
    gl->attachShader(program, vs);
    gl->attachShader(program, fs);
    // Must come before the link, as a location bound later has no effect until the program is
    // linked again.
    gl->bindAttribLocation(program, 0, "position");
    gl->linkProgram(program);
    ASSERT_EQ(gl->getProgramParameter(program, gl->LINK_STATUS), 1)
            << gl->getProgramInfoLog(program).value_or("");
    gl->useProgram(program);
    // Sets the uniform of the program in use, so it has to follow useProgram.
    gl->uniform4f(gl->getUniformLocation(program, "color"), 1.0, 0.8, 0.0, 1.0);
    const std::uint32_t vao = gl->createVertexArray();
    gl->bindVertexArray(vao);
    // The slanted edge runs from the lower right to the upper left corner. Pixel (4, 4) is inside
    // the triangle and (60, 28) is outside, where the clear colour must remain.
    auto positions = Float32Array::from({-1, -1, 1, -1, -1, 1});
    const Buffer vbo = gl->createBuffer();
    gl->bindBuffer(gl->ARRAY_BUFFER, vbo);
    gl->bufferData(gl->ARRAY_BUFFER, positions->lengthInBytes(), *positions, kStaticDraw);
    gl->vertexAttribPointer(0, 2, gl->FLOAT, false, 8, 0);
    gl->enableVertexAttribArray(0);
    gl->bindFramebuffer(gl->FRAMEBUFFER, multisampled);
    gl->drawArrays(gl->TRIANGLES, 0, 3);
    resolve();
    expectPixel(test::readPixel(4, 4), {255, 204, 0, 255});
    expectPixel(test::readPixel(kWidth - 4, kHeight - 4), {51, 102, 153, 255});

    // The frame handed to the plugin shows in the plugin's texture.
    gl->flush();
    kit::Future<Value> updated = plugin.updateTexture(frame);
    loop.runUntilIdle();
    ASSERT_NO_THROW(updated.get());
    // The resolve framebuffer is still bound, so swapping its attachment to the plugin's texture
    // lets the same two pixels be read from there.
    gl->framebufferTexture2D(gl->FRAMEBUFFER, gl->COLOR_ATTACHMENT0, gl->TEXTURE_2D,
                             backend->texture(), 0);
    expectPixel(test::readPixel(4, 4), {255, 204, 0, 255});
    expectPixel(test::readPixel(kWidth - 4, kHeight - 4), {51, 102, 153, 255});

    // Bindings are released before the deletes, because GL keeps a program that is still in use
    // alive until it is no longer current.
    gl->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
    gl->bindVertexArray(0);
    gl->useProgram(0);
    gl->deleteVertexArray(vao);
    gl->deleteBuffer(vbo);
    gl->deleteProgram(program);
    gl->deleteShader(vs);
    gl->deleteShader(fs);
    gl->deleteFramebuffer(resolved);
    gl->deleteFramebuffer(multisampled);
    gl->deleteRenderbuffer(samples);
    gl->deleteTexture(frame);
    // GL errors stay recorded until they are asked for, so this one check also covers the earlier
    // drawing calls.
    EXPECT_EQ(gl->getError(), 0u);

    kit::Future<void> disposed = plugin.dispose();
    loop.runUntilIdle();
    EXPECT_NO_THROW(disposed.get());
    // The texture id can still be read after dispose, but the native side no longer has a back end
    // for it.
    EXPECT_EQ(native.backend(*plugin.textureId()), nullptr);
}

} // namespace
} // namespace zgl
