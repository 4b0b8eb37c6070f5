// The weather on the fake clock with the fake audio device and a seeded (or scripted) random
// generator: set-up, setters and transitions, indoor and outdoor changes, random events, fog,
// muting. The terrain has a roof over its high tile, so a room with "autoindoors" is indoors there.
#include "engine/Weather.h"

#include "SoundFixture.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Time.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Line.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/textures/Texture.h"

#include <deque>

namespace engine::testing {
namespace {

using platform::PlayerState;

class WeatherTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        audio->setDuration("sounds/wind.mp3", 20000);
        audio->setDuration("sounds/rain.mp3", 12000);
        terrain = parseObj(roofedTerrain());
        scene->add(terrain);
        initCamera(10);
        Space::init(terrain, scene);
        walkTo(5, 5);
        room = std::make_shared<lib3d::Object3D>();
        room->extra().set("autoindoors", true);
        You::state().room = room;
        cloud = mesh(1);
        auto map = std::make_shared<lib3d::Texture>();
        cloud->material.get<lib3d::Material>()->map = map;
        sky = std::make_shared<lib3d::ShaderMaterial>();
        sky->uniforms.set("sunPosition", lib3d::Uniform::of(kit::Value()));
        sky->uniforms.set("opacity", lib3d::Uniform::of(1.0));
        Time::init(mesh(), sky, nullptr);
        Time::setTime(12);
    }

    // Stands the camera on the surface at world (x, y): under the roof for x in 10..20.
    void walkTo(double x, double y) {
        Space::worldToLocalSurfaceObj(camera, x, y, Camera::cameraoffset());
    }

    void init() {
        auto f = Weather::init(cloud);
        loop->runUntilIdle();
        ASSERT_TRUE(f.isReady());
        f.get();
    }

    // 40 ms frames for the given seconds: the weather, then the sound fades.
    void frames(double seconds) {
        const int n = static_cast<int>(std::lround(seconds / 0.04));
        for (int i = 0; i < n; ++i) {
            advance(40);
            Weather::update(0.04);
            Sound::update();
        }
    }

    WeatherState& w() { return Weather::state(); }
    int visibleStreaks() {
        int n = 0;
        for (const auto& line : w().rainlines) {
            n += line->visible ? 1 : 0;
        }
        return n;
    }
    static PlayerState state(const PlayerPtr& p) { return p->state(); }

    std::shared_ptr<lib3d::Object3D> terrain;
    std::shared_ptr<lib3d::Object3D> room;
    std::shared_ptr<lib3d::Mesh> cloud;
    std::shared_ptr<lib3d::ShaderMaterial> sky;
};

TEST_F(WeatherTest, InitMakesLoopingPlayersHiddenStreaksAndNoFog) {
    init();
    EXPECT_FALSE(cloud->visible);
    struct Player {
        PlayerPtr p;
        const char* source;
        int64_t position;
    };
    for (const auto& [p, source, position] : {Player{w().windplayer1, "sounds/wind.mp3", 0},
                                              Player{w().windplayer2, "sounds/wind.mp3", 10000},
                                              Player{w().rainplayer1, "sounds/rain.mp3", 0},
                                              Player{w().rainplayer2, "sounds/rain.mp3", 5000}}) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->source(), source);
        EXPECT_EQ(p->releaseMode(), platform::ReleaseMode::loop);
        EXPECT_EQ(p->position(), position);
        EXPECT_NE(p->state(), PlayerState::playing);
    }
    ASSERT_EQ(w().rainlines.size(), 40u);
    for (const auto& line : w().rainlines) {
        EXPECT_FALSE(line->visible);
        EXPECT_EQ(line->parent(), scene.get());
        const auto* m = line->material.get<lib3d::Material>().get();
        EXPECT_EQ(m->color->getHex(), 0x333333);
        EXPECT_DOUBLE_EQ(m->opacity, 0.13);
        EXPECT_TRUE(m->transparent && m->fog);
        // In front of the eye: 0.5 ahead (scene -z at heading 0), at most 0.65 aside.
        EXPECT_NEAR(line->position().y, camera->position().y - 0.15, 1e-9);
        EXPECT_LE(std::abs(line->position().x - camera->position().x), 0.65 + 1e-9);
    }
    ASSERT_TRUE(scene->fog);
    EXPECT_EQ(scene->fog->color->getHex(), 0xCCCCCC);
    EXPECT_EQ(scene->fog->near, 0.1);
    EXPECT_EQ(scene->fog->far, 0);
}

