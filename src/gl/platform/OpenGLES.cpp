/*
 * Brings up the GL side of the platform. Constructing an OpenGLES opens the plugin library and
 * then the GL library, and a failure of either ends construction with LibraryError. The desktop
 * context is made at the first gl() and kept, while makeCurrent() goes through LibEGL.
 */
#include "gl/platform/OpenGLES.h"

#include "gl/openGL/GlEntryPoints.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/plugin/PluginLibraryPath.h"
#include "kit/Console.h"

namespace zgl {

OpenGLES::OpenGLES() {
    std::shared_ptr<NativeLibrary> plugin = getEglLibrary();
    // The returned handle is not kept; the call matters for its failure.
    getGLLibrary();
    _libOpenGLES = std::make_shared<LibOpenGLES>();
    _libEGL = std::make_unique<LibEGL>(std::move(plugin));
}

const std::string& OpenGLES::pluginLibraryPath() {
    return zgl::pluginLibraryPath();
}

std::shared_ptr<NativeLibrary> OpenGLES::getEglLibrary() {
    return NativeLibraryLoader::instance().open(pluginLibraryPath());
}

std::shared_ptr<NativeLibrary> OpenGLES::getGLLibrary() {
    try {
        return NativeLibraryLoader::instance().open(kGlLibraryName);
    } catch (const LibraryError&) {
        // The same text as the entry-point binding gives for the same failure.
        throw LibraryError(std::string("failed to load OpenGL library ") + kGlLibraryName);
    }
}

std::int64_t OpenGLES::makeCurrent(const std::vector<std::int64_t>& egls) {
    // Index 5 is read below, so five values throw and six are enough.
    if (egls.size() < 6) {
        throw kit::RangeError("makeCurrent needs six egl values, got " +
                              std::to_string(egls.size()));
    }
    return _libEGL->makeCurrent(egls[5]);
}

const std::shared_ptr<OpenGLContextDesktop>& OpenGLES::gl() {
    if (!context_) {
        context_ = getContext(kit::Map{{"gl", kit::Value(_libOpenGLES)}});
    }
    return context_;
}

void OpenGLES::dispose() {
    kit::console::log(" OpenGLES dispose .... TODO ");
}

// Makes a new object on every call; the sharing happens in OpenGL::init(), which keeps the first
// one.
std::shared_ptr<OpenGLES> getInstance() {
    return std::make_shared<OpenGLES>();
}

std::shared_ptr<OpenGLES> OpenGL::init() {
    if (!openGLES_) {
        openGLES_ = getInstance();
    }
    return openGLES_;
}

void OpenGL::dispose() {
    if (openGLES_) {
        kit::console::log(" OpenGLES dispose .... TODO ");
    }
}

} // namespace zgl
