#pragma once
// Source: the pixels that one or more textures sample. Every copy and clone of a texture shares the
// Source of the texture it came from, so those textures share the pixels and their upload state
// (`version` against `uploadedVersion`, which only the renderer writes).
#include "kit/Value.h"
#include "lib3d/core/IdText.h"
#include "lib3d/textures/ImageElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace lib3d {

using ImageList = std::vector<std::shared_ptr<ImageElement>>;

class Source : public kit::Object {
public:
    // No image, one image, or a list of images (the faces of a cube texture).
    using Data = std::variant<std::monostate, std::shared_ptr<ImageElement>, ImageList>;

    explicit Source(Data data = {});
    ~Source() override = default;

    IdText uuid;
    Data data;
    int64_t version = 0;
    int64_t uploadedVersion = 0;

    // True when data holds an image (a non-null one) or a list.
    bool hasData() const;
    // The single image, or null (also for a list).
    std::shared_ptr<ImageElement> image() const;
    // The list of images, or null when data is not a list.
    const ImageList* images() const { return std::get_if<ImageList>(&data); }

    // Write-only trigger: any write raises `version` by one.
    void setNeedsUpdate(bool) { ++version; }
};

} // namespace lib3d
