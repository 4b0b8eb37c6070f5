#pragma once
// ImageElement: one image in memory (width, height, depth and the pixels in a native typed array,
// row by row). Made by the image loader (8-bit RGBA), the render targets (no pixels) and the data
// textures. Shared by the Source that holds it; the element owns its native array and frees it in
// dispose().
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"

#include <memory>

namespace lib3d {

class ImageElement : public kit::Object {
public:
    ImageElement() = default;
    ImageElement(int width, int height, std::shared_ptr<zgl::NativeArrayBase> data, int depth = 1)
        : width(width), height(height), complete(true), data(std::move(data)), depth(depth) {}
    ~ImageElement() override = default;

    int width = 0;
    int height = 0;
    bool complete = false;
    // The pixels; null for render-target images, placeholders and once disposed.
    std::shared_ptr<zgl::NativeArrayBase> data;
    // 1 for flat images; the number of layers or slices of layered and 3D data.
    int depth = 1;

    // Frees the pixels once and drops them, so that every holder of this element sees an image
    // without data rather than freed memory. The other fields stay. Safe to call again.
    void dispose() {
        if (data) {
            data->dispose();
            data.reset();
        }
    }
};

} // namespace lib3d
