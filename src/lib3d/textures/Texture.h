#pragma once
// Texture: the scene model's description of an image that the renderer samples (wrapping,
// filtering, memory layout, texture-space transform, upload counters) over a Source that holds the
// pixels.
//
// Ownership: textures are shared (`std::make_shared`) by materials, uniforms and render targets.
// The Source is shared by every copy and clone of a texture; disposing any texture that uses a
// Source frees that Source's pixels and leaves the Source without data, so every sharer sees "no
// image" rather than freed memory. The renderer's GL texture belongs to each texture separately and
// goes on the "dispose" event.
#include "kit/Value.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/Kinds.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lib3d {

// Every kind of texture the library makes. A kind made outside the library keeps its base's.
enum class TextureKind : uint8_t {
    Texture,
    CubeTexture,
    DataTexture,
    DataArrayTexture,
    Data3DTexture,
    DepthTexture,
};

constexpr TextureKind parentKind(TextureKind kind) {
    switch (kind) {
        case TextureKind::Texture:
        case TextureKind::CubeTexture:
        case TextureKind::DataTexture:
        case TextureKind::DataArrayTexture:
        case TextureKind::Data3DTexture:
        case TextureKind::DepthTexture:
            return TextureKind::Texture;
    }
    return TextureKind::Texture;
}

constexpr TextureKind lastKind(TextureKind) {
    return TextureKind::DepthTexture;
}

class Texture : public EventDispatcher {
public:
    static constexpr TextureKind ownKind = TextureKind::Texture;
    static constexpr int DEFAULT_MAPPING = UVMapping;

    // Every argument is optional and positional; an absent one takes the default.
    explicit Texture(Source::Data image = {}, std::optional<int> mapping = std::nullopt,
                     std::optional<int> wrapS = std::nullopt,
                     std::optional<int> wrapT = std::nullopt,
                     std::optional<int> magFilter = std::nullopt,
                     std::optional<int> minFilter = std::nullopt,
                     std::optional<int> format = std::nullopt,
                     std::optional<int> type = std::nullopt,
                     std::optional<int> anisotropy = std::nullopt,
                     std::optional<int> encoding = std::nullopt);
    ~Texture() override = default;

    TextureKind kind() const { return kind_; }

    bool isRenderTargetTexture = false;
    bool needsPMREMUpdate = false;
    std::shared_ptr<Source> source;
    int64_t id;
    IdText uuid;
    std::string name;
    std::optional<int> mapping = DEFAULT_MAPPING;
    int wrapS = ClampToEdgeWrapping;
    int wrapT = ClampToEdgeWrapping;
    int wrapR = ClampToEdgeWrapping;
    int magFilter = LinearFilter;
    int minFilter = LinearMipmapLinearFilter;
    int anisotropy = 1;
    int format = RGBAFormat;
    std::optional<int> internalFormat;
    // The texel data type (not the kind: that is kind()).
    int type = UnsignedByteType;
    math::Vector2 offset{0, 0};
    math::Vector2 repeat{1, 1};
    math::Vector2 center{0, 0};
    double rotation = 0;
    bool matrixAutoUpdate = true;
    math::Matrix3 uvMatrix;
    bool generateMipmaps = true;
    bool premultiplyAlpha = false;
    bool flipY = true;
    int unpackAlignment = 4;
    int encoding = LinearEncoding;
    kit::Map userData;
    int64_t version = 0;
    ImageList mipmapImages;

    // The Source's data.
    Source::Data& image() { return source->data; }
    const Source::Data& image() const { return source->data; }

    // Write-only trigger: raises `version` and the Source's version by one, whatever is written.
    void setNeedsUpdate(bool value);

    // uvMatrix = the transform of offset, repeat, rotation about center.
    void updateMatrix();

    // Copies another texture's settings and shares its Source (see the .cpp for what it leaves
    // alone). TypeError when the other's userData cannot be encoded as JSON; nothing changes then.
    Texture& copy(const Texture& other);
    // A new plain Texture over the same Source, whatever kind this is; own id and uuid, version 0.
    std::shared_ptr<Texture> clone() const;

    // Fires {"type": "dispose"}, then frees the pixels of the Source's image(s) and leaves the
    // Source without data.
    void dispose();

protected:
    // Set once by each kind's constructor.
    void setKind(TextureKind kind) { kind_ = kind; }

private:
    TextureKind kind_ = TextureKind::Texture;
};

// A texture over the six face images of a cube; never flipped on upload.
class CubeTexture : public Texture {
public:
    static constexpr TextureKind ownKind = TextureKind::CubeTexture;
    explicit CubeTexture(
            std::optional<ImageList> images = std::nullopt,
            std::optional<int> mapping = std::nullopt, std::optional<int> wrapS = std::nullopt,
            std::optional<int> wrapT = std::nullopt, std::optional<int> magFilter = std::nullopt,
            std::optional<int> minFilter = std::nullopt, std::optional<int> format = std::nullopt,
            std::optional<int> type = std::nullopt, std::optional<int> anisotropy = std::nullopt,
            std::optional<int> encoding = std::nullopt);
};

// A texture over a native array the caller fills (bone matrices, text labels); no mipmaps, no flip,
// rows packed tightly.
class DataTexture : public Texture {
public:
    static constexpr TextureKind ownKind = TextureKind::DataTexture;
    explicit DataTexture(std::shared_ptr<zgl::NativeArrayBase> data = nullptr, int width = 1,
                         int height = 1, std::optional<int> format = std::nullopt,
                         std::optional<int> type = std::nullopt);
};

// A layered float texture (the renderer's morph targets), sampled with nearest filters.
class DataArrayTexture : public Texture {
public:
    static constexpr TextureKind ownKind = TextureKind::DataArrayTexture;
    explicit DataArrayTexture(std::shared_ptr<zgl::Float32Array> data = nullptr, int width = 1,
                              int height = 1, int depth = 1);
};

// A 3D texture: an empty 1 x 1 x 1 image with linear filters.
class Data3DTexture : public Texture {
public:
    static constexpr TextureKind ownKind = TextureKind::Data3DTexture;
    Data3DTexture();
};

// Types the render-target option "depthTexture"; no behaviour of its own.
class DepthTexture : public Texture {
public:
    static constexpr TextureKind ownKind = TextureKind::DepthTexture;
    DepthTexture() { setKind(TextureKind::DepthTexture); }
};

} // namespace lib3d