TEST_F(WeatherTest, InitKeepsAFogAndFailsOnAMissingSound) {
    auto own = std::make_shared<lib3d::Fog>(kit::Value(0x123456), 1, 50);
    scene->fog = own;
    init();
    EXPECT_EQ(scene->fog, own);
    World::current().reset();
    SetUp();
    audio->fail("sounds/rain.mp3");
    auto f = Weather::init(cloud);
    loop->runUntilIdle();
    ASSERT_TRUE(f.hasError());
    EXPECT_THROW(f.get(), std::exception);
    EXPECT_TRUE(w().windplayer2);
    EXPECT_FALSE(w().rainplayer1);
    // The setters skip the missing players.
    Weather::setRain(0.5);
    Weather::setWind(0.5);
    EXPECT_EQ(w().rain.level, 0.5);
}

TEST_F(WeatherTest, SettersApplyTheFirstLevelAtOnceThenTransitionOver30Seconds) {
    init();
    kit::ConsoleCapture console;
    Weather::setRain(0.5);
    Weather::setCloud(0.4);
    Weather::setWind(0);
    Weather::setFog(0);
    EXPECT_EQ(w().rain.level, 0.5);
    EXPECT_TRUE(cloud->visible);
    EXPECT_EQ(cloud->material.get<lib3d::Material>()->opacity, 0.4);
    EXPECT_EQ(w().rainplayer1->volume(), 0.5);
    // The first rain level resumes the first rain player at once.
    EXPECT_EQ(state(w().rainplayer1), PlayerState::playing);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"rain sound resumeplaying"}));
    frames(10);
    Weather::setRain(0);
    EXPECT_EQ(w().rain.level, 0.5);
    frames(15);
    EXPECT_NEAR(w().rain.level, 0.25, 1e-9);
    frames(15);
    EXPECT_EQ(w().rain.level, 0);
    EXPECT_EQ(state(w().rainplayer1), PlayerState::stopped);
    EXPECT_EQ(visibleStreaks(), 0);
}

TEST_F(WeatherTest, NinetySecondsOfRainInAndOutOfTheRoom) {
    init();
    Weather::setCloud(0);
    Weather::setWind(0.5);
    Weather::setRain(0);
    Weather::setFog(0);
    frames(0.04);
    // The first update outdoors counts as coming out: the saved wind starts and fades in.
    EXPECT_EQ(state(w().windplayer1), PlayerState::playing);
    EXPECT_EQ(state(w().windplayer2), PlayerState::playing);
    Weather::setRain(0.8);
    frames(15);
    EXPECT_NEAR(w().rain.level, 0.4, 0.8 * 0.04 / 30 + 1e-9);
    frames(15);
    EXPECT_EQ(w().rain.level, 0.8);
    EXPECT_GT(visibleStreaks(), 20);
    EXPECT_EQ(state(w().rainplayer2), PlayerState::playing);

    // Under the roof: wind and rain fade out over a second, the streaks hide at once.
    kit::ConsoleCapture console;
    walkTo(15, 5);
    frames(0.04);
    EXPECT_TRUE(You::indoors());
    EXPECT_EQ(visibleStreaks(), 0);
    frames(1.2);
    for (const auto& p : {w().windplayer1, w().windplayer2, w().rainplayer1, w().rainplayer2}) {
        EXPECT_EQ(state(p), PlayerState::stopped);
    }
    // While indoors the rain stands; a target set meanwhile is reached on coming out.
    Weather::setRain(0.6);
    frames(30);
    EXPECT_EQ(w().rain.level, 0.8);
    EXPECT_EQ(visibleStreaks(), 0);

    walkTo(5, 5);
    frames(0.04);
    // While its level moves, the rain sound tells that its second player plays.
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().front(), "from indoors to outdoors0.8");
    for (size_t i = 1; i < console.lines().size(); ++i) {
        EXPECT_EQ(console.lines()[i], "rain sound2 resumeplaying");
    }
    EXPECT_EQ(w().rain.level, 0.6);
    for (const auto& p : {w().windplayer1, w().windplayer2, w().rainplayer1, w().rainplayer2}) {
        EXPECT_EQ(state(p), PlayerState::playing);
    }
    EXPECT_EQ(Sound::soundlist().size(), 4u) << "all four fade in";
    EXPECT_GT(visibleStreaks(), 10);
    frames(12);
    EXPECT_TRUE(Sound::soundlist().empty());
    EXPECT_GT(w().rainplayer1->volume(), 0.5);
    EXPECT_GT(w().windplayer2->volume(), 0.4);
    // Streaks follow the camera while it rains.
    for (const auto& line : w().rainlines) {
        EXPECT_NEAR(line->position().y, camera->position().y - 0.15, 1e-9);
    }
}

