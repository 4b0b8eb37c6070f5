/*
 * Keeps one stage object per distinct shader text in stagesByCode_, and in stagesByMaterial_ the
 * stages each material id has counted. Registering a material raises the use counts and removing
 * it lowers them again. The two ID getters share the same lookup, which makes a stage for a new
 * text, but they count nothing.
 */
#include "lib3d/renderers/webgl/WebGLShaderCache.h"

#include "lib3d/materials/Material.h"

#include <algorithm>

namespace lib3d {

namespace {
int64_t stageCounter = 0;
// The static string gives the returned reference something that outlives the call when the text is
// absent.
const std::string& textOf(const std::optional<std::string>& text) {
    static const std::string empty;
    return text ? *text : empty;
}
} // namespace

WebGLShaderStage::WebGLShaderStage(std::string code) : id(stageCounter++), code(std::move(code)) {}

int64_t WebGLShaderStage::nextId() {
    return stageCounter;
}

void WebGLShaderStage::resetIdCounter() {
    stageCounter = 0;
}

WebGLShaderCache& WebGLShaderCache::update(const Material& material) {
    const std::shared_ptr<WebGLShaderStage> stages[] = {
            getShaderStage(textOf(material.vertexShader)),
            getShaderStage(textOf(material.fragmentShader))};
    auto& list = getShaderCacheForMaterial(material);
    for (const auto& stage : stages) {
        // A repeated update, or a material whose two texts are equal, counts a stage once, so
        // remove takes away exactly what was added.
        if (std::find(list.begin(), list.end(), stage) == list.end()) {
            list.push_back(stage);
            ++stage->usedTimes;
        }
    }
    return *this;
}

int64_t WebGLShaderCache::getVertexShaderID(const Material& material) {
    return getShaderStage(textOf(material.vertexShader))->id;
}

int64_t WebGLShaderCache::getFragmentShaderID(const Material& material) {
    return getShaderStage(textOf(material.fragmentShader))->id;
}

WebGLShaderCache& WebGLShaderCache::remove(const Material& material) {
    auto it = stagesByMaterial_.find(material.id);
    if (it == stagesByMaterial_.end()) {
        return *this;
    }
    for (const auto& stage : it->second) {
        // The material's list still holds the stage, so its code stays readable while the map
        // entry goes; the list is erased only after the loop.
        if (--stage->usedTimes == 0) {
            stagesByCode_.erase(stage->code);
        }
    }
    stagesByMaterial_.erase(it);
    return *this;
}

void WebGLShaderCache::dispose() {
    // The id counter runs on, so stages made later get new ids.
    stagesByCode_.clear();
    stagesByMaterial_.clear();
}

const WebGLShaderStage* WebGLShaderCache::find(const std::string& code) const {
    auto it = stagesByCode_.find(code);
    return it == stagesByCode_.end() ? nullptr : it->second.get();
}

const std::shared_ptr<WebGLShaderStage>& WebGLShaderCache::getShaderStage(const std::string& code) {
    auto it = stagesByCode_.find(code);
    if (it == stagesByCode_.end()) {
        it = stagesByCode_.emplace(code, std::make_shared<WebGLShaderStage>(code)).first;
    }
    return it->second;
}

std::vector<std::shared_ptr<WebGLShaderStage>>&
WebGLShaderCache::getShaderCacheForMaterial(const Material& material) {
    return stagesByMaterial_[material.id];
}

} // namespace lib3d
