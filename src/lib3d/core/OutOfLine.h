#pragma once
// Fields that most nodes never set, kept behind one pointer: each costs a node 8 bytes until it is
// first given a value. They read like the std::optional and std::function they stand for.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace lib3d {

// An optional value stored out of line. Not copyable: its owner copies the value when it copies.
template <class T>
class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(const OptionalBox&) = delete;
    OptionalBox& operator=(const OptionalBox&) = delete;

    OptionalBox& operator=(T value) {
        if (value_) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_unique<T>(std::move(value));
        }
        return *this;
    }
    OptionalBox& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    void reset() { value_.reset(); }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

template <class Signature>
class FunctionBox;

// A std::function stored out of line. Assigning over a set function assigns into it, as the plain
// member did; calling an empty one throws std::bad_function_call.
template <class R, class... Args>
class FunctionBox<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    FunctionBox() = default;
    FunctionBox(const FunctionBox&) = delete;
    FunctionBox& operator=(const FunctionBox&) = delete;

    template <class F>
    FunctionBox& operator=(F&& f) {
        if (function_) {
            *function_ = std::forward<F>(f);
        } else {
            Function made(std::forward<F>(f));
            if (made) {
                function_ = std::make_unique<Function>(std::move(made));
            }
        }
        return *this;
    }

    explicit operator bool() const { return function_ && *function_; }
    R operator()(Args... args) const {
        if (!function_) {
            throw std::bad_function_call();
        }
        return (*function_)(std::forward<Args>(args)...);
    }

private:
    std::unique_ptr<Function> function_;
};

} // namespace lib3d
