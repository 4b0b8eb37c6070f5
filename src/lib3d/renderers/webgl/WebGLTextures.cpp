/*
 * Moves texture images into GL textures, binds them to texture units, and builds and frees the GL
 * objects behind render targets. A bind goes through setTextureOn, which uploads when the
 * texture's version differs from the one in its record and otherwise just binds. Textures that
 * share a Source and have equal settings share one counted TextureEntry; render target textures
 * have no entry and keep their GL name in both the target's and the texture's record. GL objects
 * are freed on a dispose event, or in a sweep at the first unit reset of a frame if the owner was
 * dropped without one.
 */
#include "lib3d/renderers/webgl/WebGLTextures.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLEnvMapTargets.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"
#include "lib3d/textures/RenderTarget.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lib3d {

namespace {

using C = zgl::OpenGL30Constant;

std::string text(int64_t v) {
    return kit::numberText(v);
}

const char* boolText(bool v) {
    return v ? "true" : "false";
}

// The largest level count GL allows for a side.
int maxLevels(int side) {
    int levels = 1;
    // Each halving rounds down, as GL's level sizes do: 5 goes to 2 and then 1, which makes three
    // levels. A side of 1 or less gives one level.
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Picks the GL target from the texture's own class, not from the setter that was called. Cube
// textures do not come through here, as uploadCubeTexture names its target itself.
int textureTarget(const Texture& texture) {
    if (as<DataArrayTexture>(&texture) != nullptr) {
        return C::TEXTURE_2D_ARRAY;
    }
    if (as<Data3DTexture>(&texture) != nullptr) {
        return C::TEXTURE_3D;
    }
    return C::TEXTURE_2D;
}

// Generation has to be asked for and also be of use: the two filters ruled out here read level 0
// alone, so smaller levels would cost memory and never be sampled.
bool needsMipmaps(const Texture& texture) {
    return texture.generateMipmaps && texture.minFilter != NearestFilter &&
           texture.minFilter != LinearFilter;
}

} // namespace

WebGLTextures::WebGLTextures(std::shared_ptr<zgl::GlContext> gl,
                             std::shared_ptr<WebGLExtensions> extensions,
                             std::shared_ptr<WebGLState> state,
                             std::shared_ptr<WebGLProperties> properties,
                             std::shared_ptr<WebGLCapabilities> capabilities,
                             std::shared_ptr<WebGLUtils> utils, std::shared_ptr<WebGLInfo> info)
    : gl(std::move(gl)), extensions(std::move(extensions)), state(std::move(state)),
      properties(std::move(properties)), capabilities(std::move(capabilities)),
      utils(std::move(utils)), info(std::move(info)) {
    // The constructor's parameters hide the members of the same names and have been moved from by
    // now, so the body has to reach the members through "this->".
    maxTextures = this->capabilities->maxTextures;
    maxTextureSize = this->capabilities->maxTextureSize;
    maxSamples = this->capabilities->maxSamples;
    renderToTextureExtension = this->extensions->hasForApp("WEBGL_multisampled_render_to_texture");
    // Both tables turn library constants into GL ones for setTextureParameters. A value missing
    // from them is left out there without an error, so a new mode needs a row here to have any
    // effect.
    wrapModeToGL = {{RepeatWrapping, C::REPEAT},
                    {ClampToEdgeWrapping, C::CLAMP_TO_EDGE},
                    {MirroredRepeatWrapping, C::MIRRORED_REPEAT}};
    filterModeToGL = {{NearestFilter, C::NEAREST},
                      {NearestMipmapNearestFilter, C::NEAREST_MIPMAP_NEAREST},
                      {NearestMipmapLinearFilter, C::NEAREST_MIPMAP_LINEAR},
                      {LinearFilter, C::LINEAR},
                      {LinearMipmapNearestFilter, C::LINEAR_MIPMAP_NEAREST},
                      {LinearMipmapLinearFilter, C::LINEAR_MIPMAP_LINEAR}};
    // A texture dropped without "dispose" still holds a user of its GL texture: noted here, given
    // back at the next frame.
    this->properties->onTextureExpired([this](TextureProperties& record) {
        // The texture itself is already gone, so what releaseEntry needs is copied out of the
        // record: the entry, its source and the key it is filed under. A record without an entry
        // holds no count to give back.
        if (record.entry) {
            dropped_.push_back({record.entry, record.source, record.cacheKey.value_or("")});
        }
    });
    this->properties->onRenderTargetExpired([this](RenderTargetProperties& record) {
        // A framebuffer list means that setupRenderTarget got as far as making GL objects. The
        // record is moved whole because it is what holds their names, and releaseRenderTarget
        // needs them later.
        if (record.webglFramebuffer) {
            droppedTargets_.push_back(std::move(record));
        }
    });
}

// Both callbacks hold a bare "this", and the properties object is shared and can outlive this one,
// so they are taken out before the members go.
WebGLTextures::~WebGLTextures() {
    properties->onTextureExpired(nullptr);
    properties->onRenderTargetExpired(nullptr);
}

// --- Texture units ---

int WebGLTextures::allocateTextureUnit() {
    const int textureUnit = usedTextureUnits;
    // Running over the limit is reported but not refused. With a limit of 16, the first sixteen
    // calls return 0 to 15 quietly, and the next logs the line and still returns 16.
    if (textureUnit >= maxTextures) {
        kit::console::log("LIB3D.WebGLTextures: Trying to use " + text(textureUnit) +
                          " texture units while this GPU supports only " + text(maxTextures));
    }
    usedTextureUnits += 1;
    return textureUnit;
}

void WebGLTextures::resetTextureUnits() {
    // Unit numbers start again from 0 here, so units handed out before this call may be given to
    // other textures after it.
    usedTextureUnits = 0;
    // The first program binding of a frame.
    if (info->render.frame != sweptFrame_) {
        // The frame number is noted before the sweep, so further resets within the same frame skip
        // it and the release work is done once per frame.
        sweptFrame_ = info->render.frame;
        releaseDropped();
    }
}

void WebGLTextures::setTexture2D(const std::shared_ptr<Texture>& texture, int unit) {
    setTextureOn(C::TEXTURE_2D, texture, unit);
}

void WebGLTextures::setTexture2DArray(const std::shared_ptr<Texture>& texture, int unit) {
    setTextureOn(C::TEXTURE_2D_ARRAY, texture, unit);
}

void WebGLTextures::setTexture3D(const std::shared_ptr<Texture>& texture, int unit) {
    setTextureOn(C::TEXTURE_3D, texture, unit);
}

void WebGLTextures::setTextureCube(const std::shared_ptr<Texture>& texture, int unit) {
    setTextureOn(C::TEXTURE_CUBE_MAP, texture, unit);
}

// Shared end of the four setters. A texture whose version is still 0 has not been marked for
// upload, so whatever GL texture its record holds is bound, which may be none. Both upload methods
// record the version they dealt with, so the next call with an unchanged texture goes straight to
// the bind.
void WebGLTextures::setTextureOn(int target, const std::shared_ptr<Texture>& texture, int unit) {
    TextureProperties& record = properties->get(texture);
    // The test is for a different version, not a greater one, so any change of the number leads to
    // an upload.
    if (texture->version > 0 && record.version != texture->version) {
        if (target == C::TEXTURE_CUBE_MAP) {
            uploadCubeTexture(record, texture, unit);
            return;
        }
        // Only the 2D form looks for the image first.
        if (target != C::TEXTURE_2D || (texture->source && texture->source->image() != nullptr)) {
            uploadTexture(record, texture, unit);
            return;
        }
        kit::console::log("LIB3D.WebGLRenderer: Texture marked for update but image is null");
    }
    bindOnUnit(target, record, unit);
}

// Gives the current GL name for a record. Sharers of an entry each keep a copy of the name in
// webglTexture, and prepareStorage refreshes just the copy of the record it works for, so binds
// should read the name through here.
std::optional<uint32_t> WebGLTextures::glTexture(TextureProperties& textureProperties) {
    if (textureProperties.entry) {
        // A sharer may have moved the entry to a new GL texture.
        textureProperties.webglTexture = textureProperties.entry->texture;
    }
    return textureProperties.webglTexture;
}

void WebGLTextures::bindOnUnit(int target, TextureProperties& textureProperties, int unit) {
    // The unit must be made active first, since a GL texture bind acts on the active unit. The
    // uploads rely on this too: after bindOnUnit their later binds and texel writes go to the same
    // unit.
    state->activeTexture(C::TEXTURE0 + unit);
    state->bindTexture(target, glTexture(textureProperties));
}

// --- Upload ---

void WebGLTextures::pixelStore(const Texture& texture) {
    // The two web-named keys reach no GL: flipping belongs to the image decoder.
    gl->pixelStorei(C::UNPACK_FLIP_Y_WEBGL, texture.flipY ? 1 : 0);
    gl->pixelStorei(C::UNPACK_PREMULTIPLY_ALPHA_WEBGL, texture.premultiplyAlpha ? 1 : 0);
    // Pixel store values belong to the context and not to a texture, so they are set again before
    // each upload. The alignment has to be the one readable used for its byte count, or GL would
    // step through the rows differently from what was checked.
    gl->pixelStorei(C::UNPACK_ALIGNMENT, texture.unpackAlignment);
}

// Fills both GL constants and returns true, or logs and returns false when either is missing.
// After false one of the two may still be set, so callers must not use them. Nothing has been
// created in GL at this point.
bool WebGLTextures::glFormats(const Texture& texture, std::optional<int>& glFormat,
                              std::optional<int>& glType) {
    // RGBFormat data is read as RGBA; its length is checked before the conversion's own line.
    glFormat = texture.format == RGBFormat ? std::optional<int>(C::RGBA)
                                           : utils->convert(texture.format, texture.encoding);
    glType = utils->convert(texture.type);
    if (!glFormat || !glType) {
        kit::console::log("LIB3D.WebGLTextures: Texture format " + text(texture.format) +
                          " with type " + text(texture.type) +
                          " has no GL form here; the upload is skipped.");
        return false;
    }
    return true;
}

// Decides whether GL can take the image whole: at least one texel, sides within the GPU's limit, a
// legal row alignment and enough bytes. The first failed check logs its reason and returns false.
// It changes nothing, so the uploads call it before they create or touch a GL texture.
bool WebGLTextures::readable(const Texture& texture, const ImageElement& image, int glFormat,
                             int glType, int depth) {
    const std::string size =
            text(image.width) + " x " + text(image.height) + (depth > 1 ? " x " + text(depth) : "");
    if (image.width <= 0 || image.height <= 0 || depth <= 0) {
        kit::console::log("LIB3D.WebGLTextures: Texture image of " + size +
                          " has no texels; the upload is skipped.");
        return false;
    }
    if (image.width > maxTextureSize || image.height > maxTextureSize) {
        kit::console::log("LIB3D.WebGLTextures: Texture image of " + size +
                          " is larger than this GPU's largest texture (" + text(maxTextureSize) +
                          "); the upload is skipped.");
        return false;
    }
    // GL accepts just these four alignments. The value also goes into the byte count below, so it
    // is checked before that count is made.
    const int alignment = texture.unpackAlignment;
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) {
        kit::console::log("LIB3D.WebGLTextures: Texture unpackAlignment " + text(alignment) +
                          " is not 1, 2, 4 or 8; the upload is skipped.");
        return false;
    }
    if (!image.data) {
        return true; // storage without contents
    }
    zgl::UnpackLayout layout;
    layout.alignment = alignment;
    // The count follows GL's unpack rules for the given size, format, type and row alignment.
    // Passing a smaller buffer would let GL read beyond its end.
    const int64_t needed =
            zgl::unpackBytes(layout, image.width, image.height, depth,
                             static_cast<uint32_t>(glFormat), static_cast<uint32_t>(glType));
    // A disposed buffer counts as having no bytes, so it fails here even if its old length would
    // have been enough.
    const int64_t given = image.data->disposed() ? 0 : image.data->lengthInBytes();
    // A negative count also means failure, whatever the buffer holds; the log line shows it as 0.
    if (needed < 0 || given < needed) {
        kit::console::log("LIB3D.WebGLTextures: Texture image of " + size + " needs " +
                          text(std::max<int64_t>(needed, 0)) + " bytes but " + text(given) +
                          " are given" +
                          (texture.format == RGBFormat ? " (RGBFormat data is read as RGBA)" : "") +
                          "; the upload is skipped.");
        return false;
    }
    return true;
}

