#pragma once
// Encodes small PNGs for tests (stb_image_write, private to each test file that includes it).
#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace testsupport {

inline std::vector<uint8_t> encodePng(int width, int height, int channels,
                                      const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
            [](void* ctx, void* data, int size) {
                auto* v = static_cast<std::vector<uint8_t>*>(ctx);
                v->insert(v->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
            },
            &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

// A PNG whose header claims width x height but which carries almost no data.
inline std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (uint32_t v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(uint8_t(v >> s));
        }
    }
    const uint8_t rest[] = {8, 6, 0, 0, 0,   0,   0,   0,   0, // RGBA8, CRC unchecked
                            0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0, 0,
                            0, 0, // truncated IDAT
                            0, 0, 0, 0, 'I', 'E', 'N', 'D', 0,    0,    0, 0};
    out.insert(out.end(), std::begin(rest), std::end(rest));
    return out;
}

} // namespace testsupport
