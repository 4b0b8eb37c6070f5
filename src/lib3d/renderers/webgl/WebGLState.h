#pragma once
// WebGLState: the renderer's one gateway for GL state that changes per draw (capabilities, program,
// framebuffer bindings and draw buffers, texture unit and bindings, viewport and scissor, blending,
// face culling, depth, stencil, colour mask, line width, polygon offset). Each request is compared
// with a copy of what GL was last given and reaches GL only on a change; a cached item that is none
// (or absent) makes the next request reach GL. The caches are right only while every GL call of
// these kinds goes through this object. Owns its three buffer objects and two placeholder textures
// (1x1 transparent black, bound when a texture without a GL texture is asked for); holds the GL
// context and capabilities shared with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/math/Vector4.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lib3d {

class Material;
class ImageElement;
class RenderTarget;
class WebGLCapabilities;

using CapabilitySwitch = std::function<void(int)>;

// What the three buffer objects share: the GL context, the owning state's capability switches, so
// that the capability cache stays in one place, and its count of cache changes.
class StateBuffer {
public:
    StateBuffer(std::shared_ptr<zgl::GlContext> gl, CapabilitySwitch enable,
                CapabilitySwitch disable, uint64_t& changes)
        : gl(std::move(gl)), enable(std::move(enable)), disable(std::move(disable)),
          changes(&changes) {}

    std::shared_ptr<zgl::GlContext> gl;
    CapabilitySwitch enable;
    CapabilitySwitch disable;
    // Counted up by every change of a cached value (see WebGLState::setMaterial).
    uint64_t* changes;
};

// Colour write mask and clear colour.
class ColorBuffer : public StateBuffer {
public:
    using StateBuffer::StateBuffer;

    void setMask(bool colorMask);
    // With premultipliedAlpha, r, g and b are multiplied by a first.
    void setClear(double r, double g, double b, double a, bool premultipliedAlpha = false);
    void reset();

    math::Vector4 color{0, 0, 0, 1}; // the working clear colour
    std::optional<bool> currentColorMask;
    math::Vector4 currentColorClear{0, 0, 0, 0};
};

// Depth test, write mask, function and clear depth.
class DepthBuffer : public StateBuffer {
public:
    using StateBuffer::StateBuffer;

    void setTest(bool depthTest);
    void setMask(bool depthMask);
    void setFunc(int depthFunc);
    void setClear(double depth);
    void reset();

    std::optional<bool> currentDepthMask;
    std::optional<int> currentDepthFunc;
    std::optional<double> currentDepthClear;
};

// Stencil test, write mask, function, operations and clear value. The function and operations are
// GL enums already and reach GL unconverted.
class StencilBuffer : public StateBuffer {
public:
    using StateBuffer::StateBuffer;

    void setTest(bool stencilTest);
    void setMask(uint32_t stencilMask);
    void setFunc(int stencilFunc, int stencilRef, uint32_t stencilMask);
    void setOp(int stencilFail, int stencilZFail, int stencilZPass);
    void setClear(int stencil);
    void reset();

    std::optional<uint32_t> currentStencilMask;
    std::optional<int> currentStencilFunc;
    std::optional<int> currentStencilRef;
    std::optional<uint32_t> currentStencilFuncMask;
    std::optional<int> currentStencilFail;
    std::optional<int> currentStencilZFail;
    std::optional<int> currentStencilZPass;
    std::optional<int> currentStencilClear;
};

class WebGLState {
public:
    // The texture last bound on a unit (read by nothing; kept for diagnostics).
    struct BoundTexture {
        std::optional<int> type;
        std::optional<uint32_t> texture;
    };
    struct Buffers {
        ColorBuffer& color;
        DepthBuffer& depth;
        StencilBuffer& stencil;
    };

    // Desktop GL's switch for encoding colour on write into sRGB attachments; not among the GL
    // layer's constants.
    static constexpr int FRAMEBUFFER_SRGB = 36281;

