/*
 * Tests the native side of the channel against a real EGL and OpenGL driver. NativePluginTest
 * sends requests over an in-process channel to KestovanGlNativePlugin, which keeps a
 * HeadlessGlBackend for each texture id it gives out. getEgl answers with six values, and the last
 * is the token that the plugin library's makeCurrent turns into a current context. Other tests use
 * the back end, the library and the loader directly. GL calls need a current context, so one is
 * made current before them.
 */
#include "gl/plugin/CurrentContextKeeper.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "gl/plugin/KestovanGlNativePlugin.h"
#include "gl/plugin/library/KestovanGlPluginLibrary.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace zgl {
namespace {

using kit::List;
using kit::Map;
using kit::Value;

// The software rasteriser, with no display: set before the first EGL call of the program.
[[maybe_unused]] const bool kHeadless = [] {
    // The last argument, 0, keeps a value that is already in the environment, so a run can be
    // pointed at another driver. As the initializer of a namespace-scope constant this runs before
    // the tests do.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    return true;
}();

template <class F>
F glFunction(const char* name) {
    auto f = reinterpret_cast<F>(eglGetProcAddress(name));
    // A null pointer is turned into an exception here, since calling it would crash. A pointer
    // that isn't null says nothing about a current context, which the caller has to provide.
    if (f == nullptr) {
        throw std::runtime_error(std::string("no ") + name);
    }
    return f;
}

class NativePluginTest : public ::testing::Test {
protected:
    // The answer of one call, after the loop has delivered it; the error answer is thrown.
    Value call(const std::string& method, Value arguments) {
        Value answer;
        std::exception_ptr error;
        bool done = false;
        // The lambda writes to locals by reference, which works because the loop runs it before
        // this method returns.
        game.invokeMethod(method, arguments, [&](Value a, std::exception_ptr e) {
            answer = std::move(a);
            error = e;
            done = true;
        });
        loop.runUntilIdle();
        EXPECT_TRUE(done);
        if (error) {
            std::rethrow_exception(error);
        }
        return answer;
    }

    // Gives "none" for a call that succeeded, so comparing codes also catches a request that was
    // wrongly accepted. Errors other than ChannelError pass through to the test.
    std::string errorCode(const std::string& method, Value arguments) {
        try {
            call(method, std::move(arguments));
        } catch (const ChannelError& e) {
            return e.code();
        }
        return "none";
    }

    std::int64_t initialize(Value width, Value height, Value dpr) {
        Value answer =
                call("initialize", Value(Map{{"options", Value(Map{{"antialias", Value(true)},
                                                                   {"alpha", Value(false)},
                                                                   {"width", width},
                                                                   {"height", height},
                                                                   {"dpr", dpr}})},
                                             {"renderToVideo", Value(false)}}));
        // Relies on the answer having a textureId. A refused request has already thrown out of
        // call.
        return answer.asMap().find("textureId")->asInt();
    }

    // Declared first, so it is built before the plugin and its back ends and destroyed after them.
    test::CurrentContextKeeper keep;
    kit::EventLoop loop{std::make_shared<kit::FakeClock>()};
    InProcessMessenger messenger{loop};
    KestovanGlNativePlugin plugin{messenger, HeadlessGlBackend::factory()};
    MethodChannel game{"kestovan_gl", messenger};
};

TEST_F(NativePluginTest, BringsUpAContextThatTheLibrarysMakeCurrentMakesCurrent) {
    const std::int64_t id = initialize(Value(100), Value(50), Value(1.5));
    const List egls = call("getEgl", Value(Map{{"textureId", Value(id)}})).asList();
    ASSERT_EQ(egls.size(), 6u);
    // The pixel size is the requested size times dpr: 100 * 1.5 = 150 and 50 * 1.5 = 75.
    EXPECT_EQ(egls[0], Value(150));
    EXPECT_EQ(egls[1], Value(75));
    EXPECT_GT(egls[2].asInt(), 0);
    EXPECT_EQ(egls[3], Value(4));
    EXPECT_EQ(egls[4], Value(5));
    const std::int64_t token = egls[5].asInt();

    // Through the library as the game opens it: by its absolute path.
    auto library = SystemLibraryLoader().open(KestovanGlNativePlugin::defaultLibraryPath());
    auto libraryMakeCurrent =
            reinterpret_cast<std::int64_t (*)(std::int64_t)>(library->lookup("makeCurrent"));
    ASSERT_NE(libraryMakeCurrent, nullptr);
    auto* backend = static_cast<HeadlessGlBackend*>(plugin.backend(id));
    ASSERT_NE(backend, nullptr);
    // Answering the requests has not left the back end's context current, so the change seen below
    // comes from the library call.
    EXPECT_NE(eglGetCurrentContext(), backend->context());
    // The plugin registered this token, and the test uses it through a library handle of its own.
    // Both have to reach the same loaded library, or the token would be unknown here.
    EXPECT_EQ(libraryMakeCurrent(token), 1);
    EXPECT_EQ(eglGetCurrentContext(), backend->context());
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);

