/*
 * Turns an in-memory 8-bit image into a PNG data URL. getDataURL works out the channel count from
 * the pixel length, passes the rows to the PNG encoder and puts the resulting bytes through
 * base64. A failed check or an empty encoder result ends in the same short URL instead of an
 * error.
 */
#include "lib3d/textures/ImageUtils.h"

#include "platform/ImageEncoder.h"

#include <cstdint>
#include <vector>

namespace lib3d {

namespace {

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Three bytes give four digits: 77, 97, 110 become "TWFu". Adding to i, not subtracting from
    // size(), avoids unsigned wrap-around on short input.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n =
                (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += digits[n & 63];
    }
    // One byte left over: 77 alone becomes "TQ==".
    if (i + 1 == bytes.size()) {
        const uint32_t n = uint32_t(bytes[i]) << 16;
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += digits[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

} // namespace

std::string ImageUtils::getDataURL(const ImageElement& image) {
    static const std::string empty = "data:,";
    // The cast gives null both for missing pixels and for another element type.
    const auto* pixels = dynamic_cast<const zgl::NativeUint8Array*>(image.data.get());
    if (!pixels || pixels->disposed() || image.width <= 0 || image.height <= 0 ||
        image.depth <= 0) {
        return empty;
    }
    const int64_t texels = int64_t(image.width) * image.height * image.depth;
    const int64_t length = pixels->length();
    // For 2 x 2 texels, 12 bytes mean 3 channels, while 10 and 20 are refused. Zero needs its own
    // test because it divides evenly.
    if (length == 0 || length % texels != 0 || length / texels > 4) {
        return empty;
    }
    const int channels = static_cast<int>(length / texels);
    const int64_t rows = int64_t(image.height) * image.depth;
    if (rows > INT32_MAX || int64_t(image.width) * channels > INT32_MAX) {
        return empty;
    }
    const std::vector<uint8_t> png = platform::encodePng(
            std::span<const uint8_t>(pixels->data(), static_cast<size_t>(length)), image.width,
            rows, channels);
    if (png.empty()) {
        return empty;
    }
    return "data:image/png;base64," + base64(png);
}

} // namespace lib3d
