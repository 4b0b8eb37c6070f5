// The lifecycle handler over the engine's own sound, on the fake audio device: a focus loss stops
// the playing sound effects, music and weather loops, and resumed brings the stored mute settings
// back.
#include "app/EngineGameSound.h"
#include "app/MyApp.h"
#include "engine/Musics.h"
#include "engine/Persistence.h"
#include "engine/Sound.h"
#include "engine/SoundFixture.h"
#include "kit/Console.h"
#include "platform/Preferences.h"

#include <algorithm>

namespace app {
namespace {

using platform::PlayerState;

// Each test drives the lifecycle and lets the loop run. The change reaches the engine through the
// app state and the sound object its callback returns, and the test then reads the engine's shared
// mute flags, sound pool and console output. SetUp replaces the base fixture's services with a set
// that reuses its loop and audio and adds fake preferences, before the state is initialised.
class EngineSoundTest : public engine::testing::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        preferences = std::make_shared<platform::FakePreferences>(*loop);
        platform::Services s;
        s.loop = loop.get();
        s.audio = audio;
        s.preferences = preferences;
        services.reset();
        services.emplace(std::move(s));
        state.initState();
    }

    kit::ConsoleCapture console;
    std::shared_ptr<platform::FakePreferences> preferences;
    Lifecycle lifecycle{true};
    std::shared_ptr<EngineGameSound> sound = std::make_shared<EngineGameSound>();
    // Declared last so that it is destroyed first, while the lifecycle and the sound its callback
    // reads through this still exist.
    MyApp::State state{lifecycle, [this] { return std::static_pointer_cast<GameSound>(sound); }};
};

TEST_F(EngineSoundTest, FocusLossStopsTheSoundAndResumedKeepsTheStoredMutes) {
    struct Row {
        const char* what;
        bool mute;
        bool musicmute;
    };
    // In "music off" the two values differ, so a handler that swapped the two settings would fail
    // there.
    for (const Row& row : {Row{"both on", false, false}, Row{"both off", true, true},
                           Row{"music off", false, true}}) {
        SCOPED_TRACE(row.what);
        preferences->values = {{engine::prefs::kMute, row.mute},
                               {engine::prefs::kMusicMute, row.musicmute}};
        // The flags outlive a row: "both off" ends with both true, which would carry over into the
        // next row's play.
        engine::Sound::muted() = false;
        engine::Musics::muted() = false;
        kit::Future<std::optional<double>> played = engine::Sound::play("sounds/courtyard.mp3");
        loop->runUntilIdle();
        ASSERT_TRUE(played.isReady());
        // Exactly one in every row, so an effect from an earlier row must not still be counted. It
        // also guards the front() below.
        ASSERT_EQ(engine::Sound::soundpool().size(), 1u);
        const auto& effect = engine::Sound::soundpool().front();
        EXPECT_EQ(effect->state(), PlayerState::playing);

        // Drops earlier output, so the "weather mute" found below comes from this row's focus
        // loss.
        console.clear();
        lifecycle.change(AppLifecycleState::inactive);
        loop->runUntilIdle();
        EXPECT_NE(effect->state(), PlayerState::playing);
        // The weather's loops are paused with the rest.
        EXPECT_TRUE(console.contains("weather mute"));
        // Both flags are true here whatever the row stores, so in "both on" resumed has to turn
        // them back to false.
        EXPECT_TRUE(engine::Sound::muted());
        EXPECT_TRUE(engine::Musics::muted());

        lifecycle.change(AppLifecycleState::resumed);
        loop->runUntilIdle();
        EXPECT_EQ(engine::Sound::muted(), row.mute);
        EXPECT_EQ(engine::Musics::muted(), row.musicmute);
    }
}

} // namespace
} // namespace app
