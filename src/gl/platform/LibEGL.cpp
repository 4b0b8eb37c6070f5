/*
 * Binds the plugin's makeCurrent on first use and calls it through the kept pointer afterwards.
 */
#include "gl/platform/LibEGL.h"

#include "kit/Console.h"

namespace zgl {

LibEGL::LibEGL(std::shared_ptr<NativeLibrary> library) : library_(std::move(library)) {}

std::int64_t LibEGL::makeCurrent(std::int64_t value) {
    kit::console::log("egl bindings makecurrenct" + std::to_string(value));
    // Both fields are set after the null check, so a failed look-up leaves isBound() false.
    if (_makeCurrent == nullptr) {
        void* address = library_->lookup("makeCurrent");
        if (address == nullptr) {
            throw LibraryError("failed to look up makeCurrent in library " + library_->path());
        }
        _makeCurrent_ptr = address;
        _makeCurrent = reinterpret_cast<std::int64_t (*)(std::int64_t)>(address);
    }
    return _makeCurrent(value);
}

} // namespace zgl
