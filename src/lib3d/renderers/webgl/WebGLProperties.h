#pragma once
// WebGLProperties: what the renderer knows about a scene-model object it has prepared for the GPU
// (GL object names, uploaded versions, program choice), kept beside the object in a record per
// object, made empty on first use and dropped on the object's "dispose". One typed record per kind
// of object; an absent field is an empty optional. Records are keyed by weak reference, never by
// address, so a new object at a reused address starts with an empty record, and a record never
// keeps its object alive. Managers add the fields they own to the record of their kind.
#include "lib3d/core/WeakMap.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/renderers/webgl/WebGLProgramInputs.h"
#include "lib3d/renderers/webgl/WebGLUniforms.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lib3d {

class Fog;
class Material;
class Texture;
class WebGLProgram;
class WebGLUniformsHelper;
class RenderTarget;
class Source;
struct TextureEntry;

struct MaterialProperties {
    std::optional<int64_t> version; // material version last seen when its program was chosen
    std::optional<bool> needsLights;
    std::optional<int64_t> lightsStateVersion;
    std::optional<bool> receiveShadow;
    // Program choice: the last program chosen and the part of the material's uniforms map that it
    // reads, in the program's order, each node with its record. The map's entries change only with
    // a choice, which pairs the list again and clears the records the refresh steps found by name.
    std::shared_ptr<WebGLProgram> currentProgram;
    // What a draw chose currentProgram with (a new input of the choice goes into ProgramInputs);
    // none when the choice was made otherwise (compile).
    std::optional<ProgramInputs> inputs;
    BoundUniforms uniformsList;
    // What the program was chosen for: the scene's fog and the environment texture as prepared.
    std::shared_ptr<Fog> fog;
    std::shared_ptr<Texture> envMap;
    // The material's own clipping-plane values, global planes first.
    std::shared_ptr<kit::SharedList> clippingState;
    UniformRecordMemo uniformsFound;
    // Read only when a program is chosen, so kept out of the cache lines a draw reads: every
    // program the material has used by key (present from its first choice, together with its
    // "dispose" listener) and the material's uniforms map.
    std::optional<kit::OrderedMap<std::string, std::shared_ptr<WebGLProgram>>> programs;
    Uniforms uniforms;
};

struct TextureProperties {
    std::optional<uint32_t> webglTexture;
    std::optional<bool> webglInit;
    std::optional<std::string> cacheKey;
    std::optional<int64_t> version;
    std::optional<double> currentAnisotropy;
    // The shared GL texture behind webglTexture and the source it was made for: what gives the GL
    // texture back when the texture is dropped without "dispose".
    std::shared_ptr<TextureEntry> entry;
    std::weak_ptr<Source> source;
};

struct RenderTargetProperties {
    // One framebuffer, or six for a cube target (likewise the depth buffers).
    std::optional<std::vector<uint32_t>> webglFramebuffer;
    std::optional<std::vector<uint32_t>> webglDepthbuffer;
    std::optional<uint32_t> webglMultisampledFramebuffer;
    std::optional<uint32_t> webglColorRenderbuffer;
    std::optional<uint32_t> webglDepthRenderbuffer;
    // Read only; absent counts as not false, and as true.
    std::optional<bool> useRenderToTexture;
    std::optional<bool> ignoreDepthValues;
    // The colour attachment stores sRGB (SRGB8_ALPHA8): writes are encoded while it is bound.
    bool srgbColor = false;
    // The colour texture made at set-up and its GL name: what is given back when the target is
    // dropped without "dispose", or when its texture was replaced in between.
    std::optional<uint32_t> webglTexture;
    std::weak_ptr<Texture> texture;
};

class WebGLProperties {
public:
    // The record of the object, made empty on first use; the same record object on every call, so
    // writes into it need no write-back. The reference stays valid until `remove` of that object.
    // Keyed by the object's own pointer: a conversion would copy it (two atomic operations) on
    // every draw.
    MaterialProperties& get(const std::shared_ptr<Material>& material) {
        return getIn(materials_, material);
    }
    // The material's record as its slot names it, its first lines fetched; null without one. Only
    // a hint for fetching ahead of a draw: not checked against the material's owner.
    const MaterialProperties* prefetch(const Material& material) const {
        return materials_.prefetch(material);
    }
    TextureProperties& get(const std::shared_ptr<Texture>& texture) {
        return getIn(textures_, std::shared_ptr<const void>(texture));
    }
    RenderTargetProperties& get(const std::shared_ptr<RenderTarget>& renderTarget) {
        return getIn(renderTargets_, std::shared_ptr<const void>(renderTarget));
    }

    // Forgets the object's record; nothing when it has none.
    void remove(const std::shared_ptr<Material>& material) { materials_.remove(material); }
    void remove(const std::shared_ptr<Texture>& texture) {
        textures_.remove(std::shared_ptr<const void>(texture));
    }
    void remove(const std::shared_ptr<RenderTarget>& renderTarget) {
        renderTargets_.remove(std::shared_ptr<const void>(renderTarget));
    }

    // Reports the record of each texture dropped without "dispose", once its key is found dead.
    void onTextureExpired(std::function<void(TextureProperties&)> report) {
        textures_.onExpired(std::move(report));
    }
    // Finds the dead texture keys now, reporting each.
    void purgeTextures() { textures_.purge(); }
    // The same for render targets dropped without "dispose".
    void onRenderTargetExpired(std::function<void(RenderTargetProperties&)> report) {
        renderTargets_.onExpired(std::move(report));
    }
    void purgeRenderTargets() { renderTargets_.purge(); }

private:
    // Map nodes do not move, so a reference handed out survives the map's growth.
    template <class Record>
    using Store = WeakMap<Record>;

    template <class Record, class Key>
    static Record& getIn(Store<Record>& store, const std::shared_ptr<Key>& key) {
        if (Record* found = store.get(key)) {
            return *found;
        }
        store.set(key, Record{});
        return *store.get(key);
    }

    Store<MaterialProperties> materials_;
    Store<TextureProperties> textures_;
    Store<RenderTargetProperties> renderTargets_;
};

} // namespace lib3d