// Brings a 2D, array or 3D texture up to date and leaves it bound on the given unit. The steps
// depend on their order: check the data, join or create the shared entry, bind it, fix the storage
// shape, set parameters, allocate storage if there is none, write texels, then build mipmaps. The
// versions are recorded last.
void WebGLTextures::uploadTexture(TextureProperties& textureProperties,
                                  const std::shared_ptr<Texture>& texture, int slot) {
    const int textureType = textureTarget(*texture);
    const std::shared_ptr<Source>& source = texture->source;
    const std::shared_ptr<ImageElement> image = source ? source->image() : nullptr;

    // What GL could not read whole is skipped before any GL texture is made for it; the record
    // takes the version so that the line is printed once.
    auto skip = [&]() {
        // A refused upload leaves the record's earlier GL texture in place, if it has one, and
        // binds that. With the version taken, nothing is tried again until the texture's version
        // changes.
        bindOnUnit(textureType, textureProperties, slot);
        textureProperties.version = texture->version;
    };
    if (!image) {
        kit::console::log("LIB3D.WebGLRenderer: Texture marked for update but image is null");
        skip();
        return;
    }
    std::optional<int> glFormat;
    std::optional<int> glType;
    if (!glFormats(*texture, glFormat, glType)) {
        skip();
        return;
    }
    const bool layered = textureType != C::TEXTURE_2D;
    // A plain 2D upload has a depth of 1 whatever the image says; the image's own depth counts
    // only for array and 3D textures.
    const int depth = layered ? image->depth : 1;
    const ImageList& mipmaps = texture->mipmapImages;
    bool ok = true;
    // When mip images are given, they are what gets uploaded and the main image's data is not
    // sent, so each of them is checked in its place. A null image in the list refuses the whole
    // upload.
    if (!layered && !mipmaps.empty()) {
        for (size_t i = 0; i < mipmaps.size() && ok; ++i) {
            ok = mipmaps[i] != nullptr && readable(*texture, *mipmaps[i], *glFormat, *glType, 1);
        }
    } else {
        ok = readable(*texture, *image, *glFormat, *glType, depth);
    }
    if (!ok) {
        skip();
        return;
    }
    // The returned value is dropped, as glFormats has already settled on RGBA. The call stands
    // after the checks so that a refused image does not reach it.
    if (texture->format == RGBFormat) {
        utils->convert(RGBFormat);
    }

    // True means a GL texture was just created and is empty, so it must be filled even if the
    // source's current version has already been uploaded for a texture with other settings.
    const bool forceUpload = initTexture(textureProperties, texture);
    bindOnUnit(textureType, textureProperties, slot);

    // The uploaded version is kept on the source, not on the texture. If texture A has filled a
    // shared entry, texture B with the same source and settings finds equal versions and no new
    // entry, so it is bound without sending the texels again.
    if (source->version != source->uploadedVersion || forceUpload) {
        pixelStore(*texture);
        const ImageElement& data = verifyColorSpace(*texture, resizeImage(*image, maxTextureSize));
        const int glInternalFormat = getInternalFormat(*glFormat, *glType, texture->encoding);
        const bool withMipmapImages = !layered && !mipmaps.empty();
        // Storage takes its size from the image that goes into level 0, which is the first mip
        // image when there are any.
        const ImageElement& base = withMipmapImages ? *mipmaps[0] : data;
        TextureEntry::Storage wanted;
        // The cap keeps the request within what GL allows. Five mip images over a 4 x 4 base would
        // ask for 5 levels, but maxLevels(4) is 3, so 3 are allocated. Depth counts for 3D
        // textures alone, because the layers of an array are not halved from level to level.
        wanted.levels = std::min(
                getMipLevels(*texture, data, true),
                maxLevels(std::max({base.width, base.height,
                                    layered && textureType == C::TEXTURE_3D ? depth : 1})));
        wanted.internalFormat = glInternalFormat;
        wanted.width = base.width;
        wanted.height = base.height;
        wanted.depth = depth;
        // This may swap in a new GL texture, so it must run before the parameters are set;
        // parameters belong to the GL texture and would be lost with the old one.
        prepareStorage(textureType, textureProperties, wanted);
        setTextureParameters(textureType, *texture, textureProperties, true);
        TextureEntry& entry = *textureProperties.entry;
        // Storage is allocated once for each GL texture. A later upload of the same shape finds it
        // present and only rewrites the texels.
        if (!entry.storage) {
            if (layered) {
                state->texStorage3D(textureType, wanted.levels, glInternalFormat, wanted.width,
                                    wanted.height, depth);
            } else {
                state->texStorage2D(C::TEXTURE_2D, wanted.levels, glInternalFormat, wanted.width,
                                    wanted.height);
            }
            entry.storage = wanted;
        }
        if (layered) {
            // An image without data still gets its storage, and its contents are left unset.
            if (data.data) {
                state->texSubImage3D(textureType, 0, 0, 0, 0, data.width, data.height, depth,
                                     *glFormat, *glType, zgl::GlPixels(data.data));
            }
        } else if (withMipmapImages) {
            // Images beyond the allocated levels are left out. For an 8 x 2 base, level 1 takes at
            // most 4 x 1 and level 2 at most 2 x 1, since 2 >> 2 is 0 and is raised to 1.
            for (size_t i = 0; i < mipmaps.size() && static_cast<int>(i) < wanted.levels; ++i) {
                const ImageElement& mip = *mipmaps[i];
                // A level only takes an image that fits it.
                if (mip.data && mip.width <= std::max(1, wanted.width >> i) &&
                    mip.height <= std::max(1, wanted.height >> i)) {
                    state->texSubImage2D(C::TEXTURE_2D, static_cast<int>(i), 0, 0, mip.width,
                                         mip.height, *glFormat, *glType, zgl::GlPixels(mip.data));
                }
            }
            // The levels were supplied, so generation is turned off before the needsMipmaps test
            // below; otherwise GL would write its own smaller levels over the given ones. This
            // changes the caller's texture, not just the local state.
            texture->generateMipmaps = false;
        } else if (data.data) {
            state->texSubImage2D(C::TEXTURE_2D, 0, 0, 0, data.width, data.height, *glFormat,
                                 *glType, zgl::GlPixels(data.data));
        }
        if (needsMipmaps(*texture)) {
            generateMipmap(textureType);
        }
        // Recorded after the texels are sent, for the other textures that share this source.
        source->uploadedVersion = source->version;
    }
    // Taken even when the source needed no upload, so that the next setTextureOn only binds.
    textureProperties.version = texture->version;
}

