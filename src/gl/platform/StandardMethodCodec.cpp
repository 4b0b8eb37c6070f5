/*
 * Frames method calls and channel answers as runs of standard-encoded values in one buffer.
 * Encoders append their values in a fixed order; decoders read them back in that order with a
 * shared position and then insist that no bytes remain. An error answer does not come back as a
 * value: decodeEnvelope throws it as a ChannelError.
 */
#include "gl/platform/StandardMethodCodec.h"

namespace zgl {

namespace {

std::string errorText(const std::string& code, const std::string& message) {
    return message.empty() ? code : code + ": " + message;
}

void expectEnd(const Bytes& bytes, std::size_t pos) {
    if (pos != bytes.size()) {
        throw kit::FormatError("malformed channel message at byte " + std::to_string(pos) +
                               ": trailing bytes");
    }
}

} // namespace

// The base is initialised before the members, so errorText sees code and message before they are
// moved from.
ChannelError::ChannelError(std::string code, std::string message, kit::Value details)
    : kit::Error(errorText(code, message)), code_(std::move(code)), message_(std::move(message)),
      details_(std::move(details)) {}

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
    Bytes out;
    StandardMessageCodec::writeValue(out, kit::Value(call.method));
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const Bytes& bytes) {
    std::size_t pos = 0;
    kit::Value method = StandardMessageCodec::readValue(bytes, pos);
    if (!method.isString()) {
        throw kit::FormatError("malformed method call: the method name is not a string");
    }
    kit::Value arguments = StandardMessageCodec::readValue(bytes, pos);
    expectEnd(bytes, pos);
    return MethodCall{method.asString(), std::move(arguments)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const kit::Value& result) {
    // The leading byte counts towards double alignment: a double result has its tag at byte 1, six
    // zeros, and its value at byte 8. The decoder therefore starts at position 1 of the whole
    // buffer instead of slicing the envelope byte off.
    Bytes out{0};
    StandardMessageCodec::writeValue(out, result);
    return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                               const kit::Value& details) {
    Bytes out{1};
    StandardMessageCodec::writeValue(out, kit::Value(code));
    // An empty message travels as an absent value, which decodeEnvelope turns back into an empty
    // string.
    StandardMessageCodec::writeValue(out, message.empty() ? kit::Value() : kit::Value(message));
    StandardMessageCodec::writeValue(out, details);
    return out;
}

kit::Value StandardMethodCodec::decodeEnvelope(const Bytes& bytes) {
    if (bytes.empty()) {
        throw kit::FormatError("malformed channel answer: empty envelope");
    }
    std::size_t pos = 1;
    if (bytes[0] == 0) {
        kit::Value result = StandardMessageCodec::readValue(bytes, pos);
        expectEnd(bytes, pos);
        return result;
    }
    if (bytes[0] != 1) {
        throw kit::FormatError("malformed channel answer: unknown envelope tag " +
                               std::to_string(bytes[0]));
    }
    // All three parts and the end of the buffer are checked before anything is thrown as a
    // ChannelError, so a damaged error answer surfaces as a FormatError instead.
    kit::Value code = StandardMessageCodec::readValue(bytes, pos);
    kit::Value message = StandardMessageCodec::readValue(bytes, pos);
    kit::Value details = StandardMessageCodec::readValue(bytes, pos);
    expectEnd(bytes, pos);
    if (!code.isString() || !(message.isString() || message.isAbsent())) {
        throw kit::FormatError("malformed channel answer: error code or message is not a string");
    }
    throw ChannelError(code.asString(), message.isString() ? message.asString() : std::string(),
                       std::move(details));
}

} // namespace zgl
