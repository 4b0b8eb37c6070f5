// Window events to lifecycle states: only changes are reported, once each.
#include "app/platform/Lifecycle.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Sets only the type and the window event code, so the rows can tell the code under test nothing
// more, such as a window id or a size.
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event quitEvent() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

TEST(LifecycleTest, WindowEventsGiveStatesAndOnlyChangesAreReported) {
    struct Row {
        const char* what;
        std::vector<SDL_Event> events;
        // The state names in the order they must arrive; an empty list means the events may report
        // nothing.
        std::vector<std::string> reported;
    };
    // Focus and visibility count separately: after a focus loss and a minimise, the restore gives
    // "inactive", and only the focus gain gives "resumed". Without the focus loss, the restore
    // alone gives "resumed".
    const std::vector<Row> rows = {
            {"focus lost then gained",
             {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
             {"inactive", "resumed"}},
            {"minimise without focus loss, then restore",
             {windowEvent(SDL_WINDOWEVENT_MINIMIZED), windowEvent(SDL_WINDOWEVENT_RESTORED)},
             {"hidden", "resumed"}},
            {"minimise after focus loss, restore without focus",
             {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_MINIMIZED),
              windowEvent(SDL_WINDOWEVENT_RESTORED), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
             {"inactive", "hidden", "inactive", "resumed"}},
            {"hidden and shown",
             {windowEvent(SDL_WINDOWEVENT_HIDDEN), windowEvent(SDL_WINDOWEVENT_HIDDEN),
              windowEvent(SDL_WINDOWEVENT_SHOWN)},
             {"hidden", "resumed"}},
            {"a repeated focus gain is no change",
             {windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), windowEvent(SDL_WINDOWEVENT_EXPOSED)},
             {}},
            {"quit, then nothing more",
             {quitEvent(), windowEvent(SDL_WINDOWEVENT_CLOSE),
              windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
             {"detached"}},
            {"window close", {windowEvent(SDL_WINDOWEVENT_CLOSE)}, {"detached"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new object for each row, since states carry over and nothing is reported after
        // "detached". It must start as resumed: the row with a repeated focus gain expects no
        // report.
        Lifecycle lifecycle(true);
        std::vector<std::string> reported;
        // Added before the first event, so no change is missed; adding it must not itself report
        // the current state.
        lifecycle.addObserver([&](AppLifecycleState s) { reported.push_back(name(s)); });
        for (const SDL_Event& e : row.events) {
            lifecycle.onEvent(e);
        }
        // Compares whole lists, so a duplicate, a missing report or a wrong order fails. Reports
        // must have arrived by the time the last onEvent returns.
        EXPECT_EQ(reported, row.reported);
    }
}

} // namespace
} // namespace app
