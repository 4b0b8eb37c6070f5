/*
 * Checks the texture classes and the PNG data URL encoder on small images built in memory; no
 * renderer is created. The thread through the texture tests is ownership: a texture has its own
 * id, uuid, version and vectors, while its source, which holds the image and a second version, is
 * shared by clones and copies. So marking or disposing one texture is checked through the others
 * that share its source. The encoder tests go the full way round, from pixels to a URL and back
 * through base64 and stb_image to the same bytes.
 */
#include "lib3d/textures/Texture.h"

#include "kit/Errors.h"
#include "lib3d/textures/ImageUtils.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <typeinfo>

namespace lib3d {
namespace {

// Each call allocates a fresh array, so a test can dispose its pixels without touching another
// image. The bytes step by 7 and wrap at 256: a 2x2 image holds 0, 7, 14 up to 105.
std::shared_ptr<ImageElement> rgbaImage(int width, int height) {
    auto pixels = std::make_shared<zgl::Uint8Array>(int64_t(width) * height * 4);
    for (int64_t i = 0; i < pixels->length(); ++i) {
        (*pixels)[i] = i * 7 % 256;
    }
    return std::make_shared<ImageElement>(width, height, pixels);
}

TEST(Texture, Defaults) {
    auto a = std::make_shared<Texture>();
    auto b = std::make_shared<Texture>();
    // Ids come from one running count, so a texture constructed between these two would break the
    // difference of 1.
    EXPECT_EQ(b->id - a->id, 1);
    EXPECT_NE(a->uuid, b->uuid);
    EXPECT_EQ(a->mapping, UVMapping);
    EXPECT_EQ(a->wrapS, ClampToEdgeWrapping);
    EXPECT_EQ(a->wrapT, ClampToEdgeWrapping);
    EXPECT_EQ(a->wrapR, ClampToEdgeWrapping);
    EXPECT_EQ(a->magFilter, LinearFilter);
    EXPECT_EQ(a->minFilter, LinearMipmapLinearFilter);
    EXPECT_EQ(a->anisotropy, 1);
    EXPECT_EQ(a->format, RGBAFormat);
    EXPECT_EQ(a->type, UnsignedByteType);
    EXPECT_EQ(a->encoding, LinearEncoding);
    EXPECT_FALSE(a->internalFormat);
    EXPECT_EQ(a->offset.x, 0.0);
    EXPECT_EQ(a->repeat.x, 1.0);
    EXPECT_EQ(a->repeat.y, 1.0);
    EXPECT_EQ(a->center.y, 0.0);
    EXPECT_EQ(a->rotation, 0.0);
    EXPECT_TRUE(a->flipY);
    EXPECT_TRUE(a->generateMipmaps);
    EXPECT_FALSE(a->premultiplyAlpha);
    EXPECT_EQ(a->unpackAlignment, 4);
    EXPECT_EQ(a->version, 0);
    EXPECT_EQ(a->source->version, 0);
    EXPECT_EQ(a->source->uploadedVersion, 0);
    EXPECT_FALSE(a->source->hasData());
    EXPECT_NE(a->source->uuid, b->source->uuid);

    // An empty optional in the middle of the arguments means "use the default": wrapT stays
    // clamped while the arguments on both sides of it take effect.
    auto given = std::make_shared<Texture>(Source::Data(), 301, RepeatWrapping, std::nullopt,
                                           NearestFilter);
    EXPECT_EQ(given->mapping, 301);
    EXPECT_EQ(given->wrapS, RepeatWrapping);
    EXPECT_EQ(given->wrapT, ClampToEdgeWrapping);
    EXPECT_EQ(given->magFilter, NearestFilter);
}

TEST(Texture, NeedsUpdateStepsTextureAndSource) {
    auto t = std::make_shared<Texture>();
    t->setNeedsUpdate(true);
    // Passing false steps the counters too, which is why two calls give 2 and not 1.
    t->setNeedsUpdate(false);
    EXPECT_EQ(t->version, 2);
    EXPECT_EQ(t->source->version, 2);
}

TEST(Texture, CloneSharesTheSourceAndItsVersion) {
    auto data = std::make_shared<DataTexture>(std::make_shared<zgl::Uint8Array>(4), 1, 1);
    data->setNeedsUpdate(true);
    // The list is nested inside the map so that a shallow copy of the user data would be caught
    // further down.
    data->userData = kit::Map{{"k", kit::List{1}}};
    data->repeat.set(2, 3);
    auto clone = data->clone();
    // A clone is a plain Texture even when made from a DataTexture; what carries over is the
    // settings, such as flipY false and alignment 1.
    EXPECT_EQ(typeid(*clone), typeid(Texture));
    EXPECT_EQ(clone->version, 0);
    EXPECT_NE(clone->id, data->id);
    EXPECT_NE(clone->uuid, data->uuid);
    EXPECT_EQ(clone->source, data->source);
    EXPECT_FALSE(clone->flipY);
    EXPECT_FALSE(clone->generateMipmaps);
    EXPECT_EQ(clone->unpackAlignment, 1);
    EXPECT_EQ(clone->repeat.y, 3.0);
    data->repeat.y = 5;
    EXPECT_EQ(clone->repeat.y, 3.0) << "vectors are the clone's own";
    data->userData["k"].asList().push_back(2);
    EXPECT_EQ(clone->userData.find("k")->asList().size(), 1u);

    // The source counts the updates of all its sharers: one from the data texture above and one
    // from the clone make 2, while each texture's own version is 1.
    clone->setNeedsUpdate(true);
    EXPECT_EQ(clone->version, 1);
    EXPECT_EQ(data->version, 1) << "the cloned texture's own version stays";
    EXPECT_EQ(data->source->version, 2);
}

TEST(Texture, CopyLeavesIdentityAndCountersAlone) {
    auto source = std::make_shared<Texture>();
    source->name = "s";
    source->premultiplyAlpha = true;
    source->internalFormat = 5;
    source->wrapR = RepeatWrapping;
    source->matrixAutoUpdate = false;
    source->isRenderTargetTexture = true;
    source->uvMatrix.set(2, 0, 0, 0, 2, 0, 0, 0, 1);
    auto target = std::make_shared<Texture>();
    // Puts the target's version at 1, so that taking over the source texture's 0 would show.
    target->setNeedsUpdate(true);
    const auto id = target->id;
    const auto uuid = target->uuid;
    target->copy(*source);
    EXPECT_EQ(target->name, "s");
    EXPECT_EQ(target->id, id);
    EXPECT_EQ(target->uuid, uuid);
    EXPECT_EQ(target->version, 1);
    // The settings from here to isRenderTargetTexture were changed on the source texture but do
    // not travel with copy; the target keeps its defaults. The uvMatrix values do travel.
    EXPECT_FALSE(target->premultiplyAlpha);
    EXPECT_FALSE(target->internalFormat);
    EXPECT_EQ(target->wrapR, ClampToEdgeWrapping);
    EXPECT_TRUE(target->matrixAutoUpdate);
    EXPECT_FALSE(target->isRenderTargetTexture);
    EXPECT_EQ(target->uvMatrix.elements[0], 2.0f);
    EXPECT_EQ(target->source, source->source);
}

TEST(Texture, CopyFailsOnUserDataJsonCannotHold) {
    auto source = std::make_shared<Texture>();
    source->name = "s";
    source->userData = kit::Map{{"t", kit::Value(std::make_shared<Texture>())}};
    auto target = std::make_shared<Texture>();
    auto own = target->source;
    EXPECT_THROW(target->copy(*source), kit::TypeError);
    // A copy that throws must leave the target as it was, so name and source may not change before
    // the user data has proved convertible.
    EXPECT_EQ(target->name, "");
    EXPECT_EQ(target->source, own);
}

TEST(Texture, UpdateMatrixBuildsTheUvTransform) {
    auto t = std::make_shared<Texture>();
    t->repeat.set(2, 2);
    t->offset.set(0.5, 0);
    t->updateMatrix();
    // (u, v) -> (2u + 0.5, 2v), column-major.
    const std::array<float, 9> expected = {2, 0, 0, 0, 2, 0, 0.5f, 0, 1};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // The tolerance is narrower than the gap between 2 and its neighbouring floats, so the
        // scale entries must be exact; it mainly allows for tiny residues where 0 is expected.
        EXPECT_NEAR(t->uvMatrix.elements[i], expected[i], 1e-7);
    }
}

TEST(Texture, KindsSetTheirDefaults) {
    auto pixels = std::make_shared<zgl::Uint8Array>(16);
    // The constructor does not measure the array against format and type: 2x2 RGB floats would
    // need 48 bytes, and these 16 are accepted as given.
    DataTexture data(pixels, 2, 2, RGBFormat, FloatType);
    auto image = data.source->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, pixels);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->depth, 1);
    EXPECT_TRUE(image->complete);
    EXPECT_EQ(data.format, RGBFormat);
    EXPECT_EQ(data.type, FloatType);
    EXPECT_EQ(data.magFilter, LinearFilter);
    EXPECT_EQ(data.minFilter, LinearMipmapLinearFilter);
    EXPECT_FALSE(data.generateMipmaps);
    EXPECT_FALSE(data.flipY);
    EXPECT_EQ(data.unpackAlignment, 1);

    DataArrayTexture layered(std::make_shared<zgl::Float32Array>(8), 2, 1, 4);
    EXPECT_EQ(layered.source->image()->depth, 4);
    EXPECT_EQ(layered.magFilter, NearestFilter);
    EXPECT_EQ(layered.minFilter, NearestFilter);
    EXPECT_FALSE(layered.flipY);
    EXPECT_EQ(layered.unpackAlignment, 1);
    // Without arguments the layered and volume textures still get an image element, only with null
    // data. An empty cube differs: its source reports no data at all.
    DataArrayTexture emptyLayered;
    EXPECT_EQ(emptyLayered.source->image()->width, 1);
    EXPECT_FALSE(emptyLayered.source->image()->data);

    Data3DTexture volume;
    EXPECT_EQ(volume.magFilter, LinearFilter);
    EXPECT_EQ(volume.minFilter, LinearFilter);
    EXPECT_TRUE(volume.source->image()->complete);
    EXPECT_FALSE(volume.source->image()->data);
    EXPECT_FALSE(volume.generateMipmaps);

    auto face = rgbaImage(1, 1);
    CubeTexture cube(ImageList(6, face));
    EXPECT_FALSE(cube.flipY);
    ASSERT_TRUE(cube.source->images());
    EXPECT_EQ(cube.source->images()->size(), 6u);
    CubeTexture emptyCube;
    EXPECT_FALSE(emptyCube.source->hasData());
}

