#pragma once
// The app benchmarks' worlds, one at a time: each holds an application with its own GL context,
// UI layer and SDL state, and a headless app still alive when a windowed one opens its window made
// the X server refuse the second context (BadAccess). Making a world releases the one made before.
#include <functional>
#include <utility>

namespace zarvane::bench {

inline std::function<void()>& releaseCurrentWorld() {
    static std::function<void()> release;
    return release;
}

// Releases the world made before (if any) and keeps `release` for the next.
inline void takeWorldTurn(std::function<void()> release) {
    if (auto previous = std::exchange(releaseCurrentWorld(), nullptr)) {
        previous();
    }
    releaseCurrentWorld() = std::move(release);
}

} // namespace zarvane::bench
