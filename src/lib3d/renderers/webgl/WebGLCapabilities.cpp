/*
 * Settles the renderer's shader precision and depth option from the options map, then copies the
 * GL limits into plain members. The limits are read in the constructor, so the context must be
 * usable by then; the anisotropy limit waits for its first request.
 */
#include "lib3d/renderers/webgl/WebGLCapabilities.h"

#include "kit/Console.h"
#include "kit/Errors.h"

#include <utility>

namespace lib3d {

WebGLCapabilities::WebGLCapabilities(std::shared_ptr<zgl::GlContext> gl,
                                     std::shared_ptr<WebGLExtensions> extensions,
                                     const kit::Map& parameters)
    : parameters(parameters), gl(std::move(gl)), extensions(std::move(extensions)) {
    if (const kit::Value* given = parameters.find("precision"); given && !given->isNull()) {
        if (!given->isString()) {
            throw kit::TypeError(
                    "WebGLCapabilities: the option \"precision\" must be a text, not " +
                    given->typeName());
        }
        precision = given->asString();
    }
    // No other precision survives: "mediump" is logged and replaced by "highp".
    if (precision != "highp") {
        kit::console::log("LIB3D.WebGLRenderer: " + precision + " not supported, using " +
                          maxPrecision + " instead.");
        precision = "highp";
    }
    const kit::Value* logarithmic = parameters.find("logarithmicDepthBuffer");
    // A value that is not a bool counts as false here, whereas a wrong type for the precision
    // throws.
    logarithmicDepthBuffer = logarithmic && logarithmic->isBool() && logarithmic->asBool();

    // The plain name gl is the constructor's parameter, already moved from, so the member has to
    // be reached through this.
    maxTextures = this->gl->getParameter(zgl::GlContext::MAX_TEXTURE_IMAGE_UNITS);
    maxVertexTextures = this->gl->getParameter(zgl::GlContext::MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    maxTextureSize = this->gl->getParameter(zgl::GlContext::MAX_TEXTURE_SIZE);
    maxCubemapSize = this->gl->getParameter(zgl::GlContext::MAX_CUBE_MAP_TEXTURE_SIZE);

    vertexTextures = maxVertexTextures > 0;
    floatFragmentTextures = true;
    floatVertexTextures = vertexTextures && floatFragmentTextures;

    maxSamples = this->gl->getParameter(zgl::GlContext::MAX_SAMPLES);
}

int WebGLCapabilities::getMaxAnisotropy() {
    // The optional tells "not read yet" from a limit of 0, so a 0 is kept too.
    if (!maxAnisotropy) {
        maxAnisotropy = gl->getParameter(zgl::GlContext::MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    }
    return *maxAnisotropy;
}

} // namespace lib3d
