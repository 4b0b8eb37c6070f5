#pragma once
// WebGLRenderer: the object through which the game draws. Made once from its options (the GL
// context and the view size); builds its managers in a fixed order, each receiving the ones made
// before it; keeps the logical size, the pixel ratio and the current render target (with cube face
// and mipmap level), and clears whatever framebuffer is bound. The current target's GL objects are
// made on its first selection. A render call walks the scene into a render list, clears to the
// background and draws the opaque, transmissive and transparent lists, choosing and feeding each
// item's program; calls nest (an object's onBeforeRender may render another scene), each with the
// list and lights of its own depth. UI thread only. Owns its managers; shares the GL context and
// the render targets it is given.
// WebGLRenderer.cpp opens with a map of its parts, in the order of a frame's work.
#include "gl/openGL/GlContext.h"
#include "kit/Lifetime.h"
#include "kit/Value.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLProgramInputs.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webxr/WebXRManager.h"
#include "lib3d/textures/RenderTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lib3d {

class BufferGeometry;
class Camera;
class Material;
class Scene;
class Texture;
class CompactValue;
class Fog;
struct BufferRecord;
struct GeometryGroup;
struct GeometryRecord;
struct MaterialProperties;
struct RenderItem;
class WebGLBackground;
class WebGLClipping;
class WebGLMaterials;
class WebGLPrograms;
class WebGLRenderList;
class WebGLRenderLists;
class WebGLRenderState;
class WebGLRenderStates;
class WebGLUniformsHelper;
class Event;
class WebGLExtensions;
class WebGLCapabilities;
class WebGLUtils;
class WebGLInfo;
class WebGLProperties;
class WebGLTextures;
class WebGLAttributes;
class WebGLBindingStates;
class WebGLGeometries;
class WebGLObjects;
class WebGLMorphtargets;
class WebGLBufferRenderer;
class WebGLIndexedBufferRenderer;
class WebGLRenderTarget;
class WebGLCubeMaps;
class WebGLCubeUVMaps;
class WebGLShadowMap;

// The renderer's options. "width", "height" and "gl" have no default; "depth", "stencil",
// "preserveDrawingBuffer", "powerPreference", "failIfMajorPerformanceCaveat" and "canvas" are
// accepted and have no effect; "precision" and "logarithmicDepthBuffer" go to the capabilities.
struct WebGLRendererOptions {
    std::optional<double> width{};
    std::optional<double> height{};
    std::shared_ptr<zgl::GlContext> gl{};
    bool antialias = false;
    bool alpha = false;
    bool premultipliedAlpha = true;
    bool depth = true;
    bool stencil = true;
    bool preserveDrawingBuffer = false;
    std::string powerPreference = "default";
    bool failIfMajorPerformanceCaveat = false;
    kit::Value canvas{};
    std::optional<std::string> precision{};
    bool logarithmicDepthBuffer = false;
};

class WebGLRenderer : public kit::Object, public RendererServices, public WebGLProgramHost {
public:
    struct Debug {
        bool checkShaderErrors = true;
        // Where the checked build (the sanitizer build) reports a draw that took its program choice
        // or vertex input over from the draw before when the full one differs, or that kept, took
        // over or found by its key a program other than a full choice's; unset, the report goes to
        // the error stream and the process aborts.
        std::function<void(const std::string&)> onStaleDraw;
        // For tests of that check: the next draw of the same material takes the choice over even
        // after the epoch moved on, as if a cause of change had been missed.
        bool takeOverAcrossEpochs = false;
    };
    // Whether this build checks every taken-over program choice and vertex input, and the
    // parameters of every kept or taken-over program, against the full one (see
    // Debug::onStaleDraw).
    static bool checksDraws();

    // TypeError when "width" or "height" is missing, ArgumentError without "gl".
    explicit WebGLRenderer(WebGLRendererOptions options);
    ~WebGLRenderer() override;
    WebGLRenderer(const WebGLRenderer&) = delete;
    WebGLRenderer& operator=(const WebGLRenderer&) = delete;

    // Makes the managers; called once, by the constructor.
    void initGLContext();

