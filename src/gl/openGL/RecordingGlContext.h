#pragma once
// A GL context wrapper for tests: it logs every operation as one line of text, "name(arg, arg,
// ...)", and forwards the call to the wrapped context, so a test can check which GL calls a
// component makes (a second draw of the same mesh binds nothing, a disposed texture is deleted
// once). Without a wrapped context it only logs, and operations that answer something answer an
// empty value. Shares ownership of the wrapped context.
#include "gl/openGL/GlContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zgl {

class RecordingGlContext : public GlContext {
public:
    explicit RecordingGlContext(std::shared_ptr<GlContext> inner = nullptr)
        : inner_(std::move(inner)) {}

    // Every call since construction or the last clear(), in order.
    const std::vector<std::string>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // The calls of one operation ("bindTexture"), in order.
    std::vector<std::string> callsOf(std::string_view operation) const;
    int64_t count(std::string_view operation) const {
        return static_cast<int64_t>(callsOf(operation).size());
    }

    // Defined out of line: every virtual function here is an override, so inline bodies (one
    // template instance each) would be compiled again in every source that makes a recording
    // context.
#define ZGL_RECORD_OPERATION(ret, name, params, args) ret name params override;
    ZGL_CONTEXT_OPERATIONS(ZGL_RECORD_OPERATION)
#undef ZGL_RECORD_OPERATION

    // Passed on: the log records each call when it is made, whatever the context behind holds.
    bool holdDraws(bool on) override {
        return inner_ && inner_->holdDraws(on);
    }

    // The text of one argument as the log shows it.
    static std::string describe(int64_t v);
    static std::string describe(uint64_t v);
    static std::string describe(int32_t v) {
        return describe(static_cast<int64_t>(v));
    }
    static std::string describe(uint32_t v) {
        return describe(static_cast<int64_t>(v));
    }
    static std::string describe(bool v) {
        return v ? "true" : "false";
    }
    static std::string describe(double v);
    static std::string describe(std::optional<uint32_t> v);
    static std::string describe(std::string_view v);
    static std::string describe(const Buffer& v);
    static std::string describe(const NativeArrayBase& v);
    static std::string describe(const GlFloats& v);
    static std::string describe(const GlInts& v);
    static std::string describe(const GlUints& v);
    static std::string describe(const GlPixels& v);

private:
    template <class... A>
    void record(const char* name, const std::tuple<A...>& args);

    std::shared_ptr<GlContext> inner_;
    std::vector<std::string> calls_;
};

} // namespace zgl
