/*
 * Carries lifecycle changes to the engine's state and to the world's sound. Going inactive mutes
 * at once, while resuming runs as a coroutine that nobody awaits, because it reads the preferences
 * first.
 */
#include "app/MyApp.h"

#include "app/ZarvaneSplashPage.h"
#include "engine/Persistence.h"
#include "engine/System.h"
#include "kit/Console.h"

namespace app {

namespace {

// The mute flags first, from the preferences; then the loops, only when sound is on.
kit::Future<void> resume(std::weak_ptr<GameSound> weak) {
    const bool musicmute = co_await engine::Persistence::getBool(engine::prefs::kMusicMute, false);
    const bool mute = co_await engine::Persistence::getBool(engine::prefs::kMute, false);
    // Locked only after both reads, so a world that ended meanwhile is not kept alive by them; the
    // lock then holds the sound through the calls below.
    std::shared_ptr<GameSound> sound = weak.lock();
    if (!sound) {
        co_return;
    }
    sound->setMusicsMuted(musicmute);
    sound->setSoundMuted(mute);
    if (!mute) {
        sound->roomMute(false);
        sound->weatherMute(false);
    }
}

} // namespace

void MyApp::State::initState() {
    // The observer captures this, so the State must outlive every notification.
    lifecycle_.addObserver([this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
}

std::shared_ptr<ZarvaneSplashPage> MyApp::State::build(App& app) {
    return std::make_shared<ZarvaneSplashPage>(app);
}

void MyApp::State::didChangeAppLifecycleState(AppLifecycleState state) {
    // Set before the branches for every state; the game page's frame loop and heartbeat compare
    // this text with "resumed".
    engine::System::appstate() = name(state);
    if (state == AppLifecycleState::resumed) {
        resume(sound_());
    } else if (state == AppLifecycleState::inactive) {
        if (std::shared_ptr<GameSound> sound = sound_()) {
            sound->roomMute(true);
            sound->weatherMute(true);
            sound->musicsSetMute(true);
            sound->soundSetMute(true);
        }
    }
    kit::console::log(std::string("change state:") + name(state));
}

} // namespace app