    // Device pixels per logical pixel; the viewport follows.
    void setPixelRatio(double value);
    // The logical size; the viewport follows.
    void setSize(double width, double height);
    // The logical viewport (0, 0, width, height); GL gets it times the pixel ratio, floored.
    void setViewport(double width, double height);
    // The logical size times the pixel ratio, floored, in `target`.
    math::Vector2& getDrawingBufferSize(math::Vector2& target) const;

    std::shared_ptr<RenderTarget> getRenderTarget() override { return _currentRenderTarget; }
    // Null selects the default framebuffer with the logical viewport and scissor box times the
    // pixel ratio; a target is set up on first use and brings its own viewport and scissor box.
    // A multisampled target draws into its multisampled framebuffer; a cube target into face
    // `activeCubeFace` (0 to 5, RangeError otherwise) at level `activeMipmapLevel`.
    void setRenderTarget(std::shared_ptr<RenderTarget> renderTarget, int activeCubeFace = 0,
                         int activeMipmapLevel = 0) override;
    // One GL clear of the chosen buffers of whatever framebuffer is bound.
    void clear(bool color = true, bool depth = true, bool stencil = true);
    // The GL texture name of the target's colour texture; StateError when the target was never
    // selected (so has none).
    uint32_t getRenderTargetGLTexture(const std::shared_ptr<RenderTarget>& renderTarget);
    // Releases what the managers and the state hold (its placeholder textures); the GL context is
    // left alone.
    void dispose();

    // One render call: `scene` as seen from `camera` into the current render target. Nests. An
    // exception (a shader that does not compile, a throwing callback) leaves the call with its
    // render state and list popped and the uploaded-material and camera marks reset.
    void render(const std::shared_ptr<Object3D>& scene,
                const std::shared_ptr<Camera>& camera) override;
    // Builds, without drawing, the program of every material in the graph under the lights the
    // camera sees.
    void compile(const std::shared_ptr<Object3D>& scene, const std::shared_ptr<Camera>& camera);
    // Draws every material in the graph once, hidden nodes too, each with the state and vertex
    // input of its draws, a triangle or a few vertices of its geometry, into the current render
    // target (a small one of the frame's formats leaves the frame's pixels alone). A GL driver may
    // build code of its own at the first draw of a program in a state it has not met (a software
    // rasteriser compiles it then): drawn ahead, it is built before a frame meets it.
    void drawAhead(const std::shared_ptr<Object3D>& scene, const std::shared_ptr<Camera>& camera);
    // The same in parts: the nodes to draw (one of each material, kind of draw, facing and vertex
    // layout), then those from `from` on, until `more` says no after a node; gives the index of
    // the next node to draw. A node taken out of the graph since is passed over.
    std::vector<std::shared_ptr<Object3D>> drawnAhead(Object3D& scene);
    size_t drawAhead(const std::shared_ptr<Object3D>& scene, const std::shared_ptr<Camera>& camera,
                     const std::vector<std::shared_ptr<Object3D>>& nodes, size_t from,
                     const std::function<bool()>& more);

    // The steps of a render call.
    void projectObject(const std::shared_ptr<Object3D>& object, const Camera& camera,
                       int64_t groupOrder, bool sortObjects);
    void renderScene(WebGLRenderList& renderList, Object3D& scene,
                     const std::shared_ptr<Camera>& camera);
    void renderObjects(const std::vector<RenderItem*>& items, Object3D& scene,
                       const std::shared_ptr<Camera>& camera);
    // Draws the opaque items, without tone mapping, into the transmission target (made on first
    // use, half-float, mipmapped, 4 samples with antialias, of the drawing-buffer size), which
    // transmissive materials then sample; the previous target is selected again.
    void renderTransmissionPass(const std::vector<RenderItem*>& opaqueItems, Object3D& scene,
                                const std::shared_ptr<Camera>& camera);
    void renderObject(Object3D& object, Object3D& scene, const std::shared_ptr<Camera>& camera,
                      const std::shared_ptr<BufferGeometry>& geometry,
                      const std::shared_ptr<Material>& material,
                      const std::optional<GeometryGroup>& group);
    // One draw; a null scene stands for the empty scene. Called from outside the render lists (the
    // shadow map's draws), it takes nothing a draw before checked for still valid.
    void renderBufferDirect(const std::shared_ptr<Camera>& camera, Object3D* scene,
                            const std::shared_ptr<BufferGeometry>& geometry,
                            const std::shared_ptr<Material>& material, Object3D& object,
                            const std::optional<GeometryGroup>& group);

