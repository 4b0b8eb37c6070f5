#pragma once
// The shader-stage cache: one small integer id per distinct custom shader text, so that program
// keys carry ids instead of texts and custom materials with equal texts share programs. Stages are
// counted per material that uses them and dropped with the last one; ids are never reused.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lib3d {

class Material;

struct WebGLShaderStage {
    explicit WebGLShaderStage(std::string code);

    int64_t id;
    int64_t usedTimes = 0;
    std::string code;

    // The process-wide id counter: the id the next stage takes, and a reset for tests.
    static int64_t nextId();
    static void resetIdCounter();
};

class WebGLShaderCache {
public:
    // Registers the material's two texts (vertex first) in its stage list.
    WebGLShaderCache& update(const Material& material);
    // The id of the stage of the material's text, making the stage when the text is new.
    int64_t getVertexShaderID(const Material& material);
    int64_t getFragmentShaderID(const Material& material);
    // Drops the material's uses; a stage no material uses any more is forgotten.
    WebGLShaderCache& remove(const Material& material);
    void dispose();

    // The stage of a text, or null; for tests and tools.
    const WebGLShaderStage* find(const std::string& code) const;

private:
    const std::shared_ptr<WebGLShaderStage>& getShaderStage(const std::string& code);
    std::vector<std::shared_ptr<WebGLShaderStage>>&
    getShaderCacheForMaterial(const Material& material);

    std::unordered_map<std::string, std::shared_ptr<WebGLShaderStage>> stagesByCode_;
    // Keyed by material id: a new material at a reused address must not inherit a list.
    std::unordered_map<int64_t, std::vector<std::shared_ptr<WebGLShaderStage>>> stagesByMaterial_;
};

} // namespace lib3d
