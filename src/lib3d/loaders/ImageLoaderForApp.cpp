/*
 * Gets an image's encoded bytes and decodes them on the background worker. loadImage wraps
 * fetchAndDecode to put the source's name into errors; fetchAndDecode collects the bytes from a
 * Blob, a slice or a fetch into a DecodeParam and hands imageProcess2 to the worker. The caller's
 * coroutine resumes with the finished image.
 */
#include "lib3d/loaders/ImageLoaderForApp.h"

#include "lib3d/core/Blob.h"
#include "lib3d/loaders/detail/Fetch.h"
#include "platform/ImageDecoder.h"
#include "platform/Platform.h"
#include "platform/Worker.h"

namespace lib3d::loaders {

// Uses nothing but its arguments, so it can run off the event loop's thread. The flip works in
// place on the freshly decoded image, which nobody else holds yet.
DecodedImagePtr imageProcess2(const DecodeParam& param, const platform::ImageDecoder& decoder) {
    auto image = std::make_shared<platform::DecodedImage>(decoder.decode(param.bytes.span()));
    if (param.flipY) {
        platform::flipVertically(*image);
    }
    return image;
}

std::string sourceName(const ImageSource& source) {
    if (const auto* url = std::get_if<std::string>(&source)) {
        return "\"" + *url + "\"";
    }
    return "Blob";
}

namespace {

kit::Future<DecodedImagePtr> fetchAndDecode(ImageSource source, bool flipY) {
    const auto& services = platform::services();
    DecodeParam param;
    param.flipY = flipY;
    if (const auto* blob = std::get_if<std::shared_ptr<Blob>>(&source)) {
        if (!*blob) {
            throw kit::ArgumentError("no image source");
        }
        // The Blob stays the caller's to change; the worker gets bytes of its own.
        param.bytes = platform::ByteSlice(platform::shareBytes((*blob)->data));
    } else if (const auto* slice = std::get_if<platform::ByteSlice>(&source)) {
        // Slices never change, so this one is shared with the worker without copying the bytes.
        param.bytes = *slice;
    } else {
        const detail::Fetched fetched = co_await detail::fetch(std::get<std::string>(source));
        if (const auto error = detail::replyError(fetched)) {
            std::rethrow_exception(error);
        }
        param.bytes = platform::ByteSlice(fetched.bytes);
    }
    // Built as a named job before the await: g++ 12 mishandles lambda temporaries inside a
    // co_await expression.
    std::function<DecodedImagePtr()> job = [param, decoder = services.requireImageDecoder()] {
        return imageProcess2(param, *decoder);
    };
    kit::Future<DecodedImagePtr> decoded =
            services.requireWorker().run<DecodedImagePtr>(std::move(job));
    co_return co_await decoded;
}

} // namespace

kit::Future<DecodedImagePtr> ImageLoaderLoader::loadImage(ImageSource source, bool flipY) {
    // The name is taken first because the source is moved away below, and the handlers still need
    // it.
    const std::string name = sourceName(source);
    try {
        co_return co_await fetchAndDecode(std::move(source), flipY);
    } catch (const kit::FormatError& e) {
        throw kit::FormatError("ImageLoader: cannot load " + name + ": " + e.what());
    } catch (const std::exception& e) {
        throw kit::Error("ImageLoader: cannot load " + name + ": " + e.what());
    }
}

} // namespace lib3d::loaders
