#pragma once
// The world's sound as the engine keeps it: the rooms' background loops (Room), the weather's loops
// (Weather), the music (Musics) and the sound effects (Sound).
#include "app/GameSound.h"

namespace app {

class EngineGameSound : public GameSound {
public:
    void roomMute(bool mute) override;
    void weatherMute(bool mute) override;
    void musicsSetMute(bool mute) override;
    void soundSetMute(bool mute) override;
    void setMusicsMuted(bool muted) override;
    void setSoundMuted(bool muted) override;
};

} // namespace app
