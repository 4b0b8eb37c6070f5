#pragma once
// Sound: the game's sound effects on a pool of reusable audio players, and the linear volume fades
// the rooms and the weather run on their loops. Class-level operations; the state (the pool, the
// duration cache, the fades, the muted flag) lives in the engine context.
//
// Players come from the installed audio device (platform::services().audio). The pool owns its
// players until the engine is disposed; a caller's own player (`sound`) is kept only inside a fade
// entry, until the fade ends. Sound paths are asset paths such as "sounds/horse.mp3".
#include "engine/World.h"
#include "kit/Future.h"

#include <optional>
#include <string>

namespace engine {

struct PlayOptions {
    // Seconds to wait before starting (the play then completes at once with -1).
    std::optional<double> delay{};
    // Seconds of fade-in after the start.
    std::optional<double> fadein{};
    bool loop = false;
    // Start position in seconds.
    std::optional<double> seek{};
    // The player to use; a free pool player when none.
    PlayerPtr sound{};
    // 0..1; the player's volume stays when none.
    std::optional<double> volume{};
};

class Sound {
public:
    // Plays the sound at `path` (none: the player's present source). Completes with its duration
    // in seconds (-1 when unknown or delayed), or none while muted. A sound that cannot be read
    // fails the result with the player's error naming the path.
    static kit::Future<std::optional<double>> play(std::optional<std::string> path,
                                                   PlayOptions options = {});
    // The first pool player that is neither playing nor chosen by a play in flight; a new pool
    // player when there is none.
    static PlayerPtr getAudioPlayer();
    // Fades the volume from 0 up to its present value over `seconds` (0, negative or not finite:
    // over at the next update).
    static void fadeIn(const PlayerPtr& player, double seconds);
    // Fades the volume down to 0 over `seconds`, then stops the player.
    static void fadeOut(const PlayerPtr& player, double seconds);
    // Drops every fade of the player, leaving its volume where it is.
    static void removeSoundList(const PlayerPtr& player);
    // Advances every fade, from the last started to the first; once a frame.
    static void update();
    // True stops every pool player that plays and mutes; false only unmutes.
    static void setMute(bool muted);
    // Playing, or looping and reading completed.
    static bool isPlaying(const platform::AudioPlayer& player);
    // A fade-out of the player is running.
    static bool isFadingOut(const platform::AudioPlayer& player);

    static bool& muted();
    static const std::vector<SoundFade>& soundlist();
    static const std::vector<PlayerPtr>& soundpool();
    static const std::map<std::string, double>& durations();
    // A new player of the installed audio device.
    static PlayerPtr createPlayer();
};

} // namespace engine
