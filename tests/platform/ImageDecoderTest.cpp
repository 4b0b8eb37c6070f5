#include "platform/ImageDecoder.h"

#include "kit/Errors.h"
#include "support/PngWriter.h"

// The encoder's zlib compressor makes the forged chunks below.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace {

using platform::StbImageDecoder;

TEST(StbImageDecoder, DecodesToRgbaWithOpaqueAlpha) {
    const auto png = testsupport::encodePng(2, 1, 3, {10, 20, 30, 40, 50, 60});
    const auto image = StbImageDecoder().decode(png);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    ASSERT_EQ(image.channels, 4);
    const std::vector<uint8_t> got(image.bytes().begin(), image.bytes().end());
    EXPECT_EQ(got, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(StbImageDecoder, RefusesOversizedHeadersBeforeAllocating) {
    struct Row {
        uint32_t width, height;
    };
    // 16384 a side, and 256 MiB of RGBA (64 Mi pixels), are the limits.
    const Row rows[] = {{20000, 20000}, {16385, 1}, {1, 16385}, {8192, 8193}, {16384, 16384}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        StbImageDecoder::resetLargestAllocation();
        try {
            StbImageDecoder().decode(testsupport::pngHeaderOnly(row.width, row.height));
            ADD_FAILURE() << "decoded";
        } catch (const kit::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("over the size limit"), std::string::npos)
                    << e.what();
        }
        EXPECT_LT(StbImageDecoder::largestAllocation(), size_t(1) << 20);
    }
    // Inside the limits the header passes; the missing pixel data then fails the decode.
    try {
        StbImageDecoder().decode(testsupport::pngHeaderOnly(8192, 8192));
        ADD_FAILURE() << "decoded";
    } catch (const kit::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot decode"), std::string::npos) << e.what();
    }
}

TEST(StbImageDecoder, ReadsSizesFromHeadersAlone) {
    StbImageDecoder decoder;
    const auto png = testsupport::encodePng(3, 2, 3, std::vector<uint8_t>(18));
    EXPECT_EQ(decoder.readSize(png).width, 3);
    EXPECT_EQ(decoder.readSize(png).height, 2);
    // A header inside the limits is enough, whatever follows it.
    StbImageDecoder::resetLargestAllocation();
    const auto size = decoder.readSize(testsupport::pngHeaderOnly(8192, 4096));
    EXPECT_EQ(size.width, 8192);
    EXPECT_EQ(size.height, 4096);
    EXPECT_THROW(decoder.readSize(testsupport::pngHeaderOnly(20000, 20000)), kit::FormatError);
    EXPECT_THROW(decoder.readSize(std::vector<uint8_t>{1, 2, 3}), kit::FormatError);
    EXPECT_LT(StbImageDecoder::largestAllocation(), size_t(1) << 20);
}

// A PNG of the given size whose IDAT carries `raw` compressed, and whose lengths can be forged.
std::vector<uint8_t> pngWithIdat(uint32_t width, uint32_t height, const std::vector<uint8_t>& raw,
                                 std::optional<uint32_t> statedLength = std::nullopt) {
    auto out = testsupport::pngHeaderOnly(width, height);
    out.resize(33); // signature and IHDR
    int compressedLength = 0;
    unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(raw.data()), int(raw.size()),
                                          &compressedLength, 8);
    const uint32_t length = statedLength.value_or(uint32_t(compressedLength));
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(uint8_t(length >> s));
    }
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    out.insert(out.end(), z, z + compressedLength);
    STBIW_FREE(z);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
    return out;
}

