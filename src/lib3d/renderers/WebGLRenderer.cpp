#include "lib3d/renderers/WebGLRenderer.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLGeometries.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

double required(const std::optional<double>& value) {
    if (!value) {
        throw kit::notSubtypeError("Null", "double");
    }
    return *value;
}

} // namespace

WebGLRenderer::WebGLRenderer(WebGLRendererOptions options)
    : RendererServices(xr), parameters(std::move(options)) {
    _width = required(parameters.width);
    _height = required(parameters.height);
    antialias = parameters.antialias;
    premultipliedAlpha = parameters.premultipliedAlpha;
    alpha = parameters.alpha;
    _viewport = math::Vector4(0, 0, _width, _height);
    _scissor = math::Vector4(0, 0, _width, _height);
    _emptyScene = std::make_shared<Scene>();
    _gl = parameters.gl;
    if (!_gl) {
        throw kit::ArgumentError("WebGLRenderer: the option \"gl\" is required");
    }
    initGLContext();
}

WebGLRenderer::~WebGLRenderer() = default;

void WebGLRenderer::initGLContext() {
    extensions = std::make_shared<WebGLExtensions>(_gl);
    kit::Map capabilityParameters;
    if (parameters.precision) {
        capabilityParameters.set("precision", *parameters.precision);
    }
    capabilityParameters.set("logarithmicDepthBuffer", parameters.logarithmicDepthBuffer);
    capabilities = std::make_shared<WebGLCapabilities>(_gl, extensions, capabilityParameters);
    extensions->init(*capabilities);
    utils = std::make_shared<WebGLUtils>(_gl, extensions, capabilities);
    state = std::make_shared<WebGLState>(_gl, capabilities);
    info = std::make_shared<WebGLInfo>(_gl);
    properties = std::make_shared<WebGLProperties>();
    textures = std::make_shared<WebGLTextures>(_gl, extensions, state, properties, capabilities,
                                               utils, info);
    attributes = std::make_shared<WebGLAttributes>(_gl, capabilities);
    bindingStates = std::make_shared<WebGLBindingStates>(_gl, extensions, attributes, capabilities);
    geometries = std::make_shared<WebGLGeometries>(_gl, attributes, info, bindingStates);
    objects = std::make_shared<WebGLObjects>(geometries, attributes, info);
    bufferRenderer = std::make_shared<WebGLBufferRenderer>(_gl, info, capabilities);
    indexedBufferRenderer = std::make_shared<WebGLIndexedBufferRenderer>(_gl, info, capabilities);
    xr.enabled = false;
}

void WebGLRenderer::setPixelRatio(double value) {
    _pixelRatio = value;
    setSize(_width, _height);
}

void WebGLRenderer::setSize(double width, double height) {
    _width = width;
    _height = height;
    setViewport(width, height);
}

void WebGLRenderer::setViewport(double width, double height) {
    _viewport.set(0, 0, width, height);
    _currentViewport.copy(_viewport).multiplyScalar(_pixelRatio).floor();
    state->viewport(_currentViewport);
}

math::Vector2& WebGLRenderer::getDrawingBufferSize(math::Vector2& target) const {
    return target.set(_width * _pixelRatio, _height * _pixelRatio).floor();
}

void WebGLRenderer::setRenderTarget(std::shared_ptr<RenderTarget> renderTarget, int activeCubeFace,
                                    int activeMipmapLevel) {
    const bool isCube = renderTarget && renderTarget->isCubeRenderTarget();
    // Checked first, so that a refused face leaves the current target as it was.
    if (isCube && (activeCubeFace < 0 || activeCubeFace > 5)) {
        throw kit::RangeError("WebGLRenderer.setRenderTarget: cube face " +
                              kit::numberText(activeCubeFace) + " is not 0 to 5");
    }
    // First use: the target's GL objects. A target that cannot be set up is not selected.
    if (renderTarget && !properties->get(renderTarget).webglFramebuffer) {
        textures->setupRenderTarget(renderTarget);
    }
    _currentRenderTarget = renderTarget;
    _currentActiveCubeFace = activeCubeFace;
    _currentActiveMipmapLevel = activeMipmapLevel;

    std::optional<uint32_t> framebuffer;
    if (renderTarget) {
        const RenderTargetProperties* record = &properties->get(renderTarget);
        const std::vector<uint32_t>& framebuffers = *record->webglFramebuffer;
        if (isCube) {
            framebuffer = framebuffers.at(static_cast<size_t>(activeCubeFace));
        } else if (renderTarget->samples() > 0 &&
                   !textures->useMultisampledRenderToTexture(*renderTarget) &&
                   record->webglMultisampledFramebuffer) {
            framebuffer = record->webglMultisampledFramebuffer;
        } else {
            framebuffer = framebuffers.front();
        }
        _currentViewport.copy(renderTarget->viewport);
        _currentScissor.copy(renderTarget->scissor);
        _currentScissorTest = renderTarget->scissorTest;
    } else {
        _currentViewport.copy(_viewport).multiplyScalar(_pixelRatio).floor();
        _currentScissor.copy(_scissor).multiplyScalar(_pixelRatio).floor();
        _currentScissorTest = _scissorTest;
    }

    if (state->bindFramebuffer(C::FRAMEBUFFER, framebuffer)) {
        state->drawBuffers(renderTarget.get(), framebuffer);
    }
    state->viewport(_currentViewport);
    state->scissor(_currentScissor);
    state->setScissorTest(*_currentScissorTest);

    if (isCube) {
        const TextureProperties& textureRecord = properties->get(renderTarget->texture);
        _gl->framebufferTexture2D(C::FRAMEBUFFER, C::COLOR_ATTACHMENT0,
                                  C::TEXTURE_CUBE_MAP_POSITIVE_X + activeCubeFace,
                                  textureRecord.webglTexture.value_or(0), activeMipmapLevel);
    }
    _currentMaterialId = -1;
}

void WebGLRenderer::clear(bool color, bool depth, bool stencil) {
    uint32_t bits = 0;
    if (color) {
        bits |= C::COLOR_BUFFER_BIT;
    }
    if (depth) {
        bits |= C::DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        bits |= C::STENCIL_BUFFER_BIT;
    }
    _gl->clear(bits);
}

uint32_t
WebGLRenderer::getRenderTargetGLTexture(const std::shared_ptr<RenderTarget>& renderTarget) {
    if (renderTarget && renderTarget->texture) {
        if (const std::optional<uint32_t> name =
                    properties->get(renderTarget->texture).webglTexture) {
            return *name;
        }
    }
    const std::string size = renderTarget ? kit::numberText(renderTarget->width) + " x " +
                                                    kit::numberText(renderTarget->height)
                                          : "null";
    throw kit::StateError("WebGLRenderer.getRenderTargetGLTexture: the render target (" + size +
                          ") has no GL texture; select it with setRenderTarget first");
}

void WebGLRenderer::dispose() {
    objects->dispose();
    bindingStates->reset();
    if (_transmissionRenderTarget) {
        _transmissionRenderTarget->dispose();
        _transmissionRenderTarget = nullptr;
    }
}

void WebGLRenderer::render(const std::shared_ptr<Object3D>&, const std::shared_ptr<Camera>&) {
    throw kit::UnsupportedError("WebGLRenderer.render: frame rendering is not available yet");
}

} // namespace lib3d
