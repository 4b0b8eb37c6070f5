// The real audio player, headless: OpenAL Soft's null output (ALSOFT_DRIVERS=null) and libsndfile
// decoding WAV and MP3 files that the test writes. Only the rows marked "real clock" wait on it;
// the silent player (no output device) runs on a fake clock.
#include "platform/AudioPlayer.h"

#include "kit/Clock.h"
#include "kit/Console.h"
#include "platform/AssetBundle.h"
#include "platform/OpenAlAudio.h"
#include "platform/Worker.h"
#include "support/LoopWait.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

using platform::PlayerState;
using platform::ReleaseMode;
namespace fs = std::filesystem;

// A sine tone written by libsndfile and read back as bytes.
platform::Bytes toneFile(int format, int channels, double seconds, int rate = 44100) {
    const fs::path path =
            fs::temp_directory_path() / ("zarvane-tone-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(format) + "-" + std::to_string(channels));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f == nullptr) {
        return {};
    }
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<short> samples(frames * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<short>(8000 * std::sin(double(i / size_t(channels)) * 0.06));
    }
    sf_writef_short(f, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    platform::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

constexpr int Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int Mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Headless: OpenAL Soft plays into nothing, in real time.
        ::setenv("ALSOFT_DRIVERS", "null", 0);
    }
    void SetUp() override {
        assets = std::make_shared<platform::FakeAssetBundle>(loop);
        assets->put("assets/sounds/one.wav", toneFile(Wav, 1, 1.0));
        assets->put("assets/sounds/stereo.mp3", toneFile(Mp3, 2, 1.5));
        assets->put("assets/sounds/short.wav", toneFile(Wav, 1, 0.2));
        assets->put("assets/sounds/broken.mp3", std::string("ID3 not really a sound"));
        worker = std::make_shared<platform::ThreadPoolWorker>(loop, 2);
    }
    template <class T>
    T await(const kit::Future<T>& f) {
        EXPECT_TRUE(testsupport::pumpUntilReady(loop, f));
        return f.get();
    }
    // Waits until the output has mixed `ms` more of `witness`, a player that plays throughout:
    // the output's own progress, however long a busy machine makes it take in real time.
    void outputPlays(platform::AudioPlayer& witness, int64_t ms) {
        const int64_t from = witness.position();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            loop.pump();
            return witness.position() >= from + ms;
        })) << "the output stopped playing";
    }

    kit::EventLoop loop;
    std::shared_ptr<platform::FakeAssetBundle> assets;
    std::shared_ptr<platform::ThreadPoolWorker> worker;
};

TEST_F(AudioTest, DurationsAndOneDecodedBufferPerPath) {
    platform::OpenAlAudioDevice device(loop, assets, worker);
    ASSERT_TRUE(device.hasOutput());
    struct Row {
        const char* path;
        double seconds;
    };
    for (const Row& row : {Row{"sounds/one.wav", 1.0}, Row{"sounds/stereo.mp3", 1.5},
                           Row{"sounds/short.wav", 0.2}}) {
        SCOPED_TRACE(row.path);
        auto player = device.createPlayer();
        EXPECT_EQ(await(player->getDuration()), std::nullopt);
        await(player->setSource(row.path));
        EXPECT_EQ(player->source(), row.path);
        EXPECT_EQ(player->state(), PlayerState::stopped);
        const auto ms = await(player->getDuration());
        ASSERT_TRUE(ms.has_value());
        EXPECT_NEAR(double(*ms) / 1000, row.seconds, 0.1);
    }
    auto a = device.createPlayer(), b = device.createPlayer();
    auto fa = a->setSource("sounds/one.wav");
    auto fb = b->setSource("sounds/one.wav");
    await(fa);
    await(fb);
    EXPECT_EQ(assets->reads("assets/sounds/one.wav"), 1);
}

