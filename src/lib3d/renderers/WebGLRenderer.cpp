// The renderer's code, in the order of a frame's work. Each part starts at a "// --- ... ---" mark:
// - Set-up and targets: the constructor makes the managers (initGLContext, each given the ones made
//   before it); the size, the viewport, setRenderTarget (a target's GL objects on first use),
//   clear, dispose, and the renderer's settings that programs read.
// - The frame: render() updates the matrices, pushes the render state and list of its depth
//   (FrameGuard pops them however the call ends), walks the scene, draws the shadow maps and the
//   background, sets the lights up and draws the lists. Before it, the light uniforms' table and
//   the small helpers the later parts use (kinds of material, mirroring, borrowed values).
// - The scene walk: projectObject puts each visible drawable into the list, one item per material
//   or group, and each light into the render state; with it, the fetching ahead that the walk and
//   the draw loop share.
// - Drawing the lists: renderScene runs the transmission pass, then the opaque, transmissive and
//   transparent lists; renderObjects draws one list with its GL calls held (see holdDraws),
//   except while a hook of the object, the material or an attribute runs; drawListed runs the
//   object's onBeforeRender and the two passes of a double-sided transparent material.
//   renderObject and renderBufferDirect draw from outside a list.
// - One draw: drawBuffer has the program prepared, applies the material's state, finds the vertex
//   input (vertexInput: the draw before's, the geometry's steady record, or setupDraw in full) and
//   draws the group's and draw span's part of it.
// - Program choice: prepareProgram takes the draw before's choice over while nothing it rests on
//   changed (the same material at the same version, camera and scene, the same drawn inputs, no
//   newDrawEpoch since); otherwise it gathers the ProgramInputs (programInputs), keeps or changes
//   the material's program, and sends the camera's, skinning's and morph targets' uniforms.
// - Draw checks: what the checked build compares a taken-over choice, every draw's program (kept,
//   taken over or found by its key) and a taken-over vertex input with, and its report of a stale
//   draw.
// - Object uniforms: uploadObjectUniforms sends the material's uniforms on a change of material and
//   the object's matrices at every draw.
// - A material's programs: getProgram finds the program of the parameters' key among the material's
//   or builds it, and wires the light uniforms to the light state.
// - Disposal: a material's dispose event releases its programs.
// - compile: each material of a scene gets its program, with nothing drawn.
// One frame's calls: render -> projectObject, then renderScene -> renderObjects -> drawListed ->
// drawBuffer -> prepareProgram (-> getProgram on a change) and vertexInput (-> setupDraw), then
// the buffer renderer's draw.
#include "lib3d/renderers/WebGLRenderer.h"

#include "kit/Checked.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/FrustumCulling.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLBufferRenderer.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLClipping.h"
#include "lib3d/renderers/webgl/WebGLCubeMaps.h"
#include "lib3d/renderers/webgl/WebGLCubeUVMaps.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLGeometries.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLMaterials.h"
#include "lib3d/renderers/webgl/WebGLMorphtargets.h"
#include "lib3d/renderers/webgl/WebGLParameterTable.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderLists.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLTextures.h"
#include "lib3d/renderers/webgl/WebGLUniformSetters.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

// Known when compiling: the release draw path keeps no test of it.
#ifdef ZARVANE_CHECKED_DRAWS
constexpr bool kChecksDraws = true;
#else
constexpr bool kChecksDraws = false;
#endif

double required(const std::optional<double>& value) {
    if (!value) {
        throw kit::notSubtypeError("Null", "double");
    }
    return *value;
}

} // namespace

// --- Set-up and targets ---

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
    // Made once, so that every material's registration is the same listener; it does nothing once
    // the renderer is gone.
    _materialDisposed = Listener([this, alive = _alive.watch()](Event& event) {
        if (!alive.expired()) {
            onMaterialDispose(event);
        }
    });
    initGLContext();
    // The state starts from a known GL state, which has no viewport: the renderer draws into its
    // own size until told otherwise.
    _currentViewport.copy(_viewport).multiplyScalar(_pixelRatio).floor();
    _currentScissor.copy(_scissor).multiplyScalar(_pixelRatio).floor();
    state->viewport(_currentViewport);
    state->scissor(_currentScissor);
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
    cubemaps = std::make_shared<WebGLCubeMaps>(*this);
    cubeuvmaps = std::make_shared<WebGLCubeUVMaps>(*this);
    attributes = std::make_shared<WebGLAttributes>(_gl, capabilities);
    bindingStates = std::make_shared<WebGLBindingStates>(_gl, extensions, attributes, capabilities);
    geometries = std::make_shared<WebGLGeometries>(_gl, attributes, info, bindingStates);
    objects = std::make_shared<WebGLObjects>(geometries, attributes, info);
    morphtargets = std::make_shared<WebGLMorphtargets>(_gl, capabilities, textures);
    clipping = std::make_shared<WebGLClipping>(properties);
    programCache = std::make_shared<WebGLPrograms>(*this, cubemaps.get(), cubeuvmaps.get(),
                                                   *capabilities, bindingStates.get());
    materials = std::make_shared<WebGLMaterials>(*this, properties);
    renderLists = std::make_shared<WebGLRenderLists>();
    renderStates = std::make_shared<WebGLRenderStates>(extensions, capabilities);
    background = std::make_shared<WebGLBackground>(*this, state, alpha, premultipliedAlpha);
    bufferRenderer = std::make_shared<WebGLBufferRenderer>(_gl, info, capabilities);
    indexedBufferRenderer = std::make_shared<WebGLIndexedBufferRenderer>(_gl, info, capabilities);
    xr.enabled = false;
    shadowMap = std::make_shared<WebGLShadowMap>(*this, objects, capabilities);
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
    bool srgbColor = false;
    if (renderTarget) {
        const RenderTargetProperties* record = &properties->get(renderTarget);
        srgbColor = record->srgbColor;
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
    // Programs write linear colour into targets; GL encodes it for an sRGB attachment only while
    // this is on. Off for everything else, so the default framebuffer keeps its output.
    state->setFramebufferSRGB(srgbColor);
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
    newDrawEpoch();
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
    newDrawEpoch();
    renderLists->dispose();
    renderStates->dispose();
    cubemaps->dispose();
    cubeuvmaps->dispose();
    objects->dispose();
    bindingStates->reset();
    programCache->dispose();
    if (_transmissionRenderTarget) {
        _transmissionRenderTarget->dispose();
        _transmissionRenderTarget = nullptr;
    }
    // The state's placeholder textures are the renderer's own too.
    for (const auto& [target, texture] : state->emptyTextures) {
        state->gl->deleteTexture(texture);
    }
    state->emptyTextures.clear();
}

WebGLProgramHost::Settings WebGLRenderer::programSettings() const {
    Settings settings;
    settings.checkShaderErrors = debug.checkShaderErrors;
    return settings;
}

// --- The frame ---

namespace {

// The light uniforms of a lit material, with the light-state field each one follows, in the order
// their flags are raised; the last two follow the area-light tables and have no flag.
struct LightUniform {
    const char* name;
    std::shared_ptr<kit::SharedList> LightState::*list;
};
constexpr LightUniform kLightUniforms[] = {
        {"ambientLightColor", &LightState::ambient},
        {"lightProbe", &LightState::probe},
        {"directionalLights", &LightState::directional},
        {"directionalLightShadows", &LightState::directionalShadow},
        {"pointLights", &LightState::point},
        {"pointLightShadows", &LightState::pointShadow},
        {"spotLights", &LightState::spot},
        {"spotLightShadows", &LightState::spotShadow},
        {"rectAreaLights", &LightState::rectArea},
        {"hemisphereLights", &LightState::hemi},
        {"directionalShadowMap", &LightState::directionalShadowMap},
        {"directionalShadowMatrix", &LightState::directionalShadowMatrix},
        {"spotShadowMap", &LightState::spotShadowMap},
        {"spotShadowMatrix", &LightState::spotShadowMatrix},
        {"pointShadowMap", &LightState::pointShadowMap},
        {"pointShadowMatrix", &LightState::pointShadowMatrix},
        {"litLights", &LightState::lit},
};

bool isShaderMaterial(const Material& material) {
    return material.kind() == MaterialKind::Shader;
}

bool isStandardKind(const Material& material);

} // namespace

// The environment texture a material samples: prefiltered for the standard family, a cube map
// (converted from an equirectangular image) for the others.
std::shared_ptr<Texture> WebGLRenderer::environmentOf(const Material& material) {
    return programCache->environmentOf(material);
}

