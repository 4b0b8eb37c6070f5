/*
 * Bridges the page to the native GL plugin through awaited platform requests and a locally opened
 * OpenGLES. The calls build on each other: initialize stores the texture id that the other
 * requests send and makes the OpenGLES, then prepareContext stores the handles and makes the
 * context current. Any step that touches members after an await first checks a lifetime watch
 * taken before it. A getter called too early throws kit::StateError instead of giving an empty
 * result.
 */
#include "gl/KestovanGlPlugin.h"

#include "gl/openGL/OpenGLContextDesktop.h"

namespace zgl {

KestovanGlPlugin::KestovanGlPlugin(kit::EventLoop& loop) : loop_(loop) {}

std::int64_t KestovanGlPlugin::requireTextureId(const char* operation) const {
    if (!textureId_) {
        throw kit::StateError(std::string("KestovanGlPlugin.") + operation +
                              ": no texture id; initialize has not completed");
    }
    return *textureId_;
}

// Static, and given the watch by the caller, so the check itself reads nothing from a facade that
// may be gone.
void KestovanGlPlugin::requireAlive(const kit::Lifetime::Watch& alive, const char* operation) {
    if (alive.expired()) {
        throw kit::StateError(std::string("KestovanGlPlugin.") + operation +
                              ": the plugin handle went away before the request completed");
    }
}

kit::Future<kit::Map> KestovanGlPlugin::initialize(kit::Map options) {
    const kit::Lifetime::Watch alive = alive_.watch();
    kit::Map copy = options;
    kit::Map answer = co_await KestovanGlPlatform::instance().initialize_interface(std::move(copy));
    requireAlive(alive, "initialize");
    const kit::Value* id = answer.find("textureId");
    // An answer without an id passes and leaves textureId_ as it was. The type check runs before
    // any member is written.
    if (id != nullptr && !id->isAbsent() && !id->isInt()) {
        throw kit::TypeError("the \"initialize\" answer's textureId is not an integer but " +
                             id->typeName());
    }
    if (id != nullptr && id->isInt()) {
        textureId_ = id->asInt();
    }
    openGL_ = OpenGL().init();
    co_return answer;
}

kit::Future<void> KestovanGlPlugin::prepareContext() {
    const kit::Lifetime::Watch alive = alive_.watch();
    const std::int64_t id = requireTextureId("prepareContext");
    std::vector<std::int64_t> egls = co_await KestovanGlPlatform::instance().getEgl_interface(id);
    requireAlive(alive, "prepareContext");
    egls_ = std::move(egls);
    co_await kit::delay(loop_, 1000);
    // The delay is a second suspension, so the earlier check no longer covers the use of egls_
    // below.
    requireAlive(alive, "prepareContext");
    // Resumed from the timer's callback: the context becomes current on the loop's thread.
    const std::int64_t handle = egls_->size() > 5 ? (*egls_)[5] : 0;
    // handle serves only the error text, so a list that is too short gives 0 here and is left for
    // makeCurrent to reject. openGL() throws first if initialize stored the id but could not open
    // the libraries.
    if (openGL().makeCurrent(*egls_) == 0) {
        throw kit::StateError("the GL plugin's makeCurrent(" + std::to_string(handle) +
                              ") failed: no GL context is current");
    }
}

// No lifetime check is needed: the id is copied before the await and no member is read after it.
kit::Future<kit::Value> KestovanGlPlugin::updateTexture(std::int64_t sourceTexture) {
    const std::int64_t id = requireTextureId("updateTexture");
    co_return co_await KestovanGlPlatform::instance().updateTexture_interface(id, sourceTexture);
}

kit::Future<void> KestovanGlPlugin::dispose() {
    const std::int64_t id = requireTextureId("dispose");
    co_await KestovanGlPlatform::instance().dispose_interface(id);
}

const std::shared_ptr<OpenGLContextDesktop>& KestovanGlPlugin::gl() {
    return openGL().gl();
}

kit::Value KestovanGlPlugin::element() const {
    // Called only for its check, so reading element before initialize fails like the other
    // getters.
    openGL();
    return kit::Value();
}

OpenGLES& KestovanGlPlugin::openGL() const {
    if (!openGL_) {
        throw kit::StateError(
                "KestovanGlPlugin.openGL has no value before initialize has completed");
    }
    return *openGL_;
}

const std::vector<std::int64_t>& KestovanGlPlugin::egls() const {
    if (!egls_) {
        throw kit::StateError(
                "KestovanGlPlugin.egls has no value before prepareContext has received it");
    }
    return *egls_;
}

} // namespace zgl
