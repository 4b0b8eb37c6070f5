#pragma once
// TextureLoader: an image (URL after `path`, or a Blob) decoded on the worker, converted to 8-bit
// RGBA on the loop (alpha 255 where the image has none, no premultiplying, no colour conversion),
// held in a native Uint8Array (the decoded RGBA pixels themselves, no copy) and handed to a new
// Texture marked for upload. The texture
// keeps its defaults, `flipY` true among them: the loader's own `flipY` (false by default) is the
// only flip, done at decode time.
//
// Ownership: the texture owns its ImageElement, which owns the native array.
#include "lib3d/loaders/ImageLoaderForApp.h"
#include "lib3d/loaders/Loader.h"

#include <functional>
#include <memory>

namespace lib3d {
class Texture;
}

namespace lib3d::loaders {

class TextureLoader : public LoaderOf<TextureLoader> {
public:
    using OnLoad = std::function<void(const std::shared_ptr<Texture>&)>;

    explicit TextureLoader(std::shared_ptr<LoadingManager> manager = nullptr)
        : LoaderOf(std::move(manager)) {}

    // Completes with the texture once its image is in place, after onLoad; fails with the read's
    // or decode's error (naming the source) otherwise.
    kit::Future<std::shared_ptr<Texture>> load(ImageSource source, OnLoad onLoad);
    kit::Future<std::shared_ptr<Texture>> loadAsync(ImageSource source);
};

// The decoded image as the texture's pixels: RGBA8 rows in a new Uint8Array.
void setTextureImage(Texture& texture, const platform::DecodedImage& image);
// The same, taking an RGBA image's pixels over as the array's memory (the image is left without
// pixels); other images are converted as above.
void setTextureImage(Texture& texture, platform::DecodedImage&& image);

} // namespace lib3d::loaders
