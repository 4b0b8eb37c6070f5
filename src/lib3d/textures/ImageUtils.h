#pragma once
// Static image operations: the data URL that stands for an in-memory image in the JSON form of
// textures.
#include "lib3d/textures/ImageElement.h"

#include <string>

namespace lib3d {

class ImageUtils {
public:
    // A "data:image/png;base64," URL of the image's pixels. 8-bit pixels with 1 to 4 channels per
    // texel (the channel count is the data length over width x height x depth; layers stack
    // downwards) are encoded as PNG. An image without pixels, with other element types or with a
    // length that does not divide evenly gives the empty data URL "data:,".
    static std::string getDataURL(const ImageElement& image);
};

} // namespace lib3d
