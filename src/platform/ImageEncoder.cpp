/*
 * Turns raw 8-bit pixels into a PNG held in memory and, on request, stores it in a file. The shape
 * is checked against the span first, then stb_image_write passes its output to a callback that
 * appends it to a vector. The file variant encodes fully before it opens the path, so a refused
 * image leaves an existing file as it was.
 */
#include "platform/ImageEncoder.h"

#include <climits>
#include <fstream>

// The encoder's functions stay private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace platform {

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> encodePng(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                               int channels) {
    // 2 x 2 pixels of 4 channels need 16 bytes: a span of 15 is refused, a longer one passes and
    // its tail is ignored.
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || height > INT_MAX ||
        width * channels > INT_MAX ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * channels > pixels.size()) {
        return {};
    }
    std::vector<uint8_t> png;
    const int w = static_cast<int>(width);
    if (!stbi_write_png_to_func(appendBytes, &png, w, static_cast<int>(height), channels,
                                pixels.data(), w * channels)) {
        return {};
    }
    return png;
}

bool writePng(const std::string& path, std::span<const uint8_t> pixels, int64_t width,
              int64_t height, int channels) {
    const std::vector<uint8_t> png = encodePng(pixels, width, height, channels);
    if (png.empty()) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Flushing first brings out errors of buffered writes; a failed open ends here as false too.
    return static_cast<bool>(out.flush());
}

} // namespace platform
