#pragma once
// The one "owner still alive" token of the tree. An owner whose work may outlive it (a coroutine
// after a suspension, a timer's or a worker's callback, a reply in flight) holds a Lifetime; the
// work takes a watch() and checks expired() before it touches the owner again. The token ends with
// the owner, or earlier by end() (an owner that is disposed before it is destroyed).
#include <memory>

namespace kit {

class Lifetime {
public:
    using Watch = std::weak_ptr<bool>;

    Lifetime() = default;
    // A copy is another owner with a token of its own.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    Watch watch() const { return token_; }
    // So that `std::weak_ptr<bool> alive = alive_;` reads as taking a watch.
    operator Watch() const { return token_; } // NOLINT(google-explicit-constructor)
    // Every watch taken so far reads expired from now on.
    void end() { token_.reset(); }

private:
    std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

} // namespace kit
