/*
 * Carries method calls over named channels as encoded bytes. MethodChannel encodes a call and
 * sends it; the messenger posts a delivery task that finds the handler, and the handler's answer
 * returns through a second posted task, where it is decoded for the caller. Queued deliveries
 * reach the messenger through a weak reference to its shared state, so they can outlive it.
 */
#include "gl/platform/MethodChannel.h"

#include <map>

namespace zgl {

struct InProcessMessenger::State {
    kit::EventLoop* loop;
    std::map<std::string, BinaryMessageHandler> handlers;
};

// The loop is held by plain pointer and must outlive the messenger.
InProcessMessenger::InProcessMessenger(kit::EventLoop& loop)
    : state_(std::make_shared<State>(State{&loop, {}})) {}

// A delivery already running has locked the state and keeps it alive past this destructor; the
// null loop then makes its late answer a no-op.
InProcessMessenger::~InProcessMessenger() {
    // Tasks already posted see the state without a loop and do nothing.
    state_->loop = nullptr;
    state_->handlers.clear();
}

void InProcessMessenger::send(const std::string& channel, Bytes message, BinaryReply reply) {
    if (state_->loop == nullptr) {
        return;
    }
    std::weak_ptr<State> weak = state_;
    state_->loop->post(
            [weak, channel, message = std::move(message), reply = std::move(reply)]() mutable {
                auto state = weak.lock();
                if (!state || state->loop == nullptr) {
                    return;
                }
                // The answer goes back as a task of its own, and at most once.
                auto answered = std::make_shared<bool>(false);
                // The flag is shared because a std::function may be copied: after one copy has
                // answered, the others do nothing.
                BinaryReply deferred = [weak, answered,
                                        reply = std::move(reply)](std::optional<Bytes> answer) {
                    auto s = weak.lock();
                    if (*answered || !s || s->loop == nullptr) {
                        return;
                    }
                    *answered = true;
                    // This task holds the reply and the answer themselves, so once posted it no
                    // longer depends on the messenger.
                    s->loop->post([reply, answer = std::move(answer)]() mutable {
                        reply(std::move(answer));
                    });
                };
                // The look-up happens at delivery, so a handler installed after send() but before
                // this task still gets the message.
                auto it = state->handlers.find(channel);
                if (it == state->handlers.end()) {
                    deferred(std::nullopt);
                    return;
                }
                // A copy: the handler may replace itself while it runs.
                BinaryMessageHandler handler = it->second;
                handler(message, deferred);
            });
}

void InProcessMessenger::setMessageHandler(const std::string& channel,
                                           BinaryMessageHandler handler) {
    // An empty function kept in the map would be found at delivery and throw
    // std::bad_function_call instead of giving nullopt.
    if (handler) {
        state_->handlers[channel] = std::move(handler);
    } else {
        state_->handlers.erase(channel);
    }
}

MethodChannel::MethodChannel(std::string name, BinaryMessenger& messenger)
    : name_(std::move(name)), messenger_(messenger) {}

void MethodChannel::invokeMethod(const std::string& method, const kit::Value& arguments,
                                 Done done) {
    Bytes message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    // The callback copies the method and channel names and does not capture this, so the channel
    // may be destroyed before the answer comes.
    messenger_.send(name_, std::move(message),
                    [done = std::move(done), method, channel = name_](std::optional<Bytes> answer) {
                        if (!answer) {
                            done(kit::Value(),
                                 std::make_exception_ptr(ChannelError(
                                         "no_handler", "no plugin answered " + method +
                                                               " on channel " + channel)));
                            return;
                        }
                        kit::Value result;
                        // The try covers decoding alone. With the final done() inside it, an
                        // exception from done would be caught and done called a second time.
                        try {
                            result = StandardMethodCodec::decodeEnvelope(*answer);
                        } catch (...) {
                            done(kit::Value(), std::current_exception());
                            return;
                        }
                        done(std::move(result), nullptr);
                    });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        messenger_.setMessageHandler(name_, nullptr);
        return;
    }
    messenger_.setMessageHandler(name_, [handler = std::move(handler)](const Bytes& message,
                                                                       BinaryReply reply) {
        try {
            // Decoding is inside the try, so a kit::Error from it also goes back as an error
            // answer.
            const MethodCall call = StandardMethodCodec::decodeMethodCall(message);
            std::optional<kit::Value> result = handler(call);
            if (!result) {
                reply(std::nullopt);
                return;
            }
            reply(StandardMethodCodec::encodeSuccessEnvelope(*result));
        } catch (const ChannelError& e) {
            // Caught ahead of kit::Error so that the code and details survive; the general case
            // answers with the code "error" and an empty value.
            reply(StandardMethodCodec::encodeErrorEnvelope(e.code(), e.message(), e.details()));
        } catch (const kit::Error& e) {
            reply(StandardMethodCodec::encodeErrorEnvelope("error", e.what(), kit::Value()));
        }
    });
}

} // namespace zgl
