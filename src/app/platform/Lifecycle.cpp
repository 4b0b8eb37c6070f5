/*
 * Turns SDL quit and window events into lifecycle states and passes changes on to the observers.
 * onEvent picks the state; change drops repeats, stores the state and calls the observers in the
 * order they were added. focused_ is kept apart from the state because hiding the window
 * overwrites the state.
 */
#include "app/platform/Lifecycle.h"

namespace app {

const char* name(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            return "resumed";
        case AppLifecycleState::inactive:
            return "inactive";
        case AppLifecycleState::hidden:
            return "hidden";
        case AppLifecycleState::paused:
            return "paused";
        case AppLifecycleState::detached:
            return "detached";
    }
    return "";
}

void Lifecycle::onEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        change(AppLifecycleState::detached);
        return;
    }
    if (event.type != SDL_WINDOWEVENT) {
        return;
    }
    switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            change(AppLifecycleState::resumed);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            change(AppLifecycleState::inactive);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            change(AppLifecycleState::hidden);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            // Focus lost, minimised, restored gives inactive here; a later focus gain then makes
            // it resumed.
            change(focused_ ? AppLifecycleState::resumed : AppLifecycleState::inactive);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            change(AppLifecycleState::detached);
            break;
        default:
            break;
    }
}

void Lifecycle::change(AppLifecycleState state) {
    // Once detached the process is ending: nothing brings it back.
    if (state == state_ || state_ == AppLifecycleState::detached) {
        return;
    }
    // Stored before the observers run, so one that reads state() sees the new state, and one that
    // asks for the same state again returns at once.
    state_ = state;
    for (auto& observer : observers_) {
        observer(state);
    }
}

} // namespace app