    // The program of a draw, made current, with exactly the uniforms uploaded that changed since
    // the last draw. The object's normal matrix is computed by the list's draws, and only for
    // programs that read it.
    WebGLProgram& setProgram(const std::shared_ptr<Camera>& cameraPtr, Object3D* scene,
                             const std::shared_ptr<BufferGeometry>& geometry,
                             const std::shared_ptr<Material>& material, Object3D& object);
    // The material's program for this draw: one it used before with the same key, or one from the
    // program cache; wires its light uniforms to the live light state.
    std::shared_ptr<WebGLProgram> getProgram(const std::shared_ptr<Material>& material,
                                             Object3D* scene, const ProgramInputs& inputs);
    // The environment texture a material samples, through the cache of its kind (null while the
    // source is not ready).
    std::shared_ptr<Texture> environmentOf(const Material& material);
    static void markUniformsLightsNeedsUpdate(Uniforms& uniforms, bool value);
    void onMaterialDispose(Event& event);
    void deallocateMaterial(const std::shared_ptr<Material>& material);
    void releaseMaterialProgramReferences(const std::shared_ptr<Material>& material);

    // As programs see their renderer.
    std::shared_ptr<zgl::GlContext> getContext() override { return _gl; }
    Settings programSettings() const override;

    double width() const { return _width; }
    double height() const { return _height; }

    WebGLRendererOptions parameters;
    WebGLRenderList* currentRenderList = nullptr;
    WebGLRenderState* currentRenderState = nullptr;
    std::vector<WebGLRenderList*> renderListStack;
    std::vector<WebGLRenderState*> renderStateStack;
    bool alpha = false;
    bool antialias = false;
    bool premultipliedAlpha = true;
    Debug debug;
    bool autoClear = true;
    bool autoClearColor = true;
    bool autoClearDepth = true;
    bool autoClearStencil = true;
    bool sortObjects = true;
    std::vector<math::Plane> clippingPlanes;
    bool localClippingEnabled = false;
    int outputEncoding = 3000;
    bool physicallyCorrectLights = false;
    double toneMappingExposure = 1.0;

