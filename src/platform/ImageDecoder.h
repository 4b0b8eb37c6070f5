#pragma once
// The image decoder: PNG and JPEG bytes to 8-bit pixels, the format picked from the bytes'
// signature. The header is read first and images over 16384 pixels a side or 256 MiB of RGBA are
// refused before any pixel memory is allocated. 16-bit PNGs become 8-bit. No CRC check. A palette
// index that no PLTE of the file set reads opaque black.
//
// Thread-safe: decoders run on the background worker. The vertical flip is done here by hand when
// asked, never through a process-wide decoder setting.
#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

namespace platform {

inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImageBytes = int64_t(256) << 20;

// A decoded image: rows top to bottom without padding, `channels` bytes per pixel (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA). Owns its pixels.
struct DecodedImage {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<uint8_t[], Free> pixels;

    size_t byteLength() const { return size_t(width) * size_t(height) * size_t(channels); }
    std::span<const uint8_t> bytes() const { return {pixels.get(), pixels ? byteLength() : 0}; }

    // An image of the given shape with zeroed pixels (for fakes and tests).
    static DecodedImage make(int width, int height, int channels);
};

// Reverses the order of the rows in place.
void flipVertically(DecodedImage& image);

struct ImageSize {
    int width = 0;
    int height = 0;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // The image's size from its header alone (no pixel data is decoded); kit::FormatError as
    // decode gives for bytes that are not an image or a size over the caps.
    virtual ImageSize readSize(std::span<const uint8_t> bytes) const = 0;
    // The image as RGBA (4 channels); kit::FormatError with the decoder's reason when the bytes
    // are not an image it accepts or exceed the size caps.
    virtual DecodedImage decode(std::span<const uint8_t> bytes) const = 0;
};

// The real decoder (stb_image, built with its PNG and JPEG decoders only).
class StbImageDecoder : public ImageDecoder {
public:
    ImageSize readSize(std::span<const uint8_t> bytes) const override;
    DecodedImage decode(std::span<const uint8_t> bytes) const override;

    // The largest single allocation the decoder has asked for since the last reset, in bytes, over
    // all threads: tests check that refused headers allocate nothing large.
    static size_t largestAllocation();
    static void resetLargestAllocation();
};

// The fake: every decode gives a copy of one preset image, or fails with a preset reason.
class FakeImageDecoder : public ImageDecoder {
public:
    ImageSize readSize(std::span<const uint8_t> bytes) const override;
    DecodedImage decode(std::span<const uint8_t> bytes) const override;

    int width = 1;
    int height = 1;
    int channels = 4;
    uint8_t fill = 0;
    // When not empty, every decode fails with this reason.
    std::string failure;
};

} // namespace platform
