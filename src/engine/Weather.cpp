/*
 * Runs rain, wind, clouds and fog, each as a level that moves toward a target. The setters give
 * the first level at once and later ones as a 30 second transition; update() rolls the random
 * events, advances the transitions and passes the levels on to players, streaks, cloud mesh, fog
 * and sky. Wind and rain also depend on being indoors, which update() compares with the frame
 * before. The shared state sits in the current World, and init() has to supply the players and
 * streaks before there is rain to hear or see.
 */
#include "engine/Weather.h"

#include "engine/Camera.h"
#include "engine/Sound.h"
#include "engine/System.h"
#include "engine/Time.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "kit/NumberText.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/Material.h"
#include "lib3d/objects/Line.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"
#include "platform/AudioPlayer.h"

#include <cmath>

namespace engine {

namespace {

constexpr double TransitionMs = 30000;
constexpr int StreakCount = 40;

WeatherState& weather() {
    return World::current().state.weather;
}

double draw() {
    return World::current().random();
}

lib3d::Scene* scene() {
    return lib3d::as<lib3d::Scene>(World::current().state.space.scene.get());
}

lib3d::Fog* fog() {
    lib3d::Scene* s = scene();
    return s != nullptr ? s->fog.get() : nullptr;
}

lib3d::Material* materialOf(const lib3d::Object3D& obj) {
    return obj.material.get<lib3d::Material>().get();
}

// Whether a random event fires this frame: only at a rate above 0, with probability
// rate * g / 86400.
bool event(double rate, double gameSeconds) {
    // The rate counts events per game day: 6 with 0.5 game seconds gives a chance of 3 / 86400 per
    // frame. The rate is tested first, so a rate of 0 uses up no random number.
    return rate > 0 && draw() < rate * gameSeconds / 86400;
}

// The first set of a kind (its level still -1) applies at once; a later one starts a transition
// from the present level.
template <class Apply>
void setLevel(WeatherLevel& q, double level, const Apply& apply) {
    if (q.level == -1) {
        // The level is stored here because the sound functions and changeFog() do not store it
        // themselves.
        q.level = q.target = level;
        apply(level);
    } else {
        // Starting from the present level keeps a change in the middle of a transition free of
        // jumps. If rain stands at 0.4, setRain(0) records previous 0.4 and target 0, and update()
        // does the rest.
        q.previous = q.level;
        q.target = level;
        q.tick = System::currentMilliseconds();
    }
}

// Skips a player that is not there yet and passes 0 for the first and 1 for the second, which
// mute() uses to pick the matching flag.
template <class Fn>
void eachPlayer(const PlayerPtr& a, const PlayerPtr& b, Fn fn) {
    if (a) {
        fn(a, 0);
    }
    if (b) {
        fn(b, 1);
    }
}

void setVolumes(const PlayerPtr& a, const PlayerPtr& b, double level) {
    eachPlayer(a, b, [level](const PlayerPtr& p, int) { p->setVolume(level); });
}

// Resumes both players, sets their volume to the level and fades them in over a second: what
// coming outdoors does. While muted nothing is resumed.
void comeOutdoors(const PlayerPtr& a, const PlayerPtr& b, double level) {
    const bool muted = weather().muted;
    eachPlayer(a, b, [level, muted](const PlayerPtr& p, int) {
        if (!muted) {
            p->resume();
        }
        p->setVolume(level);
        Sound::fadeIn(p, 1);
    });
}

void goIndoors(const PlayerPtr& a, const PlayerPtr& b) {
    eachPlayer(a, b, [](const PlayerPtr& p, int) { Sound::fadeOut(p, 1); });
}

// A rising level resumes the kind's stopped players when the last update found you outdoors.
bool mayResumeRising(double level) {
    const auto& w = weather();
    // update() stores lastindoors at its end, so on the frame you step out this is still false and
    // comeOutdoors() does the resuming instead.
    return level > 0 && !w.muted && w.lastindoors == false;
}

// Where the streaks stand this frame: at the camera lowered by the eye height, with the camera's
// heading.
struct StreakFrame {
    double x = 0, y = 0, z = 0;
    double heading = 0, sin = 0, cos = 1;

