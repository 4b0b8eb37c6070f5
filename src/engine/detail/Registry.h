#pragma once
// Helpers shared by the engine's registries of timed changes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace engine::detail {

// Registry identity: the same owner, as std::owner_less sees it, never the same address.
template <class A, class B>
bool sameOwner(const A& a, const B& b) {
    std::owner_less<> less;
    return !less(a, b) && !less(b, a);
}

// The fraction of a timed change: (now - start) / (seconds * 1000). A duration that is not above 0
// or not finite is over at once, and a clock that went back counts as the start, so the fraction is
// never NaN.
inline double fractionOf(double fromTime, double seconds, int64_t now) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        return 1;
    }
    const double f = (static_cast<double>(now) - fromTime) / (seconds * 1000);
    return f > 0 ? f : 0;
}

} // namespace engine::detail
