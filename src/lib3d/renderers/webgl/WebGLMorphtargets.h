#pragma once
// WebGLMorphtargets: packs the morph positions, normals and colours of a geometry's targets into
// one layered float texture (one layer per target, one to three texels per vertex) and sets the
// morph uniforms of a program before each draw of that geometry. The texture is built at the
// geometry's first draw, rebuilt when its number of targets changes, and released when the
// geometry is disposed. Holds the GL context and the managers shared with the renderer; owns the
// textures it builds.
#include "gl/openGL/GlContext.h"
#include "lib3d/core/WeakMap.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector4.h"

#include <cstdint>
#include <memory>

namespace lib3d {

class BufferAttribute;
class BufferGeometry;
class DataArrayTexture;
class Material;
class Object3D;
class WebGLCapabilities;
class WebGLProgram;
class WebGLTextures;

// Scales a value read from a normalized integer attribute to -1..1 (0..1 for unsigned kinds).
// A float or 32-bit unsigned array prints one console line and leaves the value as it is.
math::Vector4& denormalize(math::Vector4& vector, const BufferAttribute& attribute);

class WebGLMorphtargets : public std::enable_shared_from_this<WebGLMorphtargets> {
public:
    struct MorphEntry {
        // The number of targets the texture was built for.
        int64_t count = 0;
        std::shared_ptr<DataArrayTexture> texture;
        // The texture's width and height in texels.
        math::Vector2 size;
    };

    WebGLMorphtargets(std::shared_ptr<zgl::GlContext> gl,
                      std::shared_ptr<WebGLCapabilities> capabilities,
                      std::shared_ptr<WebGLTextures> textures);
    WebGLMorphtargets(const WebGLMorphtargets&) = delete;
    WebGLMorphtargets& operator=(const WebGLMorphtargets&) = delete;

    // Builds or reuses the geometry's morph texture and sets the program's morph uniforms for
    // drawing `object`. `material` is not consulted.
    void update(Object3D& object, const std::shared_ptr<BufferGeometry>& geometry,
                const Material& material, WebGLProgram& program);
    // The geometry's entry, built when there is none or its target count changed.
    MorphEntry& entryFor(const std::shared_ptr<BufferGeometry>& geometry);

    WeakMap<MorphEntry> morphEntries;
    math::Vector4 morphValue;
    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::shared_ptr<WebGLTextures> textures;

private:
    void build(const std::shared_ptr<BufferGeometry>& geometry, int64_t count);
};

} // namespace lib3d
