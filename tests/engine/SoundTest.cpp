// Sound effects on the fake audio device: plays, the pool, the duration cache, fades and muting.
#include "engine/Sound.h"

#include "SoundFixture.h"
#include "kit/Console.h"

#include <cmath>
#include <limits>

namespace engine::testing {
namespace {

using platform::PlayerState;
using platform::ReleaseMode;

// A player that reads completed while it loops, as a real output may at the loop's end.
class LoopingCompleted : public platform::AudioPlayer {
public:
    // Reads completed from the start and changes only when stop() is called, so with the loop mode
    // below a test can tell a loop that has come round from one that was stopped.
    PlayerState state() const override { return state_; }
    ReleaseMode releaseMode() const override { return ReleaseMode::loop; }
    double volume() const override { return volume_; }
    const std::string& source() const override { return source_; }
    int64_t position() const override { return 0; }
    kit::Future<void> setSource(const std::string&) override { return kit::readyFuture(); }
    kit::Future<void> setReleaseMode(ReleaseMode) override { return kit::readyFuture(); }
    kit::Future<void> setVolume(double v) override {
        volume_ = v;
        return kit::readyFuture();
    }
    kit::Future<void> seek(int64_t) override { return kit::readyFuture(); }
    kit::Future<void> resume() override { return kit::readyFuture(); }
    kit::Future<void> pause() override { return kit::readyFuture(); }
    // Leaves the completed state for good and counts the calls. The release mode stays loop
    // afterwards, so only the state can make the player read as not playing.
    kit::Future<void> stop() override {
        ++stops;
        state_ = PlayerState::stopped;
        return kit::readyFuture();
    }
    kit::Future<std::optional<int64_t>> getDuration() override {
        return kit::readyFuture<std::optional<int64_t>>(std::nullopt);
    }
    int stops = 0;

private:
    PlayerState state_ = PlayerState::completed;
    double volume_ = 1;
    std::string source_;
};

TEST_F(SoundTest, PlaysOnPoolPlayersAndCachesDurations) {
    // The length has to be asked of the player, so the future stays pending until the loop turns.
    // The fixture's 2000 ms come back as 2.0 seconds.
    auto first = Sound::play("sounds/horse.mp3");
    EXPECT_FALSE(first.isReady());
    advance(0);
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.get(), 2.0);
    ASSERT_EQ(Sound::soundpool().size(), 1u);
    const auto player = Sound::soundpool()[0];
    EXPECT_EQ(player->source(), "sounds/horse.mp3");
    EXPECT_EQ(player->state(), PlayerState::playing);
    EXPECT_EQ(player->releaseMode(), ReleaseMode::release);

    // While it plays a second play takes a new player; the cache answers without asking.
    auto second = Sound::play("sounds/horse.mp3", {.volume = 0.4});
    advance(0);
    EXPECT_EQ(second.get(), 2.0);
    // Still the one request made by the first play: the second found 2.0 in the cache.
    EXPECT_EQ(audio->durationRequests("sounds/horse.mp3"), 1);
    ASSERT_EQ(Sound::soundpool().size(), 2u);
    EXPECT_EQ(Sound::soundpool()[1]->volume(), 0.4);

    // A sound whose length the player cannot tell gives -1, and the -1 is cached.
    for (int i = 0; i < 2; ++i) {
        auto silent = Sound::play("sounds/silent.mp3");
        advance(0);
        EXPECT_EQ(silent.get(), -1.0);
    }
    // Two plays but one request, so a cached -1 counts as a known answer and not as a missing
    // entry.
    EXPECT_EQ(audio->durationRequests("sounds/silent.mp3"), 1);
    EXPECT_EQ(Sound::durations().at("sounds/silent.mp3"), -1.0);

