/*
 * Backs the future templates with their non-template parts: console reporting of unobserved
 * errors, and void futures that start finished, join a list or follow a timer.
 */
#include "kit/Future.h"

#include "kit/Console.h"
#include "kit/EventLoop.h"

#include <string>

namespace kit {

void detail::reportUnhandledError(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        console::log(std::string("Unhandled exception: ") + e.what());
    } catch (...) {
        console::log("Unhandled exception: (not a std::exception)");
    }
}

Future<void> readyFuture() {
    auto state = std::make_shared<detail::FutureState<void>>();
    state->store({});
    state->finish();
    return Future<void>(std::move(state));
}

Future<void> whenAll(std::vector<Future<void>> futures) {
    std::exception_ptr first;
    for (auto& f : futures) {
        try {
            co_await f;
        } catch (...) {
            // Later errors are dropped silently: awaiting each future has already marked it
            // observed, so its state won't report it.
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

Future<void> delay(EventLoop& loop, int64_t ms) {
    Completer<void> done;
    // The callback's copy of the completer outlives this function; if it is released unrun, the
    // future fails instead of staying pending.
    loop.runAfter(ms, [done]() mutable { done.complete(); });
    return done.future();
}

} // namespace kit
