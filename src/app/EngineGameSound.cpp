/*
 * Forwards the lifecycle's sound calls to the engine's static audio classes and holds no state, so
 * every instance drives the same sound.
 */
#include "app/EngineGameSound.h"

#include "engine/Musics.h"
#include "engine/Room.h"
#include "engine/Sound.h"
#include "engine/Weather.h"
#include "kit/Console.h"

namespace app {

void EngineGameSound::roomMute(bool mute) {
    kit::Future<void> done = engine::Room::mute(mute);
    // The mute may finish after this method has returned, so a failure can't reach the caller:
    // get() rethrows it here and it is logged.
    done.onComplete([done] {
        try {
            done.get();
        } catch (const std::exception& e) {
            kit::console::log(std::string("room sound: ") + e.what());
        }
    });
}

void EngineGameSound::weatherMute(bool mute) {
    engine::Weather::mute(mute);
}

void EngineGameSound::musicsSetMute(bool mute) {
    engine::Musics::setMute(mute);
}

void EngineGameSound::soundSetMute(bool mute) {
    engine::Sound::setMute(mute);
}

void EngineGameSound::setMusicsMuted(bool muted) {
    // Writes the flag through the returned reference, without going through setMute().
    engine::Musics::muted() = muted;
}

void EngineGameSound::setSoundMuted(bool muted) {
    engine::Sound::muted() = muted;
}

} // namespace app
