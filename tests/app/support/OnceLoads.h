#pragma once
// The game page's cases, headless or in a window, load the same world from the same built bundle:
// its files are read once per program and each of its images decoded once, so a case pays for its
// own frames and not for the same inflating again. Each load still arrives on a later turn of the
// case's own loop, as the real bundle's does, and each decode still hands out pixels of its own.
#include "kit/EventLoop.h"
#include "platform/Platform.h"

#include <string>

namespace app::test::support {

// Puts the program's shared reads and decodes of the bundle folder at `root` in place of the
// services' bundle and image decoder.
void loadOnce(platform::Services& services, kit::EventLoop& loop, const std::string& root);

} // namespace app::test::support
