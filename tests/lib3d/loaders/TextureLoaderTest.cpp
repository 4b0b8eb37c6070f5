/*
 * Checks how encoded images from asset files, HTTP replies and in-memory blobs become textures,
 * down to the RGBA bytes the texture ends up holding. The loading tests register their sources
 * with the fixture, start a load, call settle() so that the work finishes, and only then look at
 * the future and the callback. Small PNGs are encoded on the spot, so the expected pixels can be
 * worked out by hand. The last test skips loading and hands decoded images straight to
 * setTextureImage, as an lvalue and by move.
 */
#include "lib3d/loaders/TextureLoader.h"

#include "LoaderFixture.h"
#include "lib3d/core/Blob.h"
#include "lib3d/loaders/ImageLoader.h"
#include "lib3d/textures/Texture.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

namespace {

using lib3d::Blob;
using lib3d::Texture;
using lib3d::loaders::DecodedImagePtr;
using lib3d::loaders::ImageLoader;
using lib3d::loaders::TextureLoader;
using loadertest::contains;
using loadertest::errorText;

class TextureLoaderTest : public loadertest::LoaderFixture {
protected:
    // Copies the bytes, so the result outlives the texture. length() counts elements and serves as
    // a byte count because the image data is a Uint8Array. The texture must already have an image,
    // since the pointer is not checked.
    static std::vector<uint8_t> pixelsOf(const Texture& t) {
        const auto image = t.source->image();
        const auto* p = static_cast<const uint8_t*>(image->data->rawData());
        return std::vector<uint8_t>(p, p + image->data->length());
    }
    // A 1 x 2 image: red on top, blue below.
    std::vector<uint8_t> redOverBlue() {
        return testsupport::encodePng(1, 2, 3, {255, 0, 0, 0, 0, 255});
    }
};

TEST_F(TextureLoaderTest, AnRgbPngBecomesAnOpaqueRgbaTexture) {
    assets->put("assets/rgb.png", testsupport::encodePng(2, 1, 3, {10, 20, 30, 40, 50, 60}));
    // An untouched texture is the baseline for the version checks below, so they do not depend on
    // the starting number.
    const Texture fresh;
    std::shared_ptr<Texture> heard;
    auto f = TextureLoader().load(std::string("assets/rgb.png"), [&](const auto& t) { heard = t; });
    // The load must not finish inside the call itself; its result is there once settle() has run.
    EXPECT_FALSE(f.isReady());
    settle();
    ASSERT_EQ(errorText(f), "");
    const auto texture = f.get();
    EXPECT_EQ(heard, texture);
    const auto image = texture->source->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(image->depth, 1);
    EXPECT_TRUE(image->complete);
    EXPECT_EQ(image->data->className(), "Uint8Array");
    // Two RGB pixels of 6 bytes in all become 8 bytes, with an alpha of 255 after each triple.
    EXPECT_EQ(pixelsOf(*texture), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    // Marked for upload, defaults kept: RGBA bytes, and the texture's own flipY stays true.
    EXPECT_GT(texture->version, fresh.version);
    EXPECT_GT(texture->source->version, fresh.source->version);
    EXPECT_TRUE(texture->flipY);
    EXPECT_EQ(texture->format, lib3d::RGBAFormat);
    EXPECT_EQ(texture->type, lib3d::UnsignedByteType);
}

TEST_F(TextureLoaderTest, FlipYIsTheLoadersOnlyFlip) {
    assets->put("assets/rb.png", redOverBlue());
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        TextureLoader loader;
        loader.flipY = flip;
        auto f = loader.loadAsync(std::string("assets/rb.png"));
        settle();
        const auto px = pixelsOf(*f.get());
        // The image is one pixel wide, so the first four bytes are the whole first row: red as
        // encoded, blue once the two rows are swapped.
        const std::vector<uint8_t> first(px.begin(), px.begin() + 4);
        EXPECT_EQ(first, flip ? (std::vector<uint8_t>{0, 0, 255, 255})
                              : (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_TRUE(f.get()->flipY);
    }
}

TEST_F(TextureLoaderTest, PathPrefixesUrlsButNotBlobs) {
    assets->put("assets/models/temple/detailmap.png", redOverBlue());
    TextureLoader loader;
    auto byUrl = loader.setPath("assets/models/temple/").loadAsync(std::string("detailmap.png"));
    // The path is still set on the loader here, yet the blob loads from its own bytes: the total
    // below stays at 1, the read made for the URL.
    auto byBlob = loader.loadAsync(std::make_shared<Blob>(redOverBlue(), kit::Map{}));
    settle();
    EXPECT_EQ(errorText(byUrl), "");
    EXPECT_EQ(errorText(byBlob), "");
    EXPECT_EQ(assets->reads("assets/models/temple/detailmap.png"), 1);
    EXPECT_EQ(assets->totalReads(), 1);
}

TEST_F(TextureLoaderTest, EachLoadMakesItsOwnTexture) {
    assets->put("assets/rb.png", redOverBlue());
    TextureLoader loader;
    auto a = loader.loadAsync(std::string("assets/rb.png"));
    auto b = loader.loadAsync(std::string("assets/rb.png"));
    settle();
    // Both loads start before settle(), so even overlapping requests for one name are not merged:
    // two textures, two arrays, two reads.
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get()->source->image()->data, b.get()->source->image()->data);
    EXPECT_EQ(assets->reads("assets/rb.png"), 2);
}

TEST_F(TextureLoaderTest, FailuresFailTheTextureNamingTheSource) {
    assets->put("assets/text.png", std::string("not an image"));
    http->reply("https://h/missing.png", 404, "<html>missing</html>");
    http->reply(
            "https://h/ok.png", 200,
            std::string(reinterpret_cast<const char*>(redOverBlue().data()), redOverBlue().size()));
    struct Row {
        std::string url;
        const char* fault;
    };
    // No reply is registered for refused.png, which surfaces as a failed connection, unlike the
    // 404, where an answer does arrive.
    const Row rows[] = {
            {"assets/none.png", "no such asset"},
            {"assets/text.png", "not a PNG or JPEG image"},
            {"/no/such/file.png", "No such file"},
            {"https://h/missing.png", "HTTP status 404"},
            {"https://h/refused.png", "Could not connect"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        bool called = false;
        auto f = TextureLoader().load(row.url, [&](const auto&) { called = true; });
        settle();
        const std::string e = errorText(f);
        EXPECT_TRUE(contains(e, "ImageLoader: cannot load \"" + row.url + "\"")) << e;
        EXPECT_TRUE(contains(e, row.fault)) << e;
        // The callback is for success only; a failure reaches the caller through the future.
        EXPECT_FALSE(called);
    }
    auto ok = TextureLoader().loadAsync(std::string("https://h/ok.png"));
    settle();
    EXPECT_EQ(errorText(ok), "");

    auto blob = TextureLoader().loadAsync(
            std::make_shared<Blob>(std::vector<uint8_t>{1, 2, 3}, kit::Map{}));
    settle();
    // A blob has no URL to quote, so the message says Blob in its place.
    EXPECT_TRUE(
            contains(errorText(blob), "ImageLoader: cannot load Blob: not a PNG or JPEG image"));
}

TEST_F(TextureLoaderTest, ImageLoaderDeliversTheDecodedImage) {
    assets->put("assets/rb.png", redOverBlue());
    DecodedImagePtr heard;
    auto f = ImageLoader().load(std::string("assets/rb.png"),
                                [&](const DecodedImagePtr& i) { heard = i; });
    settle();
    ASSERT_TRUE(heard);
    EXPECT_EQ(f.get(), heard);
    EXPECT_EQ(heard->width, 1);
    EXPECT_EQ(heard->height, 2);
    // The PNG was encoded with 3 channels, so the expansion to 4 is already done before a texture
    // is involved.
    EXPECT_EQ(heard->channels, 4);
}

TEST_F(TextureLoaderTest, ImagesWithFewerChannelsAreExpandedToRgba) {
    struct Row {
        int channels;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    // Grey is repeated into red, green and blue: {7} gives 7, 7, 7 with alpha 255, while {7, 9}
    // keeps 9 as its alpha.
    const Row rows[] = {
            {1, {7}, {7, 7, 7, 255}},
            {2, {7, 9}, {7, 7, 7, 9}},
            {3, {1, 2, 3}, {1, 2, 3, 255}},
            {4, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channels);
        auto image = platform::DecodedImage::make(1, 1, row.channels);
        std::copy(row.in.begin(), row.in.end(), image.pixels.get());
        Texture texture;
        lib3d::loaders::setTextureImage(texture, image);
        // Passing the image as an lvalue leaves its pixels in place, which the second half of the
        // loop relies on.
        EXPECT_EQ(pixelsOf(texture), row.out);
        // Handed over, an RGBA image's own memory becomes the array; others are converted.
        const uint8_t* own = image.pixels.get();
        Texture taken;
        lib3d::loaders::setTextureImage(taken, std::move(image));
        EXPECT_EQ(pixelsOf(taken), row.out);
        EXPECT_EQ(taken.source->image()->data->rawData() == own, row.channels == 4);
        // Only a 4-channel image gives up its memory; a converted one still owns its pixels after
        // std::move.
        EXPECT_EQ(image.pixels == nullptr, row.channels == 4);
        EXPECT_GT(taken.version, Texture().version);
    }
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver);
        Texture empty;
        platform::DecodedImage none;
        if (handedOver) {
            lib3d::loaders::setTextureImage(empty, std::move(none));
        } else {
            lib3d::loaders::setTextureImage(empty, none);
        }
        // A default-constructed image still yields an image object, with width 0 and an empty
        // array, whichever way it is passed.
        EXPECT_EQ(empty.source->image()->width, 0);
        EXPECT_EQ(empty.source->image()->data->length(), 0);
    }
}

} // namespace
