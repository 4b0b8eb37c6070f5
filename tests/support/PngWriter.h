#pragma once
// Small PNGs for tests: encoded ones, and one whose header lies about its size.
#include "platform/ImageEncoder.h"

#include <cstdint>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> encodePng(int width, int height, int channels,
                                      const std::vector<uint8_t>& pixels) {
    return platform::encodePng(pixels, width, height, channels);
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
