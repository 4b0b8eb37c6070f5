// The windowed GL back end in the game's window: bring-up over the channel, a render target handed
// over by updateTexture and shown by the texture view upright with no copy, and the renderer's GL
// state reset once per UI frame so that it draws correctly after one.
#include "WindowFixture.h"
#include "app/ui/Ui.h"
#include "gl/KestovanGlPlugin.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/openGL/RecordingGlContext.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace app::test {
namespace {

// Shows the plugin's texture over the whole window.
class ViewPage : public Page {
public:
    explicit ViewPage(zgl::GlBackend& backend) : backend_(backend) {}
    void build(ui::Ui& ui, ImDrawList* list) override {
        ui.textureView(list, backend_.texture(), {0, 0, ui.width(), ui.height()});
    }

private:
    zgl::GlBackend& backend_;
};

void expectColour(const std::array<int, 4>& p, std::array<int, 3> want, const char* where) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p[c], want[c], 2) << where << " channel " << c;
    }
}

TEST_F(WindowTest, ATargetHandedOverShowsUprightWithoutACopyAndRendersAfterUiFrames) {
    zgl::KestovanGlPlatform::setInstance(nullptr);
    zgl::KestovanGlPlugin plugin(app->loop());
    const double dpr = app->window().devicePixelRatio();
    kit::Future<kit::Map> initialized = plugin.initialize(kit::Map{{"antialias", kit::Value(true)},
                                                                   {"alpha", kit::Value(false)},
                                                                   {"width", kit::Value(1440)},
                                                                   {"height", kit::Value(900)},
                                                                   {"dpr", kit::Value(dpr)}});
    ASSERT_TRUE(WAIT_FOR(initialized.isReady()));
    ASSERT_NO_THROW(initialized.get());
    kit::Future<void> prepared = plugin.prepareContext();
    ASSERT_TRUE(WAIT_FOR(prepared.isReady()));
    ASSERT_NO_THROW(prepared.get());
    zgl::GlBackend* backend = app->glPlugin().backend(*plugin.textureId());
    ASSERT_NE(backend, nullptr);

    auto gl = std::make_shared<zgl::RecordingGlContext>(plugin.gl());
    lib3d::WebGLRendererOptions options;
    options.width = 1440;
    options.height = 900;
    options.gl = gl;
    auto renderer = std::make_shared<lib3d::WebGLRenderer>(options);
    renderer->setPixelRatio(dpr);
    app->setLiveRenderer(renderer);
    const int w = static_cast<int>(1440 * dpr);
    const int h = static_cast<int>(900 * dpr);
    auto target = std::make_shared<lib3d::WebGLRenderTarget>(w, h);

    // Red above, blue below (GL's rows run bottom up).
    renderer->setRenderTarget(target);
    renderer->state->buffers().color.setClear(1, 0, 0, 1);
    renderer->clear();
    renderer->state->setScissorTest(true);
    renderer->state->scissor(lib3d::math::Vector4(0, 0, w, h / 2));
    renderer->state->buffers().color.setClear(0, 0, 1, 1);
    renderer->clear();
    renderer->state->setScissorTest(false);
    const std::uint32_t texture = renderer->getRenderTargetGLTexture(target);
    plugin.gl()->flush();

    gl->clear();
    kit::Future<kit::Value> updated = plugin.updateTexture(texture);
    app->navigator().push(std::make_shared<ViewPage>(*backend));
    ASSERT_TRUE(WAIT_FOR(updated.isReady()));
    frame();
    EXPECT_EQ(backend->texture(), texture);
    for (const std::string& call : gl->calls()) {
        EXPECT_EQ(call.find("blit"), std::string::npos) << call;
        EXPECT_EQ(call.find("copy"), std::string::npos) << call;
    }
    expectColour(pixel(720, 225), {255, 0, 0}, "above");
    expectColour(pixel(720, 675), {0, 0, 255}, "below");

    // One reset per UI frame, and a render after UI frames draws where and what it should.
    const std::int64_t frames = app->ui().framesDrawn();
    const std::int64_t resets = app->stateResets();
    frame();
    frame();
    EXPECT_EQ(app->stateResets() - resets, app->ui().framesDrawn() - frames);
    renderer->setRenderTarget(target);
    renderer->state->buffers().color.setClear(0, 1, 0, 1);
    renderer->clear();
    plugin.gl()->flush();
    frame();
    expectColour(pixel(720, 225), {0, 255, 0}, "above, after UI frames");
    expectColour(pixel(720, 675), {0, 255, 0}, "below, after UI frames");

    app->navigator().pop();
    renderer->dispose();
    kit::Future<void> disposed = plugin.dispose();
    ASSERT_TRUE(WAIT_FOR(disposed.isReady()));
    EXPECT_TRUE(app->window().makeCurrent()) << "dispose left the window's context alone";
}

// The colour the X server holds for the window at a pixel: what the window shows.
std::array<int, 3> shownPixel(App& app, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(app.window().sdlWindow(), &info) || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window";
        return {};
    }
    // The library SDL loaded for the window.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    const auto getImage = reinterpret_cast<decltype(&XGetImage)>(dlsym(x11, "XGetImage"));
    XImage* image =
            getImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    dlclose(x11);
    if (image == nullptr) {
        ADD_FAILURE() << "no image of the window";
        return {};
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
}

// Fills the window with one colour and asks for no frame.
class StillPage : public Page {
public:
    void build(ui::Ui& ui, ImDrawList* list) override {
        list->AddRectFilled(ImVec2(0, 0), ImVec2(ui.width(), ui.height()), colour);
    }
    ImU32 colour = IM_COL32(255, 0, 0, 255);
};

TEST_F(WindowTest, AFrameIsShownOnceTheRasteriserHasDoneItWithoutWaitingForTheNextFrame) {
    auto still = std::make_shared<StillPage>();
    app->navigator().push(still);
    frame();
    // The next frame differs from the one the window shows now.
    still->colour = IM_COL32(0, 0, 255, 255);
    int calls = 0;
    std::int64_t doneAt = 0;
    const std::int64_t sentAt = app->loop().clock().nowMicros();
    app->whenNextFrameDone([&](std::int64_t at) {
        ++calls;
        doneAt = at;
    });
    frame();
    const std::int64_t frames = app->ui().framesDrawn();
    ASSERT_TRUE(WAIT_FOR(calls > 0));
    EXPECT_EQ(calls, 1);
    EXPECT_GE(doneAt, sentAt);
    // Shown in the loop's rest: no frame after it was drawn to push it out.
    EXPECT_EQ(app->ui().framesDrawn(), frames);
    // The window shows the frame drawn.
    EXPECT_EQ(shownPixel(*app, 720, 450), (std::array<int, 3>{0, 0, 255}));
    app->navigator().pop();
}

} // namespace
} // namespace app::test
