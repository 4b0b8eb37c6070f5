#pragma once
// Numbers in messages print as the rest of the system shows them: integers without a fraction,
// reals in shortest round-trip form with at least one fractional digit ("1.0", "0.1", "1e+21",
// "NaN", "Infinity").
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

std::string numberText(double v);
std::string numberText(int64_t v);
inline std::string numberText(int v) {
    return numberText(static_cast<int64_t>(v));
}
// A setting that may be unset prints "null" when it is.
inline std::string numberText(std::optional<int> v) {
    return v ? numberText(*v) : "null";
}

} // namespace kit
