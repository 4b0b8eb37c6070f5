/*
 * Logs GL calls as text and passes them on. A macro expands the list of context operations into
 * overrides that hand their name and arguments to record(), which renders them with the describe()
 * overloads and appends one line to calls_. The wrapped context then runs the call, if there is
 * one. callsOf() later filters that log by operation name.
 */
#include "gl/openGL/RecordingGlContext.h"

#include "kit/NumberText.h"

namespace zgl {

namespace {

// Integers are widened to int64_t, so an unsigned 4294967295 does not turn negative. An empty view
// gives "[]".
template <class View>
std::string list(const View& v) {
    std::string s = "[";
    for (int64_t i = 0; i < v.size(); ++i) {
        if (i > 0) {
            s += ", ";
        }
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v.data()[0])>, float>) {
            s += kit::numberText(static_cast<double>(v.data()[i]));
        } else {
            s += kit::numberText(static_cast<int64_t>(v.data()[i]));
        }
    }
    return s + "]";
}

} // namespace

template <class... A>
void RecordingGlContext::record(const char* name, const std::tuple<A...>& args) {
    std::string line = name;
    line += '(';
    std::apply(
            [&](const auto&... a) {
                // The comma fold runs left to right, and the flag drops the separator before the
                // first argument: 3 and true give "(3, true)", no arguments "()".
                bool first = true;
                ((line += (first ? "" : ", ") + describe(a), first = false), ...);
            },
            args);
    line += ')';
    calls_.push_back(std::move(line));
}

// args keeps its parentheses, so it serves as the argument list of both the tuple and the
// forwarded call. Logging comes first, so a call that throws in the wrapped context is still
// logged. ret() is valid for void too.
#define ZGL_RECORD_OPERATION(ret, name, params, args)                                              \
    ret RecordingGlContext::name params {                                                          \
        record(#name, std::forward_as_tuple args);                                                 \
        if (!inner_) {                                                                             \
            return ret();                                                                          \
        }                                                                                          \
        return inner_->name args;                                                                  \
    }
ZGL_CONTEXT_OPERATIONS(ZGL_RECORD_OPERATION)
#undef ZGL_RECORD_OPERATION

std::vector<std::string> RecordingGlContext::callsOf(std::string_view operation) const {
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
        // The parenthesis must follow the name directly, so "bindTexture" does not match a line
        // starting "bindTextureUnit(". The size test keeps that index in range.
        if (call.size() > operation.size() && call.compare(0, operation.size(), operation) == 0 &&
            call[operation.size()] == '(') {
            found.push_back(call);
        }
    }
    return found;
}

std::string RecordingGlContext::describe(int64_t v) {
    return kit::numberText(v);
}
// Avoids int64_t, in which values above its maximum would not fit.
std::string RecordingGlContext::describe(uint64_t v) {
    return std::to_string(v);
}
std::string RecordingGlContext::describe(double v) {
    return kit::numberText(v);
}
std::string RecordingGlContext::describe(std::optional<uint32_t> v) {
    return v ? describe(*v) : "null";
}
std::string RecordingGlContext::describe(std::string_view v) {
    return "\"" + std::string(v) + "\"";
}
std::string RecordingGlContext::describe(const Buffer& v) {
    return "Buffer(" + describe(v.bufferId) + ")";
}
std::string RecordingGlContext::describe(const NativeArrayBase& v) {
    return std::string(v.className()) + "(" + describe(v.length()) + ")";
}
std::string RecordingGlContext::describe(const GlFloats& v) {
    return list(v);
}
std::string RecordingGlContext::describe(const GlInts& v) {
    return list(v);
}
std::string RecordingGlContext::describe(const GlUints& v) {
    return list(v);
}
std::string RecordingGlContext::describe(const GlPixels& v) {
    return v.isNull() ? "null" : "<" + describe(v.byteLength()) + " bytes>";
}

} // namespace zgl
