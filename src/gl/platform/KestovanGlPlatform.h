#pragma once
// KestovanGlPlatform: the base of the GL plugin's facade and of its channel implementation. It
// holds the plugin's texture id and names the four requests that an implementation carries to the
// native plugin; the process-wide implementation (instance()) is a MethodChannelKestovanGl made on
// first use, which a test may replace. Requests complete asynchronously (kit::Future) on the UI
// thread's event loop.
#include "kit/Future.h"
#include "kit/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zgl {

class KestovanGlPlatform {
public:
    virtual ~KestovanGlPlatform() = default;

    // The plugin's texture id from the "initialize" answer; nullopt until then.
    std::optional<std::int64_t> textureId() const { return textureId_; }

    // The process-wide implementation through which the facade sends every request.
    static KestovanGlPlatform& instance();
    // Replaces it; null goes back to a MethodChannelKestovanGl made at the next use. For tests.
    static void setInstance(std::shared_ptr<KestovanGlPlatform> platform);

    // "initialize" with {"options": options, "renderToVideo": false}; a new map of the answer's
    // entries.
    virtual kit::Future<kit::Map> initialize_interface(kit::Map options);
    // "getEgl" with {"textureId"}; a new list of the answer's integers.
    virtual kit::Future<std::vector<std::int64_t>> getEgl_interface(std::int64_t textureId);
    // "updateTexture" with {"textureId", "sourceTexture"}; the answer as it came.
    virtual kit::Future<kit::Value> updateTexture_interface(std::int64_t textureId,
                                                            std::int64_t sourceTexture);
    // "dispose" with {"textureId"}.
    virtual kit::Future<void> dispose_interface(std::int64_t textureId);

protected:
    std::optional<std::int64_t> textureId_;
};

} // namespace zgl
