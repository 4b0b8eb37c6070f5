#pragma once
// The game's shell over an application, as the program starts it: the shell's state, and its
// splash page at home, whose "Begin" makes the game page; the first splash frame drawn.
#include "app/App.h"
#include "app/MyApp.h"
#include "app/ZarvanePage.h"
#include "app/ZarvaneSplashPage.h"

#include <memory>

namespace zarvane::bench {

inline void startShell(app::App& app, std::unique_ptr<app::MyApp::State>& root,
                       std::shared_ptr<app::ZarvaneSplashPage>& splash) {
    root = app::MyApp().createState(app);
    root->initState();
    splash = root->build(app);
    splash->gamePage = [&app] { return std::make_shared<app::ZarvanePage>(app); };
    app.setHome(splash);
    app.turnUntil([&app] { return app.ui().framesDrawn() > 0; });
}

} // namespace zarvane::bench