TEST_F(WeatherTest, TheFirstUpdateIndoorsFadesOutWhatTheSettersStarted) {
    init();
    walkTo(15, 5);
    Weather::setWind(0.5);
    Weather::setRain(0.5);
    EXPECT_EQ(state(w().rainplayer1), PlayerState::playing);
    frames(0.04);
    EXPECT_EQ(visibleStreaks(), 0);
    frames(1.2);
    EXPECT_EQ(state(w().rainplayer1), PlayerState::stopped);
    EXPECT_NE(state(w().windplayer1), PlayerState::playing);
}

TEST_F(WeatherTest, AWindRisingFromZeroStartsItsPlayersOutdoors) {
    init();
    Weather::setWind(0);
    frames(0.04);
    EXPECT_NE(state(w().windplayer1), PlayerState::playing);
    Weather::setWind(0.6);
    frames(1);
    EXPECT_EQ(state(w().windplayer1), PlayerState::playing);
    EXPECT_EQ(state(w().windplayer2), PlayerState::playing);
    EXPECT_NEAR(w().windplayer1->volume(), w().wind.level, 1e-12);
    // The cloud plane drifts with the wind.
    EXPECT_LT(cloud->material.get<lib3d::Material>()->map->offset.y, 0);
}

TEST_F(WeatherTest, MutedWeatherStartsNothingAndUnmuteResumesWhatItPaused) {
    init();
    Weather::setWind(0.5);
    Weather::setRain(0.5);
    frames(0.04);
    ASSERT_EQ(state(w().rainplayer2), PlayerState::playing);
    w().windplayer2->stop();
    kit::ConsoleCapture console;
    Weather::mute(true);
    EXPECT_EQ(state(w().windplayer1), PlayerState::paused);
    EXPECT_EQ(state(w().windplayer2), PlayerState::stopped);
    // Coming in and out again, and new levels, resume nothing while muted.
    walkTo(15, 5);
    frames(1.2);
    walkTo(5, 5);
    Weather::setWind(0.9);
    Weather::setRain(0.9);
    frames(2);
    for (const auto& p : {w().windplayer1, w().windplayer2, w().rainplayer1, w().rainplayer2}) {
        EXPECT_NE(state(p), PlayerState::playing);
    }
    Weather::mute(false);
    EXPECT_EQ(state(w().windplayer1), PlayerState::playing);
    EXPECT_EQ(state(w().windplayer2), PlayerState::stopped);
    EXPECT_EQ(state(w().rainplayer1), PlayerState::playing);
    EXPECT_EQ(state(w().rainplayer2), PlayerState::playing);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"weather mute", "pause rain sound", "pause rain2 sound",
                                        "from indoors to outdoors0.5", "weather unmute",
                                        "rain resume", "rain2 resume"}));
}

TEST_F(WeatherTest, RandomEventsFollowTheRatesAndTheGameClock) {
    init();
    Weather::setCloud(0);
    Weather::setWind(0);
    Weather::setRain(0);
    Weather::setFog(0);
    // Rates are 0 until setRandomWeather: nothing fires even on a draw of 0.
    World::current().setRandomSource([] { return 0.0; });
    frames(0.4);
    EXPECT_EQ(w().rain.target, 0);

    Weather::setRandomWeather();
    std::deque<double> draws = {0.0, 0.5, 0.25, 0.9, 0.9};
    World::current().setRandomSource([&draws] {
        if (draws.empty()) {
            return 0.999;
        }
        const double d = draws.front();
        draws.pop_front();
        return d;
    });
    kit::ConsoleCapture console;
    advance(40);
    Weather::update(0.04);
    // The new cloud level starts its transition from 0, which shows no cloud yet.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"rain set0.5", "off cloud"}));
    EXPECT_EQ(w().rain.target, 0.5);
    EXPECT_EQ(w().cloud.target, 0.25);

    // A stopped game clock gives no game seconds: nothing fires, even on draws of 0.
    Time::daylength() = 0;
    advance(31000);
    Weather::update(0.04);
    World::current().setRandomSource([] { return 0.0; });
    console.clear();
    for (int i = 0; i < 10000; ++i) {
        Weather::update(0.04);
    }
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(w().rain.level, 0.5);
    EXPECT_EQ(w().cloud.level, 0.25);
    EXPECT_EQ(w().fog.target, 0);
    EXPECT_EQ(w().wind.target, 0);
}

