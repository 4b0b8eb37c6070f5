#pragma once
// What every part of the game page shares: the page's flags (one owner, the page state), the
// world's scene, camera and frame clock (set by the start-up, held by the page state), the loop,
// the UI whose next frame shows a change, and whether the page still lives. The page state makes
// one context and hands each of its parts a reference to it.
#include "app/page/PageLink.h"
#include "kit/Lifetime.h"

#include <functional>
#include <memory>
#include <string>

namespace lib3d {
class Scene;
class Camera;
class Clock;
} // namespace lib3d

namespace kit {
class EventLoop;
}

namespace engine {
struct ListenableKey;
}

namespace app::ui {
class Ui;
}

namespace app::page {

// The page's flags. Every part reads and writes them here, so the overlay and the steps of the
// other parts see one value.
struct PageFlags {
    // Set by dispose; stops the frame loop and every page step.
    bool disposed = false;
    // The world is built.
    bool ready = false;
    bool riding = false;
    // The riding hoof loop has been taken from the sound pool.
    bool clopcreated = false;
    bool _canfly = false;
    bool showonline = false;
    bool showmap = false;
    bool hasprayer = false;
    bool priestblessing = false;
    bool praying = false;
    // No server poll is in flight.
    bool pollready = true;
    // The position changed during the last second.
    bool moved = false;
    // The place-name banner's text: the rooms' handlers write it, the overlay shows it.
    std::string placename;
};

// The key of the page's input surface, made on first use and shared by every page.
std::shared_ptr<engine::ListenableKey> surfaceKey();

struct PageContext {
    PageFlags& flags;
    kit::EventLoop& loop;
    ui::Ui& ui;
    std::shared_ptr<lib3d::Scene>& scene;
    std::shared_ptr<lib3d::Camera>& camera;
    std::shared_ptr<lib3d::Clock>& clock;
    // Page steps hold this weakly: a step that outlives the page finds it gone.
    kit::Lifetime::Watch alive;
    // The page is still on the page stack.
    std::function<bool()> mounted;

    // Asks for a UI frame, so the overlay shows a change at once.
    void rebuild() const;
    // A step `seconds` later on the world's timers that runs only while the page lives.
    void later(double seconds, std::function<void()> step) const;
    // Whether the page is up and mounted, and the rebuild, for the world's handlers.
    PageLink link() const;
};

} // namespace app::page
