#pragma once
// The game window: one SDL window with a desktop GL 4.5 core context (double buffered, no depth,
// stencil or multisample on the window's framebuffer: the renderer draws into its own target),
// centred, not resizable, high-DPI allowed, swap interval 0 (the loop paces itself). On a display
// too small for the size asked, it opens at the largest size of the same shape that fits (see
// fittedWindow); its size never changes after that. It is the surface of the windowed GL back end.
// Owns the window and its context; SDL's video subsystem is started by the first window and
// stopped by its destructor.
#include "app/platform/Screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A rectangle of the desktop in logical pixels.
struct DesktopArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DesktopArea&) const = default;
};

// What the window manager's frame adds around a window's client area.
struct FrameBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The client area of a window that asks for `width` x `height` on a display whose usable area (the
// screen less panels and docks) is `usable`, with `frame` around it: none when the framed window
// fits, as asked (it then opens centred on the display, as it always has); else the largest client
// area of the same shape whose frame fits, centred in the usable area. None as well when the
// usable area is unknown (empty) or the frame alone fills it.
std::optional<DesktopArea> fittedWindow(int width, int height, const DesktopArea& usable,
                                        const FrameBorders& frame);

class Window : public Screen {
public:
    struct Options {
        std::string title = "Zarvane";
        int width = 1440;
        int height = 900;
        bool hidden = false;
    };

    // kit::StateError naming the SDL step that failed.
    explicit Window(const Options& options);
    Window() : Window(Options()) {}
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const override { return window_; }
    void* glContext() const { return context_; }
    std::uint32_t id() const override;

    bool makeCurrent() override;
    int drawableWidth() const override;
    int drawableHeight() const override;
    int glMajorVersion() const override { return major_; }
    int glMinorVersion() const override { return minor_; }
    bool coreProfile() const override { return core_; }

    // The client area in logical pixels.
    int width() const override;
    int height() const override;
    // Drawable pixels per logical pixel.
    double devicePixelRatio() const override;
    std::string title() const override;

    void swap() override;
    // The back buffer's pixels after drawing and before the swap: RGBA rows top to bottom.
    std::vector<std::uint8_t> readBackBuffer(int& width, int& height) const override;

private:
    // Shrinks the shown window once more where its frame does not fit the usable area.
    void fitFrame(const Options& options, const DesktopArea& usable);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    bool core_ = false;
};

// Asks the desktop to open a web address; false when it cannot.
bool openUrl(const std::string& url);

} // namespace app
