/*
 * Creates an off-screen GL context with one fixed-size texture and copies finished frames into
 * that texture on the GPU. The EGL display and the GL entry points are made at first use and
 * shared by all instances in the process. Construction and destruction borrow the calling thread's
 * current context slot under a guard that puts the earlier context back. makeCurrent has no such
 * guard: its context stays current, as updateTexture requires.
 */
#include "gl/plugin/HeadlessGlBackend.h"

#include "kit/Errors.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <cstdio>
#include <string>

namespace zgl {

namespace {

// The few GL entry points the back end itself needs, resolved through EGL once.
struct GlFunctions {
    PFNGLGETERRORPROC getError;
    PFNGLCREATETEXTURESPROC createTextures;
    PFNGLTEXTURESTORAGE2DPROC textureStorage2D;
    PFNGLDELETETEXTURESPROC deleteTextures;
    PFNGLISTEXTUREPROC isTexture;
    PFNGLGETTEXTUREPARAMETERIVPROC getTextureParameteriv;
    PFNGLGETTEXTURELEVELPARAMETERIVPROC getTextureLevelParameteriv;
    PFNGLCOPYIMAGESUBDATAPROC copyImageSubData;
};

// Stores the entry point in the slot, whose type supplies the cast, and throws instead of leaving
// a null pointer to be called later.
template <class F>
void resolve(F& slot, const char* name) {
    slot = reinterpret_cast<F>(eglGetProcAddress(name));
    if (slot == nullptr) {
        throw kit::StateError(std::string("headless GL: no entry point ") + name);
    }
}

const GlFunctions& gl() {
    // A static local is initialised once, even with several threads. If a name cannot be resolved,
    // the exception leaves it uninitialised and the next call tries again.
    static const GlFunctions functions = [] {
        GlFunctions f{};
        resolve(f.getError, "glGetError");
        resolve(f.createTextures, "glCreateTextures");
        resolve(f.textureStorage2D, "glTextureStorage2D");
        resolve(f.deleteTextures, "glDeleteTextures");
        resolve(f.isTexture, "glIsTexture");
        resolve(f.getTextureParameteriv, "glGetTextureParameteriv");
        resolve(f.getTextureLevelParameteriv, "glGetTextureLevelParameteriv");
        resolve(f.copyImageSubData, "glCopyImageSubData");
        return f;
    }();
    return functions;
}

// The default argument is evaluated at the call, so it reports the EGL call just before it.
// eglGetError also resets the error, so callers that clean up first must read it beforehand and
// pass it in. Error 12297 is printed as 0x3009.
[[noreturn]] void eglFailure(const std::string& step, EGLint error = eglGetError()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error));
    throw kit::StateError("headless GL: " + step + " failed (EGL error " + code + ")");
}

// The surfaceless display is one per process; it is initialised once and never terminated, since
// terminating it would end every context made on it.
EGLDisplay display() {
    static const EGLDisplay shared = [] {
        EGLDisplay d =
                eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) {
            eglFailure("eglGetPlatformDisplay(surfaceless)");
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (eglInitialize(d, &major, &minor) != EGL_TRUE) {
            eglFailure("eglInitialize");
        }
        return d;
    }();
    return shared;
}

// The calling thread's current context, to put back after working on ours.
class CurrentContextGuard {
public:
    // The draw and read surfaces are saved separately because EGL lets them differ.
    CurrentContextGuard()
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)), context_(eglGetCurrentContext()) {}
    ~CurrentContextGuard() { restore(); }
    CurrentContextGuard(const CurrentContextGuard&) = delete;
    CurrentContextGuard& operator=(const CurrentContextGuard&) = delete;

    EGLContext previous() const { return context_; }
    // After this, the guard restores nothing (the previous context is going away).
    void forgetIfPrevious(EGLContext ending) {
        if (context_ == ending) {
            context_ = EGL_NO_CONTEXT;
            display_ = EGL_NO_DISPLAY;
        }
    }

private:
    // Runs on leaving the scope, also when an exception is thrown. If no context was current
    // before, or it was forgotten, the thread is left with none.
    void restore() {
        if (context_ == EGL_NO_CONTEXT || display_ == EGL_NO_DISPLAY) {
            eglMakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        } else {
            eglMakeCurrent(display_, draw_, read_, context_);
        }
    }

    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

// A config for a pbuffer that GL can draw into: RGBA8 with depth and stencil.
EGLConfig pbufferConfig(EGLDisplay d) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The sizes are minimums, and finding no match still counts as success, which is why count is
    // tested separately.
    if (eglChooseConfig(d, attributes, &config, 1, &count) != EGL_TRUE) {
        eglFailure("eglChooseConfig(pbuffer)");
    }
    if (count < 1) {
        throw kit::StateError(
                "headless GL: no EGL config with a pbuffer, RGBA8, depth and stencil");
    }
    return config;
}

} // namespace

