/*
 * Implements the textures and the Source through which they share pixels. A texture starts with a
 * Source of its own; copy and clone switch to the other texture's Source, so an update or a
 * dispose made through one texture reaches every texture on that Source. The derived kinds let the
 * base constructor fill in the defaults and then override some of them in their bodies.
 */
#include "lib3d/textures/Texture.h"

#include "kit/Json.h"

namespace lib3d {

namespace {
// Ids count up from 0 across all texture kinds. copy leaves the id alone, so a clone keeps the new
// one it was constructed with.
int64_t nextTextureId() {
    static int64_t counter = 0;
    return counter++;
}
} // namespace

Source::Source(Data data) : uuid(IdText::generate()), data(std::move(data)) {}

// A list counts as data even when it is empty or holds null entries; a single image has to be
// non-null.
bool Source::hasData() const {
    if (std::holds_alternative<ImageList>(data)) {
        return true;
    }
    return image() != nullptr;
}

std::shared_ptr<ImageElement> Source::image() const {
    if (auto p = std::get_if<std::shared_ptr<ImageElement>>(&data)) {
        return *p;
    }
    return nullptr;
}

Texture::Texture(Source::Data image, std::optional<int> mapping, std::optional<int> wrapS,
                 std::optional<int> wrapT, std::optional<int> magFilter,
                 std::optional<int> minFilter, std::optional<int> format, std::optional<int> type,
                 std::optional<int> anisotropy, std::optional<int> encoding)
    : source(std::make_shared<Source>(std::move(image))), id(nextTextureId()),
      uuid(IdText::generate()), mapping(mapping.value_or(DEFAULT_MAPPING)),
      wrapS(wrapS.value_or(ClampToEdgeWrapping)), wrapT(wrapT.value_or(ClampToEdgeWrapping)),
      magFilter(magFilter.value_or(LinearFilter)),
      minFilter(minFilter.value_or(LinearMipmapLinearFilter)), anisotropy(anisotropy.value_or(1)),
      format(format.value_or(RGBAFormat)), type(type.value_or(UnsignedByteType)),
      encoding(encoding.value_or(LinearEncoding)) {}

// The argument is ignored, so passing false raises both versions too. The Source's version is
// shared, which marks the pixels as changed for its other textures as well.
void Texture::setNeedsUpdate(bool value) {
    ++version;
    source->setNeedsUpdate(value);
}

void Texture::updateMatrix() {
    uvMatrix.setUvTransform(offset.x, offset.y, repeat.x, repeat.y, rotation, center.x, center.y);
}

Texture& Texture::copy(const Texture& other) {
    // Encode first: a failure leaves this texture untouched.
    kit::Map userDataCopy = kit::jsonDeepCopy(kit::Value(other.userData)).asMap();

    name = other.name;
    // Shares the pixels instead of duplicating them. The Source held before is only released, not
    // disposed.
    source = other.source;
    mapping = other.mapping;
    wrapS = other.wrapS;
    wrapT = other.wrapT;
    magFilter = other.magFilter;
    minFilter = other.minFilter;
    anisotropy = other.anisotropy;
    format = other.format;
    // Cleared, not copied; matrixAutoUpdate and premultiplyAlpha below are likewise set to fixed
    // values whatever the other texture holds.
    internalFormat.reset();
    type = other.type;
    offset.copy(other.offset);
    repeat.copy(other.repeat);
    center.copy(other.center);
    rotation = other.rotation;
    matrixAutoUpdate = true;
    uvMatrix.copy(other.uvMatrix);
    generateMipmaps = other.generateMipmaps;
    premultiplyAlpha = false;
    flipY = other.flipY;
    unpackAlignment = other.unpackAlignment;
    encoding = other.encoding;
    userData = std::move(userDataCopy);
    return *this;
}

std::shared_ptr<Texture> Texture::clone() const {
    // The default texture's empty Source is dropped as soon as copy assigns this one's.
    auto texture = std::make_shared<Texture>();
    texture->copy(*this);
    return texture;
}

void Texture::dispose() {
    // Listeners run first, while the Source still has its pixels. A second call fires the event
    // again but finds no images left to free.
    Event event("dispose");
    dispatchEvent(event);
    // The Source may be shared: free the pixels once, then leave it without data so that no sharer
    // ever reaches the freed memory.
    const std::shared_ptr<Source> shared = source;
    if (auto list = shared->images()) {
        for (const auto& image : *list) {
            if (image) {
                image->dispose();
            }
        }
    } else if (auto image = shared->image()) {
        image->dispose();
    }
    // Must follow the loop, since list points into this variant and the assignment destroys it.
    shared->data = std::monostate{};
}

// No list and an empty list differ: the first leaves the Source without data, the second makes
// hasData() true.
CubeTexture::CubeTexture(std::optional<ImageList> images, std::optional<int> mapping,
                         std::optional<int> wrapS, std::optional<int> wrapT,
                         std::optional<int> magFilter, std::optional<int> minFilter,
                         std::optional<int> format, std::optional<int> type,
                         std::optional<int> anisotropy, std::optional<int> encoding)
    : Texture(images ? Source::Data(std::move(*images)) : Source::Data(), mapping, wrapS, wrapT,
              magFilter, minFilter, format, type, anisotropy, encoding) {
    setKind(TextureKind::CubeTexture);
    flipY = false;
}

// The five empty options skip mapping, wrapping and filters, so those keep the base defaults.
DataTexture::DataTexture(std::shared_ptr<zgl::NativeArrayBase> data, int width, int height,
                         std::optional<int> format, std::optional<int> type)
    : Texture(std::make_shared<ImageElement>(width, height, std::move(data)), std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, std::nullopt, format, type) {
    setKind(TextureKind::DataTexture);
    generateMipmaps = false;
    flipY = false;
    // Rows are read as tightly packed. With an alignment of 4, a row of 3 one-byte texels would be
    // taken as 4 bytes long.
    unpackAlignment = 1;
}

DataArrayTexture::DataArrayTexture(std::shared_ptr<zgl::Float32Array> data, int width, int height,
                                   int depth)
    : Texture(std::make_shared<ImageElement>(width, height, std::move(data), depth)) {
    setKind(TextureKind::DataArrayTexture);
    // Replaces the linear filters that the base constructor has just set.
    magFilter = NearestFilter;
    minFilter = NearestFilter;
    wrapR = ClampToEdgeWrapping;
    generateMipmaps = false;
    flipY = false;
    unpackAlignment = 1;
}

// Starts with a 1 x 1 x 1 element that has no pixels. hasData() is still true, because it tests
// the element and not its array.
Data3DTexture::Data3DTexture() : Texture(std::make_shared<ImageElement>(1, 1, nullptr, 1)) {
    setKind(TextureKind::Data3DTexture);
    magFilter = LinearFilter;
    minFilter = LinearFilter;
    wrapR = ClampToEdgeWrapping;
    generateMipmaps = false;
    flipY = false;
    unpackAlignment = 1;
}

} // namespace lib3d
