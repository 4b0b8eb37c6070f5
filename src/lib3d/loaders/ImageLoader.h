#pragma once
// ImageLoader: fetches an image (a URL put after `path`, or a Blob's bytes) and has it decoded on
// the background worker, flipped when `flipY` is set. The manager is not told.
#include "lib3d/loaders/ImageLoaderForApp.h"
#include "lib3d/loaders/Loader.h"

#include <functional>

namespace lib3d::loaders {

class ImageLoader : public LoaderOf<ImageLoader> {
public:
    using OnLoad = std::function<void(const DecodedImagePtr&)>;

    explicit ImageLoader(std::shared_ptr<LoadingManager> manager = nullptr)
        : LoaderOf(std::move(manager)) {}

    // Completes with the decoded image after calling onLoad; fails (without onLoad) when the
    // source cannot be read or decoded.
    kit::Future<DecodedImagePtr> load(ImageSource source, OnLoad onLoad);
    kit::Future<DecodedImagePtr> loadAsync(ImageSource source);
};

} // namespace lib3d::loaders