// The cube form of uploadTexture, with the same order of steps. It differs in taking its six
// images from the source's list, and in that the mip images of the texture are not used.
void WebGLTextures::uploadCubeTexture(TextureProperties& textureProperties,
                                      const std::shared_ptr<Texture>& texture, int slot) {
    const std::shared_ptr<Source>& source = texture->source;
    const ImageList* faces = source ? source->images() : nullptr;
    // Without six images the call ends before the version is recorded, so the next use of the
    // texture looks at the source again.
    if (faces == nullptr || faces->size() != 6) {
        return;
    }
    auto skip = [&]() {
        bindOnUnit(C::TEXTURE_CUBE_MAP, textureProperties, slot);
        textureProperties.version = texture->version;
    };
    std::optional<int> glFormat;
    std::optional<int> glType;
    if (!glFormats(*texture, glFormat, glType)) {
        skip();
        return;
    }
    // GL's cube faces are squares of one size.
    const std::shared_ptr<ImageElement>& first = (*faces)[0];
    // Width and height are both compared with the first face's width, which tests for squares and
    // for equal sizes at once. A first face of 64 x 32 already fails against itself, as 32 is not
    // 64. All six must pass before a GL texture is made.
    for (const std::shared_ptr<ImageElement>& face : *faces) {
        if (!face || !first || face->width != first->width || face->height != first->width) {
            kit::console::log("LIB3D.WebGLTextures: Cube texture faces must be squares of one "
                              "size; the upload is skipped.");
            skip();
            return;
        }
        if (!readable(*texture, *face, *glFormat, *glType, 1)) {
            skip();
            return;
        }
    }
    if (texture->format == RGBFormat) {
        utils->convert(RGBFormat);
    }

    const bool forceUpload = initTexture(textureProperties, texture);
    bindOnUnit(C::TEXTURE_CUBE_MAP, textureProperties, slot);
    // Another texture with the same source and settings has already filled this entry, so the bind
    // above was all that was needed.
    if (source->version == source->uploadedVersion && !forceUpload) {
        textureProperties.version = texture->version;
        return;
    }
    pixelStore(*texture);
    // One face is enough, because the check looks at the texture's format, type and encoding,
    // which the faces have in common.
    verifyColorSpace(*texture, *first);
    const int glInternalFormat = getInternalFormat(*glFormat, *glType, texture->encoding);
    TextureEntry::Storage wanted;
    // Either the full chain or a single level: faces of 64 x 64 get 7 levels, from 64 down to 1.
    wanted.levels = needsMipmaps(*texture) ? maxLevels(first->width) : 1;
    wanted.internalFormat = glInternalFormat;
    wanted.width = first->width;
    wanted.height = first->height;
    wanted.depth = 1;
    prepareStorage(C::TEXTURE_CUBE_MAP, textureProperties, wanted);
    setTextureParameters(C::TEXTURE_CUBE_MAP, *texture, textureProperties, true);
    TextureEntry& entry = *textureProperties.entry;
    if (!entry.storage) {
        state->texStorage2D(C::TEXTURE_CUBE_MAP, wanted.levels, glInternalFormat, wanted.width,
                            wanted.height);
        entry.storage = wanted;
    }
    // GL numbers the six face targets in a row, so the list must be in GL's order: +X, -X, +Y, -Y,
    // +Z, -Z. A face without data keeps its storage unfilled.
    for (int face = 0; face < 6; ++face) {
        const ImageElement& image = *(*faces)[static_cast<size_t>(face)];
        if (image.data) {
            state->texSubImage2D(C::TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, image.width,
                                 image.height, *glFormat, *glType, zgl::GlPixels(image.data));
        }
    }
    if (needsMipmaps(*texture)) {
        generateMipmap(C::TEXTURE_CUBE_MAP);
    }
    source->uploadedVersion = source->version;
    textureProperties.version = texture->version;
}