    static StreakFrame of(const lib3d::Camera* camera, double cameraoffset) {
        StreakFrame f;
        // Without a camera the frame stays at the origin with heading 0, for which sin 0 and cos 1
        // are the matching defaults.
        if (camera != nullptr) {
            const auto& p = camera->position();
            f.x = p.x;
            f.y = p.y - cameraoffset;
            f.z = p.z;
            f.heading = camera->rotation().y();
            f.sin = std::sin(f.heading);
            f.cos = std::cos(f.heading);
        }
        return f;
    }
};

// A streak 0.5 ahead of the eye (its own -z) and up to 0.65 to either side (its own x). Turned
// about y alone, its x axis is (cos, 0, -sin) and its z axis (sin, 0, cos).
void placeStreak(lib3d::Line& line, const StreakFrame& f) {
    // Streaks turn about y only, so the offsets below are those of their own axes.
    if (line.rotation().y() != f.heading) {
        line.rotation().setY(f.heading);
    }
    const double side = 1.3 * (draw() - 0.5);
    // At heading 0 the streak stands at (x + side, y, z - 0.5); at pi/2 it stands at (x - 0.5, y,
    // z - side).
    line.position().set(f.x - 0.5 * f.sin + side * f.cos, f.y, f.z - 0.5 * f.cos - side * f.sin);
}

// The path is taken by value so that it lives in the coroutine across the suspensions. The steps
// are awaited one after another, and nothing here starts playback.
kit::Future<PlayerPtr> loopingPlayer(std::string path, int64_t seekMs) {
    PlayerPtr player = Sound::createPlayer();
    co_await player->setSource(path);
    co_await player->setReleaseMode(platform::ReleaseMode::loop);
    if (seekMs > 0) {
        co_await player->seek(seekMs);
    }
    co_return player;
}

// Expects x above 0 and up to 1. The pieces meet at their ends (4/120 at 0.05, 2/60 at 0.1, 0.1/4
// at 0.5), so the fog thickens without a jump. For x = 0.3, d is 0.5, which gives near 1.05 and
// far 32.
void fogNearFar(lib3d::Fog& f, double x) {
    auto lerp = [](double a, double b, double d) { return (1 - d) * a + d * b; };
    if (x < 0.05) {
        const double d = x / 0.05;
        f.near = lerp(8, 4, d);
        f.far = lerp(240, 120, d);
    } else if (x < 0.1) {
        const double d = (x - 0.05) / 0.05;
        f.near = lerp(4, 2, d);
        f.far = lerp(120, 60, d);
    } else if (x < 0.5) {
        const double d = (x - 0.1) / 0.4;
        f.near = lerp(2, 0.1, d);
        f.far = lerp(60, 4, d);
    } else {
        const double d = (x - 0.5) / 0.5;
        f.near = 0.1;
        f.far = lerp(4, 0.8, d);
    }
}

} // namespace

WeatherState& Weather::state() {
    return weather();
}

double Weather::transitionValue(const WeatherLevel& q) {
    const double f = static_cast<double>(System::currentMilliseconds() - q.tick) / TransitionMs;
    // Halfway, 15000 ms after the tick, 0.2 moving to 0.8 gives 0.5. From 30000 ms on the target
    // itself is returned, so level and target compare equal and update() ends the transition.
    return f >= 1 ? q.target : q.target * f + q.previous * (1 - f);
}

kit::Future<void> Weather::init(ObjectPtr cloudmesh) {
    auto& w = weather();
    w.cloudmesh = std::move(cloudmesh);
    if (w.cloudmesh) {
        // The mesh stays hidden until cloudChange() gets a level other than 0.
        w.cloudmesh->visible = false;
    }
    w.windpaused1 = w.windpaused2 = w.rainpaused1 = w.rainpaused2 = false;

    // Two players of a kind run offset from each other, so the loop's seam is never heard twice.
    w.windplayer1 = co_await loopingPlayer("sounds/wind.mp3", 0);
    // Each player is stored as soon as it is ready, so code that runs during a suspension may find
    // later ones still null; the sound functions and mute() check for that.
    weather().windplayer2 = co_await loopingPlayer("sounds/wind.mp3", 10000);
    weather().rainplayer1 = co_await loopingPlayer("sounds/rain.mp3", 0);
    weather().rainplayer2 = co_await loopingPlayer("sounds/rain.mp3", 5000);

    auto& s = weather();
    auto geometry = std::make_shared<lib3d::BufferGeometry>();
    // One vertical segment, 2 units long, is shared by all the streaks; placeStreak() only moves
    // and turns the lines.
    geometry->setFromPoints(std::vector<lib3d::Vector3>{{0, -1, 0}, {0, 1, 0}});
    const StreakFrame frame = StreakFrame::of(Camera::camera().get(), Camera::cameraoffset());
    lib3d::Scene* sc = scene();
    for (int i = 0; i < StreakCount; ++i) {
        auto material = std::make_shared<lib3d::LineBasicMaterial>(kit::Map{{"color", 0x333333},
                                                                            {"linewidth", 1.0},
                                                                            {"linecap", "round"},
                                                                            {"linejoin", "round"},
                                                                            {"fog", true},
                                                                            {"transparent", true},
                                                                            {"opacity", 0.13}});
        auto line = std::make_shared<lib3d::Line>(geometry, kit::Value(material));
        line->visible = false;
        placeStreak(*line, frame);
        if (sc != nullptr) {
            sc->add(line);
        }
        s.rainlines.push_back(std::move(line));
    }
    // changeFog() alters the scene's fog in place and never creates one, so one has to exist by
    // now. A fog that is already there is kept.
    if (sc != nullptr && !sc->fog) {
        // Far not above near: the engine's "no fog".
        sc->fog = std::make_shared<lib3d::Fog>(kit::Value(0xCCCCCC), 0.1, 0);
    }
}

void Weather::setCloud(double level) {
    setLevel(weather().cloud, level, [](double l) { cloudChange(l); });
}

void Weather::setWind(double level) {
    setLevel(weather().wind, level, [](double l) {
        weather().wind.previous = 0;
        windSound(l);
    });
}

void Weather::setRain(double level) {
    setLevel(weather().rain, level, [](double l) {
        rainSound(l);
        rainVisible(l);
    });
}

void Weather::setFog(double level) {
    setLevel(weather().fog, level, [](double l) { changeFog(l); });
}

// Sets only the chances that update() rolls, per game day, and no level. An on rate of 0.1 means
// about one start in ten game days; a fog off rate of 6 ends fog after about 4 game hours.
void Weather::setRandomWeather() {
    auto& w = weather();
    w.rainonrate = 0.1;
    w.rainoffrate = 1.0;
    w.fogonrate = 0.1;
    w.fogoffrate = 6.0;
    w.windonrate = 0.1;
    w.windoffrate = 1.0;
    w.cloudonrate = 0.1;
    w.cloudoffrate = 1.0;
}

void Weather::update(double delta) {
    auto& w = weather();
    const bool indoors = You::indoors();
    const double g = Time::realSecondsToGameSeconds(delta);
    using kit::numberText;
    using kit::console::log;

    // A level of -1, not set yet, counts as off here, so the first random rain applies at once and
    // later ones fade in.
    if (w.rain.level <= 0 && event(w.rainonrate, g)) {
        // Both numbers are drawn before the setters run, since a first setRain() draws more of
        // them in rainVisible().
        const double rain = draw();
        const double cloud = draw();
        setRain(rain);
        setCloud(cloud);
        log("rain set" + numberText(rain));
    }
    if (w.rain.level > 0 && event(w.rainoffrate, g)) {
        // This only sets the target; the level stays above 0 until the fade has run.
        setRain(0);
        log("rain off");
    }
    if (w.wind.level <= 0 && event(w.windonrate, g)) {
        const double wind = draw();
        setWind(wind);
        // Half of the wind events also bring clouds.
        if (draw() < 0.5) {
            setCloud(draw());
        }
        log("wind set" + numberText(wind));
    }
    if (w.wind.level > 0 && event(w.windoffrate, g)) {
        setWind(0);
        log("wind off");
    }
    if (w.cloud.level <= 0 && event(w.cloudonrate, g)) {
        const double cloud = draw();
        setCloud(cloud);
        log("cloud set" + numberText(cloud));
    }
    if (w.cloud.level > 0 && event(w.cloudoffrate, g)) {
        setCloud(0);
        log("cloud off");
    }
    // Fog starts only under a clear sky, in keeping with changeFog(), which removes the clouds.
    if (w.fog.level <= 0 && w.cloud.level <= 0 && event(w.fogonrate, g)) {
        const double f = draw();
        setFog(f);
        log("fog set" + numberText(f));
    }
    if (w.fog.level > 0 && event(w.fogoffrate, g)) {
        setFog(0);
        log("fog off");
    }

    // Transitions advance only when there is a cloud mesh. Clouds and fog move on indoors as well,
    // wind and rain only outdoors.
    if (w.cloudmesh) {
        const bool changed = w.lastindoors != indoors;
        if (w.cloud.target != w.cloud.level) {
            cloudChange(transitionValue(w.cloud));
        }

        if (!indoors) {
            // Runs before the transition step: the players start at the old level, then
            // windSound() sets the volume for this frame.
            if (changed && w.wind.level > 0) {
                comeOutdoors(w.windplayer1, w.windplayer2, w.wind.level);
            }
            if (w.wind.target != w.wind.level) {
                w.wind.level = transitionValue(w.wind);
                windSound(w.wind.level);
            }
        } else if (w.lastindoors != true) {
            goIndoors(w.windplayer1, w.windplayer2);
        }

        if (w.wind.level > 0) {
            if (lib3d::Material* m = materialOf(*w.cloudmesh); m != nullptr && m->map) {
                // The clouds drift with the wind, indoors too: wind 0.5 and a delta of 0.02 move
                // the offset by 0.001.
                m->map->offset.y -= w.wind.level * delta * 0.1;
            }
        }

        if (!indoors) {
            if (changed && w.rain.level > 0) {
                log("from indoors to outdoors" + numberText(w.rain.level));
                comeOutdoors(w.rainplayer1, w.rainplayer2, w.rain.level);
                // Going indoors hid all the streaks, so they are picked anew even when the level
                // is steady.
                rainVisible(w.rain.level);
            }
            // The transition's clock keeps running indoors, so after more than 30 seconds inside
            // the first frame outdoors jumps straight to the target.
            if (w.rain.target != w.rain.level) {
                w.rain.level = transitionValue(w.rain);
                rainSound(w.rain.level);
                rainVisible(w.rain.level);
            }
            if (w.rain.level > 0) {
                const StreakFrame frame =
                        StreakFrame::of(Camera::camera().get(), Camera::cameraoffset());
                // The streaks follow the camera and get a new random sideways offset on each rainy
                // frame outdoors.
                for (const auto& line : w.rainlines) {
                    placeStreak(*line, frame);
                }
            }
        } else if (w.lastindoors != true) {
            goIndoors(w.rainplayer1, w.rainplayer2);
            rainVisible(0);
        }

        if (w.fog.target != w.fog.level) {
            w.fog.level = transitionValue(w.fog);
            changeFog(w.fog.level);
        }
    }
    // Has to come last: the comparisons above and mayResumeRising() need the value of the frame
    // before.
    w.lastindoors = indoors;
}

void Weather::changeFog(double x) {
    lib3d::Fog* f = fog();
    // Written as a negation so that a NaN also clears the fog. A far of 0 is the same "no fog"
    // setting that init() uses.
    if (!(x > 0)) {
        if (f != nullptr) {
            f->near = 0.1;
            f->far = 0;
        }
        setSkyOpacity(1);
        return;
    }
    auto& w = weather();
    if (w.cloud.level > 0) {
        // Fog clears the clouds at once.
        cloudChange(0);
        // Without this a running cloud transition would bring the clouds back on the next
        // update().
        w.cloud.target = 0;
    }
    if (f != nullptr) {
        fogNearFar(*f, x);
        // Shared, so later changes of the fog's colour show in the background.
        if (lib3d::Scene* s = scene()) {
            s->background = f->color;
        }
    }
    // The sky fades out while the fog is still thin: 0.04 leaves an opacity of 0.6, and from 0.1
    // on just the background in the fog's colour is left.
    setSkyOpacity(x > 0.1 ? 0 : 1 - x / 0.1);
    if (f != nullptr) {
        const double grey = Time::getSunBrightness(Time::hour()) * 0.8;
        // Changes the colour object in place, because the background holds the same one. Full
        // daylight gives a grey of 0.8, night gives black.
        f->color->setRGB(grey, grey, grey);
    }
}

// Does nothing before Time has a sky material. A material without an "opacity" record still gets
// its transparent flag switched.
void Weather::setSkyOpacity(double opacity) {
    const auto& sky = Time::skymaterial();
    if (!sky) {
        return;
    }
    // Whether the sky blends enters its program's choice: a change takes a new one, a frame that
    // keeps it takes none.
    if (const bool transparent = opacity < 1; sky->transparent != transparent) {
        sky->transparent = transparent;
        sky->setNeedsUpdate(true);
    }
    if (auto* record = sky->uniforms.find("opacity"); record != nullptr && *record) {
        (*record)->value = opacity;
    }
}

void Weather::cloudChange(double level) {
    auto& w = weather();
    // Stored before the mesh is checked, so that the random events and the fog see the level even
    // without a mesh.
    w.cloud.level = level;
    if (!w.cloudmesh) {
        return;
    }
    if (level == 0) {
        w.cloudmesh->visible = false;
        kit::console::log("off cloud");
    } else {
        w.cloudmesh->visible = true;
        if (lib3d::Material* m = materialOf(*w.cloudmesh)) {
            m->opacity = level;
        }
    }
}

void Weather::rainSound(double x) {
    auto& w = weather();
    if (!w.rainplayer1) {
        return;
    }
    using kit::console::log;
    setVolumes(w.rainplayer1, w.rainplayer2, x);
    if (x > 0 && !w.muted && w.rainplayer1->state() != platform::PlayerState::playing) {
        w.rainplayer1->resume();
        log("rain sound resume" + std::string(platform::playerStateName(w.rainplayer1->state())));
    }
    // Fades reach exactly 0, since transitionValue() returns the target itself at the end, so this
    // comparison does stop the players.
    if (x == 0) {
        if (Sound::isPlaying(*w.rainplayer1)) {
            w.rainplayer1->stop();
            log("rain sound stop");
        }
        if (w.rainplayer2 && Sound::isPlaying(*w.rainplayer2)) {
            w.rainplayer2->stop();
            log("rain sound2 stop");
        }
    }
    if (mayResumeRising(x) && w.rainplayer2 &&
        w.rainplayer2->state() != platform::PlayerState::playing) {
        w.rainplayer2->resume();
    }
    if (x > 0 && w.rainplayer2 && w.rainplayer2->state() == platform::PlayerState::playing) {
        log("rain sound2 resume" + std::string(platform::playerStateName(w.rainplayer2->state())));
    }
}

void Weather::windSound(double x) {
    auto& w = weather();
    if (!w.windplayer1) {
        return;
    }
    setVolumes(w.windplayer1, w.windplayer2, x);
    // Worked out once, as the answer is the same for both players. Level 0 stops a playing one; a
    // level above 0 resumes one that is not playing, provided the sound is not muted and you were
    // last outdoors.
    const bool resume = mayResumeRising(x);
    eachPlayer(w.windplayer1, w.windplayer2, [x, resume](const PlayerPtr& p, int) {
        if (x == 0 && Sound::isPlaying(*p)) {
            p->stop();
        } else if (resume && p->state() != platform::PlayerState::playing) {
            p->resume();
        }
    });
}

void Weather::rainVisible(double level) {
    for (const auto& line : weather().rainlines) {
        // Each streak is drawn for separately: a level of 0.25 shows about 10 of the 40, and 0
        // hides them all. The choice stands until the next call, so it changes on each frame of a
        // transition but not in steady rain.
        line->visible = draw() < level;
    }
}

void Weather::mute(bool muted) {
    auto& w = weather();
    using kit::console::log;
    if (muted) {
        log("weather mute");
        if (w.windplayer1) {
            eachPlayer(w.windplayer1, w.windplayer2, [&w](const PlayerPtr& p, int i) {
                // Only a playing player is paused and flagged, so unmuting leaves stopped ones
                // silent. A second mute finds nothing playing and keeps the flags as they are.
                if (Sound::isPlaying(*p)) {
                    p->pause();
                    (i == 0 ? w.windpaused1 : w.windpaused2) = true;
                }
            });
        }
        if (w.rainplayer1) {
            eachPlayer(w.rainplayer1, w.rainplayer2, [&w](const PlayerPtr& p, int i) {
                if (Sound::isPlaying(*p)) {
                    p->pause();
                    kit::console::log(i == 0 ? "pause rain sound" : "pause rain2 sound");
                    (i == 0 ? w.rainpaused1 : w.rainpaused2) = true;
                }
            });
        }
        // Keeps rainSound(), windSound() and comeOutdoors() from resuming a player while muted;
        // they still set the volumes.
        w.muted = true;
        return;
    }
    log("weather unmute");
    w.muted = false;
    auto resume = [](const PlayerPtr& p, bool& paused, const char* line) {
        if (p && paused) {
            p->resume();
            // Clearing the flag makes a second unmute do nothing.
            paused = false;
            if (line != nullptr) {
                kit::console::log(line);
            }
        }
    };
    resume(w.windplayer1, w.windpaused1, nullptr);
    resume(w.windplayer2, w.windpaused2, nullptr);
    resume(w.rainplayer1, w.rainpaused1, "rain resume");
    resume(w.rainplayer2, w.rainpaused2, "rain2 resume");
}

} // namespace engine
