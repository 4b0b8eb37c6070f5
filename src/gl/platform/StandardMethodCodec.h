#pragma once
// Method calls and their answers over the standard message encoding. A call is the method name
// followed by its arguments; an answer is an envelope: 0 and the result, or 1 and an error's code,
// message and details.
#include "gl/platform/StandardMessageCodec.h"
#include "kit/Errors.h"
#include "kit/Value.h"

#include <string>

namespace zgl {

// A method call as the receiving side sees it.
struct MethodCall {
    std::string method;
    kit::Value arguments;
};

// An error answer of a channel, or a failed channel call (no handler, malformed answer). what() is
// "<code>: <message>" (just the code when there is no message).
class ChannelError : public kit::Error {
public:
    ChannelError(std::string code, std::string message = {}, kit::Value details = {});

    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const kit::Value& details() const { return details_; }

private:
    std::string code_;
    std::string message_;
    kit::Value details_;
};

class StandardMethodCodec {
public:
    static Bytes encodeMethodCall(const MethodCall& call);
    // kit::FormatError for bytes that are not a method call.
    static MethodCall decodeMethodCall(const Bytes& bytes);

    static Bytes encodeSuccessEnvelope(const kit::Value& result);
    static Bytes encodeErrorEnvelope(const std::string& code, const std::string& message,
                                     const kit::Value& details);
    // The result of a success envelope; throws the ChannelError of an error envelope, and
    // kit::FormatError for bytes that are neither.
    static kit::Value decodeEnvelope(const Bytes& bytes);
};

} // namespace zgl