void WebGLTextures::prepareStorage(int target, TextureProperties& textureProperties,
                                   const TextureEntry::Storage& wanted) {
    // The record must already have its entry, so initTexture has to run first. A fresh entry has
    // no storage and passes through unchanged.
    TextureEntry& entry = *textureProperties.entry;
    if (entry.storage && *entry.storage != wanted) {
        // Immutable storage cannot take another shape: the entry moves to a new GL texture.
        gl->deleteTexture(entry.texture);
        entry.texture = gl->createTexture();
        entry.storage.reset();
        // The new texture has to be bound at once, because the parameter and storage calls that
        // follow act on whatever is bound to the target. It lands on the unit that bindOnUnit made
        // active. The entry's user count stays as it was, and sharers find the new name through
        // glTexture.
        state->bindTexture(target, entry.texture);
    }
    textureProperties.webglTexture = entry.texture;
}

// Adding and removing the listener both go through here, so the two are built in the same way. The
// bare pointer is used when no shared_ptr owns this object.
Listener WebGLTextures::disposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLTextures::onTextureDispose>(self);
    }
    return Listener::bind<&WebGLTextures::onTextureDispose>(this);
}

// Connects the record to the entry for its source and current settings, creating the entry if it
// is the first user. Returns true just when a new GL texture was made. If the settings changed
// since the last upload, the record moves to another entry and gives its old one back.
bool WebGLTextures::initTexture(TextureProperties& textureProperties,
                                const std::shared_ptr<Texture>& texture) {
    // The flag keeps the listener from being added again at every upload. Disposal removes the
    // whole record, so a texture used again afterwards registers afresh.
    if (textureProperties.webglInit != true) {
        textureProperties.webglInit = true;
        texture->addEventListener("dispose", disposeListener());
    }
    const std::shared_ptr<Source>& source = texture->source;
    SourceTextures* textures = sourceTextures.get(source);
    if (textures == nullptr) {
        sourceTextures.set(source, SourceTextures{});
        textures = sourceTextures.get(source);
    }
    const std::string key = getTextureCacheKey(*texture);
    // Same settings and an entry in hand: the record is already counted as a user, so counting it
    // again would keep the GL texture from being freed.
    if (textureProperties.cacheKey == key && textureProperties.entry) {
        return false;
    }
    bool forceUpload = false;
    std::shared_ptr<TextureEntry>& slot = (*textures)[key];
    if (!slot) {
        slot = std::make_shared<TextureEntry>();
        slot->texture = gl->createTexture();
        info->memory.textures += 1;
        forceUpload = true;
    }
    // One count for each record that uses the entry; releaseEntry takes it back. Two textures with
    // equal settings on one source bring it to 2, and the GL texture lives until both have let go.
    slot->usedTimes += 1;
    const std::shared_ptr<TextureEntry> entry = slot;
    // The old entry is the record's own (its source may not be this texture's source any more).
    if (const std::shared_ptr<TextureEntry> old = textureProperties.entry) {
        releaseEntry(old, textureProperties.source.lock(), textureProperties.cacheKey.value_or(""));
    }
    textureProperties.cacheKey = key;
    textureProperties.webglTexture = entry->texture;
    textureProperties.entry = entry;
    // Source and key are stored with the entry because both can change on the texture later, while
    // the release must look in the place where the entry was filed.
    textureProperties.source = source;
    return forceUpload;
}

// Spells out, in a fixed order, the settings that tell the GL textures of one source apart. A
// setting that affects the upload or the GL parameters must be part of the key, or textures that
// differ in it would share one GL texture.
std::string WebGLTextures::getTextureCacheKey(const Texture& texture) {
    std::string key;
    key.reserve(48);
    key += text(texture.wrapS);
    key += text(texture.wrapT);
    key += text(texture.magFilter);
    key += text(texture.minFilter);
    key += text(texture.anisotropy);
    key += kit::numberText(texture.internalFormat);
    key += text(texture.format);
    key += text(texture.type);
    key += boolText(texture.generateMipmaps);
    key += boolText(texture.premultiplyAlpha);
    key += boolText(texture.flipY);
    key += text(texture.unpackAlignment);
    key += text(texture.encoding);
    return key;
}

