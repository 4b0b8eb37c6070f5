#pragma once
// WebGLUtils: converts the library's texel types and formats to the GL enums that texture and
// renderbuffer calls take. Plain rows are a fixed table; compressed and sRGB formats are converted
// only when the driver offers their extension, and give none otherwise (the caller cannot upload).
// Holds the GL context, extension registry and capabilities shared with the renderer.
#include "gl/openGL/GlContext.h"

#include <memory>
#include <optional>

namespace lib3d {

class WebGLExtensions;
class WebGLCapabilities;

class WebGLUtils {
public:
    WebGLUtils(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLExtensions> extensions,
               std::shared_ptr<WebGLCapabilities> capabilities);

    // The GL enum of a library type or format; `encoding` picks the sRGB variant of the compressed
    // formats that have one. None for a value outside the tables or a missing extension.
    std::optional<int> convert(int value, std::optional<int> encoding = std::nullopt);

    bool isWebGL2 = true;
    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLCapabilities> capabilities;
};

} // namespace lib3d
