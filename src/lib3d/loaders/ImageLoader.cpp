/*
 * Puts `path` before a URL source, has ImageLoaderLoader fetch and decode it, and passes the image
 * to onLoad and the returned future.
 */
#include "lib3d/loaders/ImageLoader.h"

namespace lib3d::loaders {

namespace {

kit::Future<DecodedImagePtr> loadAndCall(ImageSource source, bool flipY,
                                         ImageLoader::OnLoad onLoad) {
    // A failed load throws here, which skips onLoad and fails the future.
    DecodedImagePtr image = co_await ImageLoaderLoader::loadImage(std::move(source), flipY);
    if (onLoad) {
        onLoad(image);
    }
    co_return image;
}

} // namespace

kit::Future<DecodedImagePtr> ImageLoader::load(ImageSource source, OnLoad onLoad) {
    // Blobs and byte slices pass unchanged; no separator is added to `path`.
    if (auto* url = std::get_if<std::string>(&source); url && !path.empty()) {
        *url = path + *url;
    }
    return loadAndCall(std::move(source), flipY, std::move(onLoad));
}

kit::Future<DecodedImagePtr> ImageLoader::loadAsync(ImageSource source) {
    return load(std::move(source), nullptr);
}

} // namespace lib3d::loaders
