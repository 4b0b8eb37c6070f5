#pragma once
// WebGLTextures: the renderer's one texture manager. Turns a Texture into a GL texture object and
// binds it on the texture unit a sampler uniform asks for. Textures that show the same Source with
// the same sampling and format settings share one GL texture (a shared entry counting its users);
// pixels cross to GL only when the source's version moved on or the GL texture is new. Storage is
// immutable, allocated once per GL texture and refilled by sub-image uploads; a new size, level
// count or internal format moves the entry to a new GL texture. An image that GL could not read
// whole (too short for its size, format and alignment, or larger than the GPU's limit) is skipped
// with one console line and the placeholder stays bound. GL textures are given back on the
// texture's "dispose", and also for textures and sources dropped without it (at the next frame).
// Holds the GL context and the managers shared with the renderer.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/WeakMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lib3d {

class Texture;
class Source;
class RenderTarget;
class ImageElement;
class WebGLExtensions;
class WebGLState;
class WebGLProperties;
class WebGLCapabilities;
class WebGLUtils;
class WebGLInfo;
struct TextureProperties;
struct RenderTargetProperties;

// One GL texture shared by every texture with the same source and cache key.
struct TextureEntry {
    // The immutable storage given to a GL texture.
    struct Storage {
        int levels = 0;
        int internalFormat = 0;
        int width = 0;
        int height = 0;
        int depth = 0;
        bool operator==(const Storage&) const = default;
    };

    uint32_t texture = 0;
    int64_t usedTimes = 0;
    std::optional<Storage> storage; // none until the first upload pass allocates it
};

class WebGLTextures : public std::enable_shared_from_this<WebGLTextures> {
public:
    WebGLTextures(std::shared_ptr<zgl::GlContext> gl, std::shared_ptr<WebGLExtensions> extensions,
                  std::shared_ptr<WebGLState> state, std::shared_ptr<WebGLProperties> properties,
                  std::shared_ptr<WebGLCapabilities> capabilities,
                  std::shared_ptr<WebGLUtils> utils, std::shared_ptr<WebGLInfo> info);
    ~WebGLTextures();
    WebGLTextures(const WebGLTextures&) = delete;
    WebGLTextures& operator=(const WebGLTextures&) = delete;

    // --- Texture units ---
    // The next unit (0, 1, 2 ... since the last reset); past the GPU's count a console line, and
    // the unit is handed out all the same.
    int allocateTextureUnit();
    void resetTextureUnits();
    // The texture of a sampler uniform on `unit` (a plain index; GL's unit is TEXTURE0 + unit): an
    // upload pass when the texture's version moved on, else the unit made active and the texture's
    // GL texture (or the target's placeholder) bound.
    void setTexture2D(const std::shared_ptr<Texture>& texture, int unit);
    void setTexture2DArray(const std::shared_ptr<Texture>& texture, int unit);
    void setTexture3D(const std::shared_ptr<Texture>& texture, int unit);
    void setTextureCube(const std::shared_ptr<Texture>& texture, int unit);

    // --- Upload ---
    // Upload pass of a 2D, 2D-array or 3D texture on unit `slot`; leaves it bound there.
    void uploadTexture(TextureProperties& textureProperties,
                       const std::shared_ptr<Texture>& texture, int slot);
    // Upload pass of a cube texture of six square images of one size.
    void uploadCubeTexture(TextureProperties& textureProperties,
                           const std::shared_ptr<Texture>& texture, int slot);
    // Attaches the texture to its shared GL texture; true when the GL texture is new.
    bool initTexture(TextureProperties& textureProperties, const std::shared_ptr<Texture>& texture);
    static std::string getTextureCacheKey(const Texture& texture);
    // Wrapping, filters and anisotropy of the texture bound on textureType.
    void setTextureParameters(int textureType, const Texture& texture,
                              TextureProperties& textureProperties, bool supportsMips);
    static int filterFallback(int filter);
    static int getInternalFormat(int glFormat, int glType, int encoding);
    static int getMipLevels(const Texture& texture, const ImageElement& image, bool supportsMips);
    void generateMipmap(int target);
    // Console lines about encodings; the image goes on unchanged.
    const ImageElement& verifyColorSpace(const Texture& texture, const ImageElement& image);
    // Images are never scaled.
    static const ImageElement& resizeImage(const ImageElement& image, int maxSize) {
        (void)maxSize;
        return image;
    }
    // Deletes the texture's GL texture and its shared entry.
    void deleteTexture(const std::shared_ptr<Texture>& texture);
    void deallocateTexture(const std::shared_ptr<Texture>& texture);
    void onTextureDispose(Event& event);
    // Gives back the GL textures of textures (and the GL objects of render targets) dropped
    // without "dispose". Runs by itself at the first unit reset of each frame.
    void releaseDropped();

