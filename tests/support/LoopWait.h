#pragma once
// Pumps a real event loop until a future finishes or a deadline passes (tests that need real
// threads: the HTTP client, the decode pool).
#include "kit/EventLoop.h"
#include "kit/Future.h"

#include <chrono>

namespace testsupport {

template <class T>
bool pumpUntilReady(kit::EventLoop& loop, const kit::Future<T>& future,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!future.isReady()) {
        loop.pump();
        if (future.isReady()) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        loop.waitForPost(std::min<std::chrono::milliseconds>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                std::chrono::milliseconds(50)));
    }
    return true;
}

} // namespace testsupport
