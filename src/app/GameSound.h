#pragma once
// What the lifecycle handler drives of the world's sound: the room background loops, the weather
// loops, the music and the sound effects. The engine's audio classes implement it; until a world
// runs, NoGameSound stands in and does nothing.
namespace app {

class GameSound {
public:
    virtual ~GameSound() = default;
    virtual void roomMute(bool mute) = 0;
    virtual void weatherMute(bool mute) = 0;
    // Stops the music player if it plays and keeps it silent.
    virtual void musicsSetMute(bool mute) = 0;
    // Stops every playing sound-effect player and keeps them silent.
    virtual void soundSetMute(bool mute) = 0;
    // The mute flags alone.
    virtual void setMusicsMuted(bool muted) = 0;
    virtual void setSoundMuted(bool muted) = 0;
};

class NoGameSound : public GameSound {
public:
    void roomMute(bool) override {}
    void weatherMute(bool) override {}
    void musicsSetMute(bool) override {}
    void soundSetMute(bool) override {}
    void setMusicsMuted(bool) override {}
    void setSoundMuted(bool) override {}
};

} // namespace app
