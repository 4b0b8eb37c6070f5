/*
 * Plays sounds through a pool of reusable audio players and moves their volumes for fades. A play
 * passes the mute check and an optional delay, then a coroutine picks a player, loads the source,
 * applies volume and position, resumes and may start a fade-in. Fades are entries in a list that
 * update walks, setting a volume from the elapsed fraction and dropping finished entries. Pool,
 * fades, duration cache, mute flag and the marks on players of unfinished plays all live in the
 * current World's sound state, so a World must be current for these calls.
 */
#include "engine/Sound.h"

#include "engine/BaseObject.h"
#include "engine/System.h"
#include "engine/detail/Registry.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

#include <algorithm>

namespace engine {

namespace {

using platform::AudioPlayer;
using platform::PlayerState;

SoundState& sound() {
    return World::current().state.sound;
}

bool chosen(const AudioPlayer* player) {
    const auto& list = sound().chosen;
    return std::find(list.begin(), list.end(), player) != list.end();
}

// Marks a pool player as chosen by a play until the play has resumed it or failed.
class Choice {
public:
    // A null player makes an inert mark: nothing is listed and release returns at once.
    explicit Choice(const AudioPlayer* player) : player_(player) {
        if (player_ != nullptr) {
            sound().chosen.push_back(player_);
        }
    }
    Choice(const Choice&) = delete;
    Choice& operator=(const Choice&) = delete;
    ~Choice() { release(); }
    // Can be called twice: the first call clears player_, so the destructor does nothing after an
    // explicit release.
    void release() {
        if (player_ == nullptr) {
            return;
        }
        auto& list = sound().chosen;
        if (auto it = std::find(list.begin(), list.end(), player_); it != list.end()) {
            list.erase(it);
        }
        player_ = nullptr;
    }

private:
    const AudioPlayer* player_;
};

// The parameters are taken by value because the coroutine outlives the caller's statement;
// references could dangle after the first suspension.
kit::Future<std::optional<double>> playNow(std::optional<std::string> path, PlayOptions options) {
    PlayerPtr player = options.sound;
    // Only a pool player is marked: the caller's own is the caller's to schedule.
    std::optional<Choice> choice;
    // The mark is set before the first co_await. While this play is suspended its player is not
    // yet playing, so another play could otherwise pick it from the pool.
    if (!player) {
        player = Sound::getAudioPlayer();
        choice.emplace(player.get());
    }
    player->setReleaseMode(options.loop ? platform::ReleaseMode::loop
                                        : platform::ReleaseMode::release);
    if (player->state() == PlayerState::playing) {
        co_await player->stop();
    }
    double duration = -1;
    if (path) {
        co_await player->setSource(*path);
        // This reference is used only before the next suspension; the store below fetches the
        // state again.
        auto& cache = sound().durations;
        if (auto it = cache.find(*path); it != cache.end()) {
            duration = it->second;
        } else {
            const std::optional<int64_t> ms = co_await player->getDuration();
            // Milliseconds become seconds, so 2500 gives 2.5. An unknown length is cached as -1
            // too, and the player is not asked again for that path.
            duration = ms ? static_cast<double>(*ms) / 1000 : -1;
            sound().durations[*path] = duration;
        }
    }
    if (options.volume) {
        player->setVolume(*options.volume);
    }
    if (options.seek) {
        player->seek(delayMilliseconds(*options.seek));
    }
    co_await player->resume();
    // The mark can go once resume has completed. If an earlier step throws, the destructor of
    // choice removes it instead.
    if (choice) {
        choice->release();
    }
    // Comes after setVolume because the fade takes the player's volume at this moment as its goal.
    if (options.fadein) {
        Sound::fadeIn(player, *options.fadein);
    }
    co_return duration;
}

} // namespace

PlayerPtr Sound::createPlayer() {
    return platform::services().requireAudio().createPlayer();
}

kit::Future<std::optional<double>> Sound::play(std::optional<std::string> path,
                                               PlayOptions options) {
    if (sound().muted) {
        return kit::readyFuture<std::optional<double>>(std::nullopt);
    }
    if (options.delay) {
        const int64_t ms = delayMilliseconds(*options.delay);
        // Cleared before the capture, or the later play would find the delay again and postpone
        // itself without end.
        options.delay.reset();
        // The later play makes its own choices (mute, player); its result goes to nobody, so a
        // failure shows as the loop's one unhandled-error line.
        World::current().runAfter(ms, [path, options] { Sound::play(path, options); });
        return kit::readyFuture<std::optional<double>>(-1.0);
    }
    return playNow(std::move(path), std::move(options));
}

PlayerPtr Sound::getAudioPlayer() {
    auto& pool = sound().soundpool;
    for (const auto& player : pool) {
        if (player->state() != PlayerState::playing && !chosen(player.get())) {
            return player;
        }
    }
    pool.push_back(createPlayer());
    return pool.back();
}

namespace {

// Replaces the player's fades by one starting now from (fade-out) or up to (fade-in) its volume.
void startFade(const PlayerPtr& player, double seconds, bool in) {
    // Keeps at most one fade per player; two entries would both write its volume in the same
    // update.
    Sound::removeSoundList(player);
    SoundFade fade;
    (in ? fade.soundto : fade.soundfrom) = player;
    (in ? fade.tovolume : fade.fromvolume) = player->volume();
    fade.fadetime = seconds;
    fade.fadestarttick = System::currentMilliseconds();
    sound().soundlist.push_back(std::move(fade));
}

} // namespace

void Sound::fadeIn(const PlayerPtr& player, double seconds) {
    startFade(player, seconds, true);
}

void Sound::fadeOut(const PlayerPtr& player, double seconds) {
    startFade(player, seconds, false);
}

void Sound::removeSoundList(const PlayerPtr& player) {
    auto& list = sound().soundlist;
    // Walks backwards so that an erase does not shift entries still to be visited.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i].soundto == player || list[i].soundfrom == player) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void Sound::update() {
    const int64_t now = System::currentMilliseconds();
    auto& list = sound().soundlist;
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) {
            continue;
        }
        const SoundFade& fade = list[i];
        // With fadetime 2 and 500 ms elapsed f is 0.25: a fade-out from 0.8 sets 0.6, a fade-in to
        // 0.8 sets 0.2.
        const double f =
                detail::fractionOf(static_cast<double>(fade.fadestarttick), fade.fadetime, now);
        if (f >= 1) {
            // Copied first, since the erase below invalidates the reference fade.
            PlayerPtr from = fade.soundfrom;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (from && isPlaying(*from)) {
                from->stop();
            }
        } else if (fade.soundfrom) {
            fade.soundfrom->setVolume(fade.fromvolume * (1 - f));
        } else {
            fade.soundto->setVolume(fade.tovolume * f);
        }
    }
}

void Sound::setMute(bool muted) {
    if (muted) {
        // Players passed in by callers are not in the pool and play on.
        for (const auto& player : sound().soundpool) {
            if (player->state() == PlayerState::playing) {
                player->stop();
            }
        }
    }
    sound().muted = muted;
}

bool Sound::isPlaying(const AudioPlayer& player) {
    const PlayerState state = player.state();
    return state == PlayerState::playing ||
           (state == PlayerState::completed && player.releaseMode() == platform::ReleaseMode::loop);
}

bool Sound::isFadingOut(const AudioPlayer& player) {
    const auto& list = sound().soundlist;
    return std::any_of(list.begin(), list.end(),
                       [&player](const SoundFade& f) { return f.soundfrom.get() == &player; });
}

// Writing through this reference changes the flag alone; setMute(true) also stops the pool.
bool& Sound::muted() {
    return sound().muted;
}

const std::vector<SoundFade>& Sound::soundlist() {
    return sound().soundlist;
}

const std::vector<PlayerPtr>& Sound::soundpool() {
    return sound().soundpool;
}

const std::map<std::string, double>& Sound::durations() {
    return sound().durations;
}

} // namespace engine
