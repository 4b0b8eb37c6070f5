#include "platform/ImageDecoder.h"

#include "kit/Errors.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

std::atomic<size_t> largestRequest{0};

// The most one allocation of the current decode on this thread may ask for. The decoder sizes some
// buffers from the data (a compressed stream that expands further than the image needs, a chunk
// length), so every request is held to what the image's header allows.
thread_local size_t allocationCap = size_t(16) << 20;
thread_local bool allocationRefused = false;

bool allow(size_t n) {
    size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    if (n > allocationCap) {
        allocationRefused = true;
        return false;
    }
    return true;
}

// Every byte the decoder gets starts as zero: a corrupt or truncated image leaves some planes (a
// JPEG's coefficients, a frame without scans) unwritten, and they must decode the same every time.
void* stbMalloc(size_t n) {
    return allow(n) ? std::calloc(n, 1) : nullptr;
}

void* stbRealloc(void* p, size_t old, size_t n) {
    void* grown = allow(n) ? std::realloc(p, n) : nullptr;
    if (grown && n > old) {
        std::memset(static_cast<uint8_t*>(grown) + old, 0, n - old);
    }
    return grown;
}

// Sets the allocation cap for one decode step and puts the header-reading cap back after it.
struct CapScope {
    explicit CapScope(size_t cap) {
        allocationCap = cap;
        allocationRefused = false;
    }
    ~CapScope() { allocationCap = size_t(16) << 20; }
};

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
#define STBI_REALLOC_SIZED(p, old, n) stbRealloc(p, old, n)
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

uint32_t be32(std::span<const uint8_t> bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
           (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}

bool isChunk(std::span<const uint8_t> bytes, size_t at, const char (&type)[5]) {
    return std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, type);
}

// True when every chunk's length fits in the bytes that follow it, up to IEND: the decoder
// allocates for a chunk by its stated length before it reads it.
bool pngChunksFit(std::span<const uint8_t> bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const size_t length = be32(bytes, at);
        if (length > bytes.size() - at - 12) {
            return false;
        }
        if (isChunk(bytes, at, "IEND")) {
            return true;
        }
        at += 12 + length;
    }
    return at == bytes.size();
}

// A palette PNG whose first PLTE holds fewer than 256 entries, as a copy whose first PLTE is padded
// with zero entries to 256; nothing when there is nothing to pad. The decoder keeps the palette in
// a stack array that only PLTE fills and does not check the indices, so an index past every
// palette would show whatever the stack held: padded, it reads opaque black, the same on every
// decode. The first PLTE is the first write to that array (a tRNS before it is refused), so its
// padding fills only entries nothing wrote yet, and every later PLTE and tRNS sets what it set
// before; a later, shorter PLTE leaves an earlier one's further entries as they were.
// Padding raises the palette length the decoder holds until the next PLTE, which only its checks
// of IDAT and tRNS read (no PLTE yet, a tRNS longer than the palette). An image that any of its
// palette checks would refuse is left as it is for it to refuse, so padding lets no image through.
// The padded chunk keeps its CRC: the decoder checks none. Call only on bytes whose chunks fit.
std::optional<std::vector<uint8_t>> withFullPalette(std::span<const uint8_t> bytes) {
    constexpr size_t kFullPalette = 256 * 3;
    bool palette = false;
    size_t entries = 0;                 // the palette length as the decoder holds it at each chunk
    std::optional<size_t> firstPalette; // where the first PLTE starts
    for (size_t at = 8; at + 12 <= bytes.size() && !isChunk(bytes, at, "IEND");
         at += 12 + be32(bytes, at)) {
        const size_t length = be32(bytes, at);
        if (isChunk(bytes, at, "IHDR")) {
            palette = length == 13 && bytes[at + 8 + 9] == 3;
        } else if (!palette) {
            continue;
        } else if (isChunk(bytes, at, "PLTE")) {
            if (length > kFullPalette || length % 3 != 0) {
                return std::nullopt;
            }
            entries = length / 3;
            firstPalette = firstPalette.value_or(at);
        } else if ((isChunk(bytes, at, "tRNS") && (entries == 0 || length > entries)) ||
                   (isChunk(bytes, at, "IDAT") && entries == 0)) {
            return std::nullopt;
        }
    }
    if (!firstPalette || be32(bytes, *firstPalette) == kFullPalette) {
        return std::nullopt;
    }
    const size_t at = *firstPalette;
    const size_t length = be32(bytes, at);
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + kFullPalette - length);
    out.insert(out.end(), bytes.begin(), bytes.begin() + at);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(kFullPalette >> shift));
    }
    out.insert(out.end(), bytes.begin() + at + 4, bytes.begin() + at + 8 + length);
    out.insert(out.end(), kFullPalette - length, 0);
    out.insert(out.end(), bytes.begin() + at + 8 + length, bytes.end());
    return out;
}

