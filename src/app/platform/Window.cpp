#include "app/platform/Window.h"

#include "gl/platform/NativeLibrary.h"
#include "kit/Errors.h"

#include <SDL.h>

namespace app {

namespace {

[[noreturn]] void sdlFailed(const std::string& step) {
    throw kit::StateError(step + " failed: " + SDL_GetError());
}

} // namespace

Window::Window(const Options& options) {
    // X11 with GLX (through XWayland on a Wayland desktop); SDL_VIDEODRIVER still overrides.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    // An X server that has just seen a client leave now and then refuses the next connection for
    // a moment: a few bounded tries before giving up.
    for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0; ++attempt) {
        if (attempt == 5) {
            sdlFailed("SDL video start-up");
        }
        SDL_Delay(50 * attempt);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    const std::set<std::string> librariesBefore = zgl::loadedLibraries();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (window_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw kit::StateError("SDL window creation failed: " + error);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw kit::StateError("GL 4.5 core context creation failed: " + error);
    }
    // The GL library and the driver that the window and its context loaded stay for the process.
    zgl::keepLibrariesLoadedSince(librariesBefore);
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major_);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor_);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    core_ = profile == SDL_GL_CONTEXT_PROFILE_CORE;
    SDL_GL_SetSwapInterval(0);
}

Window::~Window() {
    if (SDL_GL_GetCurrentContext() == context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
    }
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::uint32_t Window::id() const {
    return SDL_GetWindowID(window_);
}

bool Window::makeCurrent() {
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

namespace {

// SDL answers sizes in pairs.
template <class F>
std::pair<int, int> sizeOf(SDL_Window* window, F query) {
    int w = 0;
    int h = 0;
    query(window, &w, &h);
    return {w, h};
}

} // namespace

int Window::drawableWidth() const {
    return sizeOf(window_, SDL_GL_GetDrawableSize).first;
}

int Window::drawableHeight() const {
    return sizeOf(window_, SDL_GL_GetDrawableSize).second;
}

int Window::width() const {
    return sizeOf(window_, SDL_GetWindowSize).first;
}

int Window::height() const {
    return sizeOf(window_, SDL_GetWindowSize).second;
}

double Window::devicePixelRatio() const {
    const int w = width();
    return w > 0 ? static_cast<double>(drawableWidth()) / w : 1.0;
}

std::string Window::title() const {
    return SDL_GetWindowTitle(window_);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

std::vector<std::uint8_t> Window::readBackBuffer(int& width, int& height) const {
    width = drawableWidth();
    height = drawableHeight();
    return readDefaultBackBuffer(width, height);
}

bool openUrl(const std::string& url) {
    return SDL_OpenURL(url.c_str()) == 0;
}

} // namespace app
