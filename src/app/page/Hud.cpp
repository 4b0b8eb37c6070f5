// The page's overlay and the toolbar's actions on the page state.
#include "app/page/Hud.h"

#include "app/App.h"
#include "app/ZarvanePage.h"
#include "app/page/Dialogs.h"
#include "app/platform/Window.h"

namespace app {

using page::Dialogs;
using page::Hud;

void ZarvanePage::State::buildOverlay(ui::Ui& ui, ImDrawList* list) {
    Hud<State>::build(*this, ui, list);
}

kit::Future<void> ZarvanePage::State::prayer() {
    return quest.prayer();
}

void ZarvanePage::State::flyup() {
    Hud<State>::flyup(*this);
}

void ZarvanePage::State::flydown() {
    Hud<State>::flydown(*this);
}

void ZarvanePage::State::wingflap() {
    Hud<State>::wingflap(*this);
}

kit::Future<void> ZarvanePage::State::settings() {
    return Dialogs<State>::settings(*this, page_.app_.ui());
}

kit::Future<void> ZarvanePage::State::help() {
    return Dialogs<State>::help(page_.app_.ui(), page_.app_.settings().makerWebAddress, openUrl);
}

void ZarvanePage::State::callGuide() {
    Dialogs<State>::callGuide(*this);
}

void ZarvanePage::State::dismount(bool left) {
    Dialogs<State>::dismount(*this, left);
}

} // namespace app
