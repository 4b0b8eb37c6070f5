/*
 * Creates the textures a renderer draws into, in plain, multisampled and cube form, and reads and
 * writes their settings as maps. The base constructor turns the options into a texture over an
 * image that gives only a size; the cube form then swaps in a six-face texture. Resizing writes
 * the new size into those images and then disposes, which keeps the image data. A clone is built
 * on the same options object and then copied over. Filling or clearing a cube hands the renderer a
 * shared pointer to the target, so a shared_ptr must own it.
 */
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"

#include "kit/Errors.h"
#include "lib3d/cameras/CubeCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/textures/Texture.h"

namespace lib3d {

namespace {

// Null both for an absent key and for one that holds null, so either leaves the option at its
// default.
const kit::Value* given(const kit::Map& map, const char* key) {
    const kit::Value* value = map.find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

// Never returns, so the readers below can use the value after their check without an else branch.
[[noreturn]] void wrongType(const char* key, const kit::Value& value, const char* expected) {
    throw kit::TypeError("WebGLRenderTargetOptions: \"" + std::string(key) + "\" must be " +
                         expected + ", not " + value.typeName());
}

void readInt(const kit::Map& map, const char* key, std::optional<int>& field) {
    if (const kit::Value* value = given(map, key)) {
        // The range is checked before the cast: 2147483648 is one above INT32_MAX, so it throws
        // instead of being narrowed to some other number.
        if (!value->isInt() || value->asInt() < INT32_MIN || value->asInt() > INT32_MAX) {
            wrongType(key, *value, "an int");
        }
        field = static_cast<int>(value->asInt());
    }
}

// A template because depthBuffer is an optional that can stay unset, while flags such as
// generateMipmaps are plain bools.
template <class Field>
void readBool(const kit::Map& map, const char* key, Field& field) {
    if (const kit::Value* value = given(map, key)) {
        if (!value->isBool()) {
            wrongType(key, *value, "a bool");
        }
        field = value->asBool();
    }
}

kit::Value optionalValue(const std::optional<int>& v) {
    return v ? kit::Value(*v) : kit::Value();
}

// Null data and depth 1: the image only states a size, which setSize later overwrites in place.
std::shared_ptr<ImageElement> targetImage(int width, int height) {
    return std::make_shared<ImageElement>(width, height, nullptr, 1);
}

} // namespace

// --- Options ---

WebGLRenderTargetOptions WebGLRenderTargetOptions::fromMap(const kit::Map& map) {
    // Starts from the defaults and overwrites only what the map gives. The first value of a wrong
    // type throws, and the half-filled options go with it.
    WebGLRenderTargetOptions options;
    readInt(map, "wrapS", options.wrapS);
    readInt(map, "wrapT", options.wrapT);
    readInt(map, "magFilter", options.magFilter);
    readInt(map, "minFilter", options.minFilter);
    readInt(map, "format", options.format);
    readInt(map, "type", options.type);
    readInt(map, "anisotropy", options.anisotropy);
    readBool(map, "depthBuffer", options.depthBuffer);
    readInt(map, "mapping", options.mapping);
    readBool(map, "generateMipmaps", options.generateMipmaps);
    if (const kit::Value* value = given(map, "depthTexture")) {
        options.depthTexture = value->get<DepthTexture>();
        // A null value was already passed over by given, so a null pointer here means an object of
        // another type.
        if (!options.depthTexture) {
            wrongType("depthTexture", *value, "a DepthTexture");
        }
    }
    readInt(map, "encoding", options.encoding);
    readBool(map, "useMultisampleRenderToTexture", options.useMultisampleRenderToTexture);
    readBool(map, "ignoreDepth", options.ignoreDepth);
    readBool(map, "useRenderToTexture", options.useRenderToTexture);
    readInt(map, "samples", options.samples);
    return options;
}

// Unset optionals are written as null instead of being left out; the readers of fromMap take such
// a null as not given.
kit::Map WebGLRenderTargetOptions::toJSON() const {
    kit::Map json;
    json.set("wrapS", optionalValue(wrapS));
    json.set("wrapT", optionalValue(wrapT));
    json.set("magFilter", optionalValue(magFilter));
    json.set("minFilter", optionalValue(minFilter));
    json.set("format", optionalValue(format));
    json.set("type", optionalValue(type));
    json.set("anisotropy", optionalValue(anisotropy));
    json.set("depthBuffer", depthBuffer ? kit::Value(*depthBuffer) : kit::Value());
    json.set("mapping", optionalValue(mapping));
    json.set("stencilBuffer", stencilBuffer);
    json.set("generateMipmaps", generateMipmaps);
    json.set("depthTexture", kit::Value(depthTexture));
    json.set("encoding", optionalValue(encoding));
    json.set("useMultisampleRenderToTexture", useMultisampleRenderToTexture);
    json.set("ignoreDepth", ignoreDepth);
    json.set("useRenderToTexture", useRenderToTexture);
    json.set("samples", optionalValue(samples));
    return json;
}

// --- WebGLRenderTarget ---

WebGLRenderTarget::WebGLRenderTarget(int width, int height,
                                     std::shared_ptr<WebGLRenderTargetOptions> options)
    : options(options ? std::move(options) : std::make_shared<WebGLRenderTargetOptions>()) {
    this->width = width;
    this->height = height;
    depth = 1;
    scissor.set(0, 0, width, height);
    scissorTest = false;
    viewport.set(0, 0, width, height);
    // Read through the member: the parameter of the same name has been moved from, and may have
    // been null to begin with.
    const WebGLRenderTargetOptions& o = *this->options;
    // Settings left out take the texture's own defaults.
    texture = std::make_shared<Texture>(targetImage(width, height), o.mapping, o.wrapS, o.wrapT,
                                        o.magFilter, o.minFilter, o.format, o.type, o.anisotropy,
                                        o.encoding);
    // Must follow the construction, because it replaces the minFilter just passed: with the option
    // unset, LinearFilter takes the place of the texture's own default.
    markTargetTexture(*texture);
    // Only an explicit false leaves out the depth buffer; an unset sample count becomes 0.
    depthBuffer = this->options->depthBuffer.value_or(true);
    stencilBuffer = this->options->stencilBuffer;
    samples_ = this->options->samples.value_or(0);
}

// Also called by the cube constructor, whose new texture has none of these settings yet.
// LinearFilter reads a single level, so a target without mipmaps can still be sampled.
void WebGLRenderTarget::markTargetTexture(Texture& target) const {
    target.isRenderTargetTexture = true;
    target.flipY = false;
    target.generateMipmaps = options->generateMipmaps;
    target.minFilter = options->minFilter.value_or(LinearFilter);
}

// Disposes only when the size really changes, so calling it each frame with the same size keeps
// the GL objects.
void WebGLRenderTarget::setSize(int width, int height) {
    if (this->width != width || this->height != height) {
        this->width = width;
        this->height = height;
        depth = 1;
        if (texture) {
            // A plain texture has one image, a cube texture a list of faces, in which null entries
            // are skipped. The cube constructor puts one shared image in all six places, so the
            // loop may write the same object six times.
            if (const std::shared_ptr<ImageElement> image = texture->source->image()) {
                image->width = width;
                image->height = height;
                image->depth = 1;
            } else if (const ImageList* faces = texture->source->images()) {
                for (const std::shared_ptr<ImageElement>& face : *faces) {
                    if (face) {
                        face->width = width;
                        face->height = height;
                        face->depth = 1;
                    }
                }
            }
        }
        // Comes after the images have their new size, which dispose leaves in place for the
        // texture's next use.
        dispose();
    }
    // Done even when the size is unchanged: a 256 by 256 target with its viewport narrowed to 128
    // by 128 goes back to the full 256 by 256.
    viewport.set(0, 0, width, height);
    scissor.set(0, 0, width, height);
}

void WebGLRenderTarget::dispose() {
    // Holds the texture and a copy of its image data across the base dispose, so that the data can
    // be put back whatever that call does to the source or to the member.
    const std::shared_ptr<Texture> kept = texture;
    Source::Data image = kept ? kept->source->data : Source::Data();
    RenderTarget::dispose();
    if (kept) {
        kept->source->data = std::move(image);
    }
}

std::shared_ptr<WebGLRenderTarget> WebGLRenderTarget::clone() const {
    // The clone shares this target's options object, so a later change to the options is seen by
    // both. The texture made by the constructor is replaced in copy.
    auto target = std::make_shared<WebGLRenderTarget>(width, height, options);
    target->copy(*this);
    return target;
}

// Takes over the size, rectangles, texture and buffer settings; the options object of this target
// stays as it was.
WebGLRenderTarget& WebGLRenderTarget::copy(const WebGLRenderTarget& source) {
    width = source.width;
    height = source.height;
    depth = 1;
    viewport.copy(source.viewport);
    scissor.copy(source.scissor);
    if (source.texture) {
        texture = source.texture->clone();
        texture->isRenderTargetTexture = true;
        // A new source of its own that shows the very image object of the source texture.
        texture->source = std::make_shared<Source>(source.texture->source->data);
    } else {
        texture.reset();
    }
    depthBuffer = source.depthBuffer;
    stencilBuffer = source.stencilBuffer;
    setSamples(source.samples());
    return *this;
}

// --- WebGLMultisampleRenderTarget ---

WebGLMultisampleRenderTarget::WebGLMultisampleRenderTarget(
        int width, int height, std::shared_ptr<WebGLRenderTargetOptions> options)
    : WebGLRenderTarget(width, height, std::move(options)) {
    // Set after the base constructor has read the options, so 4 wins over a count given there:
    // options with 8 samples still start at 4.
    samples_ = 4;
}

std::shared_ptr<WebGLRenderTarget> WebGLMultisampleRenderTarget::clone() const {
    // Overridden to keep the multisampled type; the count starts at 4 and copy then sets it to
    // this target's own.
    auto target = std::make_shared<WebGLMultisampleRenderTarget>(width, height, options);
    target->copy(*this);
    return target;
}

WebGLRenderTarget& WebGLMultisampleRenderTarget::copy(const WebGLRenderTarget& source) {
    WebGLRenderTarget::copy(source);
    // Written directly, so the count equals the source's whatever setSamples made of it.
    samples_ = source.samples();
    return *this;
}

// --- WebGLCubeRenderTarget ---

WebGLCubeRenderTarget::WebGLCubeRenderTarget(int size,
                                             std::shared_ptr<WebGLRenderTargetOptions> options)
    : WebGLRenderTarget(size, size, std::move(options)) {
    const WebGLRenderTargetOptions& o = *this->options;
    // Replaces the flat texture of the base constructor. All six faces point to one image object,
    // which is enough while it only carries the size.
    texture = std::make_shared<CubeTexture>(ImageList(6, targetImage(size, size)), o.mapping,
                                            o.wrapS, o.wrapT, o.magFilter, o.minFilter, o.format,
                                            o.type, o.anisotropy, o.encoding);
    markTargetTexture(*texture);
}

namespace {

// Uses the box's vertex position as a view direction. The w of 0 keeps the translation of the
// model matrix out of it.
const char* const kEquirectVertex = R"(varying vec3 vWorldDirection;

vec3 transformDirection( in vec3 dir, in mat4 matrix ) {
	return normalize( ( matrix * vec4( dir, 0.0 ) ).xyz );
}

void main() {
	vWorldDirection = transformDirection( position, modelMatrix );
	#include <begin_vertex>
	#include <project_vertex>
}
)";

// Normalizes again because interpolating unit vectors across a face shortens them; equirectUv
// comes from the common chunk.
const char* const kEquirectFragment = R"(uniform sampler2D tEquirect;

varying vec3 vWorldDirection;

#include <common>

void main() {
	vec3 direction = normalize( vWorldDirection );
	vec2 sampleUV = equirectUv( direction );
	gl_FragColor = texture2D( tEquirect, sampleUV );
}
)";

} // namespace

