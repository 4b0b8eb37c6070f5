/*
 * Loads an image and puts its pixels into a new Texture as RGBA8. TextureLoader::load copies its
 * settings to an ImageLoader, starts it, and hands the pending image to the coroutine finish,
 * which fills the texture, calls onLoad and completes. Two setTextureImage overloads do the
 * filling: one converts 1 to 4 channels into a fresh array, the other takes over the memory of an
 * image that is already RGBA.
 */
#include "lib3d/loaders/TextureLoader.h"

#include "gl/native_array/NativeArray.h"
#include "lib3d/loaders/ImageLoader.h"
#include "lib3d/textures/Texture.h"
#include "platform/ImageDecoder.h"

#include <cstring>
#include <utility>

namespace lib3d::loaders {

void setTextureImage(Texture& texture, const platform::DecodedImage& image) {
    // An image without pixels, with a non-positive size or with a channel count outside 1 to 4
    // becomes an empty 0 by 0 image, and the texture is still marked for update.
    const bool hasPixels = image.pixels && image.width > 0 && image.height > 0 &&
                           image.channels >= 1 && image.channels <= 4;
    const int width = hasPixels ? image.width : 0;
    const int height = hasPixels ? image.height : 0;
    const size_t pixels = size_t(width) * size_t(height);
    auto array = std::make_shared<zgl::Uint8Array>(static_cast<int64_t>(pixels * 4));
    auto* out = static_cast<uint8_t*>(array->rawData());
    const uint8_t* in = image.pixels.get();
    switch (hasPixels ? image.channels : 0) {
        case 4:
            std::memcpy(out, in, pixels * 4);
            break;
        case 3:
            for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
        case 2:
            for (size_t i = 0; i < pixels; ++i, in += 2, out += 4) {
                // Two channels are grey and alpha: {90, 128} becomes {90, 90, 90, 128}.
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            }
            break;
        case 1:
            for (size_t i = 0; i < pixels; ++i, ++in, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            }
            break;
        default:
            break;
    }
    texture.source->data = std::make_shared<ImageElement>(width, height, std::move(array), 1);
    texture.setNeedsUpdate(true);
}

void setTextureImage(Texture& texture, platform::DecodedImage&& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.channels != 4) {
        setTextureImage(texture, std::as_const(image));
        return;
    }
    // The array adopts the pixel memory while the image still owns it, and release() follows only
    // once the array exists. Without the release both would free the same block.
    const auto bytes = static_cast<int64_t>(image.byteLength());
    auto array =
            std::make_shared<zgl::Uint8Array>(bytes, zgl::AdoptedMemory{image.pixels.get(), bytes});
    // The array frees the pixels from here on.
    static_cast<void>(image.pixels.release());
    texture.source->data =
            std::make_shared<ImageElement>(image.width, image.height, std::move(array), 1);
    texture.setNeedsUpdate(true);
}

namespace {

kit::Future<std::shared_ptr<Texture>> finish(std::shared_ptr<Texture> texture,
                                             kit::Future<DecodedImagePtr> image,
                                             TextureLoader::OnLoad onLoad) {
    // A failed load leaves through this co_await, so the texture stays unfilled and onLoad is not
    // called.
    const DecodedImagePtr decoded = co_await image;
    // The image was decoded for this texture alone: its pixels move into the texture.
    setTextureImage(*texture, std::move(*decoded));
    if (onLoad) {
        onLoad(texture);
    }
    co_return texture;
}

} // namespace

kit::Future<std::shared_ptr<Texture>> TextureLoader::load(ImageSource source, OnLoad onLoad) {
    auto texture = std::make_shared<Texture>();
    ImageLoader loader(manager);
    loader.crossOrigin = crossOrigin;
    loader.path = path;
    loader.flipY = flipY;
    return finish(std::move(texture), loader.load(std::move(source), nullptr), std::move(onLoad));
}

kit::Future<std::shared_ptr<Texture>> TextureLoader::loadAsync(ImageSource source) {
    return load(std::move(source), nullptr);
}

} // namespace lib3d::loaders