    // A finished release-mode play frees its player.
    advance(2000);
    EXPECT_EQ(player->state(), PlayerState::completed);
    // Both horse plays have run their 2000 ms by now. The pool hands back its first entry, the
    // same object, instead of making another player.
    EXPECT_EQ(Sound::getAudioPlayer(), player);
}

TEST_F(SoundTest, PlayOnAGivenPlayingPlayerStopsLoadsSeeksAndLoops) {
    auto own = Sound::createPlayer();
    Sound::play("sounds/courtyard.mp3", {.sound = own});
    // 1000 of the courtyard's 8000 ms, so the player is still in the middle of a sound when the
    // next play takes it over.
    advance(1000);
    ASSERT_EQ(own->state(), PlayerState::playing);
    // No loop turn follows before the first check below, so the stop must happen inside the call
    // itself and not in the part that waits for the source.
    auto result = Sound::play("sounds/temple.mp3", {.loop = true, .seek = 7.5, .sound = own});
    // The stop happens before the new source is read.
    EXPECT_EQ(own->state(), PlayerState::stopped);
    advance(0);
    EXPECT_EQ(result.get(), 6.0);
    EXPECT_EQ(own->source(), "sounds/temple.mp3");
    EXPECT_EQ(own->releaseMode(), ReleaseMode::loop);
    EXPECT_EQ(own->state(), PlayerState::playing);
    // 7.5 s is past the 6 s sound: the seek is clamped to its end, and the loop goes on.
    EXPECT_EQ(own->position(), 0);
    advance(500);
    EXPECT_EQ(own->position(), 500);
    // Both plays were given their own player, so neither took one from the pool.
    EXPECT_TRUE(Sound::soundpool().empty());

    // The same seek now lies inside the 8 s sound and is kept: it starts at 7500 ms, and 1000 ms
    // later the loop has wrapped to 8500 - 8000 = 500.
    auto seekInside =
            Sound::play("sounds/courtyard.mp3", {.loop = true, .seek = 7.5, .sound = own});
    advance(0);
    EXPECT_EQ(own->position(), 7500);
    advance(1000);
    EXPECT_EQ(own->position(), 500);
    EXPECT_EQ(own->state(), PlayerState::playing);
}

TEST_F(SoundTest, MutedPlaysNothingAndUnmutingResumesNothing) {
    // Looped, so that only the mute can end it during the test.
    Sound::play("sounds/courtyard.mp3", {.loop = true});
    advance(0);
    const auto player = Sound::soundpool().at(0);
    ASSERT_EQ(player->state(), PlayerState::playing);
    Sound::setMute(true);
    EXPECT_EQ(player->state(), PlayerState::stopped);
    // A muted play answers at once with an empty optional. That differs from -1, which stands for
    // an unknown length or a play that was put off.
    auto muted = Sound::play("sounds/horse.mp3");
    ASSERT_TRUE(muted.isReady());
    EXPECT_EQ(muted.get(), std::nullopt);
    Sound::setMute(false);
    // Gives a wrongly resumed player time to show itself before its state is read.
    advance(100);
    EXPECT_EQ(player->state(), PlayerState::stopped);
    EXPECT_EQ(Sound::soundpool().size(), 1u);

    // A delayed play completes at once with -1 and starts about 2000 ms later...
    auto delayed = Sound::play("sounds/meow.mp3", {.delay = 2});
    ASSERT_TRUE(delayed.isReady());
    EXPECT_EQ(delayed.get(), -1.0);
    // The two steps pin the start to the 2000th millisecond. Until then the stopped pool player
    // keeps its old source, and then the delayed play reuses it, so the pool stays at one player.
    advance(1999);
    EXPECT_EQ(player->source(), "sounds/courtyard.mp3");
    advance(1);
    EXPECT_EQ(player->source(), "sounds/meow.mp3");
    EXPECT_EQ(player->state(), PlayerState::playing);
    // ...unless sound is muted when its timer fires.
    auto late = Sound::play("sounds/horse.mp3", {.delay = 1});
    // The delayed play was accepted while sound was on. Mute is looked at again when the timer
    // fires, so the horse is never loaded and the source stays the meow.
    Sound::setMute(true);
    advance(1000);
    EXPECT_EQ(player->source(), "sounds/meow.mp3");
    EXPECT_EQ(Sound::soundpool().size(), 1u);
}

TEST_F(SoundTest, TwoPlaysInOneTurnNeverShareAPoolPlayer) {
    auto a = Sound::play("sounds/horse.mp3");
    // The first play is still loading here and has not reached playing, so the pool must treat its
    // player as taken from the moment it is handed out.
    auto b = Sound::play("sounds/meow.mp3");
    advance(0);
    ASSERT_EQ(Sound::soundpool().size(), 2u);
    EXPECT_EQ(Sound::soundpool()[0]->source(), "sounds/horse.mp3");
    EXPECT_EQ(Sound::soundpool()[1]->source(), "sounds/meow.mp3");
    EXPECT_EQ(Sound::soundpool()[0]->state(), PlayerState::playing);
    EXPECT_EQ(Sound::soundpool()[1]->state(), PlayerState::playing);
}

TEST_F(SoundTest, AMissingSoundFailsThePlayNamingItsPath) {
    // Set up before the first play, so the single line counted at the end also shows that the
    // failure read through get() printed nothing.
    kit::ConsoleCapture console;
    auto result = Sound::play("sounds/nowhere.mp3");
    advance(0);
    ASSERT_TRUE(result.hasError());
    try {
        result.get();
        FAIL();
    } catch (const kit::Error& e) {
        EXPECT_NE(std::string(e.what()).find("sounds/nowhere.mp3"), std::string::npos);
    }
    // The failed play released its player.
    EXPECT_EQ(Sound::getAudioPlayer(), Sound::soundpool().at(0));
    EXPECT_EQ(Sound::soundpool().size(), 1u);

    // Nobody waits for a delayed play: its failure is the loop's one unhandled-error line.
    audio->fail("sounds/meow.mp3");
    // The returned future is dropped, so no caller can receive the error. A delay of 0.5 s fires
    // at 500 ms.
    Sound::play("sounds/meow.mp3", {.delay = 0.5});
    advance(500);
    ASSERT_EQ(console.lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(console.lines()[0].rfind("Unhandled exception: ", 0), 0u);
    EXPECT_NE(console.lines()[0].find("sounds/meow.mp3"), std::string::npos);
}

TEST_F(SoundTest, FadesInAndOut) {
    auto player = Sound::createPlayer();
    player->setVolume(0.5);
    // The player's present volume, 0.5, becomes the target. Nothing is written to the player until
    // update() runs.
    Sound::fadeIn(player, 2);
    EXPECT_EQ(player->volume(), 0.5);
    Sound::update();
    EXPECT_EQ(player->volume(), 0);
    advance(1000);
    // 1000 of 2000 ms have passed, so the volume is half of 0.5.
    Sound::update();
    EXPECT_EQ(player->volume(), 0.25);
    advance(1000);
    // The update that reaches the end drops the entry without writing a volume, so the 0.25 of the
    // last step stays.
    Sound::update();
    EXPECT_TRUE(Sound::soundlist().empty());
    EXPECT_EQ(player->volume(), 0.25);

    // A fade-in replacing a fade-out: one entry, the player not stopped.
    Sound::play("sounds/courtyard.mp3", {.loop = true, .sound = player, .volume = 0.8});
    advance(0);
    Sound::fadeOut(player, 2);
    advance(500);
    // A quarter of the fade-out is over: 0.8 x (1 - 500 / 2000) = 0.6.
    Sound::update();
    EXPECT_DOUBLE_EQ(player->volume(), 0.6);
    // The new fade aims at the volume it finds, 0.6, and not at the 0.8 the sound was started
    // with.
    Sound::fadeIn(player, 1);
    ASSERT_EQ(Sound::soundlist().size(), 1u);
    EXPECT_EQ(Sound::soundlist()[0].soundto, player);
    EXPECT_DOUBLE_EQ(Sound::soundlist()[0].tovolume, 0.6);
    // Long enough for the replaced fade-out to have ended too. Had its entry survived, the player
    // would be stopped here.
    advance(3000);
    Sound::update();
    EXPECT_EQ(player->state(), PlayerState::playing);

    // A fade-out stops its player at the end; removeSoundList leaves the volume as it is.
    Sound::fadeOut(player, 1);
    advance(1000);
    Sound::update();
    EXPECT_EQ(player->state(), PlayerState::stopped);
    Sound::fadeIn(player, 1);
    Sound::removeSoundList(player);
    EXPECT_TRUE(Sound::soundlist().empty());
}

TEST_F(SoundTest, FadesOfNoLengthEndAtTheNextUpdate) {
    // Zero, negative, NaN and infinite lengths are handled alike: the fade is over at once.
    const double lengths[] = {0, -3, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double seconds : lengths) {
        SCOPED_TRACE(seconds);
        auto player = Sound::createPlayer();
        Sound::play("sounds/courtyard.mp3", {.loop = true, .sound = player, .volume = 0.7});
        advance(0);
        Sound::fadeOut(player, seconds);
        // The clock has not moved since fadeOut, so the entry must end with no time elapsed. The
        // player is stopped and its volume still reads 0.7, ready for the fade-in below.
        Sound::update();
        EXPECT_TRUE(Sound::soundlist().empty());
        EXPECT_EQ(player->state(), PlayerState::stopped);
        EXPECT_EQ(player->volume(), 0.7);
        Sound::fadeIn(player, seconds);
        Sound::update();
        EXPECT_TRUE(Sound::soundlist().empty());
        // Elapsed time over a zero length would be 0 / 0, and NaN must not reach the player as a
        // volume.
        EXPECT_FALSE(std::isnan(player->volume()));
    }
}

TEST_F(SoundTest, ALoopReadingCompletedCountsAsPlaying) {
    auto stub = std::make_shared<LoopingCompleted>();
    EXPECT_TRUE(Sound::isPlaying(*stub));
    Sound::fadeOut(stub, 1);
    // The fade has run its full second, so the update has to stop the player. If completed were
    // taken as already finished, the stop would be left out and the loop would sound on.
    advance(1000);
    Sound::update();
    EXPECT_EQ(stub->stops, 1);
    EXPECT_FALSE(Sound::isPlaying(*stub));
}

TEST_F(SoundTest, DisposeStopsThePool) {
    Sound::play("sounds/courtyard.mp3", {.loop = true});
    advance(0);
    // A shared copy, since dispose() empties the pool and the player's state is read after that.
    const auto player = Sound::soundpool().at(0);
    World::current().dispose();
    EXPECT_EQ(player->state(), PlayerState::stopped);
    EXPECT_TRUE(Sound::soundpool().empty());
}

} // namespace
} // namespace engine::testing
