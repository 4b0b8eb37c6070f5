#pragma once
// WebGLCapabilities: the GL limits read once at renderer construction, the shader precision and
// the logarithmic-depth option. Desktop GL 4.5 has the whole WebGL 2 feature set, so draw buffers
// and float fragment textures are assumed. Holds the GL context and the extension registry shared
// with the renderer.
#include "gl/openGL/GlContext.h"
#include "kit/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace lib3d {

class WebGLExtensions;

class WebGLCapabilities {
public:
    // `parameters` is the renderer's options map; "precision" must be a text when given.
    WebGLCapabilities(std::shared_ptr<zgl::GlContext> gl,
                      std::shared_ptr<WebGLExtensions> extensions, const kit::Map& parameters);

    // GL's MAX_TEXTURE_MAX_ANISOTROPY_EXT, read at the first call only.
    int getMaxAnisotropy();

    static constexpr bool drawBuffers = true;

    kit::Map parameters;
    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLExtensions> extensions;
    std::string precision = "highp";
    std::string maxPrecision = "highp";
    bool logarithmicDepthBuffer = false;
    int maxTextures = 0;
    int maxVertexTextures = 0;
    int maxTextureSize = 0;
    int maxCubemapSize = 0;
    std::optional<int> maxAnisotropy;
    bool vertexTextures = false;
    bool floatFragmentTextures = true;
    bool floatVertexTextures = false;
    int maxSamples = 0;
};

} // namespace lib3d
