/*
 * Works out a player's state and position from a clock instead of a sound output, and builds the
 * test player on that. PlaybackTimeline stores the last commanded state, an offset and an anchor
 * time, and state() and position() derive the present from them at each call. No timer runs, so
 * when a play reaches its end state_ still says playing; code that needs the real state has to ask
 * state(). FakeAudioPlayer forwards its commands to a timeline and takes durations and failures
 * from its device's tables.
 */
#include "platform/AudioPlayer.h"

#include "kit/Clock.h"
#include "kit/Errors.h"
#include "kit/EventLoop.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::string_view playerStateName(PlayerState state) {
    switch (state) {
        case PlayerState::playing:
            return "playing";
        case PlayerState::paused:
            return "paused";
        case PlayerState::stopped:
            return "stopped";
        case PlayerState::completed:
            return "completed";
    }
    return "stopped";
}

std::string_view releaseModeName(ReleaseMode mode) {
    return mode == ReleaseMode::loop ? "loop" : "release";
}

// --- PlaybackTimeline ---

int64_t PlaybackTimeline::elapsedMs() const {
    // Rounded down to whole milliseconds: 1999 microseconds count as 1. The result has meaning
    // only while playing, because pause and stop leave the old anchor in place.
    return (clock_.nowMicros() - anchorMicros_) / 1000;
}

PlayerState PlaybackTimeline::state() const {
    // With a duration of 1000 and an offset of 400, the play reads as completed from 600 ms after
    // the anchor. A looping play, or one of unknown length, does not run out.
    if (state_ == PlayerState::playing && !loop_ && duration_ &&
        offsetMs_ + elapsedMs() >= *duration_) {
        return PlayerState::completed;
    }
    return state_;
}

int64_t PlaybackTimeline::position() const {
    if (state_ != PlayerState::playing) {
        return offsetMs_;
    }
    const int64_t p = offsetMs_ + elapsedMs();
    if (!duration_) {
        return p;
    }
    if (loop_) {
        // 2500 ms into a 1000 ms loop reads as 500. The test for zero avoids a division by zero.
        return *duration_ > 0 ? p % *duration_ : 0;
    }
    // A play that ran to its end reads as the start, as a stopped output does.
    return p >= *duration_ ? 0 : p;
}

// The loop mode carries over to the new source. The anchor needs no reset, as resume sets it
// before it is next read.
void PlaybackTimeline::load(std::optional<int64_t> durationMs) {
    duration_ = durationMs;
    hasSource_ = true;
    state_ = PlayerState::stopped;
    offsetMs_ = 0;
}

void PlaybackTimeline::setLoop(bool loop) {
    if (loop == loop_) {
        return;
    }
    if (state_ == PlayerState::playing) {
        // Keep the position the old mode reached (a completed play stays completed).
        if (state() == PlayerState::completed) {
            state_ = PlayerState::completed;
            offsetMs_ = 0;
        } else {
            offsetMs_ = position();
            anchorMicros_ = clock_.nowMicros();
        }
    }
    // Changed last, because state() and position() above must still judge by the old mode. Leaving
    // loop mode 2500 ms into a 1000 ms sound rebases the offset to 500, so the play ends 500 ms
    // later and not at once.
    loop_ = loop;
}

void PlaybackTimeline::seek(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    if (duration_) {
        ms = std::min(ms, *duration_);
    }
    offsetMs_ = ms;
    anchorMicros_ = clock_.nowMicros();
    if (state_ == PlayerState::playing && state() == PlayerState::completed) {
        // Seeking a play that has ended moves the start of the next one.
        state_ = PlayerState::completed;
    }
}

void PlaybackTimeline::resume() {
    if (!hasSource_) {
        return;
    }
    const PlayerState now = state();
    if (now == PlayerState::playing) {
        return;
    }
    // A play that ran out still holds the offset it began from, so it is cleared to start again at
    // 0. A stored completed state keeps its offset.
    if (now == PlayerState::completed && state_ == PlayerState::playing) {
        offsetMs_ = 0;
    }
    state_ = PlayerState::playing;
    anchorMicros_ = clock_.nowMicros();
}

