#pragma once
// WebGLRenderer: the object through which the game draws. Made once from its options (the GL
// context and the view size); builds its managers in a fixed order, each receiving the ones made
// before it; keeps the logical size, the pixel ratio and the current render target (with cube face
// and mipmap level), and clears whatever framebuffer is bound. The current target's GL objects are
// made on its first selection. UI thread only. Owns its managers; shares the GL context and the
// render targets it is given.
#include "gl/openGL/GlContext.h"
#include "kit/Value.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/renderers/webxr/WebXRManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {

class Scene;
class WebGLExtensions;
class WebGLCapabilities;
class WebGLUtils;
class WebGLState;
class WebGLInfo;
class WebGLProperties;
class WebGLTextures;
class WebGLAttributes;
class WebGLBindingStates;
class WebGLGeometries;
class WebGLObjects;
class WebGLBufferRenderer;
class WebGLIndexedBufferRenderer;
class WebGLRenderTarget;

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

class WebGLRenderer : public kit::Object, public RendererServices {
public:
    struct Debug {
        bool checkShaderErrors = true;
    };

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
    // Releases what the managers hold; the GL context is left alone.
    void dispose();

    // Drawing a frame is not part of this renderer yet: UnsupportedError.
    void render(const std::shared_ptr<Object3D>& scene,
                const std::shared_ptr<Camera>& camera) override;

    double width() const { return _width; }
    double height() const { return _height; }

    WebGLRendererOptions parameters;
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
    std::shared_ptr<WebGLAttributes> attributes;
    std::shared_ptr<WebGLBindingStates> bindingStates;
    std::shared_ptr<WebGLGeometries> geometries;
    std::shared_ptr<WebGLObjects> objects;
    std::shared_ptr<WebGLBufferRenderer> bufferRenderer;
    std::shared_ptr<WebGLIndexedBufferRenderer> indexedBufferRenderer;
    WebXRManager xr;
};

} // namespace lib3d