// Writes wrap, filter and anisotropy to the texture bound at textureType, so the caller has to
// bind it first.
void WebGLTextures::setTextureParameters(int textureType, const Texture& texture,
                                         TextureProperties& textureProperties, bool supportsMips) {
    const bool layered = textureType == C::TEXTURE_3D || textureType == C::TEXTURE_2D_ARRAY;
    // A value outside the library's constants has no GL form: GL keeps what it has.
    auto set = [&](const std::unordered_map<int, int>& table, int pname, int value) {
        auto found = table.find(value);
        if (found != table.end()) {
            gl->texParameteri(textureType, pname, found->second);
        }
    };
    if (supportsMips) {
        set(wrapModeToGL, C::TEXTURE_WRAP_S, texture.wrapS);
        set(wrapModeToGL, C::TEXTURE_WRAP_T, texture.wrapT);
        // The third axis is clamped whatever wrapS and wrapT say.
        if (layered) {
            set(wrapModeToGL, C::TEXTURE_WRAP_R, ClampToEdgeWrapping);
        }
        set(filterModeToGL, C::TEXTURE_MAG_FILTER, texture.magFilter);
        set(filterModeToGL, C::TEXTURE_MIN_FILTER, texture.minFilter);
    } else {
        gl->texParameteri(textureType, C::TEXTURE_WRAP_S, C::CLAMP_TO_EDGE);
        gl->texParameteri(textureType, C::TEXTURE_WRAP_T, C::CLAMP_TO_EDGE);
        if (layered) {
            gl->texParameteri(textureType, C::TEXTURE_WRAP_R, C::CLAMP_TO_EDGE);
        }
        if (texture.wrapS != ClampToEdgeWrapping || texture.wrapT != ClampToEdgeWrapping) {
            kit::console::log("LIB3D.WebGLRenderer: Texture is not power of two. Texture.wrapS "
                              "and Texture.wrapT should be set to LIB3D.ClampToEdgeWrapping.");
        }
        gl->texParameteri(textureType, C::TEXTURE_MAG_FILTER, filterFallback(texture.magFilter));
        gl->texParameteri(textureType, C::TEXTURE_MIN_FILTER, filterFallback(texture.minFilter));
        if (texture.minFilter != NearestFilter && texture.minFilter != LinearFilter) {
            kit::console::log("LIB3D.WebGLRenderer: Texture is not power of two. "
                              "Texture.minFilter should be set to LIB3D.NearestFilter or "
                              "LIB3D.LinearFilter.");
        }
    }
    // The second test lets a value that was lowered to 1 still be written. With a GPU limit of 4,
    // a setting of 8 sends 4 to GL, while the record keeps the 8 that was asked for.
    if (texture.anisotropy > 1 || textureProperties.currentAnisotropy) {
        const int limit = capabilities->getMaxAnisotropy();
        gl->texParameterf(textureType, C::TEXTURE_MAX_ANISOTROPY_EXT,
                          static_cast<double>(std::min(texture.anisotropy, limit)));
        textureProperties.currentAnisotropy = texture.anisotropy;
    }
}

int WebGLTextures::filterFallback(int filter) {
    if (filter == NearestFilter || filter == NearestMipmapNearestFilter ||
        filter == NearestMipmapLinearFilter) {
        return C::NEAREST;
    }
    return C::LINEAR;
}

// Maps a pixel format and type to the sized format that storage is allocated with. It uses no
// object state, so the render target code calls it as well.
int WebGLTextures::getInternalFormat(int glFormat, int glType, int encoding) {
    struct Row {
        int format;
        int type;
        int internalFormat;
    };
    // The first matching row wins; RGBA bytes are told apart by the encoding below.
    static constexpr Row kRows[] = {
            {C::RED, C::FLOAT, C::R32F},
            {C::RED, C::HALF_FLOAT, C::R16F},
            {C::RED, C::UNSIGNED_BYTE, C::R8},
            {C::RG, C::FLOAT, C::RG32F},
            {C::RG, C::HALF_FLOAT, C::RG16F},
            {C::RG, C::UNSIGNED_BYTE, C::RG8},
            {C::RGB, C::FLOAT, C::RGB32F},
            {C::RGB, C::HALF_FLOAT, C::RGB16F},
            {C::RGB, C::UNSIGNED_BYTE, C::RGB8},
            {C::RGBA, C::FLOAT, C::RGBA32F},
            {C::RGBA, C::HALF_FLOAT, C::RGBA16F},
            {C::RGBA, C::UNSIGNED_BYTE, C::RGBA8},
            {C::RGBA, C::UNSIGNED_SHORT_4_4_4_4, C::RGBA4},
            {C::RGBA, C::UNSIGNED_SHORT_5_5_5_1, C::RGB5_A1},
    };
    for (const Row& row : kRows) {
        if (row.format == glFormat && row.type == glType) {
            // Encoding matters for byte RGBA alone: with sRGBEncoding the storage becomes
            // SRGB8_ALPHA8, and GL then converts to linear values when sampling. Float and half
            // float RGBA keep their format.
            if (row.internalFormat == C::RGBA8 && encoding == sRGBEncoding) {
                return C::SRGB8_ALPHA8;
            }
            return row.internalFormat;
        }
    }
    // A pair that has no row gets the plain format back unchanged.
    return glFormat;
}

// Gives the full chain when mipmaps are to be generated, else the number of supplied mip images,
// else 1. The caller still caps the result.
int WebGLTextures::getMipLevels(const Texture& texture, const ImageElement& image,
                                bool supportsMips) {
    if (texture.generateMipmaps && supportsMips && texture.minFilter != NearestFilter &&
        texture.minFilter != LinearFilter) {
        const int side = std::max(image.width, image.height);
        if (side < 1) {
            return 1;
        }
        // This is the base-2 logarithm rounded down, plus one for level 0. A longer side of 300
        // gives 8.23, so 8 + 1 = 9 levels, the same as halving 300 down to 1. The test above keeps
        // a zero side away from the logarithm.
        return static_cast<int>(std::log(static_cast<double>(side)) / 0.6931471805599453) + 1;
    }
    if (!texture.mipmapImages.empty()) {
        return static_cast<int>(texture.mipmapImages.size());
    }
    return 1;
}

void WebGLTextures::generateMipmap(int target) {
    gl->generateMipmap(target);
}

// Checks and reports only: the image comes back unchanged in every case, and a mismatch does not
// stop the upload.
const ImageElement& WebGLTextures::verifyColorSpace(const Texture& texture,
                                                    const ImageElement& image) {
    if (texture.format == SRGBAFormat || texture.encoding == LinearEncoding) {
        return image;
    }
    if (texture.encoding == sRGBEncoding) {
        if (texture.format != RGBAFormat || texture.type != UnsignedByteType) {
            kit::console::log("LIB3D.WebGLTextures: sRGB encoded textures have to use RGBAFormat "
                              "and UnsignedByteType.");
        }
    } else {
        kit::console::log("LIB3D.WebGLTextures: Unsupported texture encoding: " +
                          text(texture.encoding));
    }
    return image;
}

