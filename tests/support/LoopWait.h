#pragma once
// Waits for real work (tests that need real threads: the HTTP client, the decode pool): pumps an
// event loop until a future finishes, or polls a condition, with a deadline that only stops a hang.
#include "kit/EventLoop.h"
#include "kit/Future.h"

#include <chrono>
#include <thread>

namespace testsupport {

// How long a wait for real work (a thread, a server, a decode) may take before the test calls it a
// hang: long enough for a busy two-core machine, never a bound on how fast the work is.
inline constexpr std::chrono::minutes kHangLimit{5};

template <class T>
bool pumpUntilReady(kit::EventLoop& loop, const kit::Future<T>& future,
                    std::chrono::milliseconds limit = kHangLimit) {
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

// Polls `done` until it holds or the limit passes (work on another thread or process, no loop).
template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = kHangLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
