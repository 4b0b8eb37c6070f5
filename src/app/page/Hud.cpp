// The overlay and the toolbar's actions on the heads-up part.
#include "app/page/Hud.h"

#include "app/page/Dialogs.h"
#include "app/page/Overlay.h"
#include "app/page/PageContext.h"
#include "app/page/Quest.h"
#include "app/page/Rooms.h"
#include "app/platform/Window.h"
#include "engine/Maps.h"
#include "engine/You.h"

namespace app::page {

Hud::Hud(PageContext& context, Rooms& rooms, Quest& quest, Online& online, PageHooks page)
    : context_(context), rooms_(rooms), quest_(quest), online_(online), page_(std::move(page)) {}

// Overlay and Dialogs are templates over the state's type, so whatever they use on it must exist
// in Hud under the same name; a rename here breaks their compilation.
void Hud::build(ui::Ui& ui, ImDrawList* list) {
    Overlay<Hud>::build(*this, ui, list);
}

// Without a usable map the old marker stays. The position is stored as a fraction of the map's
// size, so it holds at any drawn scale: pixel 200 on a map 800 wide gives 0.25. The size test also
// prevents a division by zero.
void Hud::updateMapMarker() {
    const lib3d::Vector3 p = engine::You::getWorldPos();
    const std::optional<engine::MapHit> hit = engine::Maps::getMapFromWorldcoords(p.x, p.y);
    if (!hit || !hit->map || hit->map->width <= 0 || hit->map->height <= 0) {
        return;
    }
    markerx = hit->imagepos[0] / static_cast<double>(hit->map->width);
    markery = hit->imagepos[1] / static_cast<double>(hit->map->height);
    mapfile = hit->map->filename;
    mapwidth = hit->map->width;
    mapheight = hit->map->height;
}

// Only stores the menu; a second call replaces the first.
void Hud::openPopup(double x, double y, kit::List items, std::shared_ptr<lib3d::Object3D> object) {
    menux = x;
    menuy = y;
    menuitems = std::move(items);
    menuobj = std::move(object);
}

void Hud::flyup() {
    Overlay<Hud>::flyup(*this);
}

void Hud::flydown() {
    Overlay<Hud>::flydown(*this);
}

void Hud::wingflap() {
    Overlay<Hud>::wingflap(*this);
}

kit::Future<void> Hud::settings() {
    return Dialogs<Hud>::settings(*this, context_.ui);
}

// The address is checked inside the dialog, before openUrl is called.
kit::Future<void> Hud::help() {
    return Dialogs<Hud>::help(context_.ui, page_.makerWebAddress, openUrl);
}

void Hud::callGuide() {
    Dialogs<Hud>::callGuide(*this);
}

// Does nothing unless the riding flag is set.
void Hud::dismount(bool left) {
    Dialogs<Hud>::dismount(*this, left);
}

kit::Future<void> Hud::prayer() {
    return quest_.prayer();
}

kit::Future<void> Hud::getName() {
    return online_.getName();
}

kit::Future<void> Hud::msg() {
    return online_.msg();
}

kit::Future<void> Hud::disconnect() {
    return online_.disconnect();
}

// The settings dialog also ends here after a reset.
kit::Future<void> Hud::close() {
    return page_.close();
}

kit::Lifetime::Watch Hud::alive() const {
    return context_.alive;
}

PageFlags& Hud::flags() {
    return context_.flags;
}

} // namespace app::page