    // --- Render targets ---
    // Makes every GL object of the target at its current size: its colour texture (level 0), one
    // framebuffer (six for a cube target), a DEPTH_COMPONENT16 renderbuffer per framebuffer with
    // `depthBuffer`, and for a sample count above 0 a second framebuffer with multisampled colour
    // and depth renderbuffers, which the renderer draws into. ArgumentError, before any GL object
    // is made, when the texture's format or type has no GL form.
    void setupRenderTarget(const std::shared_ptr<RenderTarget>& renderTarget);
    // Allocates level 0 of the colour texture on textureTarget and attaches it to
    // COLOR_ATTACHMENT0 of framebuffer.
    void setupFrameBufferTexture(uint32_t framebuffer, const RenderTarget& renderTarget,
                                 const Texture& texture, int textureTarget);
    // The single-sample depth renderbuffer(s) of the target's framebuffer(s).
    void setupDepthRenderbuffer(const std::shared_ptr<RenderTarget>& renderTarget);
    // Storage of one renderbuffer; a depth renderbuffer is attached to the bound framebuffer.
    void setupRenderBufferStorage(uint32_t renderbuffer, const RenderTarget& renderTarget,
                                  bool isMultisample);
    // The target's sample count within the GPU's limit.
    int getRenderTargetSamples(const RenderTarget& renderTarget) const;
    // Multisampled rendering straight into a texture is a mobile extension no desktop driver
    // offers: never used.
    bool useMultisampledRenderToTexture(const RenderTarget&) const { return false; }
    void rebindTextures(const std::shared_ptr<RenderTarget>& renderTarget, bool colorTexture,
                        bool depthTexture);
    // Copies the multisampled colour into the texture (one NEAREST blit) and leaves drawing on
    // the multisampled framebuffer. Nothing for a single-sampled or never set-up target.
    void updateMultisampleRenderTarget(const std::shared_ptr<RenderTarget>& renderTarget);
    // Regenerates the mipmaps of a target texture that samples them.
    void updateRenderTargetMipmap(const std::shared_ptr<RenderTarget>& renderTarget);
    void deallocateRenderTarget(const std::shared_ptr<RenderTarget>& renderTarget);
    void onRenderTargetDispose(Event& event);

    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLState> state;
    std::shared_ptr<WebGLProperties> properties;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::shared_ptr<WebGLUtils> utils;
    std::shared_ptr<WebGLInfo> info;
    int maxTextures = 0;
    int maxTextureSize = 0;
    int maxSamples = 0;
    // Per source: cache key -> shared entry.
    using SourceTextures = std::unordered_map<std::string, std::shared_ptr<TextureEntry>>;
    WeakMap<SourceTextures> sourceTextures;
    std::unordered_map<int, int> wrapModeToGL;
    std::unordered_map<int, int> filterModeToGL;
    bool renderToTextureExtension = false;
    int usedTextureUnits = 0;

private:
    // What a texture dropped without "dispose" still holds.
    struct Dropped {
        std::shared_ptr<TextureEntry> entry;
        std::weak_ptr<Source> source;
        std::string cacheKey;
    };

    // The pattern of the four setTexture forms on their target.
    void setTextureOn(int target, const std::shared_ptr<Texture>& texture, int unit);
    // The entry lost one user: at none, its GL texture is deleted and its key forgotten.
    void releaseEntry(const std::shared_ptr<TextureEntry>& entry,
                      const std::shared_ptr<Source>& source, const std::string& cacheKey);
    // The GL texture of the record's entry (or the record's own name), none before any upload.
    static std::optional<uint32_t> glTexture(TextureProperties& textureProperties);
    void bindOnUnit(int target, TextureProperties& textureProperties, int unit);
    // Gives the entry storage of `wanted`: allocated on first use, and on a different shape moved
    // to a new GL texture first. The entry's GL texture is bound on target afterwards.
    void prepareStorage(int target, TextureProperties& textureProperties,
                        const TextureEntry::Storage& wanted);
    // The texture's GL format and type; false, with one console line, when either has none.
    bool glFormats(const Texture& texture, std::optional<int>& glFormat,
                   std::optional<int>& glType);
    // Whether GL can read the image whole: sizes within the limit and enough bytes for its layout.
    // Prints one console line and gives false when not.
    bool readable(const Texture& texture, const ImageElement& image, int glFormat, int glType,
                  int depth);
    void pixelStore(const Texture& texture);
    Listener disposeListener();
    Listener renderTargetDisposeListener();
    // Deletes every GL object in the record, and the colour texture's record.
    void releaseRenderTarget(RenderTargetProperties& record);
    // GL binds 0 where a deleted framebuffer was bound; the state cache learns the same.
    void deleteFramebuffer(uint32_t framebuffer);

    std::vector<Dropped> dropped_;
    std::vector<RenderTargetProperties> droppedTargets_;
    double sweptFrame_ = -1;
};

} // namespace lib3d
