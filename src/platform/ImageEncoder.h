#pragma once
// PNG encoding of 8-bit pixels (stb_image_write): rows top to bottom without padding, 1 to 4
// channels per pixel. The one encoder of the tree: data URLs of images, screenshots, test files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// The PNG bytes; empty when the shape is invalid (no pixels, a size that does not fit int, fewer
// bytes than width x height x channels) or encoding fails.
std::vector<uint8_t> encodePng(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                               int channels);

// Writes the PNG to a file; false when it cannot be encoded or written.
bool writePng(const std::string& path, std::span<const uint8_t> pixels, int64_t width,
              int64_t height, int channels);

} // namespace platform
