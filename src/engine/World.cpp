/*
 * Keeps the one process-wide context and manages the timers, players and random numbers that
 * depend on it. start has to come first for anything that uses the loop, since loop() and so
 * runAfter throw without one, while clock() falls back to the process clock. runAfter remembers
 * each timer it makes, which lets dispose, reset and the destructor cancel them together. dispose
 * and reset stop the players before they replace the state, because the state is where the players
 * are found.
 */
#include "engine/World.h"

#include "engine/Config.h"
#include "engine/Updateable.h"
#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Clock.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Line.h"
#include "platform/AudioPlayer.h"

#include <algorithm>
#include <chrono>

namespace engine {

World::World() {
    seed(std::random_device{}());
}

World::~World() {
    cancelTimers();
}

World& World::current() {
    // Built on the first call and destroyed at process exit.
    static World world;
    return world;
}

void World::start(std::shared_ptr<kit::EventLoop> loop, Settings settings) {
    loop_ = std::move(loop);
    settings_ = std::move(settings);
    seed(settings_.randomSeed ? *settings_.randomSeed : std::random_device{}());
}

namespace {

// Must run before the state is replaced. Null players are skipped, and a player held both by the
// pool and by a fade is stopped twice.
void stopPlayers(const EngineState& state) {
    auto stop = [](const PlayerPtr& player) {
        if (player) {
            player->stop();
        }
    };
    for (const auto& player : state.sound.soundpool) {
        stop(player);
    }
    for (const auto& fade : state.sound.soundlist) {
        stop(fade.player());
    }
    stop(state.room.backgroundsound11);
    stop(state.room.backgroundsound12);
    stop(state.room.backgroundsound21);
    stop(state.room.backgroundsound22);
    stop(state.musics.music);
    stop(state.weather.windplayer1);
    stop(state.weather.windplayer2);
    stop(state.weather.rainplayer1);
    stop(state.weather.rainplayer2);
}

} // namespace

void World::dispose() {
    cancelTimers();
    stopPlayers(state);
    // Registries and statics go back to their start values; the page's lifecycle fields stay.
    SystemState system = std::move(state.system);
    // The system fields were moved out first because this assignment overwrites every field of the
    // state.
    state = EngineState{};
    state.system = std::move(system);
}

void World::reset() {
    cancelTimers();
    stopPlayers(state);
    state = EngineState{};
    settings_ = Settings{};
    loop_.reset();
    randomSource_ = nullptr;
    // EngineState has no field for this factory, so the new state above does not clear it.
    Config::setFireFactory(nullptr);
    seed(std::random_device{}());
}

kit::EventLoop& World::loop() {
    if (!loop_) {
        throw kit::StateError("the engine has no event loop: World.start has not run");
    }
    return *loop_;
}

int64_t World::wallMicros() const {
    return clock()->wallMicros();
}

std::shared_ptr<kit::Clock> World::clock() const {
    return loop_ ? loop_->sharedClock() : kit::processClock();
}

// The largest result is 1 - 2^-53, so the generator cannot return 1. A scripted value is passed on
// without a range check.
double World::random() {
    if (randomSource_) {
        return randomSource_();
    }
    // The top 53 bits as a fraction: uniform in [0, 1) and the same on every platform.
    return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
}

void World::seed(uint64_t value) {
    generator_.seed(value);
}

void World::setRandomSource(std::function<double()> source) {
    randomSource_ = std::move(source);
}

kit::TimerHandle World::runAfter(int64_t ms, std::function<void()> fn) {
    kit::TimerHandle handle = loop().runAfter(std::max<int64_t>(ms, 0), std::move(fn));
    // Fired timers are dropped whenever the list has doubled since the last sweep, so a long game
    // keeps only its pending timers.
    if (timers_.size() >= 2 * prunedSize_ + 16) {
        // From prunedSize_ 0 the first sweep comes at 16 entries; if 10 are still active, the next
        // comes at 2 x 10 + 16 = 36.
        std::erase_if(timers_, [](const kit::TimerHandle& t) { return !t.isActive(); });
        prunedSize_ = timers_.size();
    }
    timers_.push_back(handle);
    return handle;
}

int64_t World::activeTimerCount() const {
    // Fired timers stay listed until a sweep, so the list's size would count too many.
    return std::count_if(timers_.begin(), timers_.end(),
                         [](const kit::TimerHandle& t) { return t.isActive(); });
}

void World::cancelTimers() {
    for (auto& timer : timers_) {
        timer.cancel();
    }
    timers_.clear();
    // A large size left from before would delay the next sweep.
    prunedSize_ = 0;
}

} // namespace engine