    const auto getString = glFunction<PFNGLGETSTRINGPROC>("glGetString");
    // strncmp gives 0 for a match. This query and the ones below depend on the context made
    // current above.
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(getString(GL_VERSION)), "4.5", 3), 0);
    GLint profile = 0;
    glFunction<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(glFunction<PFNGLISTEXTUREPROC>("glIsTexture")(static_cast<GLuint>(egls[2].asInt())),
              GL_TRUE);

    EXPECT_TRUE(call("dispose", Value(Map{{"textureId", Value(id)}})).isAbsent());
    EXPECT_EQ(plugin.backend(id), nullptr);
    // dispose ends the token along with the back end, so a game that still holds the token gets 0
    // instead of a context that is gone.
    EXPECT_EQ(libraryMakeCurrent(token), 0);
    EXPECT_EQ(errorCode("getEgl", Value(Map{{"textureId", Value(id)}})), "unknown_texture");
}

TEST_F(NativePluginTest, EachInitializeHasItsOwnTextureIdAndContext) {
    const std::int64_t a = initialize(Value(8), Value(8), Value(1.0));
    const std::int64_t b = initialize(Value(8.0), Value(4), Value(2));
    EXPECT_NE(a, b);
    auto* ba = static_cast<HeadlessGlBackend*>(plugin.backend(a));
    auto* bb = static_cast<HeadlessGlBackend*>(plugin.backend(b));
    EXPECT_NE(ba->context(), bb->context());
    // Sizes may be integers or reals: 8.0 * 2 = 16 and 4 * 2 = 8.
    EXPECT_EQ(bb->width(), 16);
    EXPECT_EQ(bb->height(), 8);
    const List ea = call("getEgl", Value(Map{{"textureId", Value(a)}})).asList();
    const List eb = call("getEgl", Value(Map{{"textureId", Value(b)}})).asList();
    EXPECT_NE(ea[5], eb[5]);
}