TEST(Texture, DisposeFreesSharedPixelsAndSharersSeeNoImage) {
    auto image = rgbaImage(2, 2);
    // Dispose clears the element's pointer, so this second reference is what keeps the array
    // object alive for the checks afterwards.
    auto pixels = image->data;
    auto texture = std::make_shared<Texture>(image);
    auto clone = texture->clone();
    auto copy = std::make_shared<Texture>();
    copy->copy(*texture);

    bool sawPixels = false;
    // The listener captures locals by reference, which works because dispose calls it before
    // returning. It tests hasData first, since image() may be null.
    texture->addEventListener("dispose", Listener([&](Event&) {
                                  sawPixels = texture->source->hasData() &&
                                              texture->source->image()->data != nullptr;
                              }));
    texture->dispose();
    EXPECT_TRUE(sawPixels) << "listeners run before the pixels go";

    EXPECT_TRUE(pixels->disposed());
    EXPECT_EQ(pixels->rawData(), nullptr);
    EXPECT_FALSE(image->data);
    EXPECT_EQ(image->width, 2) << "the element keeps its other fields";
    for (const auto& sharer : {clone, copy}) {
        EXPECT_EQ(sharer->source, texture->source);
        EXPECT_FALSE(sharer->source->hasData());
        EXPECT_FALSE(sharer->source->image());
    }
    // Disposing a sharer afterwards only fires its event.
    int fired = 0;
    clone->addEventListener("dispose", Listener([&](Event&) { ++fired; }));
    clone->dispose();
    EXPECT_EQ(fired, 1);
}

