#pragma once
// The native side of the GL plugin: answers the "kestovan_gl" channel's calls. "initialize" makes a
// back end (a GL context and the view's texture) and registers its make-current function with the
// plugin library under a fresh token; "getEgl" reports the back end and that token; "updateTexture"
// hands a frame to the view's texture; "dispose" ends the back end. Owns its back ends; destroying
// the plugin disposes them and removes its channel handler.
#include "gl/platform/MethodChannel.h"
#include "gl/platform/NativeLibrary.h"
#include "gl/plugin/GlBackend.h"
#include "gl/plugin/library/KestovanGlPluginLibrary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zgl {

class KestovanGlNativePlugin {
public:
    // Opens the plugin library at `libraryPath` (LibraryError when it cannot) and answers the
    // channel on `messenger` (which must outlive it) until destroyed.
    KestovanGlNativePlugin(BinaryMessenger& messenger, GlBackendFactory factory,
                           const std::string& libraryPath = defaultLibraryPath());
    ~KestovanGlNativePlugin();
    KestovanGlNativePlugin(const KestovanGlNativePlugin&) = delete;
    KestovanGlNativePlugin& operator=(const KestovanGlNativePlugin&) = delete;

    // The absolute path of the plugin library that the build made.
    static const std::string& defaultLibraryPath();

    // One call's answer: nullopt for a method it does not know; ChannelError for an error answer.
    std::optional<kit::Value> handle(const MethodCall& call);

    // The back end behind a texture id, or null (for tests).
    GlBackend* backend(std::int64_t textureId) const;

private:
    struct Entry {
        std::unique_ptr<GlBackend> backend;
        std::int64_t token = 0;
    };

    kit::Value initialize(const kit::Value& arguments);
    kit::Value getEgl(const kit::Value& arguments);
    kit::Value updateTexture(const kit::Value& arguments);
    kit::Value dispose(const kit::Value& arguments);
    Entry& entry(const kit::Value& arguments);
    void release(Entry& entry);

    MethodChannel channel_;
    GlBackendFactory factory_;
    std::shared_ptr<NativeLibrary> library_;
    decltype(&kestovanGlRegister) register_ = nullptr;
    decltype(&kestovanGlUnregister) unregister_ = nullptr;
    std::map<std::int64_t, Entry> entries_;
    std::int64_t lastTextureId_ = 0;
};

} // namespace zgl