namespace {

bool isStandardKind(const Material& material) {
    return as<MeshStandardMaterial>(&material) != nullptr;
}

bool needsLights(const Material& material) {
    return (isShaderMaterial(material) && material.lights.value_or(false)) ||
           isStandardKind(material) || material.kind() == MaterialKind::MeshPhong;
}

// Whether the matrix's determinant is below 0 (NaN is not). Most world matrices are affine (last
// row 0, 0, 0, 1): their determinant is that of the 3x3 part, which the full expansion reduces to
// exactly (the other terms are products with 0) while every element is finite.
bool mirrors(const math::Matrix4& matrix) {
    const float* e = matrix.elements.data();
    if (e[3] == 0 && e[7] == 0 && e[11] == 0 && e[15] == 1 && std::isfinite(e[12]) &&
        std::isfinite(e[13]) && std::isfinite(e[14])) {
        const double n11 = e[0], n12 = e[4], n13 = e[8];
        const double n21 = e[1], n22 = e[5], n23 = e[9];
        const double n31 = e[2], n32 = e[6], n33 = e[10];
        // The full expansion's last term, in its order.
        const double det = -n13 * n22 * n31 - n11 * n23 * n32 + n11 * n22 * n33 + n13 * n21 * n32 -
                           n12 * n21 * n33 + n12 * n23 * n31;
        // Not finite: some element is not, and the full expansion has a NaN term.
        if (std::isfinite(det)) {
            return det < 0;
        }
    }
    return matrix.determinant() < 0;
}

// A value that refers to `object` without owning it, for uploads within one draw.
template <class T>
kit::Value borrowed(T& object) {
    return kit::Value(std::shared_ptr<T>(std::shared_ptr<void>(), &object));
}

} // namespace

// Pops what the render call pushed, also when it leaves by an exception, and drops the marks of
// what was uploaded, so the next draw (of an outer call or the next frame) uploads afresh.
// The list and lights of a root that is no scene (a drawable or a light, drawn alone) are emptied:
// they are kept under the root without owning it, and would otherwise hold it for ever.
class WebGLRenderer::FrameGuard {
public:
    FrameGuard(WebGLRenderer& renderer, const Object3D& root)
        : renderer_(renderer), keepsRoot_(as<Scene>(&root) == nullptr) {}
    ~FrameGuard() {
        renderer_.newDrawEpoch();
        renderer_._currentMaterialId = -1;
        renderer_._currentCamera = nullptr;
        renderer_._walkedMaterial.reset();
        renderer_._walkedGeometry = nullptr;
        if (pushedState_) {
            if (keepsRoot_) {
                renderer_.currentRenderState->init();
            }
            renderer_.renderStateStack.pop_back();
            renderer_.currentRenderState = renderer_.renderStateStack.empty()
                                                   ? nullptr
                                                   : renderer_.renderStateStack.back();
        }
        if (pushedList_) {
            if (keepsRoot_) {
                renderer_.currentRenderList->release();
            }
            renderer_.renderListStack.pop_back();
            renderer_.currentRenderList =
                    renderer_.renderListStack.empty() ? nullptr : renderer_.renderListStack.back();
        }
    }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

    void push(WebGLRenderState& state) {
        renderer_.currentRenderState = &state;
        renderer_.renderStateStack.push_back(&state);
        pushedState_ = true;
    }
    void push(WebGLRenderList& list) {
        renderer_.currentRenderList = &list;
        renderer_.renderListStack.push_back(&list);
        pushedList_ = true;
    }

private:
    WebGLRenderer& renderer_;
    const bool keepsRoot_;
    bool pushedState_ = false;
    bool pushedList_ = false;
};

void WebGLRenderer::render(const std::shared_ptr<Object3D>& scene,
                           const std::shared_ptr<Camera>& camera) {
    if (!scene || !camera) {
        throw kit::ArgumentError("WebGLRenderer.render: the scene and the camera are required");
    }
    newDrawEpoch();
    if (scene->autoUpdate) {
        scene->updateMatrixWorld();
    }
    if (camera->parent() == nullptr) {
        camera->updateMatrixWorld();
    }
    // Read through const: a read never makes the node's record of rarely set fields.
    if (std::as_const(*scene).onBeforeRender() && as<Scene>(scene.get())) {
        std::as_const(*scene).onBeforeRender()(
                BeforeRenderArgs{.renderer = this,
                                 .scene = scene.get(),
                                 .camera = camera.get(),
                                 .renderTarget = _currentRenderTarget.get()});
    }

    FrameGuard guard(*this, *scene);
    guard.push(renderStates->get(*scene, renderStateStack.size()));
    currentRenderState->init();

    _projScreenMatrix.multiplyMatrices(camera->projectionMatrix, camera->matrixWorldInverse);
    _frustum.setFromProjectionMatrix(_projScreenMatrix);

    _localClippingEnabled = localClippingEnabled;
    _clippingEnabled = clipping->init(clippingPlanes, _localClippingEnabled, *camera);

    guard.push(renderLists->get(*scene, renderListStack.size()));
    currentRenderList->init();

    _walkedGeometry = nullptr;
    projectObject(scene, *camera, 0, sortObjects);
    _walkedMaterial.reset();
    _walkedGeometry = nullptr;

    currentRenderList->finish();
    if (sortObjects) {
        currentRenderList->sort();
    }

    if (_clippingEnabled) {
        clipping->beginShadows();
    }
    shadowMap->render(currentRenderState->shadowCasters, *scene, *camera);
    if (_clippingEnabled) {
        clipping->endShadows();
    }

    if (info->autoReset) {
        info->reset();
    }

    background->render(*currentRenderList, *scene);

    currentRenderState->setupLights(lightCountSteps);

    renderScene(*currentRenderList, *scene, camera);

    if (_currentRenderTarget) {
        textures->updateMultisampleRenderTarget(_currentRenderTarget);
        textures->updateRenderTargetMipmap(_currentRenderTarget);
    }

    bindingStates->resetDefaultState();
}

// --- The scene walk ---

namespace {

// How many nodes or draws ahead each stage of fetching runs (see renderObjects).
constexpr size_t kItemAhead = 8;
constexpr size_t kNodeAhead = 4;
constexpr size_t kRecordsAhead = 2;

void prefetchItem(const RenderItem& item) {
    __builtin_prefetch(&item.object);
    __builtin_prefetch(&item.group);
}

// A geometry shared with the item before is fetched already.
void prefetchNodeAndGeometry(const RenderItem& item, const RenderItem& before) {
    const Object3D& node = *item.object;
    __builtin_prefetch(&node.matrixWorld);
    __builtin_prefetch(&node.receiveShadow); // with the kind tags and the draw matrices' record
    __builtin_prefetch(&node.layers);
    __builtin_prefetch(node.occasionalHolder());
    if (const BufferGeometry* geometry = item.geometry.get();
        geometry != nullptr && geometry != before.geometry.get()) {
        // The change stamp, morph attributes and draw span, then the slots.
        __builtin_prefetch(&geometry->morphAttributes);
        __builtin_prefetch(&geometry->rendererSlots);
    }
}

void prefetchRecords(const RenderItem& item, const RenderItem& before,
                     const WeakMap<GeometryRecord>& geometries) {
    const Object3D& node = *item.object;
    // The model-view matrix, which may straddle two lines; reading the normal matrix would work it
    // out.
    const char* matrices = reinterpret_cast<const char*>(&node.modelViewMatrix());
    __builtin_prefetch(matrices);
    __builtin_prefetch(matrices + 64);
    const BufferGeometry* geometry = item.geometry.get();
    if (geometry == nullptr || geometry == before.geometry.get()) {
        return;
    }
    if (const GeometryRecord* record = geometries.prefetch(*geometry)) {
        __builtin_prefetch(&record->binding);
        __builtin_prefetch(&record->binding.indexRecord);
    }
}

// The fetching helpers below are forced inline: out of line, the compiler takes a function whose
// only effects are prefetches for one without effects and drops its calls.

// Every cache line of the `bytes` bytes at `start` (one or more): a line every 64 bytes from the
// start, and the one that holds the last byte. The count depends on the size alone, which the
// callers know at compile time, so the loop unrolls.
[[gnu::always_inline]] inline void prefetchBytes(const void* start, size_t bytes) {
    const char* p = static_cast<const char*>(start);
    for (size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(p + offset);
    }
    __builtin_prefetch(p + bytes - 1);
}

// A change of material (every draw of a scene with a material per mesh) reads the material, its
// colour, its record and the uniform records the refresh writes and the upload sends, each a block
// of its own. A material shared with the item before is fetched already.
const Material* changedMaterial(const RenderItem& item, const RenderItem& before) {
    const Material* material = item.material.get();
    return material != before.material.get() ? material : nullptr;
}

// First the material's own fields, then (a stage later, once they have arrived) what they lead
// to: its colour and its record.
[[gnu::always_inline]] inline void prefetchMaterial(const RenderItem& item,
                                                    const RenderItem& before) {
    if (const Material* material = changedMaterial(item, before)) {
        prefetchBytes(material, material->drawnBytes());
    }
}

[[gnu::always_inline]] inline void prefetchMaterialRecord(const RenderItem& item,
                                                          const RenderItem& before,
                                                          const WebGLProperties& properties) {
    const Material* material = changedMaterial(item, before);
    if (material == nullptr) {
        return;
    }
    __builtin_prefetch(material->color.get());
    if (const MaterialProperties* record = properties.prefetch(*material)) {
        prefetchBytes(record, sizeof(MaterialProperties));
    }
}

// Then, from the record now at hand, the uniform records its refresh found and the list its upload
// walks.
[[gnu::always_inline]] inline void prefetchMaterialUniforms(const RenderItem& item,
                                                            const RenderItem& before,
                                                            const WebGLProperties& properties) {
    const Material* material = changedMaterial(item, before);
    if (material == nullptr) {
        return;
    }
    if (const MaterialProperties* record = properties.prefetch(*material)) {
        for (const auto& [name, uniform] : record->uniformsFound.inPlace()) {
            prefetchBytes(uniform, sizeof(Uniform));
        }
        __builtin_prefetch(record->uniformsList.data());
    }
}

// What the scene walk reads of a node: the flags, layers, world matrix and material.
void prefetchWalkedNode(const Object3D& node) {
    __builtin_prefetch(&node.matrixWorld);
    __builtin_prefetch(&node.visible);
    __builtin_prefetch(&node.layers); // with the geometry
    __builtin_prefetch(&node.material);
}

// Then the node's geometry: its change stamp, slots and bounding sphere, and its record.
void prefetchWalkedGeometry(const Object3D& node, const Object3D& before,
                            const WeakMap<GeometryRecord>& geometries) {
    const BufferGeometry* geometry = node.geometry.get();
    if (geometry == nullptr || geometry == before.geometry.get()) {
        return;
    }
    __builtin_prefetch(&geometry->morphAttributes); // with the change stamp
    __builtin_prefetch(&geometry->rendererSlots);
    __builtin_prefetch(&geometry->boundingSphere);
    geometries.prefetch(*geometry);
}

} // namespace

