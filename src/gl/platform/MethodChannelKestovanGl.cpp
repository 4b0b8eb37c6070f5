/*
 * Turns the four plugin requests into method calls and checks the shape of what comes back. Each
 * request builds an argument map and passes it to invoke(), which sends it through the current
 * platform messenger and returns a future. The coroutine awaits that future, so a channel error is
 * rethrown there and fails the request. The messenger slot must be filled before the first
 * request.
 */
#include "gl/platform/MethodChannelKestovanGl.h"

namespace zgl {

namespace {

std::shared_ptr<BinaryMessenger>& messengerSlot() {
    static std::shared_ptr<BinaryMessenger> messenger;
    return messenger;
}

// One request; the future completes with the answer or fails with the channel's error.
kit::Future<kit::Value> invoke(const char* method, kit::Value arguments) {
    // The channel is a local that is gone before the answer arrives; the messenger is what has to
    // stay.
    MethodChannel channel(MethodChannelKestovanGl::kChannelName, platformMessenger());
    kit::Completer<kit::Value> answer;
    // The callback completes its own copy of the completer, which shares its result with the
    // future returned below.
    channel.invokeMethod(method, arguments,
                         [answer](kit::Value value, std::exception_ptr error) mutable {
                             if (error) {
                                 answer.completeError(error);
                             } else {
                                 answer.complete(std::move(value));
                             }
                         });
    return answer.future();
}

} // namespace

// Returns a plain reference that holds no share of the messenger, so replacing the messenger can
// leave an earlier reference dangling.
BinaryMessenger& platformMessenger() {
    auto& messenger = messengerSlot();
    if (!messenger) {
        throw kit::StateError("no platform messenger has been set up");
    }
    return *messenger;
}

void setPlatformMessenger(std::shared_ptr<BinaryMessenger> messenger) {
    messengerSlot() = std::move(messenger);
}

kit::Future<kit::Map> MethodChannelKestovanGl::initialize_interface(kit::Map options) {
    // Each request is made before it is awaited: g++ 12 cannot keep a string literal's array in a
    // coroutine frame across a suspension.
    kit::Future<kit::Value> pending =
            invoke("initialize", kit::Value(kit::Map{{"options", kit::Value(std::move(options))},
                                                     {"renderToVideo", kit::Value(false)}}));
    kit::Value answer = co_await pending;
    // The shape is checked before asMap(), so a wrong answer fails with a message naming the type
    // received.
    if (!answer.isMap()) {
        throw kit::TypeError("the \"initialize\" answer is not a map but " + answer.typeName());
    }
    kit::Map result;
    for (const auto& [key, value] : answer.asMap()) {
        result.set(key, value);
    }
    co_return result;
}

kit::Future<std::vector<std::int64_t>>
MethodChannelKestovanGl::getEgl_interface(std::int64_t textureId) {
    kit::Future<kit::Value> pending =
            invoke("getEgl", kit::Value(kit::Map{{"textureId", kit::Value(textureId)}}));
    kit::Value answer = co_await pending;
    if (!answer.isList()) {
        throw kit::TypeError("the \"getEgl\" answer is not a list but " + answer.typeName());
    }
    std::vector<std::int64_t> result;
    for (const kit::Value& element : answer.asList()) {
        // One wrong element fails the whole request: 1, 2 and a string give an error, not a
        // shortened list of two. Callers pick values by position, so dropping an element would
        // shift the rest.
        if (!element.isInt()) {
            throw kit::TypeError("the \"getEgl\" answer holds a " + element.typeName() +
                                 " where an integer belongs");
        }
        result.push_back(element.asInt());
    }
    co_return result;
}

kit::Future<kit::Value>
MethodChannelKestovanGl::updateTexture_interface(std::int64_t textureId,
                                                 std::int64_t sourceTexture) {
    kit::Future<kit::Value> pending = invoke(
            "updateTexture", kit::Value(kit::Map{{"textureId", kit::Value(textureId)},
                                                 {"sourceTexture", kit::Value(sourceTexture)}}));
    // No shape check here: whatever value the plugin answers is passed on.
    co_return co_await pending;
}

kit::Future<void> MethodChannelKestovanGl::dispose_interface(std::int64_t textureId) {
    kit::Future<kit::Value> pending =
            invoke("dispose", kit::Value(kit::Map{{"textureId", kit::Value(textureId)}}));
    // The answer is dropped, but awaiting it still lets an error fail this request and delays
    // completion until the plugin has answered.
    co_await pending;
}

} // namespace zgl
