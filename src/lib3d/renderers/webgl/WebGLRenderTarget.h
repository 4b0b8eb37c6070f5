#pragma once
// The renderer's off-screen targets. A WebGLRenderTarget is a plain scene-side object: its colour
// texture (an image of the target's size without pixels), a depth-buffer switch, its viewport and
// scissor box and a sample count, taken from its options. The renderer's texture manager gives it
// framebuffers and renderbuffers when it is first selected and frees them on its "dispose".
// A WebGLMultisampleRenderTarget draws with 4 samples unless told otherwise and is resolved into
// its texture after each render; a WebGLCubeRenderTarget has six square faces over a cube texture.
// Targets and their textures are shared (`shared_ptr`); a clone shares its options object.
#include "kit/Value.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/textures/RenderTarget.h"

#include <memory>
#include <optional>

namespace lib3d {

class DepthTexture;
class Texture;
class WebGLRenderer;

// The 17 optional settings of a render target. A null setting leaves the texture (or the target)
// at its own default.
struct WebGLRenderTargetOptions {
    std::optional<int> wrapS{};
    std::optional<int> wrapT{};
    std::optional<int> magFilter{};
    std::optional<int> minFilter{}; // none: the target's texture takes LinearFilter
    std::optional<int> format{};
    std::optional<int> type{};
    std::optional<int> anisotropy{};
    std::optional<bool> depthBuffer{}; // none: the target takes true
    std::optional<int> mapping{};
    bool stencilBuffer = false; // never read from a map
    bool generateMipmaps = false;
    std::shared_ptr<DepthTexture> depthTexture{};
    std::optional<int> encoding{};
    bool useMultisampleRenderToTexture = false;
    bool ignoreDepth = false;
    bool useRenderToTexture = false;
    std::optional<int> samples{};

    // From a string-keyed map: an absent or null key keeps the default; a value of another type
    // than the field's is a kit::TypeError naming the key. Other keys are ignored.
    static WebGLRenderTargetOptions fromMap(const kit::Map& map);
    // The 17 keys in declared order, nulls included.
    kit::Map toJSON() const;
};

class WebGLRenderTarget : public RenderTarget {
public:
    // No options: options from an empty map.
    WebGLRenderTarget(int width, int height,
                      std::shared_ptr<WebGLRenderTargetOptions> options = nullptr);
    ~WebGLRenderTarget() override = default;

    // A new size drops the GL objects of the old one (through "dispose"); the viewport and scissor
    // box become (0, 0, width, height) in any case.
    void setSize(int width, int height);
    // A new target of this one's kind, size and options object, then `copy` of this one.
    virtual std::shared_ptr<WebGLRenderTarget> clone() const;
    // Size, viewport, scissor box, depth and stencil switches and sample count of `source`, and a
    // clone of its texture over a new source that shows the same image. The scissor test stays.
    virtual WebGLRenderTarget& copy(const WebGLRenderTarget& source);
    // Fires "dispose" (the renderer frees the GL objects) and disposes the texture, whose image
    // (no pixels, only the size) stays, so that the target can be selected and set up again.
    void dispose() override;

    std::shared_ptr<WebGLRenderTargetOptions> options;

protected:
    // Marks `texture` as a render-target texture with the options' mipmap and minFilter settings.
    void markTargetTexture(Texture& texture) const;
};

class WebGLMultisampleRenderTarget : public WebGLRenderTarget {
public:
    // 4 samples, whatever the options say; `setSamples` changes it without a warning.
    WebGLMultisampleRenderTarget(int width, int height,
                                 std::shared_ptr<WebGLRenderTargetOptions> options = nullptr);

    void setSamples(int value) override { samples_ = value; }
    std::shared_ptr<WebGLRenderTarget> clone() const override;
    WebGLRenderTarget& copy(const WebGLRenderTarget& source) override;
};

// Six square faces of `size` over a cube texture whose six images are one image element; the
// renderer gives it one framebuffer per face. Never multisampled.
class WebGLCubeRenderTarget : public WebGLRenderTarget {
public:
    explicit WebGLCubeRenderTarget(int size,
                                   std::shared_ptr<WebGLRenderTargetOptions> options = nullptr);

    bool isCubeRenderTarget() const override { return true; }

    // Draws an equirectangular texture into the six faces (a cube camera inside a back-sided box
    // that samples it), taking over its texel type, encoding, mipmap switch and filters. The
    // source's minFilter is the same afterwards; the renderer is left on its previous target.
    WebGLCubeRenderTarget& fromEquirectangularTexture(WebGLRenderer& renderer,
                                                      const std::shared_ptr<Texture>& texture);
    // Clears the chosen buffers of every face, then selects the renderer's previous target again.
    void clear(WebGLRenderer& renderer, bool color = true, bool depth = true, bool stencil = true);
};

} // namespace lib3d