void PlaybackTimeline::pause() {
    if (state() != PlayerState::playing) {
        return;
    }
    // Read before state_ changes, since position() adds the elapsed time only while playing.
    offsetMs_ = position();
    state_ = PlayerState::paused;
}

void PlaybackTimeline::stop() {
    state_ = PlayerState::stopped;
    offsetMs_ = 0;
}

// --- the fake ---

class FakeAudioPlayer : public AudioPlayer, public std::enable_shared_from_this<FakeAudioPlayer> {
public:
    explicit FakeAudioPlayer(FakeAudioDevice& device)
        : device_(device), timeline_(device.loop_.clock()) {}

    PlayerState state() const override { return timeline_.state(); }
    ReleaseMode releaseMode() const override {
        return timeline_.looping() ? ReleaseMode::loop : ReleaseMode::release;
    }
    double volume() const override { return volume_; }
    const std::string& source() const override { return source_; }
    int64_t position() const override { return timeline_.position(); }

    kit::Future<void> setSource(const std::string& path) override {
        kit::Completer<void> done;
        std::weak_ptr<FakeAudioPlayer> weak = weak_from_this();
        FakeAudioDevice* device = &device_;
        // The task holds the player weakly: if it is gone by then, nothing is attached but the
        // future still completes. The tables are read when the task runs, so a setDuration or fail
        // made in between counts.
        device_.loop_.post([weak, device, path, done]() mutable {
            auto self = weak.lock();
            auto known = device->durations_.find(path);
            if (known == device->durations_.end() || device->failing_.count(path) != 0) {
                // A failed load returns before touching the timeline, so the earlier source stays
                // attached and goes on as it was.
                done.completeError(
                        kit::Error("AudioPlayer: cannot play " + path + ": no such sound"));
                return;
            }
            if (self) {
                self->timeline_.load(known->second);
                self->source_ = path;
            }
            done.complete();
        });
        return done.future();
    }
    kit::Future<void> setReleaseMode(ReleaseMode mode) override {
        timeline_.setLoop(mode == ReleaseMode::loop);
        return ready();
    }
    kit::Future<void> setVolume(double volume) override {
        // NaN is tested first because clamp would hand it back: every comparison with it is false.
        volume_ = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
        return ready();
    }
    kit::Future<void> seek(int64_t ms) override {
        timeline_.seek(ms);
        return ready();
    }
    kit::Future<void> resume() override {
        timeline_.resume();
        return ready();
    }
    kit::Future<void> pause() override {
        timeline_.pause();
        return ready();
    }
    kit::Future<void> stop() override {
        timeline_.stop();
        return ready();
    }
    kit::Future<std::optional<int64_t>> getDuration() override {
        std::optional<int64_t> duration;
        if (!source_.empty()) {
            // The request is counted and the duration read at the call; just the answer waits for
            // a later turn.
            ++device_.durationRequests_[source_];
            duration = device_.durations_[source_];
        }
        kit::Completer<std::optional<int64_t>> done;
        device_.loop_.post([done, duration]() mutable { done.complete(duration); });
        return done.future();
    }

private:
    // Effects take place at once; the result is ready at once.
    static kit::Future<void> ready() { return kit::readyFuture(); }

    FakeAudioDevice& device_;
    PlaybackTimeline timeline_;
    std::string source_;
    double volume_ = 1;
};

std::shared_ptr<AudioPlayer> FakeAudioDevice::createPlayer() {
    // setSource relies on weak_from_this, which works only when a shared_ptr owns the player.
    auto player = std::make_shared<FakeAudioPlayer>(*this);
    players_.push_back(player);
    return player;
}

int FakeAudioDevice::durationRequests(const std::string& path) const {
    auto it = durationRequests_.find(path);
    return it == durationRequests_.end() ? 0 : it->second;
}

} // namespace platform