TEST_F(WeatherTest, FogLevelsSetNearFarSkyAndBackground) {
    init();
    struct Case {
        double level, near, far, sky;
    };
    const Case cases[] = {{0.025, 6, 180, 0.75}, {0.05, 4, 120, 0.5}, {0.1, 2, 60, 0},
                          {0.3, 1.05, 32, 0},    {0.5, 0.1, 4, 0},    {0.75, 0.1, 2.4, 0},
                          {1, 0.1, 0.8, 0}};
    const auto& opacity = sky->uniforms.find("opacity")->get()->value;
    // Blending enters the sky's program choice: its version moves when the sky turns transparent,
    // and not again while it stays so.
    const int64_t version = sky->version;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Weather::changeFog(c.level);
        EXPECT_NEAR(scene->fog->near, c.near, 1e-12);
        EXPECT_NEAR(scene->fog->far, c.far, 1e-12);
        EXPECT_NEAR(opacity.asDouble(), c.sky, 1e-12);
        EXPECT_EQ(sky->transparent, c.sky < 1);
        EXPECT_EQ(sky->version, version + 1);
        EXPECT_EQ(scene->background, scene->fog->color);
        // Noon: the grey of full sun.
        EXPECT_NEAR(scene->fog->color->r, 0.8, 1e-12);
    }
    Weather::changeFog(0);
    EXPECT_EQ(scene->fog->near, 0.1);
    EXPECT_EQ(scene->fog->far, 0);
    EXPECT_EQ(opacity.asDouble(), 1);
    EXPECT_FALSE(sky->transparent);
    EXPECT_EQ(sky->version, version + 2);
}

TEST_F(WeatherTest, FogClearsTheCloudsAtOnce) {
    init();
    Weather::setCloud(0.7);
    Weather::setFog(0);
    Weather::setCloud(0.9);
    kit::ConsoleCapture console;
    Weather::setFog(0.3);
    frames(1);
    EXPECT_EQ(w().cloud.level, 0);
    EXPECT_EQ(w().cloud.target, 0);
    EXPECT_FALSE(cloud->visible);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"off cloud"}));
}

TEST_F(WeatherTest, WithoutInitOnlyEventsRunAndTheIndoorFlagIsKept) {
    Weather::setRandomWeather();
    Weather::setRain(0);
    World::current().setRandomSource([] { return 0.0; });
    Weather::update(0.04);
    EXPECT_EQ(w().rain.level, 0);
    EXPECT_EQ(w().lastindoors, std::optional<bool>(false));
    EXPECT_GT(w().rain.target, -1);
}

} // namespace
} // namespace engine::testing

namespace engine::testing {
namespace {

// With daylength 1 a 40 ms frame is 0.96 game seconds: a rain start fires on a draw below
// 0.1 * 0.96 / 86400 and not on one at it.
TEST_F(WeatherTest, AnEventFiresBelowItsChanceOfTheFrame) {
    init();
    Weather::setCloud(0.5);
    Weather::setWind(0.5);
    Weather::setRain(0);
    Weather::setFog(0);
    Weather::setRandomWeather();
    const double chance = 0.1 * 0.96 / 86400;
    for (const auto& [draw, fires] : {std::pair{chance, false}, std::pair{chance * 0.999, true}}) {
        SCOPED_TRACE(fires);
        // The rain start's draw, then its two levels; every later draw fires nothing.
        std::deque<double> draws = {draw, 0.25, 0.75};
        World::current().setRandomSource([&draws] {
            const double d = draws.empty() ? 0.999 : draws.front();
            if (!draws.empty()) {
                draws.pop_front();
            }
            return d;
        });
        Weather::update(0.04);
        EXPECT_EQ(w().rain.target, fires ? 0.25 : 0);
    }
}

} // namespace
} // namespace engine::testing