// Draws the panorama on the inside of a box and films it from the centre into the six faces. The
// source's filter may change during the call but is restored on success and on failure.
WebGLCubeRenderTarget&
WebGLCubeRenderTarget::fromEquirectangularTexture(WebGLRenderer& renderer,
                                                  const std::shared_ptr<Texture>& source) {
    Texture& cube = *texture;
    cube.type = source->type;
    cube.encoding = source->encoding;
    cube.generateMipmaps = source->generateMipmaps;
    // Copied before the source's filter is lowered below, so a cube made from a mipmapped source
    // keeps the mipmapped filter.
    cube.minFilter = source->minFilter;
    cube.magFilter = source->magFilter;

    // BackSide because the camera stands inside the box, and NoBlending so that the colours
    // replace what the face held.
    auto material = std::make_shared<ShaderMaterial>(kit::Map{{"name", "CubemapFromEquirect"},
                                                              {"vertexShader", kEquirectVertex},
                                                              {"fragmentShader", kEquirectFragment},
                                                              {"side", BackSide},
                                                              {"blending", NoBlending}});
    material->uniforms.set("tEquirect", Uniform::of(kit::Value(source)));
    // The sides lie 2.5 from the centre and the corners about 4.33, inside the camera's range of 1
    // to 10.
    auto geometry = std::make_shared<BoxGeometry>(5, 5, 5);
    auto mesh = std::make_shared<Mesh>(geometry, kit::Value(material));

    // Mipmapped sampling of the source would need its mip chain; one level is all the faces need.
    const int minFilter = source->minFilter;
    if (minFilter == LinearMipmapLinearFilter) {
        source->minFilter = LinearFilter;
    }
    const auto restore = [&] {
        source->minFilter = minFilter;
        geometry->dispose();
        material->dispose();
    };
    try {
        // Inside the try because shared_from_this throws when no shared_ptr owns the target; the
        // filter is then still restored.
        auto self = std::static_pointer_cast<WebGLCubeRenderTarget>(shared_from_this());
        auto camera = std::make_shared<CubeCamera>(1, 10, self);
        camera->update(renderer, mesh);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return *this;
}

// Clears the faces by binding each in turn, then binds the previous target again with its face and
// level, also when a clear throws.
void WebGLCubeRenderTarget::clear(WebGLRenderer& renderer, bool color, bool depth, bool stencil) {
    const std::shared_ptr<RenderTarget> previous = renderer.getRenderTarget();
    const int face = renderer._currentActiveCubeFace;
    const int level = renderer._currentActiveMipmapLevel;
    // Taken before the try: if this throws, no binding has changed and there is nothing to put
    // back.
    auto self = std::static_pointer_cast<WebGLCubeRenderTarget>(shared_from_this());
    try {
        for (int i = 0; i < 6; ++i) {
            renderer.setRenderTarget(self, i);
            renderer.clear(color, depth, stencil);
        }
    } catch (...) {
        renderer.setRenderTarget(previous, face, level);
        throw;
    }
    renderer.setRenderTarget(previous, face, level);
}

} // namespace lib3d
