#pragma once
// WebGLPrograms: the program cache of one renderer. getParameters settles, per program choice,
// everything that makes one program differ from another; getProgramCacheKey turns that into a
// cheap key of plain values (custom texts stand in by their stage ids); acquireProgram shares the
// live program of a key or builds a new one; releaseProgram drops a reference and deletes the
// program with its last user. The cache owns its programs; materials hold them through their own
// map of programs.
#include "lib3d/core/Layers.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLProgramInputs.h"
#include "lib3d/renderers/webgl/WebGLShaderCache.h"

#include <memory>
#include <string>
#include <vector>

namespace lib3d {

class Material;
class Texture;
class WebGLCapabilities;
struct LightState;

// An environment-map cache as program choice asks it: the texture to sample for a material's
// environment map (null for null), which may be a converted copy.
class EnvMapCache {
public:
    virtual ~EnvMapCache() = default;
    virtual std::shared_ptr<Texture> get(const std::shared_ptr<Texture>& texture) = 0;
};

// The clipping manager's plane counts, which program choice reads through ProgramInputs.
struct ClippingCounts {
    int numClippingPlanes = 0;
    int numClipIntersection = 0;
};

class WebGLPrograms {
public:
    // The caches may be null (no conversion); so may the binding states, whose program entries
    // destroy then has none to release.
    WebGLPrograms(WebGLProgramHost& renderer, EnvMapCache* cubemaps, EnvMapCache* cubeuvmaps,
                  const WebGLCapabilities& capabilities, WebGLBindingStates* bindingStates);
    WebGLPrograms(const WebGLPrograms&) = delete;
    WebGLPrograms& operator=(const WebGLPrograms&) = delete;

    // The parameters of a draw with `material` under `lights`. What the object, its geometry, the
    // scene and the renderer bring is read from `inputs` alone (WebGLRenderer::programInputs
    // assembles them for a draw), so that each enters a key the way a draw compares it; what is
    // read besides is the material and the capabilities, fixed for the cache's life.
    // kit::StateError for a material kind without a built-in program that lacks a shader text.
    std::shared_ptr<WebGLParameters>
    getParameters(const Material& material, const LightState& lights, const ProgramInputs& inputs);
    // The environment texture a material's program samples: its own through the cache of its
    // kind (the cube-UV one for the standard kinds); null without one.
    std::shared_ptr<Texture> environmentOf(const Material& material) const;

    std::string getProgramCacheKey(const WebGLParameters& parameters);
    void getProgramCacheKeyParameters(std::string& key, const WebGLParameters& parameters) const;
    void getProgramCacheKeyBooleans(std::string& key, const WebGLParameters& parameters);

    // A fresh copy of the built-in program's uniforms, or a custom material's own records.
    Uniforms getUniforms(const Material& material) const;
    // The live program of the key with one more user, or a new one (which may throw: then nothing
    // is listed and a later request tries again), which keeps `chosen` (see WebGLProgram).
    std::shared_ptr<WebGLProgram>
    acquireProgram(const WebGLParameters& parameters, const std::string& cacheKey,
                   std::shared_ptr<const WebGLParameters> chosen = nullptr);
    // Drops one user; the last one takes the program out of the list and deletes it.
    void releaseProgram(std::shared_ptr<WebGLProgram> program);
    void releaseShaderCache(const Material& material) { shaderCache.remove(material); }
    void dispose() { shaderCache.dispose(); }

    // The built-in program of a material kind, or null for a custom material.
    const std::string* shaderIDOf(const Material& material) const;

    // Material type to built-in program name.
    const kit::OrderedMap<std::string, std::string> shaderIDs;
    WebGLProgramHost& renderer;
    EnvMapCache* cubemaps;
    EnvMapCache* cubeuvmaps;
    WebGLBindingStates* bindingStates;
    Layers programLayers;
    WebGLShaderCache shaderCache;
    std::vector<std::shared_ptr<WebGLProgram>> programs;
    // Copied from the capabilities and never changed: they enter every key but no inputs.
    const bool isWebGL2 = true;
    const bool logarithmicDepthBuffer;
    const bool vertexTextures;
    const std::string precision;
};

} // namespace lib3d