TEST(Texture, DisposeOfACubeFreesEveryFace) {
    auto a = rgbaImage(1, 1);
    auto b = rgbaImage(1, 1);
    auto aPixels = a->data;
    auto bPixels = b->data;
    // Each element appears three times, so freeing has to cope with a face whose pixels already
    // went on an earlier pass.
    auto cube = std::make_shared<CubeTexture>(ImageList{a, b, a, b, a, b});
    cube->dispose();
    EXPECT_TRUE(aPixels->disposed());
    EXPECT_TRUE(bPixels->disposed());
    EXPECT_FALSE(cube->source->hasData());
}

TEST(ImageUtils, DataUrlEncodesThePixelsAsPng) {
    struct Case {
        int width, height, depth, channels;
    };
    // The channel count is never passed to the encoder, which has to get it from the array length:
    // 12 bytes over 2x2x3 texels is 1. Layers are stacked vertically, so that case decodes as 2
    // wide and 6 high.
    const Case cases[] = {{3, 2, 1, 4}, {1, 1, 1, 3}, {2, 2, 3, 1}, {5, 1, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth) + "/" + std::to_string(c.channels));
        const int64_t n = int64_t(c.width) * c.height * c.depth * c.channels;
        auto pixels = std::make_shared<zgl::Uint8Array>(n);
        for (int64_t i = 0; i < n; ++i) {
            (*pixels)[i] = (i * 37 + 11) % 256;
        }
        ImageElement image(c.width, c.height, pixels, c.depth);
        const std::string url = ImageUtils::getDataURL(image);
        const std::string prefix = "data:image/png;base64,";
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        ASSERT_EQ(url.rfind(prefix, 0), 0u);

        // Decode the base64 text and the PNG, and compare the pixels.
        std::string b64 = url.substr(prefix.size());
        std::vector<unsigned char> png;
        // Holds the bits read so far, 6 per character, and gives up a byte once 8 are waiting. A
        // PNG starts with "iV" in base64: 34 and 21 make 2197 with 12 bits, and shifting out the
        // lower 4 leaves 137, the first signature byte. Older bits fall off the top unharmed
        // because the type is unsigned.
        uint32_t acc = 0;
        int bits = 0;
        for (char ch : b64) {
            if (ch == '=') {
                break;
            }
            const std::string digits =
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            acc = (acc << 6) | uint32_t(digits.find(ch));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                png.push_back(static_cast<unsigned char>((acc >> bits) & 255));
            }
        }
        int w = 0, h = 0, comp = 0;
        unsigned char* decoded =
                stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &comp, 0);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height * c.depth);
        EXPECT_EQ(comp, c.channels);
        bool same = true;
        for (int64_t i = 0; i < n; ++i) {
            // Folded into one flag, so a mismatch reports once per case and not once per byte.
            same = same && decoded[i] == (*pixels)[i];
        }
        EXPECT_TRUE(same);
        stbi_image_free(decoded);
    }
}

TEST(ImageUtils, ImagesWithoutUsablePixelsGiveTheEmptyDataUrl) {
    ImageElement none(4, 4, nullptr);
    EXPECT_EQ(ImageUtils::getDataURL(none), "data:,");
    ImageElement floats(1, 1, std::make_shared<zgl::Float32Array>(4));
    EXPECT_EQ(ImageUtils::getDataURL(floats), "data:,");
    // 7 bytes over 4 texels is no whole number of channels; the next image divides evenly but
    // gives 5, more than the 4 a PNG pixel can have.
    ImageElement uneven(2, 2, std::make_shared<zgl::Uint8Array>(7));
    EXPECT_EQ(ImageUtils::getDataURL(uneven), "data:,");
    ImageElement tooMany(1, 1, std::make_shared<zgl::Uint8Array>(5));
    EXPECT_EQ(ImageUtils::getDataURL(tooMany), "data:,");
    auto disposed = rgbaImage(1, 1);
    auto keep = disposed->data;
    // Disposes the array directly and not through a texture, so the element still points to it; a
    // non-null pointer alone does not mean there are pixels.
    keep->dispose();
    EXPECT_EQ(ImageUtils::getDataURL(*disposed), "data:,");
}

} // namespace
} // namespace lib3d
