#pragma once
// OpenGLES: the plugin-side GL of the facade. Constructing it opens the GL plugin's library (kept,
// through LibEGL) and checks that the system GL library opens (not kept: the entry-point binding
// opens it again at the first GL call). It makes the plugin's context current once, and makes the
// GL context object on first use and keeps it. Owns both library objects and the context object;
// none is released before it goes. OpenGL: holds one OpenGLES, made by the first init().
#include "gl/platform/LibEGL.h"
#include "gl/platform/NativeLibrary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zgl {

class OpenGLContextDesktop;

class OpenGLBase {
public:
    virtual ~OpenGLBase() = default;
};

class OpenGLES : public OpenGLBase {
public:
    // Opens both libraries through the process-wide loader; LibraryError when either cannot be
    // opened.
    OpenGLES();

    // The absolute path of the plugin library that the build made.
    static const std::string& pluginLibraryPath();

    std::shared_ptr<NativeLibrary> getEglLibrary();
    std::shared_ptr<NativeLibrary> getGLLibrary();

    // Passes element 5 of `egls` to the plugin's makeCurrent and returns its result.
    // kit::RangeError when the list has fewer than six elements (nothing is called then).
    std::int64_t makeCurrent(const std::vector<std::int64_t>& egls);

    // The GL context object, made by getContext at the first read; the same object afterwards.
    const std::shared_ptr<OpenGLContextDesktop>& gl();

    // Releases nothing; prints " OpenGLES dispose .... TODO ".
    void dispose();

private:
    std::shared_ptr<LibOpenGLES> _libOpenGLES;
    std::unique_ptr<LibEGL> _libEGL;
    std::shared_ptr<OpenGLContextDesktop> context_;
};

// Constructs a new OpenGLES.
std::shared_ptr<OpenGLES> getInstance();

class OpenGL {
public:
    // The OpenGLES, made through getInstance on the first call.
    std::shared_ptr<OpenGLES> init();
    // Releases nothing; prints " OpenGLES dispose .... TODO " once an OpenGLES was made.
    void dispose();

private:
    std::shared_ptr<OpenGLES> openGLES_;
};

} // namespace zgl