    // Puts GL back to the known start first (as `reset`), so that a context another renderer
    // drew with leaves nothing behind; then makes the placeholder textures and sets GL's clear
    // values, depth test and culling.
    WebGLState(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLCapabilities> capabilities);
    WebGLState(const WebGLState&) = delete;
    WebGLState& operator=(const WebGLState&) = delete;

    void enable(int id);
    void disable(int id);
    void setScissorTest(bool on);
    // Linear colour written to an sRGB attachment is encoded while on.
    void setFramebufferSRGB(bool on);
    // True when a GL call was made.
    bool useProgram(uint32_t program);
    // None binds the default framebuffer. True when a GL call was made.
    bool bindFramebuffer(int target, std::optional<uint32_t> framebuffer);
    // The draw-buffer list of the framebuffer just bound: COLOR_ATTACHMENT0 for a render target,
    // BACK for the default framebuffer.
    void drawBuffers(const RenderTarget* renderTarget, std::optional<uint32_t> framebuffer);
    // None makes the last unit active.
    void activeTexture(std::optional<int> unit = std::nullopt);
    // Always reaches GL. None binds the target's placeholder (0 where it has none).
    void bindTexture(int target, std::optional<uint32_t> texture);
    // A placeholder texture of `count` 1x1 images on target, target + 1, ...
    uint32_t createTexture(int type, int target, int count);
    void viewport(const math::Vector4& v);
    void scissor(const math::Vector4& v);
    Buffers buffers() { return {colorBuffer, depthBuffer, stencilBuffer}; }

    void setBlending(int blending, std::optional<int> blendEquation = std::nullopt,
                     std::optional<int> blendSrc = std::nullopt,
                     std::optional<int> blendDst = std::nullopt,
                     std::optional<int> blendEquationAlpha = std::nullopt,
                     std::optional<int> blendSrcAlpha = std::nullopt,
                     std::optional<int> blendDstAlpha = std::nullopt,
                     std::optional<bool> premultipliedAlpha = std::nullopt);
    // Which faces a draw shows: those the material's side gives, or, for a double-sided material
    // drawn in two passes, only its back or only its front faces. A pass culls the other faces
    // and leaves the front face as it is, so the double-sided program sees each face as it faces.
    enum class Faces : uint8_t { material, back, front };
    // frontFaceCW: the drawn mesh's world matrix mirrors (negative determinant).
    void setMaterial(const Material& material, bool frontFaceCW = false,
                     Faces faces = Faces::material);
    // Whether what the last setMaterial applied is still in force (nothing cached changed since,
    // and its blending was not refused): asked again for the same material in the same state, it
    // would send nothing.
    bool materialApplied() const { return appliedMaterial_ && appliedChanges_ == changes; }
    void setFlipSided(bool flipSided);
    // Culling on, of the back (BACK) or the front (FRONT) faces.
    void setCullFace(int face);
    void setLineWidth(double width);
    void setPolygonOffset(bool polygonOffset, double factor = 0, double units = 0);

    // Texture uploads, passed on to GL with the fixed values every caller uses.
    void texImage2D(int target, int level, int internalFormat, int width, int height, int border,
                    int format, int type, const zgl::GlPixels& pixels);
    void texImage3D(int target, int level, int internalFormat, int width, int height, int depth,
                    int border, int format, int type, const zgl::GlPixels& pixels);
    void texSubImage2D(int target, int level, int xoffset, int yoffset, int width, int height,
                       int format, int type, const zgl::GlPixels& pixels);
    void texSubImage2D_IF(int format, int type, const ImageElement& image);
    void texSubImage3D(int target, int level, int xoffset, int yoffset, int zoffset, int width,
                       int height, int depth, int format, int type, const zgl::GlPixels& pixels);
    void texStorage2D(int target, int levels, int internalFormat, int width, int height);
    void texStorage3D(int target, int levels, int internalFormat, int width, int height, int depth);