// True when a JPEG's Huffman tables are sound for the decoder: each table holds at most 256 codes
// (the decoder builds them into fixed arrays of that size without checking), and every scan uses
// only tables defined before it (the decoder would read a table it never built). Walks the marker
// segments, skipping entropy-coded data, where 0xFF is always followed by 0 or a restart marker.
bool jpegHuffmanTablesSound(std::span<const uint8_t> b) {
    const size_t n = b.size();
    bool defined[2][4] = {};
    size_t p = 2;
    while (p + 1 < n) {
        if (b[p] != 0xFF) {
            ++p;
            continue;
        }
        const uint8_t marker = b[p + 1];
        if (marker == 0xFF) {
            ++p; // fill byte
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            p += 2;
            continue;
        }
        if (marker == 0xD9 || p + 4 > n) {
            return true;
        }
        const size_t length = (size_t(b[p + 2]) << 8) | b[p + 3];
        const size_t end = std::min(n, p + 2 + length);
        if (marker == 0xC4) {
            size_t q = p + 4;
            while (q < end) {
                if (q + 17 > end) {
                    return false;
                }
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) {
                    codes += b[q + i];
                }
                const int tableClass = b[q] >> 4;
                const int id = b[q] & 15;
                if (codes > 256 || tableClass > 1 || id > 3) {
                    return false;
                }
                defined[tableClass][id] = true;
                q += 17 + codes;
            }
            if (q > end) {
                return false;
            }
        } else if (marker == 0xDA) {
            if (p + 5 > n) {
                return false;
            }
            const size_t count = b[p + 4];
            const size_t tail = p + 5 + count * 2;
            if (tail + 3 > end) {
                return false;
            }
            const int ss = b[tail];
            const int se = b[tail + 1];
            const int ah = b[tail + 2] >> 4;
            for (size_t c = 0; c < count; ++c) {
                const int dc = b[p + 6 + c * 2] >> 4;
                const int ac = b[p + 6 + c * 2] & 15;
                if (dc > 3 || ac > 3) {
                    return false;
                }
                // First DC passes (and baseline scans) decode DC codes; scans past coefficient 0 AC
                // codes.
                if ((ss == 0 && ah == 0 && !defined[0][dc]) || (se > 0 && !defined[1][ac])) {
                    return false;
                }
            }
        }
        p = p + 2 + std::max<size_t>(length, 2);
    }
    return true;
}

// The width and height of a PNG's IHDR chunk, when the bytes begin with one.
bool pngSize(std::span<const uint8_t> bytes, int& width, int& height) {
    static const uint8_t head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (bytes.size() < sizeof head + 8 ||
        !std::equal(std::begin(head), std::end(head), bytes.begin())) {
        return false;
    }
    const uint32_t w = be32(bytes, 16);
    const uint32_t h = be32(bytes, 20);
    // Past the cap either way; clamped so that the message stays a plain number.
    width = int(std::min<uint32_t>(w, INT_MAX));
    height = int(std::min<uint32_t>(h, INT_MAX));
    return true;
}

// The decoder's own reason for the last failure on this thread.
kit::FormatError decodeFailure(const std::string& kind) {
    const char* reason = stbi_failure_reason();
    return kit::FormatError("cannot decode " + kind + " image (" +
                            (reason ? reason : "unknown fault") + ")");
}

struct Header {
    bool png = false;
    std::string kind;
    int width = 0;
    int height = 0;
};

// The image's kind and size from its header, within the size caps; kit::FormatError otherwise.
// Reads no pixel data and allocates nothing large.
Header checkedHeader(std::span<const uint8_t> bytes) {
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
    // Faults the decoder itself does not catch before it acts on them.
    if (jpeg && !jpegHuffmanTablesSound(bytes)) {
        throw kit::FormatError("cannot decode JPEG image (bad or missing Huffman table)");
    }
    if (png && !pngChunksFit(bytes)) {
        throw kit::FormatError("cannot decode PNG image (a chunk runs past the end of the data)");
    }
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
        throw decodeFailure(kind);
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * int64_t(height) * 4 > kMaxImageBytes) {
        throw kit::FormatError("image of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels is over the size limit");
    }
    return Header{png, kind, width, height};
}

} // namespace

ImageSize StbImageDecoder::readSize(std::span<const uint8_t> bytes) const {
    const Header header = checkedHeader(bytes);
    return {header.width, header.height};
}

DecodedImage StbImageDecoder::decode(std::span<const uint8_t> bytes) const {
    const Header header = checkedHeader(bytes);
    const std::optional<std::vector<uint8_t>> padded =
            header.png ? withFullPalette(bytes) : std::nullopt;
    const std::span<const uint8_t> data = padded ? std::span<const uint8_t>(*padded) : bytes;
    if (data.size() > size_t(INT_MAX)) {
        throw kit::FormatError("image data too large");
    }
    const int length = static_cast<int>(data.size());
    const std::string& kind = header.kind;
    const int width = header.width;
    const int height = header.height;
    int w = 0;
    int h = 0;
    int n = 0;
    uint8_t* pixels = nullptr;
    {
        // The decoder inflates a PNG into a buffer of the size the header implies (16-bit RGBA
        // with a filter byte per row at most) and doubles it once when the stream runs a little
        // longer (interlaced images do); nothing an honest image of this size needs is larger.
        const size_t pixelCount = size_t(width) * size_t(height);
        CapScope cap(pixelCount * 16 + size_t(height) * 16 + (size_t(16) << 20));
        pixels = stbi_load_from_memory(data.data(), length, &w, &h, &n, 4);
        if (!pixels && allocationRefused) {
            throw kit::FormatError("cannot decode " + kind +
                                   " image (its data needs more memory than its size allows)");
        }
    }
    if (!pixels) {
        throw decodeFailure(kind);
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

ImageSize FakeImageDecoder::readSize(std::span<const uint8_t>) const {
    if (!failure.empty()) {
        throw kit::FormatError(failure);
    }
    return {width, height};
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