void WebGLRenderer::projectObject(const std::shared_ptr<Object3D>& object, const Camera& camera,
                                  int64_t groupOrder, bool sortObjects) {
    Object3D& node = *object;
    if (!node.visible) {
        return;
    }
    if (node.layers.test(camera.layers)) {
        if (node.kind() == NodeKind::Group) {
            // Groups only gather.
        } else if (node.isMesh() || as<Points>(&node) || as<Line>(&node)) {
            bool drawable = true;
            if (node.isSkinnedMesh()) {
                Skeleton* skeleton = SkinnedMesh::skeletonOf(node);
                if (!skeleton) {
                    // Said once per mesh: the walk meets it again every frame.
                    if (_unskinnedReported.insert(node.id).second) {
                        kit::console::log("LIB3D.WebGLRenderer: " + node.describe() +
                                          " has no skeleton; it is not drawn.");
                    }
                    drawable = false;
                } else if (skeleton->frame != static_cast<int64_t>(info->render.frame)) {
                    skeleton->update();
                    skeleton->frame = static_cast<int64_t>(info->render.frame);
                }
            }
            if (drawable && intersectsObject(_frustum, node)) {
                if (sortObjects) {
                    _vector3.setFromMatrixPosition(node.matrixWorld)
                            .applyMatrix4(_projScreenMatrix);
                }
                const std::shared_ptr<BufferGeometry>& geometry = walkedGeometry(node);
                const double z = _vector3.z;
                // One material (the common case, tested first), a list of them, or none.
                if (const std::shared_ptr<Material>& single = materialIn(node.material)) {
                    if (single->visible) {
                        currentRenderList->push(object, geometry, single, std::nullopt, z);
                    }
                } else if (node.material.isList()) {
                    const kit::List& list = node.material.asList();
                    if (geometry->groups.empty()) {
                        for (const kit::Value& entry : list) {
                            std::shared_ptr<Material> material = entry.get<Material>();
                            if (material && material->visible) {
                                currentRenderList->push(object, geometry, material, std::nullopt,
                                                        z);
                            }
                        }
                    } else {
                        for (const GeometryGroup& group : geometry->groups) {
                            if (group.materialIndex < 0 ||
                                group.materialIndex >= static_cast<int64_t>(list.size())) {
                                kit::console::log(
                                        "LIB3D.WebGLRenderer: " + node.describe() +
                                        " has a group with material index " +
                                        kit::numberText(group.materialIndex) + " beyond its " +
                                        kit::numberText(static_cast<int64_t>(list.size())) +
                                        " materials; the group is not drawn.");
                                continue;
                            }
                            std::shared_ptr<Material> material =
                                    list[static_cast<size_t>(group.materialIndex)].get<Material>();
                            if (material && material->visible) {
                                currentRenderList->push(object, geometry, material, group, z);
                            }
                        }
                    }
                }
            }
        } else if (as<Light>(&node)) {
            auto light = std::static_pointer_cast<Light>(object);
            if (node.castShadow) {
                currentRenderState->pushShadow(light);
            }
            currentRenderState->pushLight(std::move(light));
        } else if (as<Sprite>(&node)) {
            if (intersectsSprite(_frustum, node)) {
                if (sortObjects) {
                    _vector3.setFromMatrixPosition(node.matrixWorld)
                            .applyMatrix4(_projScreenMatrix);
                }
                const std::shared_ptr<BufferGeometry> geometry = objects->update(node);
                if (std::shared_ptr<Material> material = node.material.get<Material>();
                    material && material->visible) {
                    currentRenderList->push(object, geometry, material, std::nullopt, _vector3.z);
                }
            }
        }
    }
    // Children are fetched a few ahead, as the draw loop does (see renderObjects): first the
    // node, then its geometry and record. Without it the steady frame of 10,000 meshes each with
    // its own geometry took 2 to 3 % more of the hand-written loop. The count is read afresh: an
    // upload callback may change the scene.
    const std::vector<std::shared_ptr<Object3D>>& children = node.children();
    for (size_t i = 0; i < children.size(); ++i) {
        const size_t count = children.size();
        if (i + kNodeAhead < count) {
            prefetchWalkedNode(*children[i + kNodeAhead]);
        }
        if (i + kRecordsAhead < count) {
            prefetchWalkedGeometry(*children[i + kRecordsAhead], *children[i + kRecordsAhead - 1],
                                   geometries->knownGeometries);
        }
        projectObject(children[i], camera, groupOrder, sortObjects);
    }
}

const std::shared_ptr<BufferGeometry>& WebGLRenderer::walkedGeometry(const Object3D& node) {
    const BufferGeometry* geometry = node.geometry.get();
    const uint64_t callbacksRun = attributes->callbacksRun();
    if (geometry == nullptr || geometry != _walkedGeometry || callbacksRun != _walkedCallbacksRun) {
        objects->update(node);
        // Counted before the update: a callback it ran may have let go of the geometry's record.
        _walkedGeometry = geometry;
        _walkedCallbacksRun = callbacksRun;
    }
    return node.geometry;
}

const std::shared_ptr<Material>& WebGLRenderer::materialIn(const CompactValue& value) {
    const kit::Object* held = value.heldAddress();
    if (held != _walkedMaterial.get()) {
        // Told by its family tag: the checked cast took about 200 instructions each time the
        // walked material changed (every mesh, in a scene of a material per mesh), some 7 % of
        // what such a draw costs beyond the hand-written loop's.
        _walkedMaterial = held != nullptr && held->family() == kit::Object::Family::Material
                                  ? value.heldAs<Material>()
                                  : nullptr;
    }
    return _walkedMaterial;
}

// --- Drawing the lists ---

void WebGLRenderer::renderScene(WebGLRenderList& renderList, Object3D& scene,
                                const std::shared_ptr<Camera>& camera) {
    currentRenderState->setupLightsView(*camera);
    if (!renderList.transmissive.empty()) {
        renderTransmissionPass(renderList.opaque, scene, camera);
    }
    // The list vectors are not touched by nested calls (which use the lists of their depth).
    for (const std::vector<RenderItem*>* items :
         {&renderList.opaque, &renderList.transmissive, &renderList.transparent}) {
        if (!items->empty()) {
            renderObjects(*items, scene, camera);
        }
    }
    WebGLState::Buffers buffers = state->buffers();
    buffers.depth.setTest(true);
    buffers.depth.setMask(true);
    buffers.color.setMask(true);
    state->setPolygonOffset(false);
}

