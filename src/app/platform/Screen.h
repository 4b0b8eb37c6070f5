#pragma once
// What the application draws on: a GL surface with a client size in logical pixels, a pixel ratio,
// a swap and a read-back of the back buffer. The game window is one; the headless screen (tests,
// benchmarks) is another, with the same single GL context shared by the UI and the 3D view.
#include "gl/plugin/WindowedGlBackend.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace app {

class Screen : public zgl::GlSurface {
public:
    // The client area in logical pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Drawable pixels per logical pixel.
    virtual double devicePixelRatio() const = 0;
    virtual std::string title() const = 0;
    virtual void swap() = 0;
    // The back buffer's pixels after drawing and before the swap: RGBA rows top to bottom.
    virtual std::vector<std::uint8_t> readBackBuffer(int& width, int& height) const = 0;
    // The SDL window and its id, none for a headless screen.
    virtual SDL_Window* sdlWindow() const { return nullptr; }
    virtual std::uint32_t id() const { return 0; }
};

// The default framebuffer's back buffer of the current context, width x height drawable pixels,
// as RGBA rows top to bottom; the read framebuffer binding and the pack alignment are kept.
std::vector<std::uint8_t> readDefaultBackBuffer(int width, int height);

} // namespace app
