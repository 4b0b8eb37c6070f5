#pragma once
// The method channel between the game and the GL plugin's native side, both in this process.
// BinaryMessenger carries encoded messages by channel name; InProcessMessenger delivers each one as
// a task on the event loop and hands the answer back as another task, so a request is always
// answered asynchronously and requests arrive in the order they were sent. MethodChannel encodes
// calls and answers with the standard codec.
#include "gl/platform/StandardMethodCodec.h"
#include "kit/EventLoop.h"
#include "kit/Value.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zgl {

// The answer to one message: its bytes, or nullopt when no handler took the message. Call it once.
using BinaryReply = std::function<void(std::optional<Bytes> answer)>;
using BinaryMessageHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends `message` to the handler of `channel`; `reply` runs later with the answer.
    virtual void send(const std::string& channel, Bytes message, BinaryReply reply) = 0;
    // Installs the handler of `channel`, replacing any; a null handler removes it.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// Delivers on one event loop. Messages still queued when the messenger goes are dropped unanswered.
class InProcessMessenger : public BinaryMessenger {
public:
    explicit InProcessMessenger(kit::EventLoop& loop);
    ~InProcessMessenger() override;

    void send(const std::string& channel, Bytes message, BinaryReply reply) override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Answers one call: the result, nullopt for a method the handler does not know (the caller then
// sees the same error as with no handler), or a thrown ChannelError for an error answer. Any other
// kit::Error becomes an error answer with the code "error".
using MethodCallHandler = std::function<std::optional<kit::Value>(const MethodCall& call)>;

class MethodChannel {
public:
    // Does not own the messenger, which must outlive the channel.
    MethodChannel(std::string name, BinaryMessenger& messenger);

    const std::string& name() const { return name_; }

    // Sends a call; `done` runs once, later, with the answer, or with the error (ChannelError for
    // an error answer or no handler, kit::FormatError for a malformed answer). A value that the
    // encoding cannot carry throws kit::TypeError before anything is sent.
    using Done = std::function<void(kit::Value answer, std::exception_ptr error)>;
    void invokeMethod(const std::string& method, const kit::Value& arguments, Done done);

    void setMethodCallHandler(MethodCallHandler handler);

private:
    std::string name_;
    BinaryMessenger& messenger_;
};

} // namespace zgl