    double _width = 0;
    double _height = 0;
    math::Vector4 _viewport;
    math::Vector4 _scissor;
    bool _scissorTest = false;
    int _currentActiveCubeFace = 0;
    int _currentActiveMipmapLevel = 0;
    std::shared_ptr<RenderTarget> _currentRenderTarget;
    int64_t _currentMaterialId = -1;
    std::shared_ptr<Camera> _currentCamera;
    math::Vector4 _currentViewport{0, 0, 0, 1};
    math::Vector4 _currentScissor{0, 0, 0, 1};
    std::optional<bool> _currentScissorTest; // none until the first setRenderTarget
    double _pixelRatio = 1.0;
    math::Frustum _frustum;
    bool _clippingEnabled = false;
    bool _localClippingEnabled = false;
    std::shared_ptr<WebGLRenderTarget> _transmissionRenderTarget;
    math::Matrix4 _projScreenMatrix;
    math::Vector2 _vector2;
    math::Vector3 _vector3;
    std::shared_ptr<Scene> _emptyScene;
    std::shared_ptr<zgl::GlContext> _gl;

    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::shared_ptr<WebGLUtils> utils;
    std::shared_ptr<WebGLState> state;
    std::shared_ptr<WebGLInfo> info;
    std::shared_ptr<WebGLProperties> properties;
    std::shared_ptr<WebGLTextures> textures;
    std::shared_ptr<WebGLCubeMaps> cubemaps;
    std::shared_ptr<WebGLCubeUVMaps> cubeuvmaps;
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLBindingStates> bindingStates;
    std::shared_ptr<WebGLGeometries> geometries;
    std::shared_ptr<WebGLObjects> objects;
    std::shared_ptr<WebGLMorphtargets> morphtargets;
    std::shared_ptr<WebGLBufferRenderer> bufferRenderer;
    std::shared_ptr<WebGLIndexedBufferRenderer> indexedBufferRenderer;
    std::shared_ptr<WebGLClipping> clipping;
    std::shared_ptr<WebGLPrograms> programCache;
    std::shared_ptr<WebGLMaterials> materials;
    std::shared_ptr<WebGLRenderLists> renderLists;
    std::shared_ptr<WebGLRenderStates> renderStates;
    std::shared_ptr<WebGLBackground> background;
    WebXRManager xr;
    std::shared_ptr<WebGLShadowMap> shadowMap;

private:
    class FrameGuard;
    struct EpochGuard {
        WebGLRenderer& renderer;
        ~EpochGuard() { renderer.newDrawEpoch(); }
    };
    // A draw of the list: the object's hook, its draw matrices, one draw or two (double-sided
    // transparency).
    void drawListed(Object3D& object, Object3D& scene, const std::shared_ptr<Camera>& camera,
                    const std::shared_ptr<BufferGeometry>& geometry,
                    const std::shared_ptr<Material>& material,
                    const std::optional<GeometryGroup>& group);
    // The draw itself and its program choice, shared by the list's draws and the public entries.
    void drawBuffer(const std::shared_ptr<Camera>& camera, Object3D* scene,
                    const std::shared_ptr<BufferGeometry>& geometry,
                    const std::shared_ptr<Material>& material, Object3D& object,
                    const std::optional<GeometryGroup>& group,
                    WebGLState::Faces faces = WebGLState::Faces::material);
    // A draw's vertex input once set up: the bound binding state, the index's buffer record (null
    // when not indexed) and the number of items (indices or vertices) there are to draw.
    struct VertexInput {
        const void* bindingState = nullptr;
        BufferRecord* indexRecord = nullptr;
        int64_t count = 0;
        bool operator==(const VertexInput&) const = default;
    };
    // The draw's vertex input: the draw before's when it stands (see LastDraw), else set up in
    // full. None when there is nothing to draw.
    std::optional<VertexInput> vertexInput(Object3D& object, const Material& material,
                                           WebGLProgram& program,
                                           const std::shared_ptr<BufferGeometry>& geometry,
                                           bool programReused, int64_t& rangeFactor);
    // The vertex input of a draw set up in full: its index (the wireframe one when drawn so) and
    // item count, the morph targets' uploads and the binding. False when there is nothing to
    // draw.
    bool setupDraw(Object3D& object, const Material& material, WebGLProgram& program,
                   const std::shared_ptr<BufferGeometry>& geometry, GeometryRecord* record,
                   VertexInput& input, int64_t& rangeFactor);
    WebGLProgram& prepareProgram(const std::shared_ptr<Camera>& cameraPtr, Object3D* scene,
                                 const std::shared_ptr<BufferGeometry>& geometry,
                                 const std::shared_ptr<Material>& material, Object3D& object);
    // Everything the program choice of a draw depends on besides the material's version; the
    // clipping state must be set for the material first.
    ProgramInputs programInputs(const Material& material, const ProgramInputs::Drawn& drawn,
                                const Scene& scene);
    // The checked build's test of a draw that took the draw before's choice or vertex input over.
    void checkTakenOverProgram(const Material& material, const Object3D& object, Object3D* scene,
                               const ProgramInputs::Drawn& drawn, const WebGLProgram& program);
    // The checked build's test of a draw that keeps, takes over or finds by key a program: a full
    // choice with these inputs makes the program (the texts and attribute GL is given, and the
    // compile hook's key) that the choice it was built from makes.
    void checkProgramKey(const Material& material, const Object3D& object,
                         const ProgramInputs& inputs, const WebGLProgram& program);
    void checkTakenOverVertexInput(const Material& material,
                                   const std::shared_ptr<BufferGeometry>& geometry,
                                   const Object3D& object, WebGLProgram& program);
    // Whether the geometry's steady record (binding nothing) vouches for `input`: only such an
    // input may be taken over by a later draw.
    bool steadyRecordVouches(const Material& material,
                             const std::shared_ptr<BufferGeometry>& geometry, WebGLProgram& program,
                             const VertexInput& input);
    // Hands the report of such a draw, naming the object and the material before `fault`, to
    // debug.onStaleDraw, or prints it and aborts.
    void reportStaleDraw(const Material& material, const Object3D& object,
                         const std::string& fault);
    // What every draw uploads after the program choice: the object's shadow flag, the material's
    // uniforms when refreshed or dirty, a sprite's centre and the object's matrices.
    void uploadObjectUniforms(WebGLProgram& program, MaterialProperties& record,
                              const std::shared_ptr<Material>& material, Object3D& object,
                              bool refreshMaterial, bool refreshLights, const Fog* fog);
    // Whatever may have changed what a draw checked (code of the game's own ran, a render call or
    // a list began or ended, a target was selected, a program chosen, a material released) moves
    // this on, and a draw checked in an earlier epoch is checked again in full.
    void newDrawEpoch() { ++_drawEpoch; }

