#pragma once
// The audio player: what the engine and the page play sounds with. A player plays one source at a
// time, an asset path such as "sounds/wind.mp3" (the bundle key "assets/sounds/wind.mp3").
//
// A player has a state (playing, paused, stopped, completed), a release mode (loop: starts again
// at the end; release: plays once and ends in completed), a volume from 0 to 1 and a source. The
// operations return futures: setSource completes on a later turn of the loop once the sound is
// decoded and attached (a missing or undecodable sound fails it with an error naming the path), and
// getDuration on a later turn too; the others take effect at once and return a ready future, so a
// caller may wait for them or not.
// `stop` returns the position to the start; `seek` before `resume` sets where the next play begins.
// `getDuration` gives the source's length in whole milliseconds, or none without a source.
//
// An AudioDevice makes players. Implementations:
// - OpenAlAudioDevice (OpenAlAudio.h): OpenAL Soft, sounds decoded by libsndfile on the worker,
//   one decoded buffer per path shared by every player. Without an audio device (none present, or
//   `ALSOFT_DRIVERS=null` headless) players stay silent but still know durations and states.
// - FakeAudioDevice (below): for tests, on the loop's (fake) clock, with a table of durations and
//   failures on request.
//
// Ownership: players are shared (shared_ptr) by whoever plays on them; a player keeps what it
// needs of its device alive. Everything is used on the loop's thread.
#include "kit/Future.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class Clock;
class EventLoop;
} // namespace kit

namespace platform {

enum class PlayerState { playing, paused, stopped, completed };
enum class ReleaseMode { loop, release };

// "playing", "paused", "stopped", "completed"; "loop", "release".
std::string_view playerStateName(PlayerState state);
std::string_view releaseModeName(ReleaseMode mode);

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    virtual PlayerState state() const = 0;
    virtual ReleaseMode releaseMode() const = 0;
    virtual double volume() const = 0;
    // The source last attached; empty before the first.
    virtual const std::string& source() const = 0;
    // The playing position in milliseconds (where the next play begins while not playing).
    virtual int64_t position() const = 0;

    // Stops what plays and attaches the sound at the asset path, from its start.
    virtual kit::Future<void> setSource(const std::string& path) = 0;
    virtual kit::Future<void> setReleaseMode(ReleaseMode mode) = 0;
    // Clamped to [0, 1]; NaN counts as 0.
    virtual kit::Future<void> setVolume(double volume) = 0;
    // Clamped to [0, duration].
    virtual kit::Future<void> seek(int64_t ms) = 0;
    // Plays from the position (paused: where it paused; stopped or completed: the start, or the
    // position of a seek made since). Without a source it does nothing.
    virtual kit::Future<void> resume() = 0;
    virtual kit::Future<void> pause() = 0;
    virtual kit::Future<void> stop() = 0;
    virtual kit::Future<std::optional<int64_t>> getDuration() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual std::shared_ptr<AudioPlayer> createPlayer() = 0;
};

// Where a player is in its source, on a clock: the state and position of a player that has no
// sound output to ask (the fake, and the real player without a device).
class PlaybackTimeline {
public:
    explicit PlaybackTimeline(const kit::Clock& clock) : clock_(clock) {}

    PlayerState state() const;
    int64_t position() const;
    bool looping() const { return loop_; }

    // A new source of the given length (none: plays until stopped); stopped at the start.
    void load(std::optional<int64_t> durationMs);
    void setLoop(bool loop);
    void seek(int64_t ms);
    void resume();
    void pause();
    void stop();

private:
    int64_t elapsedMs() const;

    const kit::Clock& clock_;
    std::optional<int64_t> duration_;
    bool hasSource_ = false;
    bool loop_ = false;
    PlayerState state_ = PlayerState::stopped;
    // Position at the anchor; while playing, the anchor is the clock time the play (re)started.
    int64_t offsetMs_ = 0;
    int64_t anchorMicros_ = 0;
};

// The fake device: players on the loop's clock. Paths are known from a table of durations (none:
// a sound whose length cannot be told); a path not in the table, or one told to fail, fails
// setSource as a missing sound does. Completions come on a later turn of the loop. The device
// keeps every player it made (tests inspect them) and must outlive their use.
class FakeAudioDevice : public AudioDevice {
public:
    explicit FakeAudioDevice(kit::EventLoop& loop) : loop_(loop) {}

    std::shared_ptr<AudioPlayer> createPlayer() override;

    void setDuration(const std::string& path, std::optional<int64_t> ms) { durations_[path] = ms; }
    void fail(const std::string& path) { failing_[path] = true; }
    // Every player made, in order.
    const std::vector<std::shared_ptr<AudioPlayer>>& players() const { return players_; }
    // How often a duration was asked for while the path was the source.
    int durationRequests(const std::string& path) const;

private:
    friend class FakeAudioPlayer;
    kit::EventLoop& loop_;
    std::map<std::string, std::optional<int64_t>> durations_;
    std::map<std::string, bool> failing_;
    std::map<std::string, int> durationRequests_;
    std::vector<std::shared_ptr<AudioPlayer>> players_;
};

} // namespace platform
