/*
 * Keeps the process-wide plugin implementation in one slot, filled when instance() finds it empty.
 * The base versions of the four requests report failure through the returned future instead of
 * throwing, so a caller handles a missing override like a failed request.
 */
#include "gl/platform/KestovanGlPlatform.h"

#include "gl/platform/MethodChannelKestovanGl.h"

namespace zgl {

namespace {

std::shared_ptr<KestovanGlPlatform>& installed() {
    static std::shared_ptr<KestovanGlPlatform> platform;
    return platform;
}

template <class T>
kit::Future<T> notImplemented(const char* operation) {
    return kit::failedFuture<T>(std::make_exception_ptr(
            kit::UnsupportedError(std::string(operation) + "() has not been implemented.")));
}

} // namespace

// The reference is good while the slot holds this object; setInstance() drops the slot's share,
// which may destroy it.
KestovanGlPlatform& KestovanGlPlatform::instance() {
    auto& platform = installed();
    if (!platform) {
        platform = std::make_shared<MethodChannelKestovanGl>();
    }
    return *platform;
}

void KestovanGlPlatform::setInstance(std::shared_ptr<KestovanGlPlatform> platform) {
    installed() = std::move(platform);
}

kit::Future<kit::Map> KestovanGlPlatform::initialize_interface(kit::Map) {
    return notImplemented<kit::Map>("initialize_interface");
}

kit::Future<std::vector<std::int64_t>> KestovanGlPlatform::getEgl_interface(std::int64_t) {
    return notImplemented<std::vector<std::int64_t>>("getEgl_interface");
}

// Fails with "updateTexture_interface() has not been implemented."
kit::Future<kit::Value> KestovanGlPlatform::updateTexture_interface(std::int64_t, std::int64_t) {
    return notImplemented<kit::Value>("updateTexture_interface");
}

kit::Future<void> KestovanGlPlatform::dispose_interface(std::int64_t) {
    return notImplemented<void>("dispose_interface");
}

} // namespace zgl