// --- Release ---

void WebGLTextures::releaseEntry(const std::shared_ptr<TextureEntry>& entry,
                                 const std::shared_ptr<Source>& source,
                                 const std::string& cacheKey) {
    // Gives back one user's share. The GL texture goes with the last one, and its slot in the
    // source's map goes too, so that a later initTexture does not find an entry whose GL texture
    // is deleted.
    entry->usedTimes -= 1;
    if (entry->usedTimes > 0) {
        return;
    }
    gl->deleteTexture(entry->texture);
    info->memory.textures -= 1;
    // The source is held weakly by records, so it may be gone; then there is nothing to look the
    // map up by.
    if (!source) {
        return;
    }
    if (SourceTextures* textures = sourceTextures.get(source)) {
        auto found = textures->find(cacheKey);
        // The slot is erased only if it still holds this very entry, as another one may have been
        // filed under the same key since.
        if (found != textures->end() && found->second == entry) {
            textures->erase(found);
        }
        // An empty map is removed with its source key, so sources without GL textures leave
        // nothing behind.
        if (textures->empty()) {
            sourceTextures.remove(source);
        }
    }
}

void WebGLTextures::deleteTexture(const std::shared_ptr<Texture>& texture) {
    TextureProperties& record = properties->get(texture);
    if (record.entry) {
        // Whatever its users, the entry goes.
        record.entry->usedTimes = 1;
        releaseEntry(record.entry, record.source.lock(), record.cacheKey.value_or(""));
        record.entry.reset();
    } else if (record.webglTexture) {
        // A GL name without an entry, such as that of a render target's texture, has no count and
        // is deleted directly.
        gl->deleteTexture(*record.webglTexture);
        info->memory.textures -= 1;
    }
    record.webglTexture.reset();
}

// Gives back this texture's share and forgets its record; sharers keep the GL texture. A render
// target's texture has no entry, so its GL texture is not deleted here and stays with the target's
// record.
void WebGLTextures::deallocateTexture(const std::shared_ptr<Texture>& texture) {
    TextureProperties& record = properties->get(texture);
    if (record.webglInit == true && record.entry) {
        releaseEntry(record.entry, record.source.lock(), record.cacheKey.value_or(""));
    }
    properties->remove(texture);
}

void WebGLTextures::onTextureDispose(Event& event) {
    const std::shared_ptr<Texture> texture = eventTexture(event);
    if (!texture) {
        return;
    }
    // Removed first, because the record and its webglInit flag go next. If the texture is used
    // again, initTexture adds the listener once more, and a leftover one would make two.
    texture->removeEventListener("dispose", disposeListener());
    deallocateTexture(texture);
}

void WebGLTextures::releaseDropped() {
    properties->purgeRenderTargets();
    std::vector<RenderTargetProperties> targets;
    // The list is moved to a local one before the loop, so anything noted while releasing waits
    // for the next sweep instead of changing the list being walked. The texture list below is
    // treated the same way.
    targets.swap(droppedTargets_);
    for (RenderTargetProperties& record : targets) {
        releaseRenderTarget(record);
    }
    properties->purgeTextures();
    std::vector<Dropped> dropped;
    dropped.swap(dropped_);
    for (const Dropped& d : dropped) {
        releaseEntry(d.entry, d.source.lock(), d.cacheKey);
    }
    sourceTextures.purge();
}

// --- Render targets ---

namespace {

// The GL format, type and internal format of a target texture; ArgumentError when it has none.
struct TargetFormat {
    int format;
    int type;
    int internalFormat;
};

TargetFormat targetFormat(WebGLUtils& utils, const Texture& texture) {
    const std::optional<int> glFormat = utils.convert(texture.format, texture.encoding);
    const std::optional<int> glType = utils.convert(texture.type);
    if (!glFormat || !glType) {
        throw kit::ArgumentError("WebGLTextures: render target format " + text(texture.format) +
                                 " with type " + text(texture.type) + " has no GL form");
    }
    return {*glFormat, *glType,
            WebGLTextures::getInternalFormat(*glFormat, *glType, texture.encoding)};
}

} // namespace

Listener WebGLTextures::renderTargetDisposeListener() {
    if (auto self = weak_from_this().lock()) {
        return Listener::bind<&WebGLTextures::onRenderTargetDispose>(self);
    }
    return Listener::bind<&WebGLTextures::onRenderTargetDispose>(this);
}

// The sample count is cut to what the GPU offers: 8 asked for with a limit of 4 gives 4. Colour
// and depth storage both use this number, since GL wants equal counts within one framebuffer.
int WebGLTextures::getRenderTargetSamples(const RenderTarget& renderTarget) const {
    return std::min(maxSamples, renderTarget.samples());
}

