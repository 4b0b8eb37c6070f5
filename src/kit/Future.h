#pragma once
// Futures for asynchronous chains written as C++20 coroutines ("await each step in a fixed order").
//
// - Future<T> (T may be void) is eager: a coroutine returning it runs at once up to its first
//   co_await of an unfinished future; calling it and dropping the future lets it run on by itself.
// - Single-threaded: futures are made, completed and awaited on the event loop's thread. A worker
//   hands its result back with EventLoop::postFromAnyThread and completes the future from that
//   task.
// - Completion resumes the waiting coroutines and callbacks inline, in the order they started
//   waiting.
// - Errors travel as std::exception_ptr: an exception leaving a coroutine fails its future, and
//   co_await or get() on a failed future rethrows it. A failed future that nobody awaits or reads
//   is reported on the console ("Unhandled exception: " and the error's text) when it is
//   destroyed, so errors are never lost.
// - Completer<T> finishes a future from callbacks; if its last copy goes away unfinished, the
//   future fails with a StateError, so that nothing waits on it for ever (and no waiting coroutine
//   frame leaks).
// - whenAll waits for every future of a list; delay(loop, ms) completes after a timer of the loop.
#include "kit/Errors.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kit {

class EventLoop;
template <class T>
class Future;

namespace detail {

// Prints the console line of an error that nobody observed.
void reportUnhandledError(const std::exception_ptr& error) noexcept;

template <class T>
class FutureState {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    FutureState() = default;
    FutureState(const FutureState&) = delete;
    FutureState& operator=(const FutureState&) = delete;
    ~FutureState() {
        if (error_ && !observed_) {
            reportUnhandledError(error_);
        }
    }

    bool done() const { return done_; }
    bool settled() const { return value_.has_value() || error_ != nullptr; }
    bool failed() const { return done_ && error_ != nullptr; }

    // The result is stored first and published by finish(), so that a coroutine's frame is gone
    // before the coroutines waiting for it run.
    void store(Stored value) { value_.emplace(std::move(value)); }
    void storeError(std::exception_ptr error) { error_ = std::move(error); }

    void finish() noexcept {
        done_ = true;
        auto first = std::move(first_);
        first_ = nullptr;
        auto callbacks = std::move(callbacks_);
        callbacks_.clear();
        if (first) {
            run(first);
        }
        for (auto& cb : callbacks) {
            run(cb);
        }
    }

    void whenDone(std::function<void()> cb) {
        if (done_) {
            cb();
        } else if (!first_) {
            first_ = std::move(cb);
        } else {
            callbacks_.push_back(std::move(cb));
        }
    }

    // The value (copied, so that several waiters each get it; moved out for move-only types), or
    // the error rethrown.
    Stored take() {
        observed_ = true;
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (std::is_copy_constructible_v<Stored>) {
            return *value_;
        } else {
            return std::move(*value_);
        }
    }

    std::exception_ptr error() {
        observed_ = true;
        return error_;
    }

private:
    static void run(std::function<void()>& cb) noexcept {
        try {
            cb();
        } catch (...) {
            // A callback's own failure must not stop the others from running.
            reportUnhandledError(std::current_exception());
        }
    }

    std::optional<Stored> value_;
    std::exception_ptr error_;
    bool done_ = false;
    bool observed_ = false;
    // The first waiter is kept in place (most futures have one): the list is for the others.
    std::function<void()> first_;
    std::vector<std::function<void()>> callbacks_;
};

template <class T>
struct FuturePromiseBase {
    std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();

    Future<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            auto st = std::move(h.promise().state);
            h.destroy();
            st->finish();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->storeError(std::current_exception()); }
};

template <class T>
struct FuturePromise : FuturePromiseBase<T> {
    void return_value(T value) { this->state->store(std::move(value)); }
};

template <>
struct FuturePromise<void> : FuturePromiseBase<void> {
    void return_void() { state->store({}); }
};

} // namespace detail

// The result of an asynchronous operation, awaited with co_await. Copies share the same result.
template <class T = void>
class Future {
public:
    using promise_type = detail::FuturePromise<T>;
    using State = detail::FutureState<T>;