HeadlessGlBackend::HeadlessGlBackend(int width, int height, const Options& options)
    : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        throw kit::ArgumentError("headless GL: texture size must be positive, got " +
                                 std::to_string(width) + "x" + std::to_string(height));
    }
    // Both dimensions must be positive: 640 by 0 gives a surfaceless context, not an error.
    const bool pbuffer = options.pbufferWidth > 0 && options.pbufferHeight > 0;
    EGLDisplay d = display();
    // The bound API is per thread and starts as OpenGL ES, so without this eglCreateContext would
    // not make a desktop GL context.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        eglFailure("eglBindAPI(OpenGL)");
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 options.debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    // A surfaceless context needs no config.
    EGLConfig config = pbuffer ? pbufferConfig(d) : EGL_NO_CONFIG_KHR;
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglFailure("eglCreateContext(OpenGL 4.5 core)");
    }
    context_ = context;
    EGLSurface surface = EGL_NO_SURFACE;
    if (pbuffer) {
        const EGLint size[] = {EGL_WIDTH, options.pbufferWidth, EGL_HEIGHT, options.pbufferHeight,
                               EGL_NONE};
        surface = eglCreatePbufferSurface(d, config, size);
        if (surface == EGL_NO_SURFACE) {
            // The error is read before the cleanup, whose own EGL calls would replace it. The
            // context is destroyed by hand because a constructor that throws does not get its
            // destructor run.
            const EGLint error = eglGetError();
            eglDestroyContext(d, context);
            eglFailure("eglCreatePbufferSurface", error);
        }
        surface_ = surface;
    }

    // Declared before the context is made current, so it records the caller's context and not the
    // new one.
    CurrentContextGuard guard;
    if (eglMakeCurrent(d, surface, surface, context) != EGL_TRUE) {
        const EGLint error = eglGetError();
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(d, surface);
        }
        eglDestroyContext(d, context);
        eglFailure("eglMakeCurrent", error);
    }
    const GlFunctions& f = gl();
    // Program point size and seamless cube maps are settled by getContext, on whichever context the
    // game ends up drawing with.
    f.createTextures(GL_TEXTURE_2D, 1, &texture_);
    // One level of immutable storage, set by name without binding the texture. Its size and format
    // stay fixed, and updateTexture compares sources against them.
    f.textureStorage2D(texture_, 1, GL_RGBA8, width, height);
    // The context is new, so an error found here comes from the two texture calls above.
    const GLenum error = f.getError();
    if (error != GL_NO_ERROR) {
        f.deleteTextures(1, &texture_);
        // The context is unbound before it is destroyed, because EGL puts off destroying a context
        // while it is current.
        guard.forgetIfPrevious(context);
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(d, surface);
        }
        eglDestroyContext(d, context);
        throw kit::StateError("headless GL: creating the view texture failed (GL error " +
                              std::to_string(error) + ")");
    }
}

HeadlessGlBackend::~HeadlessGlBackend() {
    EGLDisplay d = display();
    CurrentContextGuard guard;
    // The texture name means something just in this context, so the delete is skipped when the
    // context cannot be made current; otherwise it would act on whichever context is.
    if (eglMakeCurrent(d, surface_, surface_, context_) == EGL_TRUE) {
        gl().deleteTextures(1, &texture_);
    }
    // Must come before the guard's own destructor, which runs after the context is destroyed and
    // would otherwise try to make it current again.
    guard.forgetIfPrevious(context_);
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != nullptr) {
        eglDestroySurface(d, surface_);
    }
    eglDestroyContext(d, context_);
}

// The back ends it makes use the default options: no pbuffer and no debug context. Exceptions from
// the constructor pass through to whoever calls the factory.
GlBackendFactory HeadlessGlBackend::factory() {
    return [](int width, int height) { return std::make_unique<HeadlessGlBackend>(width, height); };
}

bool HeadlessGlBackend::makeCurrent() {
    return eglMakeCurrent(display(), surface_, surface_, context_) == EGL_TRUE;
}

void HeadlessGlBackend::updateTexture(std::uint32_t source) {
    // Texture names are looked up in the current context, so under another context the same number
    // could name an unrelated texture.
    if (eglGetCurrentContext() != context_) {
        throw kit::StateError(
                "headless GL: updateTexture needs the plugin's context to be current");
    }
    const GlFunctions& f = gl();
    // Checked up front so that a bad name reaches no GL call that would raise a GL error.
    if (source == 0 || f.isTexture(source) != GL_TRUE) {
        throw kit::ArgumentError("headless GL: " + std::to_string(source) + " is not a texture");
    }
    GLint target = 0;
    f.getTextureParameteriv(source, GL_TEXTURE_TARGET, &target);
    if (target != GL_TEXTURE_2D) {
        throw kit::ArgumentError("headless GL: texture " + std::to_string(source) +
                                 " is not a 2D texture");
    }
    GLint w = 0;
    GLint h = 0;
    GLint format = 0;
    f.getTextureLevelParameteriv(source, 0, GL_TEXTURE_WIDTH, &w);
    f.getTextureLevelParameteriv(source, 0, GL_TEXTURE_HEIGHT, &h);
    f.getTextureLevelParameteriv(source, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // The copy below takes a region of the view's full size and moves raw texels without
    // conversion. A smaller source would be read out of range, a larger one cropped, and another
    // format misread. For a 512x512 view, a 256x512 source is refused.
    if (w != width_ || h != height_ || format != GL_RGBA8) {
        throw kit::ArgumentError("headless GL: texture " + std::to_string(source) + " is " +
                                 std::to_string(w) + "x" + std::to_string(h) + " of format " +
                                 std::to_string(format) + ", the view's texture is " +
                                 std::to_string(width_) + "x" + std::to_string(height_) + " RGBA8");
    }
    // Copies image to image, with no framebuffer or texture binding involved, so the caller's
    // bindings stay as they were.
    f.copyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, texture_, GL_TEXTURE_2D, 0, 0, 0, 0,
                       width_, height_, 1);
}

} // namespace zgl
