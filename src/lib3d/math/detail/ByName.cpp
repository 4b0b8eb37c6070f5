/*
 * Raises the errors for calls by name: a TypeError for a name the type lacks, an ArgumentError for
 * a wrong argument count.
 */
#include "lib3d/math/detail/ByName.h"

#include "kit/Json.h"
#include "kit/NumberText.h"

namespace lib3d::math::detail {

void noSuchOperation(std::string_view type, std::string_view name) {
    throw kit::TypeError(std::string(type) + " has no operation named " + std::string(name));
}

void expectArgs(std::string_view type, std::string_view name, const kit::List& args, size_t min,
                size_t max) {
    // Both bounds are inclusive. Equal bounds print as one number, "takes 4 arguments, got 3";
    // others as a range, "takes 1..2 arguments, got 0".
    if (args.size() < min || args.size() > max) {
        throw kit::ArgumentError(std::string(type) + "." + std::string(name) + " takes " +
                                 std::to_string(min) +
                                 (max == min ? "" : ".." + std::to_string(max)) +
                                 " arguments, got " + std::to_string(args.size()));
    }
}

} // namespace lib3d::math::detail
