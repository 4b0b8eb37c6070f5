#pragma once
// KestovanGlPlugin: the game page's handle on the native GL plugin. It initialises the plugin
// (which answers the id of the texture that the page's texture view shows), prepares the GL context
// (asks for the context's handles, waits 1 s on the event loop, then has the plugin make its
// context current on this thread), hands each frame's texture to the plugin and ends the plugin's
// use. `gl` is the GL context object, made on first use. The page owns the facade; the facade owns
// its OpenGLES (the plugin library and the context object), which it never releases. Requests go
// through KestovanGlPlatform::instance().
#include "gl/platform/KestovanGlPlatform.h"
#include "gl/platform/OpenGLES.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "kit/Lifetime.h"
#include "kit/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zgl {

class OpenGLContextDesktop;

class KestovanGlPlugin : public KestovanGlPlatform {
public:
    // `loop` runs the 1 s wait of prepareContext; it must outlive the facade's requests.
    explicit KestovanGlPlugin(kit::EventLoop& loop);

    // Sends a copy of `options` ("antialias", "alpha", "width", "height", "dpr"), keeps the
    // answer's "textureId" and opens the plugin and system GL libraries; gives the answer. Fails
    // with the channel's error, kit::TypeError for an answer of the wrong shape (nothing changed
    // then), or LibraryError when a library cannot be opened (after textureId was set).
    kit::Future<kit::Map> initialize(kit::Map options);

    // Asks for the context's handles ("getEgl"), keeps them in egls, waits 1 s, then passes element
    // 5 to the plugin's makeCurrent; completes after that. Fails before sending anything while
    // textureId is null, with kit::RangeError for fewer than six handles (before makeCurrent), with
    // LibraryError when the plugin library has no makeCurrent, and with kit::StateError when
    // makeCurrent reports failure (0).
    kit::Future<void> prepareContext();

    // Sends "updateTexture" with textureId and the GL texture name; gives the plugin's answer.
    kit::Future<kit::Value> updateTexture(std::int64_t sourceTexture);
    // Sends "dispose" with textureId. Nothing of the facade is released.
    kit::Future<void> dispose();

    // The GL context object of openGL: made on the first read, the same object afterwards.
    const std::shared_ptr<OpenGLContextDesktop>& gl();
    // Always null (the renderer's "canvas" option).
    kit::Value element() const;

    // The OpenGLES made by initialize. kit::StateError before.
    OpenGLES& openGL() const;
    // The "getEgl" answer kept by prepareContext. kit::StateError before.
    const std::vector<std::int64_t>& egls() const;

private:
    std::int64_t requireTextureId(const char* operation) const;
    // A request's continuation runs after an await; it must not touch a facade that went meanwhile.
    static void requireAlive(const kit::Lifetime::Watch& alive, const char* operation);

    kit::EventLoop& loop_;
    std::shared_ptr<OpenGLES> openGL_;
    std::optional<std::vector<std::int64_t>> egls_;
    kit::Lifetime alive_;
};

} // namespace zgl