TEST(StbImageDecoder, RefusesDataThatWouldAllocatePastWhatTheSizeAllows) {
    struct Row {
        const char* name;
        std::vector<uint8_t> png;
        const char* fault;
    };
    const Row rows[] = {
            // A chunk that claims nearly 2 GiB in a file of a few bytes.
            {"chunk length", pngWithIdat(32, 32, std::vector<uint8_t>(32 * 33, 0), 0x7FFFFFF0u),
             "a chunk runs past the end of the data"},
            // 40 MiB of zeros compressed to a few KiB, for a 1 x 1 image.
            {"inflate bomb", pngWithIdat(1, 1, std::vector<uint8_t>(40u << 20, 0)),
             "needs more memory than its size allows"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StbImageDecoder::resetLargestAllocation();
        try {
            StbImageDecoder().decode(row.png);
            ADD_FAILURE() << "decoded";
        } catch (const kit::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(row.fault), std::string::npos) << e.what();
        }
        EXPECT_LE(StbImageDecoder::largestAllocation(), size_t(32) << 20);
    }
    // The same forms with honest sizes decode.
    const auto good = pngWithIdat(2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(StbImageDecoder().decode(good).width, 2);
}

// A JPEG whose frame has no scan: SOI, a quantisation table of ones, a frame of one 8-bit
// component, 64 x 64 (marker C0 baseline, C2 progressive), then EOI. Nothing ever writes its
// planes (nor, progressive, its coefficients).
std::vector<uint8_t> jpegWithoutScans(uint8_t frame) {
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    out.insert(out.end(), 64, 1);
    const uint8_t header[] = {0xFF, frame, 0x00, 0x0B, 8, 0, 64, 0, 64, 1, 1, 0x11, 0};
    out.insert(out.end(), std::begin(header), std::end(header));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Heap blocks of about the decoder's sizes, written with the pattern and freed, so that a decode
// that reads memory it never wrote sees the pattern (or the sanitizer's fill) and not zeros.
void dirtyTheHeap(uint8_t pattern) {
    for (const size_t n :
         {size_t(4111), size_t(8207), size_t(16384), size_t(20000), size_t(65536)}) {
        auto* block = static_cast<uint8_t*>(std::malloc(n));
        std::memset(block, pattern, n);
        asm volatile("" : : "r"(block) : "memory"); // keeps the writes
        std::free(block);
    }
}

// What the decoder never wrote reads as zeros, the same on every decode: zero planes are black,
// zero coefficients a level grey.
TEST(StbImageDecoder, UnwrittenPlanesDecodeAsZerosEveryTime) {
    const struct {
        uint8_t frame;
        uint8_t grey;
    } rows[] = {{0xC0, 0}, {0xC2, 128}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.frame));
        for (const uint8_t pattern : {0x5A, 0xA7}) {
            dirtyTheHeap(pattern);
            const auto image = StbImageDecoder().decode(jpegWithoutScans(row.frame));
            ASSERT_EQ(image.width, 64);
            ASSERT_EQ(image.height, 64);
            size_t wrong = 0;
            const auto bytes = image.bytes();
            for (size_t i = 0; i < bytes.size(); ++i) {
                wrong += bytes[i] != (i % 4 == 3 ? 255 : row.grey);
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// A palette PNG, one row of 8-bit indices, with the chunks given (type and data) between its IHDR
// and its IDAT. CRCs are zero: the decoder checks none.
using Chunks = std::vector<std::pair<const char*, std::vector<uint8_t>>>;
std::vector<uint8_t> palettePngWith(const std::vector<uint8_t>& indices, const Chunks& before) {
    std::vector<uint8_t> row = {0}; // filter: none
    row.insert(row.end(), indices.begin(), indices.end());
    auto png = pngWithIdat(uint32_t(indices.size()), 1, row);
    png[25] = 3; // colour type: palette
    std::vector<uint8_t> chunks;
    for (const auto& [type, data] : before) {
        for (int s = 24; s >= 0; s -= 8) {
            chunks.push_back(uint8_t(data.size() >> s));
        }
        chunks.insert(chunks.end(), type, type + 4);
        chunks.insert(chunks.end(), data.begin(), data.end());
        chunks.insert(chunks.end(), 4, 0);
    }
    png.insert(png.begin() + 33, chunks.begin(), chunks.end());
    return png;
}

// The same with one PLTE of the palette's RGB entries and a tRNS of the alphas given (none when
// empty).
std::vector<uint8_t> palettePng(const std::vector<uint8_t>& indices,
                                const std::vector<uint8_t>& rgb,
                                const std::vector<uint8_t>& alphas) {
    Chunks chunks = {{"PLTE", rgb}};
    if (!alphas.empty()) {
        chunks.emplace_back("tRNS", alphas);
    }
    return palettePngWith(indices, chunks);
}

// Stack below the caller, written with the pattern, so that a decode that reads stack it never
// wrote sees the pattern rather than zeros.
[[gnu::noinline]] void dirtyTheStack(uint8_t pattern) {
    volatile uint8_t block[64 << 10];
    for (auto& b : block) {
        b = pattern;
    }
}

// An index past the end of the palette reads opaque black, the same on every decode, whatever the
// stack held before it; the palette's own entries and alphas are as written.
TEST(StbImageDecoder, IndicesPastThePaletteReadOpaqueBlack) {
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    const struct {
        const char* name;
        std::vector<uint8_t> alphas;
    } rows[] = {{"opaque", {}}, {"with tRNS", {128}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto png = palettePng({0, 1, 2, 200, 255}, rgb, row.alphas);
        const uint8_t firstAlpha = row.alphas.empty() ? 255 : row.alphas[0];
        const std::vector<uint8_t> expected = {10, 20,  30, firstAlpha, 40, 50,  60, 255, 0, 0,
                                               0,  255, 0,  0,          0,  255, 0,  0,   0, 255};
        std::vector<std::vector<uint8_t>> decoded;
        for (const uint8_t pattern : {0x5A, 0xA7}) {
            dirtyTheStack(pattern);
            const auto image = StbImageDecoder().decode(png);
            ASSERT_EQ(image.width, 5);
            ASSERT_EQ(image.channels, 4);
            decoded.emplace_back(image.bytes().begin(), image.bytes().end());
            EXPECT_EQ(decoded.back(), expected);
        }
        EXPECT_EQ(decoded[0], decoded[1]);
    }
    // A tRNS longer than the palette is still refused.
    EXPECT_THROW(StbImageDecoder().decode(palettePng({0}, rgb, {1, 2, 3})), kit::FormatError);
}

// What the palette chunks mean is the decoder's own reading of them: a palette image it refuses for
// them stays refused, and an entry that any PLTE (or a tRNS) set keeps its value. A later, shorter
// PLTE overwrites only its own entries; an earlier one's further entries still hold.
TEST(StbImageDecoder, PaletteChunksMeanWhatTheDecoderReadsInThem) {
    const std::vector<uint8_t> four = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> two = {90, 91, 92, 93, 94, 95};
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 4};
    const struct {
        const char* name;
        Chunks chunks;
        std::vector<uint8_t> expected; // empty: refused
    } rows[] = {
            {"empty PLTE", {{"PLTE", {}}}, {}},
            {"empty PLTE then tRNS", {{"PLTE", {}}, {"tRNS", {7}}}, {}},
            {"tRNS before PLTE", {{"tRNS", {7}}, {"PLTE", four}}, {}},
            {"PLTE of a length not a multiple of 3", {{"PLTE", {1, 2, 3, 4}}}, {}},
            {"shorter PLTE after a longer one",
             {{"PLTE", four}, {"PLTE", two}},
             {90, 91, 92, 255, 93, 94, 95, 255, 7, 8, 9, 255, 10, 11, 12, 255, 0, 0, 0, 255}},
            {"shorter PLTE after a longer one and its tRNS",
             {{"PLTE", four}, {"tRNS", {50, 60, 70, 80}}, {"PLTE", two}},
             {90, 91, 92, 255, 93, 94, 95, 255, 7, 8, 9, 70, 10, 11, 12, 80, 0, 0, 0, 255}},
            {"empty PLTE then a whole one",
             {{"PLTE", {}}, {"PLTE", four}},
             {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 0, 0, 0, 255}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto png = palettePngWith(indices, row.chunks);
        if (row.expected.empty()) {
            EXPECT_THROW(StbImageDecoder().decode(png), kit::FormatError);
            continue;
        }
        for (const uint8_t pattern : {0x5A, 0xA7}) {
            dirtyTheStack(pattern);
            const auto image = StbImageDecoder().decode(png);
            ASSERT_EQ(image.width, 5);
            ASSERT_EQ(image.channels, 4);
            EXPECT_EQ(std::vector<uint8_t>(image.bytes().begin(), image.bytes().end()),
                      row.expected);
        }
    }
}

TEST(StbImageDecoder, RefusesWhatIsNotPngOrJpeg) {
    const std::vector<std::vector<uint8_t>> rows = {
            {},
            {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
            {'B', 'M', 0, 0, 0, 0},
            {0x89, 'P', 'N', 'G'},
    };
    for (const auto& bytes : rows) {
        SCOPED_TRACE(bytes.size());
        EXPECT_THROW(StbImageDecoder().decode(bytes), kit::FormatError);
    }
}

TEST(DecodedImage, FlipReversesTheRows) {
    for (int height : {1, 2, 3}) {
        SCOPED_TRACE(height);
        auto image = platform::DecodedImage::make(2, height, 1);
        for (int i = 0; i < 2 * height; ++i) {
            image.pixels[i] = uint8_t(i);
        }
        platform::flipVertically(image);
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(image.pixels[y * 2], uint8_t((height - 1 - y) * 2));
            EXPECT_EQ(image.pixels[y * 2 + 1], uint8_t((height - 1 - y) * 2 + 1));
        }
    }
}

} // namespace
