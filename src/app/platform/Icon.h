#pragma once
// The game's icon, drawn from shapes at any size: the window shows it, and the build writes it as
// the desktop's icon files, so both are the same picture. A sun setting behind a temple on a hill,
// in a round sky, outside which the picture is transparent.
#include <cstdint>
#include <vector>

namespace app {

// size x size RGBA pixels, rows top to bottom, colours not premultiplied.
std::vector<std::uint8_t> drawIcon(int size);

} // namespace app