TEST_F(NativePluginTest, BadRequestsGetErrorAnswers) {
    // A valid view lets the source texture cases get past the texture id check, and id + 100
    // serves as an id that was not given out.
    const std::int64_t id = initialize(Value(4), Value(4), Value(1));
    auto options = [](Value width, Value dpr) {
        return Value(
                Map{{"options", Value(Map{{"width", width}, {"height", Value(4)}, {"dpr", dpr}})}});
    };
    // 1e308 * 10 overflows to infinity. The real number 1.0 is refused as a texture id because the
    // type counts, not the value. 1 << 40 doesn't fit the 32 bits of a GL texture name, where a
    // plain cast would turn it into 0. The method getEgls is declined by the handler, so its code
    // comes from the channel.
    struct Case {
        const char* name;
        const char* method;
        Value arguments;
        const char* code;
    } cases[] = {
            {"arguments not a map", "initialize", Value(3), "bad_arguments"},
            {"no options", "initialize", Value(Map{}), "bad_arguments"},
            {"width not a number", "initialize", options(Value("4"), Value(1)), "bad_arguments"},
            {"zero width", "initialize", options(Value(0), Value(1)), "bad_arguments"},
            {"huge width", "initialize", options(Value(1000000), Value(1)), "bad_arguments"},
            {"infinite dpr", "initialize", options(Value(4), Value(1e308 * 10)), "bad_arguments"},
            {"no texture id", "getEgl", Value(Map{}), "bad_arguments"},
            {"real texture id", "getEgl", Value(Map{{"textureId", Value(1.0)}}), "bad_arguments"},
            {"unknown texture id", "getEgl", Value(Map{{"textureId", Value(id + 100)}}),
             "unknown_texture"},
            {"unknown dispose", "dispose", Value(Map{{"textureId", Value(id + 100)}}),
             "unknown_texture"},
            {"source 0", "updateTexture",
             Value(Map{{"textureId", Value(id)}, {"sourceTexture", Value(0)}}), "bad_arguments"},
            {"source too wide", "updateTexture",
             Value(Map{{"textureId", Value(id)}, {"sourceTexture", Value(std::int64_t{1} << 40)}}),
             "bad_arguments"},
            {"unknown method", "getEgls", Value(Map{{"textureId", Value(id)}}), "no_handler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorCode(c.method, c.arguments), c.code);
    }
}

TEST_F(NativePluginTest, UpdateTextureCopiesTheFrameIntoTheViewsTexture) {
    const std::int64_t id = initialize(Value(2), Value(2), Value(1));
    auto* backend = plugin.backend(id);
    // Texture names belong to the current context, so the back end's has to be current before
    // frame and small are made. Otherwise updateTexture could not find them.
    ASSERT_TRUE(backend->makeCurrent());
    const auto createTextures = glFunction<PFNGLCREATETEXTURESPROC>("glCreateTextures");
    const auto storage = glFunction<PFNGLTEXTURESTORAGE2DPROC>("glTextureStorage2D");
    const auto subImage = glFunction<PFNGLTEXTURESUBIMAGE2DPROC>("glTextureSubImage2D");
    const auto getImage = glFunction<PFNGLGETTEXTUREIMAGEPROC>("glGetTextureImage");
    const auto deleteTextures = glFunction<PFNGLDELETETEXTURESPROC>("glDeleteTextures");
    GLuint frame = 0;
    GLuint small = 0;
    createTextures(GL_TEXTURE_2D, 1, &frame);
    storage(frame, 1, GL_RGBA8, 2, 2);
    // 2 x 2 pixels of 4 bytes make 16 bytes. They are all different, so a flipped image or swapped
    // channels would show in the comparison.
    const std::vector<std::uint8_t> pixels = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};
    subImage(frame, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    createTextures(GL_TEXTURE_2D, 1, &small);
    storage(small, 1, GL_RGBA8, 1, 1);

    call("updateTexture", Value(Map{{"textureId", Value(id)}, {"sourceTexture", Value(frame)}}));
    std::vector<std::uint8_t> shown(16);
    // Reads the view's texture back without another makeCurrent, so it relies on updateTexture
    // leaving this context current.
    getImage(backend->texture(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(shown.size()),
             shown.data());
    EXPECT_EQ(shown, pixels);

    // small has 1 x 1 pixels where the view has 2 x 2, and the sum is a name that was not created
    // here. Both get the same code.
    for (const GLuint bad : {small, frame + small + 100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorCode("updateTexture",
                            Value(Map{{"textureId", Value(id)}, {"sourceTexture", Value(bad)}})),
                  "update_failed");
    }
    deleteTextures(1, &frame);
    deleteTextures(1, &small);
    // GL keeps an error until glGetError reads it, so this covers the refused updates too: they
    // leave no error behind for the game to find.
    EXPECT_EQ(glFunction<PFNGLGETERRORPROC>("glGetError")(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NativePluginTest, MakingAndEndingABackEndLeavesTheCurrentContextAlone) {
    HeadlessGlBackend first(4, 4);
    ASSERT_TRUE(first.makeCurrent());
    {
        // second is made and destroyed while first is current. Both steps have to end with first
        // current, or later GL calls would go to the wrong context.
        HeadlessGlBackend second(4, 4);
        EXPECT_EQ(eglGetCurrentContext(), first.context());
    }
    EXPECT_EQ(eglGetCurrentContext(), first.context());
}

TEST_F(NativePluginTest, APbufferBackEndHasADefaultFramebuffer) {
    HeadlessGlBackend::Options options;
    // The pbuffer is 8 x 4 and the view 4 x 4, so the viewport checked below can be traced to the
    // pbuffer. A context's viewport starts at the size of the surface it is first made current
    // with.
    options.pbufferWidth = 8;
    options.pbufferHeight = 4;
    HeadlessGlBackend backend(4, 4, options);
    ASSERT_TRUE(backend.makeCurrent());
    EXPECT_NE(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
    const auto checkStatus =
            glFunction<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
    // Without a surface the default framebuffer would be reported as undefined, not complete.
    EXPECT_EQ(checkStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint viewport[4] = {};
    glFunction<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
    EXPECT_EQ(viewport[3], 4);
}

TEST(KestovanGlPluginLibrary, UnknownTokensMakeNothingCurrent) {
    auto library = SystemLibraryLoader().open(KestovanGlNativePlugin::defaultLibraryPath());
    auto registerFn =
            reinterpret_cast<decltype(&kestovanGlRegister)>(library->lookup("kestovanGlRegister"));
    auto unregisterFn = reinterpret_cast<decltype(&kestovanGlUnregister)>(
            library->lookup("kestovanGlUnregister"));
    auto makeCurrentFn = reinterpret_cast<decltype(&makeCurrent)>(library->lookup("makeCurrent"));
    ASSERT_TRUE(registerFn && unregisterFn && makeCurrentFn);

    // Static variables can be used in the lambda without a capture, and a lambda converts to a
    // plain function pointer only if it captures nothing. They are assigned again below because
    // their values last if the test is repeated in one process.
    static int calls;
    static std::int64_t result;
    calls = 0;
    result = 7;
    // The library hands the data pointer back to the callback, so what it points to has to live as
    // long as the token is registered.
    const std::int64_t token = registerFn(
            [](void* data) -> std::int64_t {
                ++calls;
                return *static_cast<std::int64_t*>(data);
            },
            &result);
    ASSERT_GT(token, 0);
    // Valid tokens are positive, which leaves 0 free to mean failure. token + 1000 is positive but
    // unregistered, so checking the sign alone would not refuse it.
    for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, token + 1000, INT64_MIN}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(makeCurrentFn(bad), 0);
    }
    EXPECT_EQ(calls, 0);
    // The callback's return value comes through unchanged: it reads 7 from result through the data
    // pointer.
    EXPECT_EQ(makeCurrentFn(token), 7);
    EXPECT_EQ(calls, 1);
    unregisterFn(token);
    EXPECT_EQ(makeCurrentFn(token), 0);
    // Registering without a callback gives 0, which makeCurrent treats as unknown.
    EXPECT_EQ(registerFn(nullptr, nullptr), 0);
}

TEST(SystemLibraryLoader, NamesTheLibraryItCouldNotOpenAndMissesUnknownSymbols) {
    try {
        SystemLibraryLoader().open("/nonexistent/libkestovan_gl_plugin.so");
        ADD_FAILURE() << "opened a missing library";
    } catch (const LibraryError& e) {
        // rfind with position 0 can match at the start alone, so this checks the prefix and leaves
        // open what text follows it.
        EXPECT_EQ(std::string(e.what()).rfind(
                          "failed to load library /nonexistent/libkestovan_gl_plugin.so", 0),
                  0u)
                << e.what();
    }
    // The loader is a temporary that is gone after this statement, while the library it returned
    // stays usable.
    auto library = SystemLibraryLoader().open(KestovanGlNativePlugin::defaultLibraryPath());
    EXPECT_EQ(library->path(), KestovanGlNativePlugin::defaultLibraryPath());
    EXPECT_EQ(library->lookup("makeCurrentX"), nullptr);
    EXPECT_NE(library->lookup("makeCurrent"), nullptr);
}

} // namespace
} // namespace zgl
