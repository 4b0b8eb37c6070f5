#pragma once
// The heads-up display's part of the page: the info popup, the map marker and the map's view, the
// first-run tips and the guide's speech timer, and the toolbar's actions (flying, the settings and
// info dialogs, calling the guide, getting off the horse). The overlay (Overlay.h) reads it by
// name, and what it shows of the other parts through them: the page's flags (the banner's text
// among them), online play, the rooms (the guide), the context (the camera) and the page's hooks
// (the riding sound, the walking speed).
#include "app/page/MapView.h"
#include "app/page/Online.h"
#include "app/ui/Guidance.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "kit/Lifetime.h"
#include "kit/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImDrawList;

namespace lib3d {
class Object3D;
class Camera;
} // namespace lib3d

namespace platform {
class AudioPlayer;
}

namespace engine {
struct ListenableKey;
}

namespace app::page {

struct PageContext;
struct PageFlags;
class Rooms;
class Quest;

class Hud {
public:
    // What the toolbar reaches beyond the parts: the page's riding sound and walking speed, the
    // page's exit and the maker's web address (the info dialog's link).
    struct PageHooks {
        std::shared_ptr<platform::AudioPlayer>& horseridingclop;
        double& defaultspeed;
        std::function<kit::Future<void>()> close;
        const std::string& makerWebAddress;
    };

    Hud(PageContext& context, Rooms& rooms, Quest& quest, Online& online, PageHooks page);

    // The overlay over the base layer, the tips' mask last.
    void build(ui::Ui& ui, ImDrawList* list);
    // Where the player is on the map that holds them, for the marker.
    void updateMapMarker();
    // Opens the info popup at (x, y) with `items`, for `object`.
    void openPopup(double x, double y, kit::List items, std::shared_ptr<lib3d::Object3D> object);

    // The toolbar's actions.
    void flyup();
    void flydown();
    void wingflap();
    kit::Future<void> settings();
    kit::Future<void> help();
    void callGuide();
    void dismount(bool left = false);
    // The other parts' actions the toolbar calls.
    kit::Future<void> prayer();
    kit::Future<void> getName();
    kit::Future<void> msg();
    kit::Future<void> disconnect();
    kit::Future<void> close();

    // Page steps hold this weakly.
    kit::Lifetime::Watch alive() const;

    // The parts the overlay and the dialogs read.
    PageFlags& flags();
    Online& online() { return online_; }
    Rooms& rooms() { return rooms_; }
    PageContext& context() { return context_; }
    PageHooks& page() { return page_; }

    // The info popup: its place (-1 in menux hides it), one {"text": line} map per line, and the
    // object whose popup is open.
    double menux = -1.0;
    double menuy = -1.0;
    kit::List menuitems;
    std::shared_ptr<lib3d::Object3D> menuobj;
    // The map marker, as fractions of the map image that holds the player, and that image.
    double markerx = -1.0;
    double markery = -1.0;
    std::string mapfile;
    std::int64_t mapwidth = 0;
    std::int64_t mapheight = 0;
    page::MapView mapview;
    // The first-run tips.
    ui::Guidance guidance;
    // The guide's speech timer: a second call starts the speech over.
    kit::TimerHandle guidetimer;

private:
    PageContext& context_;
    Rooms& rooms_;
    Quest& quest_;
    Online& online_;
    PageHooks page_;
};

} // namespace app::page
