#include "app/platform/Window.h"

#include "app/platform/Icon.h"
#include "gl/platform/NativeLibrary.h"
#include "kit/Errors.h"

#include <SDL.h>
#include <algorithm>

namespace app {

namespace {

[[noreturn]] void sdlFailed(const std::string& step) {
    throw kit::StateError(step + " failed: " + SDL_GetError());
}

// The usable area of the display the window is centred on (the first); unknown (empty) when SDL
// cannot tell.
DesktopArea usableArea() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) {
        return {};
    }
    return {bounds.x, bounds.y, bounds.w, bounds.h};
}

} // namespace

std::optional<DesktopArea> fittedWindow(int width, int height, const DesktopArea& usable,
                                        const FrameBorders& frame) {
    const int roomWidth = usable.width - frame.left - frame.right;
    const int roomHeight = usable.height - frame.top - frame.bottom;
    if (usable.width <= 0 || usable.height <= 0 || roomWidth <= 0 || roomHeight <= 0 ||
        width <= 0 || height <= 0 || (width <= roomWidth && height <= roomHeight)) {
        return std::nullopt;
    }
    // The side that runs out of room first sets the scale; the other is rounded down, so the
    // window never overhangs. Products in 64 bits: sizes come from the desktop.
    DesktopArea area;
    if (std::int64_t(roomWidth) * height <= std::int64_t(roomHeight) * width) {
        area.width = roomWidth;
        area.height = std::max(1, int(std::int64_t(roomWidth) * height / width));
    } else {
        area.height = roomHeight;
        area.width = std::max(1, int(std::int64_t(roomHeight) * width / height));
    }
    area.x = usable.x + frame.left + (roomWidth - area.width) / 2;
    area.y = usable.y + frame.top + (roomHeight - area.height) / 2;
    return area;
}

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
    // A laptop's screen may be smaller than the size asked: the window must not open with its title
    // bar and toolbar off the screen, and it cannot be resized. The window manager's frame is not
    // known before the window is shown; none is assumed here, and the shown window is fitted again
    // below.
    const DesktopArea usable = usableArea();
    const std::optional<DesktopArea> fitted =
            fittedWindow(options.width, options.height, usable, {});
    window_ =
            fitted ? SDL_CreateWindow(options.title.c_str(), fitted->x, fitted->y, fitted->width,
                                      fitted->height, flags)
                   : SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (window_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw kit::StateError("SDL window creation failed: " + error);
    }
    // The desktop's icon files are drawn by the same code (see the build's install files).
    constexpr int kIconSize = 64;
    std::vector<std::uint8_t> icon = drawIcon(kIconSize);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw kit::StateError("GL 4.5 core context creation failed: " + error);
    }
    if (!options.hidden) {
        fitFrame(options, usable);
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

void Window::fitFrame(const Options& options, const DesktopArea& usable) {
    // Known once a window manager has framed the shown window (none without one, as under Xvfb).
    FrameBorders frame;
    const int asked =
            SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right);
    if (asked != 0 || frame.top + frame.left + frame.bottom + frame.right == 0) {
        return;
    }
    const std::optional<DesktopArea> fitted =
            fittedWindow(options.width, options.height, usable, frame);
    if (fitted && (fitted->width != width() || fitted->height != height())) {
        SDL_SetWindowSize(window_, fitted->width, fitted->height);
        SDL_SetWindowPosition(window_, fitted->x, fitted->y);
    }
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
