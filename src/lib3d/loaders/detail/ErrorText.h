#pragma once
// The text of a caught error, for messages that pass it on.
#include <exception>
#include <string>

namespace lib3d::loaders::detail {

inline std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace lib3d::loaders::detail
