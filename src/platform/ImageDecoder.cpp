#include "platform/ImageDecoder.h"

#include "kit/Errors.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::atomic<size_t> largestRequest{0};

void noteRequest(size_t n) {
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

void* stbMalloc(size_t n) {
    noteRequest(n);
    return std::malloc(n);
}

void* stbRealloc(void* p, size_t n) {
    noteRequest(n);
    return std::realloc(p, n);
}

} // namespace

// The decoder's functions stay private to this file; only PNG and JPEG are compiled in, which is
// all the assets use and keeps the surface that reads outside bytes small.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MALLOC(n) stbMalloc(n)
#define STBI_REALLOC(p, n) stbRealloc(p, n)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform {

DecodedImage DecodedImage::make(int width, int height, int channels) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    const size_t n = image.byteLength();
    image.pixels.reset(static_cast<uint8_t*>(std::calloc(n ? n : 1, 1)));
    if (!image.pixels) {
        throw std::bad_alloc();
    }
    return image;
}

void flipVertically(DecodedImage& image) {
    if (!image.pixels || image.height < 2) {
        return;
    }
    const size_t row = size_t(image.width) * size_t(image.channels);
    std::vector<uint8_t> scratch(row);
    uint8_t* top = image.pixels.get();
    uint8_t* bottom = top + row * size_t(image.height - 1);
    while (top < bottom) {
        std::memcpy(scratch.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, scratch.data(), row);
        top += row;
        bottom -= row;
    }
}

namespace {

// The width and height of a PNG's IHDR chunk, when the bytes begin with one.
bool pngSize(std::span<const uint8_t> bytes, int& width, int& height) {
    static const uint8_t head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                   'I', 'H', 'D', 'R'};
    if (bytes.size() < sizeof head + 8 || !std::equal(std::begin(head), std::end(head), bytes.begin())) {
        return false;
    }
    auto be32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
               (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
    };
    const uint32_t w = be32(16);
    const uint32_t h = be32(20);
    // Past the cap either way; clamped so that the message stays a plain number.
    width = int(std::min<uint32_t>(w, INT_MAX));
    height = int(std::min<uint32_t>(h, INT_MAX));
    return true;
}

} // namespace

DecodedImage StbImageDecoder::decode(std::span<const uint8_t> bytes) const {
    if (bytes.empty()) {
        throw kit::FormatError("no image data");
    }
    if (bytes.size() > size_t(INT_MAX)) {
        throw kit::FormatError("image data too large");
    }
    const int length = static_cast<int>(bytes.size());
    static const uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t jpegSignature[] = {0xFF, 0xD8, 0xFF};
    const bool png = bytes.size() >= sizeof pngSignature &&
                     std::equal(std::begin(pngSignature), std::end(pngSignature), bytes.begin());
    const bool jpeg = bytes.size() >= sizeof jpegSignature &&
                      std::equal(std::begin(jpegSignature), std::end(jpegSignature), bytes.begin());
    if (!png && !jpeg) {
        throw kit::FormatError("not a PNG or JPEG image");
    }
    const std::string kind = png ? "PNG" : "JPEG";
    auto failure = [&kind] {
        const char* reason = stbi_failure_reason();
        return kit::FormatError("cannot decode " + kind + " image (" +
                                (reason ? reason : "unknown fault") + ")");
    };
    // The header first: the size caps hold before the decoder allocates for pixels. A PNG's size
    // is read here, as the decoder's own header check would refuse a huge one without saying why.
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi__context header;
    stbi__start_mem(&header, bytes.data(), length);
    const bool sizeKnown = png ? pngSize(bytes, width, height) ||
                                         stbi__png_info(&header, &width, &height, &channels)
                               : stbi__jpeg_info(&header, &width, &height, &channels) != 0;
    if (!sizeKnown) {
        throw failure();
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * int64_t(height) * 4 > kMaxImageBytes) {
        throw kit::FormatError("image of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels is over the size limit");
    }
    int w = 0;
    int h = 0;
    int n = 0;
    uint8_t* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &n, 4);
    if (!pixels) {
        throw failure();
    }
    DecodedImage image;
    image.pixels.reset(pixels);
    image.width = w;
    image.height = h;
    image.channels = 4;
    return image;
}

size_t StbImageDecoder::largestAllocation() {
    return largestRequest.load();
}

void StbImageDecoder::resetLargestAllocation() {
    largestRequest.store(0);
}

DecodedImage FakeImageDecoder::decode(std::span<const uint8_t>) const {
    if (!failure.empty()) {
        throw kit::FormatError(failure);
    }
    DecodedImage image = DecodedImage::make(width, height, channels);
    std::memset(image.pixels.get(), fill, image.byteLength());
    return image;
}

} // namespace platform
