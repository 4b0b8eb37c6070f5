#pragma once
// The application's lifecycle from the window's events: focus gained is resumed, focus lost
// inactive, minimised or hidden is hidden, restored or shown is resumed when the window has the
// input focus (else inactive), quit or a window close is detached. Paused is never reported. Only a
// change reaches the observers, once each.
#include <SDL_events.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "resumed", "inactive", ...
const char* name(AppLifecycleState state);

class Lifecycle {
public:
    using Observer = std::function<void(AppLifecycleState)>;

    explicit Lifecycle(bool hasFocus = true) : focused_(hasFocus) {}

    AppLifecycleState state() const { return state_; }
    bool focused() const { return focused_; }

    // Observers stay for the life of the lifecycle.
    void addObserver(Observer observer) { observers_.push_back(std::move(observer)); }

    // The state an event leads to, if it is a lifecycle event, reported when it is a change.
    void onEvent(const SDL_Event& event);
    // Reports `state` when it differs from the current one.
    void change(AppLifecycleState state);

private:
    AppLifecycleState state_ = AppLifecycleState::resumed;
    bool focused_;
    std::vector<Observer> observers_;
};

} // namespace app
