#pragma once
// MethodChannelKestovanGl: carries the four plugin requests over the method channel "kestovan_gl"
// of the platform messenger (set up by the application at start-up, or by a test). It keeps no
// state of its own.
#include "gl/platform/KestovanGlPlatform.h"
#include "gl/platform/MethodChannel.h"

namespace zgl {

// The messenger on which the game reaches its platform plugins. kit::StateError while none is set.
BinaryMessenger& platformMessenger();
// Sets it (null removes it). The messenger must live as long as requests use it.
void setPlatformMessenger(std::shared_ptr<BinaryMessenger> messenger);

class MethodChannelKestovanGl : public KestovanGlPlatform {
public:
    static constexpr const char* kChannelName = "kestovan_gl";

    // An answer of the wrong shape fails the request with kit::TypeError; an error answer or no
    // plugin with ChannelError.
    kit::Future<kit::Map> initialize_interface(kit::Map options) override;
    kit::Future<std::vector<std::int64_t>> getEgl_interface(std::int64_t textureId) override;
    kit::Future<kit::Value> updateTexture_interface(std::int64_t textureId,
                                                    std::int64_t sourceTexture) override;
    kit::Future<void> dispose_interface(std::int64_t textureId) override;
};

} // namespace zgl
