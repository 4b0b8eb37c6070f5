#pragma once
// The game window: one SDL window with a desktop GL 4.5 core context (double buffered, no depth,
// stencil or multisample on the window's framebuffer: the renderer draws into its own target),
// centred, not resizable, high-DPI allowed, swap interval 0 (the loop paces itself). It is the
// surface of the windowed GL back end. Owns the window and its context; SDL's video subsystem is
// started by the first window and stopped by its destructor.
#include "app/platform/Screen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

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
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    bool core_ = false;
};

// Asks the desktop to open a web address; false when it cannot.
bool openUrl(const std::string& url);

} // namespace app