// Builds the GL side of a target: the colour texture, its framebuffers, the multisampled pair when
// samples are asked for, and depth. Each call creates new objects, so it is meant to run once per
// target until the target is disposed.
void WebGLTextures::setupRenderTarget(const std::shared_ptr<RenderTarget>& renderTarget) {
    if (!renderTarget->texture) {
        throw kit::ArgumentError("WebGLTextures: a render target without a texture");
    }
    const std::shared_ptr<Texture> texture = renderTarget->texture;
    // Resolved before anything is created, so a format without a GL form throws with no GL object
    // made.
    const TargetFormat colour = targetFormat(*utils, *texture);
    const bool isCube = renderTarget->isCubeRenderTarget();

    renderTarget->addEventListener("dispose", renderTargetDisposeListener());
    RenderTargetProperties& record = properties->get(renderTarget);
    TextureProperties& textureRecord = properties->get(texture);
    textureRecord.webglTexture = gl->createTexture();
    // Taking the texture's version makes setTextureOn treat it as up to date; otherwise it would
    // look for an image to upload, while the contents come from drawing.
    textureRecord.version = texture->version;
    info->memory.textures += 1;
    // The same GL name goes into both records, but it is counted once in the memory info and
    // deleted once, by releaseRenderTarget.
    record.webglTexture = textureRecord.webglTexture;
    record.texture = texture;
    record.srgbColor = colour.internalFormat == C::SRGB8_ALPHA8;

    if (isCube) {
        // A cube target gets one framebuffer per face, in face order. It does not take the
        // multisampled branch below.
        std::vector<uint32_t> framebuffers;
        for (int i = 0; i < 6; ++i) {
            framebuffers.push_back(gl->createFramebuffer());
        }
        record.webglFramebuffer = std::move(framebuffers);
    } else {
        record.webglFramebuffer = std::vector<uint32_t>{gl->createFramebuffer()};
        if (renderTarget->samples() > 0 && !useMultisampledRenderToTexture(*renderTarget)) {
            // Drawing goes to this second framebuffer with multisampled renderbuffers, while the
            // texture sits on the single-sampled one. updateMultisampleRenderTarget copies from
            // the first to the second.
            record.webglMultisampledFramebuffer = gl->createFramebuffer();
            record.webglColorRenderbuffer = gl->createRenderbuffer();
            gl->bindRenderbuffer(C::RENDERBUFFER, *record.webglColorRenderbuffer);
            gl->renderbufferStorageMultisample(
                    C::RENDERBUFFER, getRenderTargetSamples(*renderTarget), colour.internalFormat,
                    renderTarget->width, renderTarget->height);
            state->bindFramebuffer(C::FRAMEBUFFER, *record.webglMultisampledFramebuffer);
            gl->framebufferRenderbuffer(C::FRAMEBUFFER, C::COLOR_ATTACHMENT0, C::RENDERBUFFER,
                                        *record.webglColorRenderbuffer);
            gl->bindRenderbuffer(C::RENDERBUFFER, std::nullopt);
            if (renderTarget->depthBuffer) {
                record.webglDepthRenderbuffer = gl->createRenderbuffer();
                // This attaches depth to the framebuffer that is bound at the moment, so the
                // multisampled one must stay bound until after the call.
                setupRenderBufferStorage(*record.webglDepthRenderbuffer, *renderTarget, true);
            }
            state->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
        }
    }

    const int glTarget = isCube ? C::TEXTURE_CUBE_MAP : C::TEXTURE_2D;
    // Bound for the whole stretch down to the unbind: the parameters, the texImage calls in
    // setupFrameBufferTexture and the mipmap generation all act on the bound texture.
    state->bindTexture(glTarget, textureRecord.webglTexture);
    setTextureParameters(glTarget, *texture, textureRecord, true);
    const std::vector<uint32_t> framebuffers = *record.webglFramebuffer;
    for (size_t i = 0; i < framebuffers.size(); ++i) {
        setupFrameBufferTexture(framebuffers[i], *renderTarget, *texture,
                                isCube ? C::TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<int>(i)
                                       : C::TEXTURE_2D);
    }
    // Nothing has been drawn yet, but this creates the smaller levels, which a mipmap filter needs
    // for the texture to be complete.
    if (needsMipmaps(*texture)) {
        generateMipmap(glTarget);
    }
    state->bindTexture(glTarget, std::nullopt);

    if (renderTarget->depthBuffer) {
        setupDepthRenderbuffer(renderTarget);
    }
}

// Allocates level 0 at the target's size without contents and attaches it as the colour of the
// framebuffer. For a cube, textureTarget names a single face, so the method runs six times. It
// leaves no framebuffer bound.
void WebGLTextures::setupFrameBufferTexture(uint32_t framebuffer, const RenderTarget& renderTarget,
                                            const Texture& texture, int textureTarget) {
    const TargetFormat colour = targetFormat(*utils, texture);
    if (textureTarget == C::TEXTURE_3D || textureTarget == C::TEXTURE_2D_ARRAY) {
        state->texImage3D(textureTarget, 0, colour.internalFormat, renderTarget.width,
                          renderTarget.height, renderTarget.depth, 0, colour.format, colour.type,
                          zgl::GlPixels(nullptr));
    } else {
        state->texImage2D(textureTarget, 0, colour.internalFormat, renderTarget.width,
                          renderTarget.height, 0, colour.format, colour.type,
                          zgl::GlPixels(nullptr));
    }
    state->bindFramebuffer(C::FRAMEBUFFER, framebuffer);
    const TextureProperties* textureRecord = nullptr;
    if (renderTarget.texture) {
        textureRecord = &properties->get(renderTarget.texture);
    }
    // The attached name is that of the render target's own texture; without a record or a name, 0
    // is passed, which detaches.
    gl->framebufferTexture2D(C::FRAMEBUFFER, C::COLOR_ATTACHMENT0, textureTarget,
                             textureRecord ? textureRecord->webglTexture.value_or(0) : 0, 0);
    state->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
}

// Makes one depth renderbuffer per framebuffer. Both lists keep the same order, and
// releaseRenderTarget pairs them by index.
void WebGLTextures::setupDepthRenderbuffer(const std::shared_ptr<RenderTarget>& renderTarget) {
    RenderTargetProperties& record = properties->get(renderTarget);
    const std::vector<uint32_t> framebuffers =
            record.webglFramebuffer.value_or(std::vector<uint32_t>{});
    std::vector<uint32_t> depthbuffers;
    for (uint32_t framebuffer : framebuffers) {
        // setupRenderBufferStorage attaches to whatever framebuffer is bound, so each one is bound
        // before its renderbuffer is set up.
        state->bindFramebuffer(C::FRAMEBUFFER, framebuffer);
        depthbuffers.push_back(gl->createRenderbuffer());
        setupRenderBufferStorage(depthbuffers.back(), *renderTarget, false);
    }
    record.webglDepthbuffer = std::move(depthbuffers);
    state->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
}

void WebGLTextures::setupRenderBufferStorage(uint32_t renderbuffer,
                                             const RenderTarget& renderTarget, bool isMultisample) {
    gl->bindRenderbuffer(C::RENDERBUFFER, renderbuffer);
    const int width = renderTarget.width;
    const int height = renderTarget.height;
    // The render-to-texture path is never taken here, so storage is plain or multisampled.
    const bool multisampled = isMultisample || useMultisampledRenderToTexture(renderTarget);
    if (renderTarget.depthBuffer) {
        if (multisampled) {
            gl->renderbufferStorageMultisample(C::RENDERBUFFER,
                                               getRenderTargetSamples(renderTarget),
                                               C::DEPTH_COMPONENT16, width, height);
        } else {
            gl->renderbufferStorage(C::RENDERBUFFER, C::DEPTH_COMPONENT16, width, height);
        }
        gl->framebufferRenderbuffer(C::FRAMEBUFFER, C::DEPTH_ATTACHMENT, C::RENDERBUFFER,
                                    renderbuffer);
    } else if (renderTarget.texture) {
        const TargetFormat colour = targetFormat(*utils, *renderTarget.texture);
        if (multisampled) {
            gl->renderbufferStorageMultisample(C::RENDERBUFFER,
                                               getRenderTargetSamples(renderTarget),
                                               colour.internalFormat, width, height);
        } else {
            gl->renderbufferStorage(C::RENDERBUFFER, colour.internalFormat, width, height);
        }
    }
    gl->bindRenderbuffer(C::RENDERBUFFER, std::nullopt);
}