    // GL and every cache back to a known start (after someone else drew with the context).
    void reset();

    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLCapabilities> capabilities;
    // Counted up by every change of a cached capability, blending, face, line, polygon-offset,
    // depth, stencil or colour-mask value, by this object or its buffers.
    uint64_t changes = 0;
    ColorBuffer colorBuffer;
    DepthBuffer depthBuffer;
    StencilBuffer stencilBuffer;
    int maxTextures = 0;
    std::map<int, uint32_t> emptyTextures;
    // Per capability enum, the state last set (absent: not yet set). Eight capabilities at most are
    // switched, so a scan of a short list beats hashing.
    std::vector<std::pair<int, bool>> enabledCapabilities;
    std::map<int, std::optional<uint32_t>> currentBoundFramebuffers;
    // Per framebuffer name (draw buffers are per framebuffer object, and a deleted name's successor
    // starts with GL's own default, COLOR_ATTACHMENT0).
    std::unordered_map<uint32_t, std::vector<int>> currentDrawbuffers;
    std::vector<int> defaultDrawbuffers;
    std::optional<uint32_t> currentProgram;

    bool currentBlendingEnabled = false;
    std::optional<int> currentBlending;
    std::optional<int> currentBlendEquation;
    std::optional<int> currentBlendSrc;
    std::optional<int> currentBlendDst;
    std::optional<int> currentBlendEquationAlpha;
    std::optional<int> currentBlendSrcAlpha;
    std::optional<int> currentBlendDstAlpha;
    std::optional<bool> currentPremultipliedAlpha;
    std::optional<bool> currentFlipSided = false;
    std::optional<int> currentCullFace;
    std::optional<double> currentLineWidth;
    std::optional<double> currentPolygonOffsetFactor;
    std::optional<double> currentPolygonOffsetUnits;

    std::optional<int> currentTextureSlot;
    std::unordered_map<int, BoundTexture> currentBoundTextures;
    math::Vector4 currentScissor{0, 0, 0, 1};
    math::Vector4 currentViewport{0, 0, 0, 1};

    // The blend tables: library equation or factor to GL enum; none outside the tables.
    static std::optional<int> equationToGL(int equation);
    static std::optional<int> factorToGL(int factor);

private:
    // The entry of `id` in enabledCapabilities, made with `initial` when absent.
    bool& capability(int id, bool initial);
    // setMaterial's requests, each through its cache.
    void applyMaterial(const Material& material, bool frontFaceCW, Faces faces);
    // Where the entries of the capabilities every draw sets were last found in
    // enabledCapabilities (-1: not yet); checked against the entry's key before use, so a cleared
    // or rebuilt list only costs a scan.
    int knownEntries_[6] = {-1, -1, -1, -1, -1, -1};

    // What setMaterial reads of a material, with the mirroring of the drawn mesh.
    struct MaterialState {
        int side;
        int blending;
        int blendEquation;
        int blendSrc;
        int blendDst;
        std::optional<int> blendSrcAlpha;
        std::optional<int> blendDstAlpha;
        int depthFunc;
        int stencilWriteMask;
        int stencilFunc;
        int stencilRef;
        int stencilFuncMask;
        int stencilFail;
        int stencilZFail;
        int stencilZPass;
        double polygonOffsetFactor;
        double polygonOffsetUnits;
        bool transparent;
        bool premultipliedAlpha;
        bool depthTest;
        bool depthWrite;
        bool colorWrite;
        bool stencilWrite;
        bool polygonOffset;
        bool frontFaceCW;
        Faces faces;
        // Whether the record is what setMaterial would make of the material and the flags.
        bool matches(const Material& material, bool cw, Faces drawn) const;
    };
    // The state setMaterial last applied and the change count just after: asked for again with
    // nothing changed since, every comparison would find GL as it is. None after a request that
    // only logged (it logs again).
    std::optional<MaterialState> appliedMaterial_;
    uint64_t appliedChanges_ = 0;
    // Set by a blending request that only logged.
    bool blendingRefused_ = false;
};

} // namespace lib3d
