#pragma once
// The owner's hook on a rotation value (Quaternion, Euler): one function with the owner's context,
// called after a change and, for values the owner marked stale, before they are next used to bring
// them up to date. Copies never carry the hook over: a copy-constructed value has none, and an
// assigned value keeps its own.
//
// Two words: a scene node carries a quaternion of its own, and these bytes are most of its hook.
// The stale mark is the low bit of the context word, so a context is an object's address.
#include <cassert>
#include <cstdint>

namespace lib3d::math::detail {

// Why the hook is called.
enum class HookCall : uint8_t {
    // The values changed.
    Changed,
    // The values are stale and about to be used: the hook must bring them up to date (and clear
    // the mark first).
    Refresh,
};

class ChangeHooks {
public:
    using ChangeCallback = void (*)(void* context, HookCall call);

    ChangeHooks() = default;
    ChangeHooks(const ChangeHooks&) {}
    ChangeHooks& operator=(const ChangeHooks&) { return *this; }

    // Replaces the hook (null: do nothing) and clears any stale mark.
    void onChange(ChangeCallback callback, void* context) {
        assert((reinterpret_cast<uintptr_t>(context) & kStale) == 0 && "an object's address");
        callback_ = callback;
        context_ = reinterpret_cast<uintptr_t>(context);
    }

    // Marks the values stale (the hook is called with Refresh before they are next used) or, with
    // false, current. Only a value with a hook can be stale.
    void markStale(bool stale) {
        context_ = stale && callback_ ? context_ | kStale : context_ & ~kStale;
    }
    bool stale() const { return (context_ & kStale) != 0; }
    // Runs the hook's refresh when the values are stale.
    void bringCurrent() const {
        if (context_ & kStale) [[unlikely]] {
            callback_(context(), HookCall::Refresh);
        }
    }

protected:
    void changed() {
        if (callback_) {
            callback_(context(), HookCall::Changed);
        }
    }

private:
    static constexpr uintptr_t kStale = 1;
    void* context() const { return reinterpret_cast<void*>(context_ & ~kStale); }

    ChangeCallback callback_ = nullptr;
    uintptr_t context_ = 0;
};

} // namespace lib3d::math::detail