// Sets up the attachments again for a target that already has its framebuffers; the flags choose
// colour, depth or both. Colour is redone for the first framebuffer, as a plain 2D texture.
void WebGLTextures::rebindTextures(const std::shared_ptr<RenderTarget>& renderTarget,
                                   bool colorTexture, bool depthTexture) {
    RenderTargetProperties& record = properties->get(renderTarget);
    if (colorTexture && record.webglFramebuffer && !record.webglFramebuffer->empty() &&
        renderTarget->texture) {
        setupFrameBufferTexture(record.webglFramebuffer->front(), *renderTarget,
                                *renderTarget->texture, C::TEXTURE_2D);
    }
    if (depthTexture) {
        setupDepthRenderbuffer(renderTarget);
    }
}

// Resolves the drawn samples into the texture. Until this has run after drawing, the texture of a
// multisampled target does not show what was drawn.
void WebGLTextures::updateMultisampleRenderTarget(
        const std::shared_ptr<RenderTarget>& renderTarget) {
    if (renderTarget->samples() <= 0 || useMultisampledRenderToTexture(*renderTarget)) {
        return;
    }
    RenderTargetProperties& record = properties->get(renderTarget);
    // Set up single-sampled (its count was raised later) or not at all: nothing to resolve.
    if (!record.webglMultisampledFramebuffer || !record.webglFramebuffer ||
        record.webglFramebuffer->empty()) {
        return;
    }
    // Depth is left out of the copy unless the record says that its values matter.
    const bool ignoreDepthValues = record.ignoreDepthValues.value_or(true);
    uint32_t mask = C::COLOR_BUFFER_BIT;
    if (!ignoreDepthValues && renderTarget->depthBuffer) {
        mask |= C::DEPTH_BUFFER_BIT;
    }
    state->bindFramebuffer(C::READ_FRAMEBUFFER, *record.webglMultisampledFramebuffer);
    state->bindFramebuffer(C::DRAW_FRAMEBUFFER, record.webglFramebuffer->front());
    if (ignoreDepthValues) {
        const std::array<uint32_t, 1> depth{static_cast<uint32_t>(C::DEPTH_ATTACHMENT)};
        // Neither depth buffer is needed after this point, so GL is told that it may drop the
        // contents, which spares memory traffic on tile-based GPUs. This must not be done when
        // depth is part of the blit.
        gl->invalidateFramebuffer(C::READ_FRAMEBUFFER, depth);
        gl->invalidateFramebuffer(C::DRAW_FRAMEBUFFER, depth);
    }
    const int width = renderTarget->width;
    const int height = renderTarget->height;
    // A multisample resolve needs equal source and target rectangles, and a blit with the depth
    // bit accepts NEAREST only, so these arguments suit both masks.
    gl->blitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, C::NEAREST);
    state->bindFramebuffer(C::READ_FRAMEBUFFER, std::nullopt);
    // The multisampled framebuffer is made the draw target again, so that further drawing goes to
    // the samples and not to the resolved texture.
    state->bindFramebuffer(C::DRAW_FRAMEBUFFER, *record.webglMultisampledFramebuffer);
}

// Rebuilds the smaller levels from level 0, so it has to follow the drawing and, for a
// multisampled target, the resolve that fills level 0.
void WebGLTextures::updateRenderTargetMipmap(const std::shared_ptr<RenderTarget>& renderTarget) {
    const std::shared_ptr<Texture>& texture = renderTarget->texture;
    if (!texture || !needsMipmaps(*texture)) {
        return;
    }
    const int glTarget = renderTarget->isCubeRenderTarget() ? C::TEXTURE_CUBE_MAP : C::TEXTURE_2D;
    state->bindTexture(glTarget, properties->get(texture).webglTexture);
    generateMipmap(glTarget);
    state->bindTexture(glTarget, std::nullopt);
}

void WebGLTextures::deleteFramebuffer(uint32_t framebuffer) {
    gl->deleteFramebuffer(framebuffer);
    // GL drops its own binding when a bound framebuffer is deleted, and may give the same name out
    // again. If the noted binding stayed, a new framebuffer with that name would be taken for
    // already bound.
    for (auto& [target, bound] : state->currentBoundFramebuffers) {
        if (bound == framebuffer) {
            bound.reset();
        }
    }
    // A later framebuffer of the same name starts with GL's default draw buffers.
    state->currentDrawbuffers.erase(framebuffer);
}

// Deletes the GL objects named in the record but does not clear the names, so it must run once per
// record. Both callers discard the record right afterwards.
void WebGLTextures::releaseRenderTarget(RenderTargetProperties& record) {
    if (record.webglTexture) {
        gl->deleteTexture(*record.webglTexture);
        info->memory.textures -= 1;
        // A texture that outlives its target falls back to the placeholder.
        if (const std::shared_ptr<Texture> texture = record.texture.lock()) {
            properties->remove(texture);
        }
    }
    const std::vector<uint32_t> framebuffers =
            record.webglFramebuffer.value_or(std::vector<uint32_t>{});
    for (size_t i = 0; i < framebuffers.size(); ++i) {
        deleteFramebuffer(framebuffers[i]);
        // The depth list may be missing or shorter, for a target without a depth buffer, so the
        // index is checked first.
        if (record.webglDepthbuffer && i < record.webglDepthbuffer->size()) {
            gl->deleteRenderbuffer((*record.webglDepthbuffer)[i]);
        }
    }
    if (record.webglMultisampledFramebuffer) {
        deleteFramebuffer(*record.webglMultisampledFramebuffer);
    }
    if (record.webglColorRenderbuffer) {
        gl->deleteRenderbuffer(*record.webglColorRenderbuffer);
    }
    if (record.webglDepthRenderbuffer) {
        gl->deleteRenderbuffer(*record.webglDepthRenderbuffer);
    }
}

void WebGLTextures::deallocateRenderTarget(const std::shared_ptr<RenderTarget>& renderTarget) {
    releaseRenderTarget(properties->get(renderTarget));
    // The target may have been given another texture since it was set up. The release above dealt
    // with the texture noted in the record, and this covers the one the target has now.
    if (renderTarget->texture) {
        properties->remove(renderTarget->texture);
    }
    // Comes last because the release works on a reference to this record.
    properties->remove(renderTarget);
}

void WebGLTextures::onRenderTargetDispose(Event& event) {
    if (event.target == nullptr) {
        return;
    }
    // The event carries a bare pointer, so ownership is regained through the object's own weak
    // handle. The result is empty for a target already being destroyed, or for something that is
    // not a RenderTarget, and then nothing is done.
    auto renderTarget =
            std::dynamic_pointer_cast<RenderTarget>(event.target->weak_from_this().lock());
    if (!renderTarget) {
        return;
    }
    // setupRenderTarget adds the listener on every call, so it is removed here; a target that is
    // set up again after disposal would otherwise collect several.
    renderTarget->removeEventListener("dispose", renderTargetDisposeListener());
    deallocateRenderTarget(renderTarget);
}

} // namespace lib3d