    // An empty future (valid() false): awaiting or reading it is a StateError.
    Future() = default;
    explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool valid() const { return state_ != nullptr; }
    bool isReady() const { return state_ && state_->done(); }
    bool hasError() const { return state_ && state_->failed(); }

    // The value of a finished future, or its error rethrown; StateError while it is unfinished.
    T get() const {
        if (!isReady()) {
            throw StateError("Future.get: the future has not completed");
        }
        if constexpr (std::is_void_v<T>) {
            state_->take();
        } else {
            return state_->take();
        }
    }

    // The error of a finished future (null when it succeeded or is unfinished).
    std::exception_ptr error() const { return isReady() ? state_->error() : nullptr; }

    // Runs cb when the future finishes (at once when it has). The callback should read the result
    // with get().
    void onComplete(std::function<void()> cb) const { requireState().whenDone(std::move(cb)); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> h) {
            state->whenDone([h] { h.resume(); });
        }
        T await_resume() {
            if constexpr (std::is_void_v<T>) {
                state->take();
            } else {
                return state->take();
            }
        }
    };
    Awaiter operator co_await() const {
        requireState();
        return Awaiter{state_};
    }

private:
    State& requireState() const {
        if (!state_) {
            throw StateError("Future: empty future");
        }
        return *state_;
    }
    std::shared_ptr<State> state_;
};

template <class T>
Future<T> detail::FuturePromiseBase<T>::get_return_object() {
    return Future<T>(state);
}

// Finishes a future from callbacks (the channel's answer, a timer, a worker's posted result).
// Copies share the same future; completing it twice is a StateError.
template <class T = void>
class Completer {
public:
    using Stored = typename detail::FutureState<T>::Stored;

    Completer() : core_(std::make_shared<Core>()) {}

    Future<T> future() const { return Future<T>(core_->state); }
    bool isCompleted() const { return core_->state->settled(); }

    void complete(Stored value) requires(!std::is_void_v<T>) {
        check();
        core_->state->store(std::move(value));
        core_->state->finish();
    }
    void complete() requires std::is_void_v<T> {
        check();
        core_->state->store({});
        core_->state->finish();
    }
    void completeError(std::exception_ptr error) {
        check();
        core_->state->storeError(std::move(error));
        core_->state->finish();
    }
    template <class E>
    void completeError(E error) {
        completeError(std::make_exception_ptr(std::move(error)));
    }

private:
    struct Core {
        std::shared_ptr<detail::FutureState<T>> state = std::make_shared<detail::FutureState<T>>();
        ~Core() {
            if (!state->settled()) {
                state->storeError(std::make_exception_ptr(
                        StateError("Future abandoned: its completer was dropped")));
                state->finish();
            }
        }
    };
    void check() const {
        if (isCompleted()) {
            throw StateError("Future already completed");
        }
    }
    std::shared_ptr<Core> core_;
};

// A future that has already succeeded or failed.
template <class T>
Future<T> readyFuture(T value) {
    // Finished at birth: no completer (nothing can wait on it yet), one allocation.
    auto state = std::make_shared<detail::FutureState<T>>();
    state->store(std::move(value));
    state->finish();
    return Future<T>(std::move(state));
}
Future<void> readyFuture();
template <class T = void>
Future<T> failedFuture(std::exception_ptr error) {
    auto state = std::make_shared<detail::FutureState<T>>();
    state->storeError(std::move(error));
    state->finish();
    return Future<T>(std::move(state));
}

// Completes with every value, in the order of the list, once all futures have finished. If any
// failed, it fails with the error of the first failed future in the list, after all of them have
// finished.
template <class T>
requires(!std::is_void_v<T>) Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
    std::vector<T> values;
    values.reserve(futures.size());
    std::exception_ptr first;
    for (auto& f : futures) {
        try {
            values.push_back(co_await f);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
    co_return values;
}
Future<void> whenAll(std::vector<Future<void>> futures);

// Completes ms milliseconds from now, on the loop's timer. If the loop goes away first, it fails
// with the completer's StateError.
Future<void> delay(EventLoop& loop, int64_t ms);

} // namespace kit