    // What the last draw of a list checked and applied. The next draw of the same material in the
    // same epoch, with no upload callback run since, knows its program choice, the program's
    // material uniforms and the material's GL state to hold still: of the program's inputs only
    // what comes with its object and geometry can differ (see prepareProgram). With the same
    // geometry too, the vertex input is as the draw before left it.
    struct LastDraw {
        uint64_t epoch = 0;
        uint64_t callbacksRun = 0;
        const Material* material = nullptr;
        const Object3D* scene = nullptr;
        MaterialProperties* record = nullptr;
        WebGLProgram* program = nullptr;
        ProgramInputs::Drawn drawn;
        // Applied by state->setMaterial for the material.
        bool frontFaceCW = false;
        WebGLState::Faces faces = WebGLState::Faces::material;
        // The geometry whose vertex input `vertex` is, when its steady record vouches for it (see
        // vertexInput); null otherwise.
        const BufferGeometry* geometry = nullptr;
        VertexInput vertex;
    };
    uint64_t _drawEpoch = 1;
    LastDraw _lastDraw;
    // Whether the draw under way was taken over from the draw before (set by prepareProgram).
    bool _drawReused = false;
    // The nodes of the object-matrix uniforms of the last program drawn with (by address and id,
    // so a new program at a reused address is looked up afresh); null where the program has none.
    struct ObjectUniforms {
        const WebGLProgram* program = nullptr;
        int64_t programId = -1;
        WebGLUniformsHelper* modelViewMatrix = nullptr;
        WebGLUniformsHelper* normalMatrix = nullptr;
        WebGLUniformsHelper* modelMatrix = nullptr;
        // The same nodes when they are plain leaves of the matrix's type (see setMatrix).
        WebGLUniformsHelper* modelViewLeaf = nullptr;
        WebGLUniformsHelper* normalLeaf = nullptr;
        WebGLUniformsHelper* modelLeaf = nullptr;
        // Sent on a change of material (the shadow flag also on a change of the object's): found
        // once here rather than by name on every such draw.
        WebGLUniformsHelper* receiveShadow = nullptr;
        WebGLUniformsHelper* toneMappingExposure = nullptr;
    };
    ObjectUniforms _objectUniforms;
    // The material the walk last found in an object's material value, held during the walk only:
    // the next object holding the same one is spared the type check and the copy. Being held, no
    // other object can take its address meanwhile.
    std::shared_ptr<Material> _walkedMaterial;
    const std::shared_ptr<Material>& materialIn(const CompactValue& value);
    // The node's geometry brought up to date for this frame (objects->update), unless the node
    // walked before brought the same one up to date with no upload callback run since.
    const std::shared_ptr<BufferGeometry>& walkedGeometry(const Object3D& node);
    const BufferGeometry* _walkedGeometry = nullptr;
    uint64_t _walkedCallbacksRun = 0;
    // The ids of the skinned meshes without a skeleton already reported.
    std::set<int64_t> _unskinnedReported;

public:
    // How the point and spot light counts that programs are built for follow the lit lights, in
    // every render state's lights from the next render or compile on. Among the last members, so
    // that the ones each draw reads keep their places.
    LightCountSteps lightCountSteps;

private:
    // The material "dispose" listener, and the token it checks before it reaches the renderer.
    // Last, so that the token ends first when the renderer goes.
    Listener _materialDisposed;
    kit::Lifetime _alive;
};

} // namespace lib3d
