#pragma once
// The owner's hooks on a rotation value (Quaternion, Euler): the change callback, run after a
// change, and the refresh function of values marked stale, run before they are next used. Both
// take the one context the owner installs. Copies never carry the hooks over: a copy-constructed
// value has none, and an assigned value keeps its own.

namespace lib3d::math::detail {

class ChangeHooks {
public:
    using ChangeCallback = void (*)(void* context);

    ChangeHooks() = default;
    ChangeHooks(const ChangeHooks&) {}
    ChangeHooks& operator=(const ChangeHooks&) { return *this; }

    // Replaces the change callback (null: do nothing).
    void onChange(ChangeCallback callback, void* context) {
        callback_ = callback;
        context_ = context;
    }

    // Marks the values stale: `refresh` (called with the change callback's context) brings them up
    // to date before they are next used, and must clear the mark first. Null clears it.
    void markStale(ChangeCallback refresh) { refresh_ = refresh; }
    bool stale() const { return refresh_ != nullptr; }
    // Runs the refresh function when the values are stale.
    void bringCurrent() const {
        if (refresh_) [[unlikely]] {
            refresh_(context_);
        }
    }

protected:
    void changed() {
        if (callback_) {
            callback_(context_);
        }
    }

private:
    ChangeCallback callback_ = nullptr;
    void* context_ = nullptr;
    ChangeCallback refresh_ = nullptr;
};

} // namespace lib3d::math::detail
