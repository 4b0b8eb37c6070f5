#pragma once
// Shared checks for the operations that the bounds, ray and colour types offer by name to code that
// holds them untyped: arity and argument kinds are checked on entry, so a wrong call fails before
// anything changes.
#include "kit/Errors.h"
#include "kit/Value.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lib3d::math::detail {

[[noreturn]] void noSuchOperation(std::string_view type, std::string_view name);

// ArgumentError unless min <= args.size() <= max.
void expectArgs(std::string_view type, std::string_view name, const kit::List& args, size_t min,
                size_t max);
inline void expectArgs(std::string_view type, std::string_view name, const kit::List& args,
                       size_t n) {
    expectArgs(type, name, args, n, n);
}

// The math value held by args[i]; TypeError when it holds anything else.
template <class T>
T& argAs(const kit::List& args, size_t i) {
    return *args[i].as<T>();
}

// True when args[i] exists and is not the absent value.
inline bool hasArg(const kit::List& args, size_t i) {
    return i < args.size() && !args[i].isAbsent();
}

} // namespace lib3d::math::detail
