// The window shows the game's icon, the same pixels the desktop's icon files are drawn with: read
// back from the X server's icon property of the window.
#include "app/platform/Icon.h"
#include "app/platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace app {
namespace {

TEST(WindowIconTest, TheWindowShowsTheGamesIcon) {
    Window window(Window::Options{.hidden = true});
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window.sdlWindow(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // SDL loads the X library at run time; its functions are taken from the same library.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(x11, nullptr);
    auto internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(x11, "XInternAtom"));
    auto getProperty =
            reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(x11, "XGetWindowProperty"));
    auto xFree = reinterpret_cast<decltype(&XFree)>(dlsym(x11, "XFree"));
    ASSERT_TRUE(internAtom && getProperty && xFree);
    Display* display = info.info.x11.display;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(getProperty(display, info.info.x11.window, internAtom(display, "_NET_WM_ICON", False),
                          0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                          &data),
              Success);
    ASSERT_NE(data, nullptr) << "no icon";
    // Format 32 comes as longs: the width, the height, then one ARGB value per pixel.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    ASSERT_GE(count, 2u);
    const int size = static_cast<int>(values[0]);
    EXPECT_EQ(values[1], values[0]);
    ASSERT_EQ(count, 2 + static_cast<unsigned long>(size) * size);
    const std::vector<std::uint8_t> icon = drawIcon(size);
    int differing = 0;
    for (int i = 0; i < size * size; ++i) {
        const std::uint8_t* p = &icon[static_cast<std::size_t>(i) * 4];
        const unsigned long argb = (unsigned long)p[3] << 24 | (unsigned long)p[0] << 16 |
                                   (unsigned long)p[1] << 8 | p[2];
        differing += (values[2 + i] & 0xffffffffUL) != argb;
    }
    xFree(data);
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace app
