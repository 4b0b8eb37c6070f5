#pragma once
// The application's root: the app-wide theme, the home page (the splash page) and the reaction to
// lifecycle changes. On inactive it mutes the rooms, the weather, the music and the sound effects;
// on resumed it first sets the music and sound mute flags from the stored preferences, then
// resumes the room and weather loops only when sound is not muted (a user who switched sound off
// keeps it off across a focus loss). Every change is recorded in System.appstate and printed once.
#include "app/App.h"

#include <memory>

namespace app {

class ZarvaneSplashPage;

class MyApp {
public:
    class State {
    public:
        // `sound` gives the world's sound as it is when a change comes.
        State(Lifecycle& lifecycle, std::function<std::shared_ptr<GameSound>()> sound)
            : lifecycle_(lifecycle), sound_(std::move(sound)) {}
        // Registers the state as the lifecycle observer for the life of the application.
        void initState();
        // The home page: a new splash page.
        std::shared_ptr<ZarvaneSplashPage> build(App& app);
        void didChangeAppLifecycleState(AppLifecycleState state);

    private:
        Lifecycle& lifecycle_;
        std::function<std::shared_ptr<GameSound>()> sound_;
    };

    std::unique_ptr<State> createState(App& app) const {
        return std::make_unique<State>(app.lifecycle(), [&app] { return app.soundShared(); });
    }
};

} // namespace app