TEST_F(AudioTest, MissingAndBrokenSoundsFailNamingTheirPath) {
    platform::OpenAlAudioDevice device(loop, assets, worker);
    auto player = device.createPlayer();
    for (const char* path : {"sounds/nowhere.mp3", "sounds/broken.mp3"}) {
        SCOPED_TRACE(path);
        auto f = player->setSource(path);
        ASSERT_TRUE(testsupport::pumpUntilReady(loop, f));
        ASSERT_TRUE(f.hasError());
        try {
            f.get();
        } catch (const kit::Error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(player->source(), "");
    }
    // A failed read is tried again.
    assets->put("assets/sounds/nowhere.mp3", toneFile(Wav, 1, 0.5));
    await(player->setSource("sounds/nowhere.mp3"));
    EXPECT_NEAR(double(*await(player->getDuration())), 500, 100);
    // More than two channels, and bytes that are no sound, are refused by the decoder.
    EXPECT_THROW(platform::decodeSound(toneFile(Wav, 3, 0.1)), kit::FormatError);
    EXPECT_THROW(platform::decodeSound(platform::Bytes{1, 2, 3}), kit::FormatError);
}

// Real clock: the null output mixes in real time, as far as a busy machine lets its thread run,
// so every step is measured on the output itself. A witness plays a long sound throughout; the
// output mixes it in the same passes as the player under test, so the witness's progress bounds
// the player's.
TEST_F(AudioTest, SeekPauseResumeStopAndTheEnd) {
    // As long as a hang: no stall short of one lets it end under the test.
    const auto longSeconds = std::chrono::seconds(testsupport::kHangLimit).count();
    assets->put("assets/sounds/long.wav", toneFile(Wav, 1, double(longSeconds), 8000));
    // Positions are read in whole milliseconds, and two voices' sample phases differ by under a
    // sample.
    constexpr int64_t kSlackMs = 5;
    platform::OpenAlAudioDevice device(loop, assets, worker);
    auto player = device.createPlayer();
    auto witness = device.createPlayer();
    await(player->setSource("sounds/long.wav"));
    await(witness->setSource("sounds/long.wav"));
    witness->resume();
    // What the player reached, checked against how much the output mixed of the witness since
    // `mixed`; the witness is read after the player, so it can only have gone further.
    auto atMostMixedSince = [&](int64_t start, int64_t mixed) {
        const int64_t at = player->position();
        EXPECT_GE(at, start);
        EXPECT_LE(at, start + witness->position() - mixed + kSlackMs);
    };

    // A seek before resume sets where the play begins.
    player->seek(500);
    EXPECT_EQ(player->position(), 500);
    int64_t mixed = witness->position();
    player->resume();
    EXPECT_EQ(player->state(), PlayerState::playing);
    atMostMixedSince(500, mixed);
    // Paused, the position holds while the output plays on; resumed, it goes on from there.
    EXPECT_TRUE(testsupport::waitUntil([&] { return player->position() >= 600; }));
    player->pause();
    EXPECT_EQ(player->state(), PlayerState::paused);
    const int64_t paused = player->position();
    EXPECT_GE(paused, 600);
    outputPlays(*witness, 150);
    EXPECT_EQ(player->position(), paused);
    mixed = witness->position();
    player->resume();
    EXPECT_EQ(player->state(), PlayerState::playing);
    atMostMixedSince(paused, mixed);
    // Stop returns to the start.
    player->stop();
    EXPECT_EQ(player->state(), PlayerState::stopped);
    EXPECT_EQ(player->position(), 0);
    mixed = witness->position();
    player->resume();
    atMostMixedSince(0, mixed);
    player->setVolume(2);
    EXPECT_EQ(player->volume(), 1);
    player->stop();

    // A 0.2 s sound in release mode reaches completed.
    await(player->setSource("sounds/short.wav"));
    player->setReleaseMode(ReleaseMode::release);
    player->resume();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        loop.pump();
        return player->state() == PlayerState::completed;
    })) << "the short sound never completed";

    // Looping, it still plays after the output mixed twice its length.
    player->setReleaseMode(ReleaseMode::loop);
    player->resume();
    outputPlays(*witness, 450);
    EXPECT_EQ(player->state(), PlayerState::playing);
    EXPECT_EQ(player->releaseMode(), ReleaseMode::loop);
}

TEST_F(AudioTest, WithoutAnOutputPlayersAreSilentButKnowDurationsAndStates) {
    auto clock = std::make_shared<kit::FakeClock>();
    kit::EventLoop fakeLoop(clock);
    auto fakeAssets = std::make_shared<platform::FakeAssetBundle>(fakeLoop);
    fakeAssets->put("assets/sounds/short.wav", toneFile(Wav, 1, 0.2));
    auto fakeWorker = std::make_shared<platform::ThreadPoolWorker>(fakeLoop, 1);
    kit::ConsoleCapture console;
    platform::OpenAlAudioDevice device(fakeLoop, fakeAssets, fakeWorker,
                                       std::string("no such output device"));
    EXPECT_FALSE(device.hasOutput());
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"AudioPlayer: no audio device, sounds stay silent"});
    auto player = device.createPlayer();
    auto f = player->setSource("sounds/short.wav");
    ASSERT_TRUE(testsupport::pumpUntilReady(fakeLoop, f));
    f.get();
    auto d = player->getDuration();
    fakeLoop.runUntilIdle();
    EXPECT_EQ(d.get(), 200);
    player->seek(50);
    player->resume();
    clock->advance(100);
    EXPECT_EQ(player->state(), PlayerState::playing);
    EXPECT_EQ(player->position(), 150);
    clock->advance(50);
    EXPECT_EQ(player->state(), PlayerState::completed);
    player->setReleaseMode(ReleaseMode::loop);
    player->resume();
    clock->advance(450);
    EXPECT_EQ(player->state(), PlayerState::playing);
    EXPECT_EQ(player->position(), 50);
    player->stop();
    EXPECT_EQ(player->state(), PlayerState::stopped);
    EXPECT_EQ(player->position(), 0);
}

} // namespace