void WebGLRenderer::renderTransmissionPass(const std::vector<RenderItem*>& opaqueItems,
                                           Object3D& scene, const std::shared_ptr<Camera>& camera) {
    if (!_transmissionRenderTarget) {
        auto options = std::make_shared<WebGLRenderTargetOptions>();
        options->generateMipmaps = true;
        options->type = utils->convert(HalfFloatType) ? HalfFloatType : UnsignedByteType;
        options->minFilter = LinearMipmapLinearFilter;
        options->samples = antialias ? 4 : 0;
        _transmissionRenderTarget = std::make_shared<WebGLRenderTarget>(1, 1, std::move(options));
    }
    getDrawingBufferSize(_vector2);
    _transmissionRenderTarget->setSize(static_cast<int>(_vector2.x), static_cast<int>(_vector2.y));

    const std::shared_ptr<RenderTarget> previous = getRenderTarget();
    const int previousFace = _currentActiveCubeFace;
    const int previousLevel = _currentActiveMipmapLevel;
    const int previousToneMapping = toneMapping;
    // Whatever a draw throws, the frame goes on from the target and tone mapping it had.
    const auto restore = [&] {
        toneMapping = previousToneMapping;
        setRenderTarget(previous, previousFace, previousLevel);
    };
    try {
        setRenderTarget(_transmissionRenderTarget);
        clear();
        toneMapping = NoToneMapping;
        renderObjects(opaqueItems, scene, camera);
        toneMapping = previousToneMapping;
        textures->updateMultisampleRenderTarget(_transmissionRenderTarget);
        textures->updateRenderTargetMipmap(_transmissionRenderTarget);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void WebGLRenderer::renderObjects(const std::vector<RenderItem*>& items, Object3D& scene,
                                  const std::shared_ptr<Camera>& camera) {
    // Sorted items visit memory in no useful order, and each draw reads a few scattered records
    // (the item, its node and draw matrices, the geometry and its record, and on a change of
    // material the material's): waiting on each in turn was a large share of a draw's time. So they
    // are fetched some draws ahead, in stages, each stage reading only pointers an earlier one
    // fetched. These are hints only: a callback that changes a later item's records wastes a fetch,
    // nothing more. Without the stages of the geometry's record and of a changed material, the
    // steady frame of 10,000 meshes each with its own geometry went from 1.22 to 1.34 times the
    // hand-written loop, and of 1,000 meshes each with its own material from 1.13 to 1.19 times.
    const WeakMap<GeometryRecord>& known = geometries->knownGeometries;
    const size_t count = items.size();
    // A list starts from a full check (the transmission pass's tone mapping, what ran before).
    newDrawEpoch();
    // The draws' GL calls go to GL in runs (see holdDraws). Without that, the steady frame of
    // 1,000 meshes with a material each took 1.30 times the hand-written loop's time instead of
    // 1.19, and of 10,000 meshes with a geometry each 1.21 times instead of 1.05. Put back as it
    // was however the list ends, so a render nested in a hook leaves the outer list holding.
    const zgl::DrawsHeld held{*_gl, true};
    for (size_t i = 0; i < count; ++i) {
        if (i + kItemAhead < count) {
            prefetchItem(*items[i + kItemAhead]);
        }
        if (i + kNodeAhead < count) {
            prefetchNodeAndGeometry(*items[i + kNodeAhead], *items[i + kNodeAhead - 1]);
            prefetchMaterial(*items[i + kNodeAhead], *items[i + kNodeAhead - 1]);
        }
        if (i + kRecordsAhead < count) {
            prefetchRecords(*items[i + kRecordsAhead], *items[i + kRecordsAhead - 1], known);
            prefetchMaterialRecord(*items[i + kRecordsAhead], *items[i + kRecordsAhead - 1],
                                   *properties);
        }
        if (i + 1 < count) {
            prefetchMaterialUniforms(*items[i + 1], *items[i], *properties);
        }
        const RenderItem* item = items[i];
        // The item holds the object for the draw, even when a callback takes it out of the scene.
        Object3D& object = *item->object;
        if (object.layers.test(camera->layers)) {
            drawListed(object, scene, camera, item->geometry, item->material, item->group);
        }
    }
}

void WebGLRenderer::renderObject(Object3D& object, Object3D& scene,
                                 const std::shared_ptr<Camera>& camera,
                                 const std::shared_ptr<BufferGeometry>& geometry,
                                 const std::shared_ptr<Material>& material,
                                 const std::optional<GeometryGroup>& group) {
    // Called from outside the list, after code of the caller's own.
    newDrawEpoch();
    const EpochGuard guard{*this};
    drawListed(object, scene, camera, geometry, material, group);
}

namespace {

// The hook may call GL itself (a read-back): it runs with no draw held, so it sees every draw
// before it. Out of line, so that the draws without a hook keep their short path.
[[gnu::noinline]] void runUnheld(zgl::GlContext& gl,
                                 const FunctionBox<void(const BeforeRenderArgs&)>& hook,
                                 const BeforeRenderArgs& args) {
    const zgl::DrawsHeld unheld{gl, false};
    hook(args);
}

} // namespace

void WebGLRenderer::drawListed(Object3D& object, Object3D& scene,
                               const std::shared_ptr<Camera>& camera,
                               const std::shared_ptr<BufferGeometry>& geometry,
                               const std::shared_ptr<Material>& material,
                               const std::optional<GeometryGroup>& group) {
    if (const auto& onBeforeRender = std::as_const(object).onBeforeRender()) {
        runUnheld(*_gl, onBeforeRender,
                  BeforeRenderArgs{.renderer = this,
                                   .mesh = &object,
                                   .scene = &scene,
                                   .camera = camera.get(),
                                   .geometry = geometry.get(),
                                   .material = material.get(),
                                   .group = group ? &*group : nullptr});
        // Anything may have changed.
        newDrawEpoch();
    }
    object.modelViewMatrixForDraw().multiplyMatrices(camera->matrixWorldInverse,
                                                     object.matrixWorld);

    if (material->transparent && material->side == DoubleSide) {
        // Back faces first, so the front ones blend over them. Both passes draw with the
        // material's own double-sided program (it turns the normals of back faces itself): only
        // the culled faces differ, so the two passes link one program, not two.
        drawBuffer(camera, &scene, geometry, material, object, group, WebGLState::Faces::back);
        drawBuffer(camera, &scene, geometry, material, object, group, WebGLState::Faces::front);
    } else {
        drawBuffer(camera, &scene, geometry, material, object, group);
    }
}

void WebGLRenderer::renderBufferDirect(const std::shared_ptr<Camera>& camera, Object3D* scene,
                                       const std::shared_ptr<BufferGeometry>& geometry,
                                       const std::shared_ptr<Material>& material, Object3D& object,
                                       const std::optional<GeometryGroup>& group) {
    // The caller may have changed anything since the last draw (the shadow map sets up its depth
    // materials per object), and what this draw checks is not taken for the next one.
    newDrawEpoch();
    const EpochGuard guard{*this};
    drawBuffer(camera, scene, geometry, material, object, group);
}

// --- One draw ---

namespace {

// The mode of any draw but a mesh's triangles, with the line width it needs; none for a kind that
// is not drawn. A mesh comes here only as a wireframe.
std::optional<int> otherDrawMode(const Object3D& object, const Material& material,
                                 WebGLState& state, double pixelRatio) {
    switch (object.kind()) {
        case NodeKind::Mesh:
        case NodeKind::SkinnedMesh:
            state.setLineWidth(material.wireframeLinewidth.value_or(1) * pixelRatio);
            return C::LINES;
        case NodeKind::Line:
        case NodeKind::LineSegments:
        case NodeKind::LineLoop:
            state.setLineWidth(material.linewidth.value_or(1) * pixelRatio);
            return object.kind() == NodeKind::LineSegments ? C::LINES
                   : object.kind() == NodeKind::LineLoop   ? C::LINE_LOOP
                                                           : C::LINE_STRIP;
        case NodeKind::Points:
            return C::POINTS;
        case NodeKind::Sprite:
            return C::TRIANGLES;
        case NodeKind::Object3D:
        case NodeKind::Group:
        case NodeKind::Scene:
        case NodeKind::Bone:
        case NodeKind::Camera:
        case NodeKind::PerspectiveCamera:
        case NodeKind::OrthographicCamera:
        case NodeKind::CubeCamera:
        case NodeKind::Light:
        case NodeKind::AmbientLight:
        case NodeKind::DirectionalLight:
        case NodeKind::PointLight:
        case NodeKind::SpotLight:
            // Not drawn.
            break;
    }
    return std::nullopt;
}

// Whether the geometry's vertex input is drawn as it is: not as wireframe (its own index) and with
// no morph attributes (no uploads per draw). Only such an input has a steady record.
bool drawnAsItIs(const Material& material, const BufferGeometry& geometry) {
    return !material.wireframe && geometry.morphAttributes.empty();
}

} // namespace

bool WebGLRenderer::setupDraw(Object3D& object, const Material& material, WebGLProgram& program,
                              const std::shared_ptr<BufferGeometry>& geometry,
                              GeometryRecord* record, VertexInput& input, int64_t& rangeFactor) {
    // Read before anything that may run an upload callback: a change made from here on is seen
    // by the next draw.
    const uint64_t stamp = geometry->changeStamp();
    const uint64_t buffersGeneration = attributes->buffers.generation();
    const uint64_t callbacksRun = attributes->callbacksRun();
    // Read in place: the geometry holds its index, and nothing before the binding's upload
    // (which holds what it uploads) can take it away, except on the morph path below.
    const std::shared_ptr<BufferAttribute>* index = &geometry->index.ptr();
    const std::shared_ptr<BufferAttribute>* position = nullptr;
    if (!*index) {
        position = geometry->attributes.find("position");
        if (!position || !*position || (*position)->count() == 0) {
            return false;
        }
    } else if ((*index)->count() == 0) {
        return false;
    }

    std::shared_ptr<BufferAttribute> wireframeIndex;
    if (material.wireframe) {
        wireframeIndex = geometries->getWireframeAttribute(geometry);
        index = &wireframeIndex;
        rangeFactor = 2;
        if (!wireframeIndex) {
            return false;
        }
    }

    // Taken before the uploads, whose callbacks may change the geometry.
    const bool indexed = *index != nullptr;
    const int64_t dataCount = indexed ? (*index)->count() : (*position)->count();
    // An interleaved attribute's count is its buffer's, which moves no stamp.
    const bool countFollowed = indexed || !(*position)->dataRef();

    std::shared_ptr<BufferAttribute> heldIndex;
    if (const auto& morphs = geometry->morphAttributes;
        !morphs.empty() && (morphs.contains("position") || morphs.contains("normal"))) {
        // What this update sets off may change the geometry: the index drawn is held.
        if (index == &geometry->index.ptr()) {
            heldIndex = geometry->index;
            index = &heldIndex;
        }
        morphtargets->update(object, geometry, material, program);
        // It may also have disposed the geometry, and its record with it.
        record = geometries->knownGeometries.get(geometry);
    }

    BufferRecord* indexRecord = bindingStates->setup(&object, material, program, geometry, *index,
                                                     record ? &record->binding : nullptr);
    if (indexed && !indexRecord) {
        return false;
    }
    input = {bindingStates->currentState, indexed ? indexRecord : nullptr, dataCount};
    // With no callback run, the record is still there: the next draws of the geometry as it is
    // now bind its state and nothing else.
    if (record != nullptr && countFollowed && attributes->callbacksRun() == callbacksRun &&
        drawnAsItIs(material, *geometry)) {
        bindingStates->rememberSteady(record->binding, stamp, buffersGeneration, input.indexRecord,
                                      dataCount);
    }
    return true;
}

std::optional<WebGLRenderer::VertexInput>
WebGLRenderer::vertexInput(Object3D& object, const Material& material, WebGLProgram& program,
                           const std::shared_ptr<BufferGeometry>& geometry, bool programReused,
                           int64_t& rangeFactor) {
    if (programReused && geometry.get() == _lastDraw.geometry &&
        bindingStates->currentState == _lastDraw.vertex.bindingState &&
        !bindingStates->forceAttributeSetup) {
        // The same geometry as the draw before, for the same program, with nothing run in
        // between: its vertex-array object is bound and its index buffer current.
        if (kChecksDraws) {
            checkTakenOverVertexInput(material, geometry, object, program);
        }
        return _lastDraw.vertex;
    }
    _lastDraw.geometry = nullptr;
    // A registered geometry's record leads to its vertex-array states and index buffer, and
    // knows whether anything of the geometry changed since its state was set up.
    GeometryRecord* record = geometries->knownGeometries.get(geometry);
    const bool asItIs = drawnAsItIs(material, *geometry);
    VertexInput input;
    std::optional<WebGLBindingStates::SteadyDraw> steady;
    if (record != nullptr && asItIs) {
        steady = bindingStates->setupSteady(program, *geometry, record->binding);
    }
    bool vouched = steady.has_value();
    if (steady) {
        input = {bindingStates->currentState, steady->indexRecord, steady->count};
    } else if (!setupDraw(object, material, program, geometry, record, input, rangeFactor)) {
        return std::nullopt;
    } else {
        // What setup left is taken over only when the steady record now vouches for it (looked
        // up again: an upload callback may have disposed the geometry and its record).
        vouched = steadyRecordVouches(material, geometry, program, input);
    }
    // Kept for the next draw while this one's program choice is (the vertex-array objects are
    // the program's).
    if (_lastDraw.epoch == _drawEpoch && vouched) {
        _lastDraw.geometry = geometry.get();
        _lastDraw.vertex = input;
    }
    return input;
}

void WebGLRenderer::drawBuffer(const std::shared_ptr<Camera>& camera, Object3D* scene,
                               const std::shared_ptr<BufferGeometry>& geometry,
                               const std::shared_ptr<Material>& material, Object3D& object,
                               const std::optional<GeometryGroup>& group, WebGLState::Faces faces) {
    if (scene == nullptr) {
        scene = _emptyScene.get();
    }
    const bool frontFaceCW = object.isMesh() && mirrors(object.matrixWorld);

    WebGLProgram& program = prepareProgram(camera, scene, geometry, material, object);
    const bool reused = _drawReused;
    // The draw before applied this material's state: unless the facing or the faces drawn differ
    // or something changed the state since, setMaterial would find everything as it is.
    if (!reused || frontFaceCW != _lastDraw.frontFaceCW || faces != _lastDraw.faces ||
        !state->materialApplied()) {
        state->setMaterial(*material, frontFaceCW, faces);
        _lastDraw.frontFaceCW = frontFaceCW;
        _lastDraw.faces = faces;
    }

    int64_t rangeFactor = 1;
    const std::optional<VertexInput> input =
            vertexInput(object, *material, program, geometry, reused, rangeFactor);
    if (!input) {
        return;
    }
    const bool indexed = input->indexRecord != nullptr;
    const int64_t dataCount = input->count;
    if (indexed) {
        indexedBufferRenderer->setIndex(*input->indexRecord);
    }

    // Products and sums beyond the largest integer saturate: they count as unbounded.
    constexpr int64_t unbounded = std::numeric_limits<int64_t>::max();
    const DrawSpan& span = geometry->drawSpan;
    // The whole data unless a group or a draw span narrows it (the usual draw).
    int64_t drawStart = 0;
    int64_t drawCount = std::max<int64_t>(0, dataCount);
    if (group || span.start != 0 || span.count != unbounded) {
        const int64_t rangeStart = kit::saturatingMul(span.start, rangeFactor);
        const int64_t rangeCount = kit::saturatingMul(span.count, rangeFactor);
        const int64_t groupStart = group ? kit::saturatingMul(group->start, rangeFactor) : 0;
        const int64_t groupCount =
                group ? kit::saturatingMul(group->count, rangeFactor) : unbounded;
        // A negative start would reach before the data: drawing begins at 0 at the earliest.
        drawStart = std::max<int64_t>({rangeStart, groupStart, 0});
        const int64_t drawEnd = std::min({dataCount, kit::saturatingAdd(rangeStart, rangeCount),
                                          kit::saturatingAdd(groupStart, groupCount)}) -
                                1;
        drawCount = std::max<int64_t>(0, kit::saturatingAdd(drawEnd, 1 - drawStart));
    }
    if (drawCount == 0) {
        return;
    }

    // The usual draw, a mesh's triangles, is settled before the other kinds.
    std::optional<int> mode;
    if (object.isMesh() && !material->wireframe) {
        mode = C::TRIANGLES;
    } else {
        // One device pixel per logical one only on the default framebuffer.
        mode = otherDrawMode(object, *material, *state, _currentRenderTarget ? 1.0 : _pixelRatio);
    }
    // Called on their own classes, not through the base: no virtual call per draw.
    const auto draw = [&](auto& renderer) {
        if (mode) {
            renderer.setMode(*mode);
        }
        renderer.render(drawStart, drawCount);
    };
    if (indexed) {
        draw(*indexedBufferRenderer);
    } else {
        draw(*bufferRenderer);
    }
}

// --- Program choice ---

WebGLProgram& WebGLRenderer::setProgram(const std::shared_ptr<Camera>& cameraPtr, Object3D* scene,
                                        const std::shared_ptr<BufferGeometry>& geometry,
                                        const std::shared_ptr<Material>& material,
                                        Object3D& object) {
    // From outside a draw: checked in full, and not taken for the next draw.
    newDrawEpoch();
    const EpochGuard guard{*this};
    return prepareProgram(cameraPtr, scene, geometry, material, object);
}

ProgramInputs WebGLRenderer::programInputs(const Material& material,
                                           const ProgramInputs::Drawn& drawn, const Scene& scene) {
    // No object is instanced here: that input is always false and left out.
    return {.drawn = drawn,
            .lightsStateVersion = currentRenderState->lights.state.version,
            .outputEncoding = ProgramInputs::outputEncodingOf(_currentRenderTarget != nullptr,
                                                              outputEncoding),
            .toneMapping = ProgramInputs::toneMappingOf(material.toneMapped, toneMapping),
            .shadowMapType = shadowMap->type,
            .shadowMapEnabled = shadowMap->enabled && !currentRenderState->shadowCasters.empty(),
            .physicallyCorrectLights = physicallyCorrectLights,
            .numClippingPlanes = clipping->numClippingPlanes,
            .numClipIntersection = clipping->numClipIntersection,
            .fog = scene.fog.get(),
            .envMap = environmentOf(material).get()};
}

WebGLProgram& WebGLRenderer::prepareProgram(const std::shared_ptr<Camera>& cameraPtr,
                                            Object3D* scene,
                                            const std::shared_ptr<BufferGeometry>& geometry,
                                            const std::shared_ptr<Material>& material,
                                            Object3D& object) {
    const Camera& camera = *cameraPtr;
    const Material& m = *material;
    const ProgramInputs::Drawn drawn = drawnInputs(object, m, geometry.get());
    // The draw before, of the same material in the same epoch, made the choice below with every
    // input but its object's and geometry's as they are now, and uploaded the material's uniforms
    // and the program's camera uniforms. Where the version, the camera and material marks and
    // those inputs are the same too, all of that stands, and only the object's part is uploaded.
    if (_lastDraw.material == &m &&
        (_lastDraw.epoch == _drawEpoch ||
         (kChecksDraws && debug.takeOverAcrossEpochs && _lastDraw.epoch != 0)) &&
        _lastDraw.scene == scene && _lastDraw.callbacksRun == attributes->callbacksRun() &&
        _lastDraw.record->version == m.version && _currentMaterialId == m.id &&
        _currentCamera.get() == &camera && _lastDraw.drawn == drawn) {
        _drawReused = true;
        textures->resetTextureUnits();
        WebGLProgram& program = *_lastDraw.program;
        if (kChecksDraws) {
            checkTakenOverProgram(m, object, scene, drawn, program);
        }
        uploadObjectUniforms(program, *_lastDraw.record, material, object, false, false, nullptr);
        return program;
    }
    _drawReused = false;
    // Taken now: whatever runs from here on (a compile hook, a nested render call) moves the
    // epoch on, and the next draw checks in full again.
    const uint64_t epoch = _drawEpoch;
    const uint64_t callbacksRun = attributes->callbacksRun();
    _lastDraw.epoch = 0;

    Scene* drawnScene = as<Scene>(scene);
    if (drawnScene == nullptr) {
        drawnScene = _emptyScene.get();
    }
    textures->resetTextureUnits();
    MaterialProperties& record = properties->get(material);
    if (currentRenderState == nullptr) {
        throw kit::StateError("WebGLRenderer.setProgram: no render call is running");
    }

    const bool sameCamera = _currentCamera.get() == &camera;
    if (_clippingEnabled && (_localClippingEnabled || !sameCamera)) {
        const bool reuseProjection = sameCamera && m.id == _currentMaterialId;
        clipping->setState(material, camera, reuseProjection);
    }

    const ProgramInputs inputs = programInputs(m, drawn, *drawnScene);
    // A new program when the material changed, when the last choice failed (a shader that did not
    // compile) or was not a draw's, or when any input differs.
    bool needsProgramChange = !record.currentProgram || record.inputs != inputs;
    if (record.version != m.version) {
        record.version = m.version;
        needsProgramChange = true;
    }
    std::shared_ptr<WebGLProgram> chosen = record.currentProgram;
    if (needsProgramChange) {
        chosen = getProgram(material, drawnScene, inputs);
        record.inputs = inputs;
    }
    if (kChecksDraws) {
        // A kept program, and one a fresh choice found by its key, may differ from the choice in
        // a row the key leaves out.
        checkProgramKey(m, object, inputs, *chosen);
    }
    WebGLProgram& program = *chosen;

    bool refreshProgram = state->useProgram(program.program.value_or(0));
    bool refreshMaterial = refreshProgram;
    bool refreshLights = refreshProgram;
    if (m.id != _currentMaterialId) {
        _currentMaterialId = m.id;
        refreshMaterial = true;
    }

    WebGLUniforms& p_uniforms = program.getUniforms();
    zgl::GlContext& gl = *_gl;
    if (refreshProgram || !sameCamera) {
        const bool shaderKind =
                isShaderMaterial(m) || isStandardKind(m) || m.kind() == MaterialKind::MeshPhong;
        p_uniforms.setValue(gl, "projectionMatrix",
                            borrowed(const_cast<math::Matrix4&>(camera.projectionMatrix)));
        if (capabilities->logarithmicDepthBuffer) {
            p_uniforms.setValue(gl, "logDepthBufFC",
                                2.0 / (std::log(camera.far() + 1.0) / 0.6931471805599453));
        }
        if (!sameCamera) {
            _currentCamera = cameraPtr;
            refreshMaterial = true;
            refreshLights = true;
        }
        if (shaderKind || inputs.envMap) {
            if (p_uniforms.find(std::string("cameraPosition"))) {
                _vector3.setFromMatrixPosition(camera.matrixWorld);
                p_uniforms.setValue(gl, "cameraPosition", borrowed(_vector3));
            }
        }
        const bool basic = m.kind() == MaterialKind::MeshBasic;
        if (shaderKind || basic) {
            p_uniforms.setValue(gl, "isOrthographic",
                                camera.kind() == NodeKind::OrthographicCamera);
        }
        if (shaderKind || basic || object.isSkinnedMesh()) {
            p_uniforms.setValue(gl, "viewMatrix",
                                borrowed(const_cast<math::Matrix4&>(camera.matrixWorldInverse)));
        }
    }

    if (drawn.skinning) {
        p_uniforms.setOptional(gl, object, "bindMatrix");
        p_uniforms.setOptional(gl, object, "bindMatrixInverse");
        if (Skeleton* skeleton = SkinnedMesh::skeletonOf(object)) {
            if (capabilities->floatVertexTextures) {
                if (!skeleton->boneTexture) {
                    skeleton->computeBoneTexture();
                }
                p_uniforms.setValue(gl, "boneTexture", kit::Value(skeleton->boneTexture),
                                    textures.get());
                p_uniforms.setValue(gl, "boneTextureSize", skeleton->boneTextureSize);
            } else {
                kit::console::log("LIB3D.WebGLRenderer: SkinnedMesh can only be used with WebGL "
                                  "2. With WebGL 1 OES_texture_float and vertex textures support "
                                  "is required.");
            }
        }
    }

    if (drawn.morphTargets || drawn.morphNormals || drawn.morphColors) {
        morphtargets->update(object, geometry, m, program);
    }

    uploadObjectUniforms(program, record, material, object, refreshMaterial, refreshLights,
                         drawnScene->fog.get());

    // What the next draw of this material may take over: a choice made by a draw, for an object
    // with no uploads of its own beyond its matrices, under clipping that does not follow the
    // material.
    if (!drawn.ownUploads() && !(_clippingEnabled && _localClippingEnabled) &&
        _currentCamera.get() == &camera && record.currentProgram.get() == &program &&
        record.inputs) {
        _lastDraw.epoch = epoch;
        _lastDraw.callbacksRun = callbacksRun;
        _lastDraw.material = &m;
        _lastDraw.scene = scene;
        _lastDraw.record = &record;
        _lastDraw.program = &program;
        _lastDraw.drawn = drawn;
        _lastDraw.geometry = nullptr;
    }
    return program;
}

// --- Draw checks ---

bool WebGLRenderer::checksDraws() {
    return kChecksDraws;
}

namespace {

// The names of the inputs that differ between two values.
std::string differingInputs(const ProgramInputs& a, const ProgramInputs& b) {
    std::string out;
    const auto note = [&out](bool differs, const char* name) {
        if (differs) {
            out += out.empty() ? name : std::string(", ") + name;
        }
    };
    note(a.drawn != b.drawn, "object and geometry");
    note(a.lightsStateVersion != b.lightsStateVersion, "lights");
    note(a.outputEncoding != b.outputEncoding, "output encoding");
    note(a.toneMapping != b.toneMapping, "tone mapping");
    note(a.numClippingPlanes != b.numClippingPlanes ||
                 a.numClipIntersection != b.numClipIntersection,
         "clipping");
    note(a.fog != b.fog, "fog");
    note(a.shadowMapType != b.shadowMapType, "shadow map type");
    note(a.shadowMapEnabled != b.shadowMapEnabled, "shadows");
    note(a.physicallyCorrectLights != b.physicallyCorrectLights, "physically correct lights");
    note(a.envMap != b.envMap, "environment");
    return out;
}

} // namespace

void WebGLRenderer::checkTakenOverProgram(const Material& material, const Object3D& object,
                                          Object3D* scene, const ProgramInputs::Drawn& drawn,
                                          const WebGLProgram& program) {
    Scene* drawnScene = as<Scene>(scene);
    const ProgramInputs inputs =
            programInputs(material, drawn, drawnScene ? *drawnScene : *_emptyScene);
    const MaterialProperties& record = *_lastDraw.record;
    std::string differs;
    if (record.version != material.version) {
        differs = "the material's version";
    } else if (record.currentProgram.get() != &program) {
        differs = "the material's program";
    } else if (!record.inputs) {
        differs = "no inputs recorded";
    } else if (*record.inputs != inputs) {
        differs = differingInputs(*record.inputs, inputs);
    } else if (state->currentProgram != program.program) {
        differs = "the GL program in use";
    }
    if (!differs.empty()) {
        reportStaleDraw(material, object,
                        "took the draw before's program choice (" + differs +
                                ") over where a full one differs");
        return;
    }
    checkProgramKey(material, object, inputs, program);
}

void WebGLRenderer::checkProgramKey(const Material& material, const Object3D& object,
                                    const ProgramInputs& inputs, const WebGLProgram& program) {
    // One comparison of values row by row: every parameter in the key, and those left out of it
    // for a reason, so one that should have been keyed shows too. Both sides are choices before
    // any compile hook ran.
    const std::shared_ptr<WebGLParameters> full =
            programCache->getParameters(material, currentRenderState->lights.state, inputs);
    const WebGLParameters& choice = program.choice();
    const std::string differs = differingParameters(choice, *full);
    if (differs.empty()) {
        return;
    }
    // Values that differ may still make one program (no defines and an empty map, a define set to
    // false and none, light counts a depth program never reads): the draw is stale only where GL
    // would be given another program. The ignored rows, which make no two programs differ, are
    // the program's own on both sides. A compile hook's edits are not run here: its key stands for
    // them.
    WebGLParameters fresh = *full;
    takeIgnoredRows(fresh, choice);
    if (fresh.customProgramCacheKey != choice.customProgramCacheKey ||
        WebGLProgram::sourcesOf(fresh) != WebGLProgram::sourcesOf(choice)) {
        reportStaleDraw(material, object,
                        "drew with a program whose parameters differ from a full choice's (" +
                                differs + ")");
    }
}

void WebGLRenderer::checkTakenOverVertexInput(const Material& material,
                                              const std::shared_ptr<BufferGeometry>& geometry,
                                              const Object3D& object, WebGLProgram& program) {
    if (!steadyRecordVouches(material, geometry, program, _lastDraw.vertex)) {
        reportStaleDraw(material, object,
                        "took the draw before's vertex input over where a full one differs");
    }
}

bool WebGLRenderer::steadyRecordVouches(const Material& material,
                                        const std::shared_ptr<BufferGeometry>& geometry,
                                        WebGLProgram& program, const VertexInput& input) {
    GeometryRecord* record = geometries->knownGeometries.get(geometry);
    if (record == nullptr || !drawnAsItIs(material, *geometry)) {
        return false;
    }
    const std::optional<WebGLBindingStates::SteadyDraw> steady =
            bindingStates->steadyDraw(program, *geometry, record->binding);
    return steady &&
           VertexInput{bindingStates->currentState, steady->indexRecord, steady->count} == input;
}

void WebGLRenderer::reportStaleDraw(const Material& material, const Object3D& object,
                                    const std::string& fault) {
    const std::string report = "LIB3D.WebGLRenderer: the draw of " + object.describe() + " with " +
                               material.type + " \"" + material.name + "\" " + fault;
    if (debug.onStaleDraw) {
        debug.onStaleDraw(report);
        return;
    }
    std::fprintf(stderr, "%s\n", report.c_str());
    std::abort();
}

// --- Object uniforms ---

void WebGLRenderer::uploadObjectUniforms(WebGLProgram& program, MaterialProperties& record,
                                         const std::shared_ptr<Material>& material,
                                         Object3D& object, bool refreshMaterial, bool refreshLights,
                                         const Fog* fog) {
    const Material& m = *material;
    zgl::GlContext& gl = *_gl;
    // The program's nodes of what a draw sends besides the material's uniforms, found once per
    // program rather than by name on each draw: the object's matrices (every draw) and the shadow
    // and exposure values (on a change of material, which every draw of a material per mesh is,
    // and the shadow flag on a change of the object's).
    if (_objectUniforms.program != &program || _objectUniforms.programId != program.id) {
        WebGLUniforms& p_uniforms = program.getUniforms();
        WebGLUniformsHelper* modelView = p_uniforms.find(std::string("modelViewMatrix"));
        WebGLUniformsHelper* normal = p_uniforms.find(std::string("normalMatrix"));
        WebGLUniformsHelper* model = p_uniforms.find(std::string("modelMatrix"));
        _objectUniforms = {&program,
                           program.id,
                           modelView,
                           normal,
                           model,
                           matrixLeaf<math::Matrix4>(modelView),
                           matrixLeaf<math::Matrix3>(normal),
                           matrixLeaf<math::Matrix4>(model),
                           p_uniforms.find(std::string("receiveShadow")),
                           p_uniforms.find(std::string("toneMappingExposure"))};
    }
    if (refreshMaterial || record.receiveShadow != object.receiveShadow) {
        record.receiveShadow = object.receiveShadow;
        if (_objectUniforms.receiveShadow) {
            _objectUniforms.receiveShadow->setValue(gl, object.receiveShadow, nullptr);
        }
    }

    Uniforms& uniforms = record.uniforms;
    UniformRecords found(uniforms, &record.uniformsFound);
    if (refreshMaterial) {
        if (_objectUniforms.toneMappingExposure) {
            _objectUniforms.toneMappingExposure->setValue(gl, toneMappingExposure, nullptr);
        }
        if (record.needsLights == true) {
            // Light values travel only when the program or the camera changed.
            markUniformsLightsNeedsUpdate(uniforms, refreshLights);
        }
        if (fog && m.fog) {
            materials->refreshFogUniforms(found, *fog);
        }
        materials->refreshMaterialUniforms(found, material, _transmissionRenderTarget, _pixelRatio,
                                           _height);
        WebGLUniforms::upload(gl, record.uniformsList, textures.get());
    }

    if (m.uniformsDirty == true && isShaderMaterial(m)) {
        WebGLUniforms::upload(gl, record.uniformsList, textures.get());
        material->uniformsDirty = false;
    }

    // A mesh is never a sprite.
    if (!object.isMesh() && m.kind() == MaterialKind::Sprite) {
        if (auto* sprite = as<Sprite>(&object)) {
            program.getUniforms().setValue(gl, "center", borrowed(sprite->center));
        }
    }

    // Every draw: the object's matrices. A node of the matrix's own GL type takes the matrix as it
    // is; any other goes through its setter, which reports the mismatch.
    const auto upload = [&gl](WebGLUniformsHelper* node, WebGLUniformsHelper* leaf, auto& matrix) {
        if (leaf) {
            setMatrix(*leaf, gl, matrix);
        } else if (node) {
            node->setValue(gl, borrowed(matrix), nullptr);
        }
    };
    // Read through const (a writable read would work out the normal matrix first); the upload
    // only reads it.
    upload(_objectUniforms.modelViewMatrix, _objectUniforms.modelViewLeaf,
           const_cast<math::Matrix4&>(std::as_const(object).modelViewMatrix()));
    if (_objectUniforms.normalMatrix) {
        // Worked out here from a listed draw's model-view matrix, unless read before; the node
        // keeps none for it.
        math::Matrix3 scratch;
        upload(_objectUniforms.normalMatrix, _objectUniforms.normalLeaf,
               const_cast<math::Matrix3&>(object.normalMatrixForDraw(scratch)));
    }
    upload(_objectUniforms.modelMatrix, _objectUniforms.modelLeaf, object.matrixWorld);
}

// --- A material's programs ---

std::shared_ptr<WebGLProgram> WebGLRenderer::getProgram(const std::shared_ptr<Material>& material,
                                                        Object3D* scene,
                                                        const ProgramInputs& inputs) {
    Scene* drawnScene = as<Scene>(scene);
    if (drawnScene == nullptr) {
        drawnScene = _emptyScene.get();
    }
    if (currentRenderState == nullptr) {
        throw kit::StateError("WebGLRenderer.getProgram: no render call is running");
    }
    // The material's record changes, and a compile hook may change anything.
    newDrawEpoch();
    MaterialProperties& record = properties->get(material);
    WebGLLights& lights = currentRenderState->lights;
    const int64_t lightsStateVersion = lights.state.version;

    std::shared_ptr<WebGLParameters> parameters =
            programCache->getParameters(*material, lights.state, inputs);
    const std::string key = programCache->getProgramCacheKey(*parameters);

    record.fog = drawnScene->fog;
    record.envMap = environmentOf(*material);

    if (!record.programs) {
        material->addEventListener("dispose", _materialDisposed);
        record.programs.emplace();
    }

    std::shared_ptr<WebGLProgram> program;
    if (const std::shared_ptr<WebGLProgram>* found = record.programs->find(key)) {
        program = *found;
        if (program == record.currentProgram && record.lightsStateVersion == lightsStateVersion) {
            // Not a draw's choice: the next draw chooses again.
            record.inputs.reset();
            return program;
        }
    } else {
        parameters->uniforms = programCache->getUniforms(*material);
        std::shared_ptr<const WebGLParameters> chosen;
        if (material->compileHook) {
            if (kChecksDraws) {
                // What a later full choice is compared with: it runs no hook.
                chosen = std::make_shared<const WebGLParameters>(*parameters);
            }
            // Like a draw's hook, it runs with no draw held.
            const zgl::DrawsHeld unheld{*_gl, false};
            (*material->compileHook)(*parameters, *this);
        }
        program = programCache->acquireProgram(*parameters, key, std::move(chosen));
        // The cache lookup above may have shifted the record: look it up again.
        MaterialProperties& current = properties->get(material);
        current.programs->set(key, program);
        current.uniforms = *parameters->uniforms;
    }
    MaterialProperties& current = properties->get(material);
    Uniforms& uniforms = current.uniforms;
    // The map may be new (above) and its entries may change (below): what was paired with the
    // records goes, and pairing starts again at the end. Nothing reads the pairs in between.
    current.uniformsList.clear();
    current.uniformsFound.clear();

    if (!isShaderMaterial(*material) || material->clipping.value_or(false)) {
        uniforms.set("clippingPlanes", clipping->planesUniform);
    }

    current.inputs.reset();

    const bool lit = needsLights(*material);
    current.needsLights = lit;
    current.lightsStateVersion = lightsStateVersion;
    if (lit) {
        LightState& lightState = lights.state;
        std::string missing;
        const auto wire = [&](const char* name, kit::Value value) {
            if (std::shared_ptr<Uniform>* found = uniforms.find(name); found && *found) {
                (*found)->value = std::move(value);
            } else {
                missing += missing.empty() ? name : std::string(", ") + name;
            }
        };
        // A shader material written to the light uniforms without `litLights` stops its loops at
        // the arrays' ends, past the black fillers, which add nothing to its lights: its own entry
        // in this record only, as the material's map knows nothing of it.
        const std::shared_ptr<Uniform>* ownStop = material->uniforms.find("litLights");
        const bool suppliesStop = !isShaderMaterial(*material) || (ownStop && *ownStop);
        for (const LightUniform& entry : kLightUniforms) {
            if (entry.list == &LightState::lit && !suppliesStop) {
                uniforms.set(entry.name, Uniform::of(kit::Value(lightState.declared)));
                continue;
            }
            wire(entry.name, kit::Value(lightState.*entry.list));
        }
        wire("ltc_1", kit::Value(lightState.rectAreaLTC1));
        wire("ltc_2", kit::Value(lightState.rectAreaLTC2));
        if (!missing.empty()) {
            kit::console::log("LIB3D.WebGLRenderer: " + material->type + " " + material->name +
                              " needs lights but has no uniforms " + missing +
                              "; they are left out.");
        }
    }

    current.currentProgram = program;
    current.uniformsList = WebGLUniforms::bind(program->getUniforms().seq, uniforms);
    return program;
}

void WebGLRenderer::markUniformsLightsNeedsUpdate(Uniforms& uniforms, bool value) {
    for (const LightUniform& entry : kLightUniforms) {
        if (std::shared_ptr<Uniform>* found = uniforms.find(entry.name); found && *found) {
            (*found)->needsUpdate = value;
        }
    }
}

// --- Disposal ---

void WebGLRenderer::onMaterialDispose(Event& event) {
    auto* target = dynamic_cast<Material*>(event.target);
    if (target == nullptr) {
        return;
    }
    std::shared_ptr<Material> material =
            std::static_pointer_cast<Material>(target->shared_from_this());
    material->removeEventListener("dispose", _materialDisposed);
    deallocateMaterial(material);
}

void WebGLRenderer::deallocateMaterial(const std::shared_ptr<Material>& material) {
    releaseMaterialProgramReferences(material);
    properties->remove(material);
}

void WebGLRenderer::releaseMaterialProgramReferences(const std::shared_ptr<Material>& material) {
    newDrawEpoch();
    MaterialProperties& record = properties->get(material);
    if (record.programs) {
        // Taken out first: a release may reach back into the record.
        auto programs = std::move(*record.programs);
        record.programs.reset();
        for (auto& [key, program] : programs) {
            programCache->releaseProgram(program);
        }
        if (isShaderMaterial(*material)) {
            programCache->releaseShaderCache(*material);
        }
    }
}

// --- compile ---

void WebGLRenderer::compile(const std::shared_ptr<Object3D>& scene,
                            const std::shared_ptr<Camera>& camera) {
    if (!scene || !camera) {
        throw kit::ArgumentError("WebGLRenderer.compile: the scene and the camera are required");
    }
    // The render state it sets up may be the running call's.
    newDrawEpoch();
    struct StatePop {
        WebGLRenderer& renderer;
        ~StatePop() {
            renderer.renderStateStack.pop_back();
            // An outer render call gets its own state back.
            renderer.currentRenderState =
                    renderer.renderStateStack.empty() ? nullptr : renderer.renderStateStack.back();
        }
    };
    WebGLRenderState& renderState = renderStates->get(*scene);
    renderState.init();
    currentRenderState = &renderState;
    renderStateStack.push_back(&renderState);
    StatePop pop{*this};

    scene->traverseVisible([&](Object3D& node) {
        if (as<Light>(&node) && node.layers.test(camera->layers)) {
            auto light = std::static_pointer_cast<Light>(node.shared_from_this());
            renderState.pushLight(light);
            if (node.castShadow) {
                renderState.pushShadow(light);
            }
        }
    });
    renderState.setupLights(lightCountSteps);

    const Scene* drawnScene = as<Scene>(scene.get());
    const auto choose = [&](const std::shared_ptr<Material>& material, const Object3D& node) {
        getProgram(material, scene.get(),
                   programInputs(*material, drawnInputs(node, *material, node.geometry.get()),
                                 drawnScene ? *drawnScene : *_emptyScene));
    };
    scene->traverse([&](Object3D& node) {
        if (const kit::SharedList* shared = node.material.sharedList();
            shared || node.material.kind() == kit::Value::Kind::List) {
            for (const kit::Value& entry : node.material.asList()) {
                if (std::shared_ptr<Material> material = entry.get<Material>()) {
                    choose(material, node);
                }
            }
        } else if (std::shared_ptr<Material> material = node.material.get<Material>()) {
            choose(material, node);
        }
    });
}

std::vector<std::shared_ptr<Object3D>> WebGLRenderer::drawnAhead(Object3D& scene) {
    // The driver's state follows the material, the kind of draw, the facing and the vertex
    // layout: a node like one drawn already adds nothing (the world has many of each).
    std::set<std::string> drawn;
    std::vector<std::shared_ptr<Object3D>> nodes;
    const auto firstOfItsKind = [&drawn](const Object3D& node, const BufferGeometry& geometry) {
        std::string key = std::to_string(reinterpret_cast<uintptr_t>(node.material.heldAddress())) +
                          ' ' + std::to_string(static_cast<int>(node.kind())) +
                          (mirrors(node.matrixWorld) ? " m" : " f") +
                          (geometry.index ? " i" : " a") +
                          (geometry.morphAttributes.empty() ? "" : " t");
        for (const auto& [name, attribute] : geometry.attributes) {
            const ItemLayout layout = attribute->itemLayout();
            key += ' ' + name + ':' + std::to_string(attribute->itemSize) +
                   (attribute->normalized ? "n" : "") + ':' + std::to_string(layout.stride) + ':' +
                   std::to_string(layout.offset) + ':' +
                   (layout.array != nullptr ? typeid(*layout.array).name() : "");
        }
        return drawn.insert(std::move(key)).second;
    };
    scene.traverse([&](Object3D& node) {
        if ((node.isMesh() || as<Points>(&node) || as<Line>(&node)) && node.geometry != nullptr &&
            firstOfItsKind(node, *node.geometry)) {
            nodes.push_back(std::static_pointer_cast<Object3D>(node.shared_from_this()));
        }
    });
    return nodes;
}

void WebGLRenderer::drawAhead(const std::shared_ptr<Object3D>& scene,
                              const std::shared_ptr<Camera>& camera) {
    drawAhead(scene, camera, drawnAhead(*scene), 0, [] { return true; });
}

size_t WebGLRenderer::drawAhead(const std::shared_ptr<Object3D>& scene,
                                const std::shared_ptr<Camera>& camera,
                                const std::vector<std::shared_ptr<Object3D>>& nodes, size_t from,
                                const std::function<bool()>& more) {
    if (!scene || !camera) {
        throw kit::ArgumentError("WebGLRenderer.drawAhead: the scene and the camera are required");
    }
    if (scene->autoUpdate) {
        scene->updateMatrixWorld();
    }
    if (camera->parent() == nullptr) {
        camera->updateMatrixWorld();
    }
    FrameGuard guard(*this, *scene);
    guard.push(renderStates->get(*scene, renderStateStack.size()));
    currentRenderState->init();
    scene->traverseVisible([&](Object3D& node) {
        if (as<Light>(&node) && node.layers.test(camera->layers)) {
            auto light = std::static_pointer_cast<Light>(node.shared_from_this());
            currentRenderState->pushLight(light);
            if (node.castShadow) {
                currentRenderState->pushShadow(light);
            }
        }
    });
    currentRenderState->setupLights(lightCountSteps);
    currentRenderState->setupLightsView(*camera);

    const auto draw = [&](Object3D& node, const std::shared_ptr<BufferGeometry>& geometry,
                          const std::shared_ptr<Material>& material,
                          const std::optional<GeometryGroup>& group) {
        newDrawEpoch();
        node.modelViewMatrixForDraw().multiplyMatrices(camera->matrixWorldInverse,
                                                       node.matrixWorld);
        if (material->transparent && material->side == DoubleSide) {
            drawBuffer(camera, scene.get(), geometry, material, node, group,
                       WebGLState::Faces::back);
        }
        drawBuffer(camera, scene.get(), geometry, material, node, group);
    };
    const auto drawNode = [&](Object3D& node) {
        if (node.isSkinnedMesh()) {
            Skeleton* skeleton = SkinnedMesh::skeletonOf(node);
            if (skeleton == nullptr) {
                return;
            }
            skeleton->update();
        }
        const std::shared_ptr<BufferGeometry> geometry = objects->update(node);
        if (!geometry) {
            return;
        }
        // A few vertices draw in the same state as all of them: the span is cut for a draw of the
        // whole geometry, a group for a group's.
        const DrawSpan span = geometry->drawSpan;
        const DrawSpan few{span.start, std::min<int64_t>(span.count, 6)};
        try {
            if (!node.material.sharedList() && node.material.kind() != kit::Value::Kind::List) {
                if (std::shared_ptr<Material> single = node.material.get<Material>()) {
                    geometry->drawSpan = few;
                    draw(node, geometry, single, std::nullopt);
                }
            } else {
                const kit::List& list = node.material.asList();
                for (size_t i = 0; i < list.size(); ++i) {
                    std::shared_ptr<Material> material = list[i].get<Material>();
                    if (!material) {
                        continue;
                    }
                    if (geometry->groups.empty()) {
                        geometry->drawSpan = few;
                        draw(node, geometry, material, std::nullopt);
                        continue;
                    }
                    for (const GeometryGroup& group : geometry->groups) {
                        if (group.materialIndex == static_cast<int64_t>(i)) {
                            GeometryGroup part = group;
                            part.count = std::min<int64_t>(group.count, 6);
                            geometry->drawSpan = span;
                            draw(node, geometry, material, part);
                            break;
                        }
                    }
                }
            }
        } catch (...) {
            geometry->drawSpan = span;
            throw;
        }
        geometry->drawSpan = span;
    };
    size_t next = from;
    while (next < nodes.size()) {
        Object3D& node = *nodes[next++];
        // One taken out of the graph since is not drawn.
        const Object3D* root = &node;
        while (root->parent() != nullptr) {
            root = root->parent();
        }
        if (root == scene.get()) {
            drawNode(node);
        }
        if (!more()) {
            break;
        }
    }
    bindingStates->resetDefaultState();
    return next;
}

} // namespace lib3d
