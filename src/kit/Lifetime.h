#pragma once
// The one "owner still alive" token of the tree. An owner whose work may outlive it (a coroutine
// after a suspension, a timer's or a worker's callback, a reply in flight) holds a Lifetime; the
// work takes a watch() and checks expired() before it touches the owner again. The token ends with
// the owner, or earlier by end() (an owner that is disposed before it is destroyed).
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kit {

template <class T>
class Future;

class Lifetime {
public:
    using Watch = std::weak_ptr<bool>;

    Lifetime() = default;
    // A copy is another owner with a token of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    Watch watch() const { return token_; }
    // So that `kit::Lifetime::Watch alive = alive_;` reads as taking a watch.
    operator Watch() const { return token_; } // NOLINT(google-explicit-constructor)
    // Every watch taken so far reads expired from now on.
    void end() { token_.reset(); }

private:
    std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

// Awaits a future, then hands over its result only while the watched owner still lives: the value
// in an optional (empty once the owner has gone), or for a future without a value whether the
// owner lives. An owner's coroutine that writes what it awaited into the owner cannot write it
// before the check, since the awaited result is not the value itself:
//
//     std::optional<Obj> priest = co_await kit::whileAlive(alive, figure(kPriest));
//     if (!priest) { co_return; }
//     rooms._priest = *priest;
//
// An error of the future is rethrown as co_await on the future itself would.
template <class T>
class WhileAlive {
public:
    WhileAlive(Lifetime::Watch alive, Future<T> future)
        : alive_(std::move(alive)), awaiter_(future.operator co_await()) {}

    bool await_ready() const noexcept { return awaiter_.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) { awaiter_.await_suspend(h); }
    auto await_resume() {
        if constexpr (std::is_void_v<T>) {
            awaiter_.await_resume();
            return !alive_.expired();
        } else {
            T value = awaiter_.await_resume();
            return alive_.expired() ? std::optional<T>() : std::optional<T>(std::move(value));
        }
    }

private:
    Lifetime::Watch alive_;
    typename Future<T>::Awaiter awaiter_;
};

template <class T>
WhileAlive<T> whileAlive(Lifetime::Watch alive, Future<T> future) {
    return WhileAlive<T>(std::move(alive), std::move(future));
}

} // namespace kit
