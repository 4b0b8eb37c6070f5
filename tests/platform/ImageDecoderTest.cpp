#include "platform/ImageDecoder.h"

#include "kit/Errors.h"

#include "support/PngWriter.h"

#include <gtest/gtest.h>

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
