// The lifecycle handler: what each change does to the world's sound, with the stored sound
// settings, and the one line it prints.
#include "app/MyApp.h"

#include "engine/Persistence.h"
#include "engine/System.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Logs every call; keeps the flags the way the engine's players would.
class FakeSound : public GameSound {
public:
    // The mute state of the room and the weather is only logged, with no flag kept: a test sees it
    // through the order of the log entries alone.
    void roomMute(bool m) override { log.push_back(std::string("room ") + (m ? "mute" : "play")); }
    void weatherMute(bool m) override {
        log.push_back(std::string("weather ") + (m ? "mute" : "play"));
    }
    // Writes the same flag as setMusicsMuted but logs other words, "music stop" against "music
    // muted", so a row can tell which of the two calls was made though both leave the flag alike.
    void musicsSetMute(bool m) override {
        musicMuted = m;
        log.push_back(std::string("music stop ") + (m ? "on" : "off"));
    }
    void soundSetMute(bool m) override {
        soundMuted = m;
        log.push_back(std::string("sound stop ") + (m ? "on" : "off"));
    }
    void setMusicsMuted(bool m) override {
        musicMuted = m;
        log.push_back(std::string("music muted ") + (m ? "true" : "false"));
    }
    void setSoundMuted(bool m) override {
        soundMuted = m;
        log.push_back(std::string("sound muted ") + (m ? "true" : "false"));
    }
    std::vector<std::string> log;
    // Both flags start false, so a row whose changes make no sound call ends with them false.
    bool musicMuted = false;
    bool soundMuted = false;
};

class MyAppTest : public ::testing::Test {
protected:
    // The world is emptied first so that nothing an earlier test stored there carries over, and
    // initState runs last, with the services already in place.
    void SetUp() override {
        engine::World::current().reset();
        platform::Services s;
        s.loop = &loop;
        s.preferences = prefs;
        services = std::make_unique<platform::ScopedServices>(s);
        state.initState();
    }
    // Ends the services while the loop they point to, a member of this fixture, is still alive.
    void TearDown() override {
        services.reset();
        engine::World::current().reset();
    }

    kit::ConsoleCapture console;
    // Members are built in the order they are declared: the loop comes before the preferences that
    // take it, and the lifecycle and the sound before the state that uses them.
    kit::EventLoop loop{std::make_shared<kit::FakeClock>()};
    std::shared_ptr<platform::FakePreferences> prefs =
            std::make_shared<platform::FakePreferences>(loop);
    std::unique_ptr<platform::ScopedServices> services;
    Lifecycle lifecycle{true};
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    MyApp::State state{lifecycle, [this] { return std::static_pointer_cast<GameSound>(sound); }};
};

TEST_F(MyAppTest, LifecycleChangesDriveTheSoundFromTheStoredSettings) {
    struct Row {
        const char* what;
        std::optional<bool> mute;      // stored "mute" (absent: none)
        std::optional<bool> musicmute; // stored "musicmute"
        std::vector<AppLifecycleState> changes;
        // The whole log in order, so an extra, missing or swapped call fails the row.
        std::vector<std::string> calls;
        std::vector<std::string> changeLines;
        // The flags after the last change, not after each one.
        bool musicMuted;
        bool soundMuted;
    };
    using S = AppLifecycleState;
    // On resumed, "musicmute" decides the music flag, while "mute" decides the sound flag and
    // whether room and weather play again. With mute false and musicmute true, inactive sets both
    // flags, then resumed leaves music true, turns sound false and restarts both loops.
    const std::vector<Row> rows = {
            {"sound and music off: focus loss then resumed keeps both off",
             true,
             true,
             {S::inactive, S::resumed},
             {"room mute", "weather mute", "music stop on", "sound stop on", "music muted true",
              "sound muted true"},
             {"change state:inactive", "change state:resumed"},
             true,
             true},
            {"both on: focus loss stops everything, resumed restarts the loops",
             false,
             false,
             {S::inactive, S::resumed},
             {"room mute", "weather mute", "music stop on", "sound stop on", "music muted false",
              "sound muted false", "room play", "weather play"},
             {"change state:inactive", "change state:resumed"},
             false,
             false},
            {"nothing stored counts as on",
             std::nullopt,
             std::nullopt,
             {S::inactive, S::resumed},
             {"room mute", "weather mute", "music stop on", "sound stop on", "music muted false",
              "sound muted false", "room play", "weather play"},
             {"change state:inactive", "change state:resumed"},
             false,
             false},
            {"music off, sound on: the loops restart, music stays off",
             false,
             true,
             {S::inactive, S::resumed},
             {"room mute", "weather mute", "music stop on", "sound stop on", "music muted true",
              "sound muted false", "room play", "weather play"},
             {"change state:inactive", "change state:resumed"},
             true,
             false},
            {"minimising without inactive leaves every sound as it was",
             false,
             false,
             {S::hidden, S::paused, S::detached},
             {},
             {"change state:hidden", "change state:paused", "change state:detached"},
             false,
             false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one fixture, so the stored values, the sound and the console are emptied
        // for each. The sound is assigned in place, which keeps the object that the state's
        // callback hands out.
        prefs->values.clear();
        if (row.mute) {
            prefs->values[engine::prefs::kMute] = *row.mute;
        }
        if (row.musicmute) {
            prefs->values[engine::prefs::kMusicMute] = *row.musicmute;
        }
        *sound = FakeSound();
        console.clear();
        for (AppLifecycleState s : row.changes) {
            // Called on the state directly, past the lifecycle object, so a row can give any
            // sequence of changes without window events.
            state.didChangeAppLifecycleState(s);
            // Whatever the change left on the loop runs before the next change, so the calls of
            // inactive and resumed cannot mix in the log.
            loop.runUntilIdle();
            EXPECT_EQ(engine::System::appstate(), name(s));
        }
        EXPECT_EQ(sound->log, row.calls);
        std::vector<std::string> changeLines;
        for (const std::string& line : console.lines()) {
            // A search from the end limited to position 0 matches only at the start of the line;
            // other console output is ignored.
            if (line.rfind("change state:", 0) == 0) {
                changeLines.push_back(line);
            }
        }
        EXPECT_EQ(changeLines, row.changeLines);
        EXPECT_EQ(sound->musicMuted, row.musicMuted);
        EXPECT_EQ(sound->soundMuted, row.soundMuted);
    }
}

// Here the change starts as a window event given to the lifecycle, which has to pass it on to the
// state. Two equal focus losses must give one line, not two.
TEST_F(MyAppTest, TheObserverSeesEveryLifecycleChangeOnce) {
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lifecycle.onEvent(lost);
    lifecycle.onEvent(lost);
    loop.runUntilIdle();
    // Compares the whole console, unlike the rows above, so any other printed line fails too.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"change state:inactive"}));
    EXPECT_EQ(engine::System::appstate(), "inactive");
}

} // namespace
} // namespace app
