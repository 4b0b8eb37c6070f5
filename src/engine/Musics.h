#pragma once
// Musics: the background music. Songs are drawn by chance and scheduled 300 to 350 s after the
// previous one started; they play once each on one dedicated player (made on first use), so silence
// fills the time between them. Class-level operations; the state lives in the engine context.
#include "engine/World.h"
#include "kit/Future.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// One song: its asset path, its weight in the draw (-1: an equal share, set by Musics.init) and
// when it is due (wall-clock milliseconds; -1 when not scheduled).
struct MusicItem {
    std::string filename;
    double chance = -1;
    int64_t playtime = -1;

    MusicItem(std::string filename, double chance)
        : filename(std::move(filename)), chance(chance) {}
};

class Musics {
public:
    // Unmutes, keeps the list, gives each chance of -1 an equal share and schedules the first song.
    // An empty list schedules nothing.
    static void init(std::vector<std::shared_ptr<MusicItem>> list);
    // Unless music or sound effects are muted, plays each due song (in list order) and draws the
    // next. A song that cannot be played fails the result after the next one has been drawn.
    static kit::Future<void> update();
    // Draws the next song by chance, schedules it and returns it (null for an empty list).
    static std::shared_ptr<MusicItem> getNext();
    // True stops the music player when it plays; both values set the flag.
    static void setMute(bool muted);

    static bool& muted();
    static double& timebetweensongs();
    static const std::vector<std::shared_ptr<MusicItem>>& musiclist();
    // The music player (made on first use, release mode release).
    static const PlayerPtr& music();
};

} // namespace engine
