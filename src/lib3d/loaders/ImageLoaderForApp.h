#pragma once
// The image loaders' fetch-and-decode step: ImageLoaderLoader.loadImage reads the encoded bytes
// (a Blob's, an HTTP reply's, an asset's or a local file's) and runs imageProcess2 on the
// background worker, which decodes them and flips the rows when asked.
#include "kit/Future.h"
#include "platform/Bytes.h"

#include <memory>
#include <string>
#include <variant>

namespace platform {
struct DecodedImage;
class ImageDecoder;
} // namespace platform

namespace lib3d {
class Blob;
}

namespace lib3d::loaders {

// An image source: a URL, or encoded bytes in memory (a Blob, which its holder may change, or a
// slice of bytes that never change, such as a model's buffer view). Both kinds of bytes are named
// "Blob" in messages.
using ImageSource = std::variant<std::string, std::shared_ptr<Blob>, platform::ByteSlice>;
using DecodedImagePtr = std::shared_ptr<platform::DecodedImage>;

// What the worker receives: the encoded bytes (immutable, so sharing them is as good as a copy)
// and whether to flip.
struct DecodeParam {
    platform::ByteSlice bytes;
    bool flipY = false;
};

// Runs on the worker: decodes with the decoder, then flips by hand when asked. kit::FormatError
// when the bytes are not an image the decoder accepts.
DecodedImagePtr imageProcess2(const DecodeParam& param, const platform::ImageDecoder& decoder);

class ImageLoaderLoader {
public:
    // The decoded image; fails with an error naming the source (its URL, or "Blob") and the fault.
    // An HTTP reply whose status is not 200 is an error, not decoded.
    static kit::Future<DecodedImagePtr> loadImage(ImageSource source, bool flipY);
};

// The name of a source in messages.
std::string sourceName(const ImageSource& source);

} // namespace lib3d::loaders
