#pragma once
// LibEGL: the binding of the GL plugin's library, of which the game uses one function,
// "makeCurrent". The symbol is looked up at the first call and the callable kept; a failed look-up
// keeps nothing, so the next call tries again. Shares the opened library with the OpenGLES that
// made it. LibOpenGLES: an empty holder, the "gl" entry of the options that getContext receives.
#include "gl/platform/NativeLibrary.h"
#include "kit/Value.h"

#include <cstdint>
#include <memory>

namespace zgl {

class LibEGL {
public:
    explicit LibEGL(std::shared_ptr<NativeLibrary> library);

    // Prints "egl bindings makecurrenct<value>", then calls the plugin's makeCurrent with `value`
    // and returns its result. LibraryError when the library has no "makeCurrent".
    std::int64_t makeCurrent(std::int64_t value);

    bool isBound() const { return _makeCurrent != nullptr; }

private:
    std::shared_ptr<NativeLibrary> library_;
    void* _makeCurrent_ptr = nullptr;
    std::int64_t (*_makeCurrent)(std::int64_t) = nullptr;
};

class LibOpenGLES : public kit::Object {};

} // namespace zgl
