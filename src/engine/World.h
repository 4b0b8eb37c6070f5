#pragma once
// World: the engine context. Every engine class (System, Camera, Space, Texture, Time, Updateables,
// BaseObject ...) is a set of class-level operations; their class-level state lives here, in one
// object per process that the operations reach through World::current(). The context also holds
// what the engine takes from the page at start-up: the settings, the event loop with its timers,
// the wall clock and the random generator.
//
// Lifetime: start() installs the loop, the settings and the wall clock; dispose() (the page's
// exit) cancels every timer the engine started and empties every registry, so a second start
// begins clean; reset() (test fixtures) does the same and also forgets the loop, the settings and
// the clock, restoring every start value.
//
// Ownership: registries of objects that may go away hold weak_ptr; an expired entry is an empty
// entry, dropped by the walk that meets it. The terrain's query copies, the ray caster and the
// updateables are the context's own.
#include "engine/Trigger.h"
#include "kit/EventLoop.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/objects/raycast/Raycaster.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace lib3d {
class AnimationMixer;
class Object3D;
class Camera;
class Clock;
class Light;
class Line;
class Material;
} // namespace lib3d

namespace platform {
class AudioPlayer;
}

namespace kit {
class Value;
}

namespace engine {

class Updateable;
struct PoolObject;
struct MusicItem;
using PlayerPtr = std::shared_ptr<platform::AudioPlayer>;

// What the app hands the engine at start-up, read from its settings file or the environment.
struct Settings {
    std::string serverUrl;
    std::string caBundle;
    std::string preferencesPath;
    std::string assetRoot;
    // The random generator's seed; a fresh one from the system when absent.
    std::optional<uint64_t> randomSeed;
};

using ObjectPtr = std::shared_ptr<lib3d::Object3D>;
using WeakObject = std::weak_ptr<lib3d::Object3D>;

struct SystemState {
    bool running = false;
    std::string appstate = "resumed";
};

struct CameraState {
    std::shared_ptr<lib3d::Camera> camera;
    double turn = 0;
    double pitch = 0;
    double cameraoffset = 0.15;
    double screenwidth = 0;
    double screenheight = 0;
};

// A running position change (plain or surface-following), kept beside the object's "lerp..." keys
// with the same values, so that the per-frame update reads no map. `node` is the object itself,
// read only while `object` has not expired (one thread: nothing frees it during the step), so the
// walk pays no reference count.
struct PositionLerp {
    WeakObject object;
    lib3d::Object3D* node = nullptr;
    int64_t fromTime = 0;
    double seconds = 0;
    lib3d::Vector3 initial;
    lib3d::Vector3 target;
};

struct TurnLerp {
    WeakObject object;
    lib3d::Object3D* node = nullptr;
    bool camera = false;
    int64_t fromTime = 0;
    double seconds = 0;
    double initial = 0;
    double target = 0;
};

struct OpacityLerp {
    WeakObject object;
    int64_t fromTime = 0;
    double seconds = 0;
    double initial = 0;
    double target = 1;
};

struct FaceEntry {
    WeakObject object;
    WeakObject target;
};

// A direct child of the surface copy, with its world bounding sphere as the ray caster computes it.
// The downward surface rays skip a child whose sphere lies beside the ray before asking the child
// itself, which would reject it on the same sphere.
struct SurfaceCandidate {
    lib3d::Object3D* object = nullptr;
    bool filtered = false; // false: always asked (not a mesh, or no bounds)
    double x = 0;
    double z = 0;
    double radiusSq = 0;
};

struct SpaceState {
    ObjectPtr scene;
    std::vector<ObjectPtr> surfaces;
    ObjectPtr walls;
    ObjectPtr roof;
    std::unique_ptr<lib3d::Raycaster> raycaster;
    std::vector<SurfaceCandidate> surfaceCandidates;
    // The hit list the queries reuse.
    std::vector<lib3d::Intersection> hits;
    std::vector<PositionLerp> lerpobjects;
    std::vector<PositionLerp> lerpobjectssurface;
    std::vector<TurnLerp> lerpturnobjects;
    // Insertion-ordered; keys compare by owner (std::owner_less), never by address.
    std::vector<FaceEntry> faceobjects;
    std::vector<WeakObject> hideobjects;
    int64_t updatecount = 0;
    bool initialised = false;
};

struct TextureState {
    std::vector<OpacityLerp> lerpopacityobjects;
    // The font family of text images; empty: the default font.
    std::string fontfamily;
};

struct TimeState {
    double hour = 0;
    // Real hours per game day; 0 or less stops the clock.
    double daylength = 1;
    ObjectPtr sun;
    std::shared_ptr<lib3d::Material> skymaterial;
    std::shared_ptr<lib3d::Light> ambientlight;
};

// A running intensity fade of a light, beside its "lerp...light" keys with the same values.
struct IntensityLerp {
    std::weak_ptr<lib3d::Light> light;
    int64_t fromTime = 0;
    double seconds = 0;
    double initial = 0;
    double target = 0;
};

// The levels of a registered light, kept beside its "initintensity" and "currentintensity" keys
// with the same values (so the per-frame walk reads no map), shared by its entries in both lists.
struct LightLevels {
    double init = 0;
    double current = 0;
    bool flicker = false;
};

// A registered light; `node` is read only while `light` has not expired.
struct LightEntry {
    std::weak_ptr<lib3d::Light> light;
    lib3d::Light* node = nullptr;
    std::shared_ptr<LightLevels> levels;
};

struct LightState {
    std::shared_ptr<lib3d::Clock> clock;
    std::vector<LightEntry> nightonlys;
    std::vector<LightEntry> lightflickers;
    std::vector<IntensityLerp> intensitylerps;
};

// One weather quantity: its level (-1 until first set) and its transition.
struct WeatherLevel {
    double level = -1;
    double target = -1;
    double previous = 0;
    int64_t tick = -1;
};

struct WeatherState {
    WeatherLevel cloud;
    WeatherLevel wind;
    WeatherLevel rain;
    WeatherLevel fog;
    // Expected random starts (on) and stops (off) per game day; 0 switches an event off.
    double rainonrate = 0;
    double rainoffrate = 0;
    double fogonrate = 0;
    double fogoffrate = 0;
    double windonrate = 0;
    double windoffrate = 0;
    double cloudonrate = 0;
    double cloudoffrate = 0;
    ObjectPtr cloudmesh;
    PlayerPtr windplayer1;
    PlayerPtr windplayer2;
    PlayerPtr rainplayer1;
    PlayerPtr rainplayer2;
    std::vector<std::shared_ptr<lib3d::Line>> rainlines;
    // Unset before the first update, so that update counts as a change either way.
    std::optional<bool> lastindoors;
    bool windpaused1 = false;
    bool windpaused2 = false;
    bool rainpaused1 = false;
    bool rainpaused2 = false;
    // Between mute(true) and mute(false): nothing starts or resumes a player.
    bool muted = false;
};

struct UpdateablesState {
    std::vector<std::shared_ptr<Updateable>> updateables;
};

// The player's statics.
struct YouState {
    std::vector<std::string> msg;
    std::map<std::string, bool> actions;
    int64_t onlinestate = 0;
    std::string name;
    std::string action;
    ObjectPtr room;
    double speed = 0;
    bool immobile = false;
    bool immobileturn = false;
    std::optional<lib3d::Vector3> lastpos;
    std::optional<lib3d::Vector3> prevpos;
};

struct MapItem;

struct MapsState {
    std::vector<std::shared_ptr<MapItem>> maplist;
};

// A volume fade of one player: a fade-in ("soundto", reaching "tovolume") or a fade-out
// ("soundfrom", leaving "fromvolume"), started at "fadestarttick" for "fadetime" seconds.
struct SoundFade {
    PlayerPtr soundto;
    PlayerPtr soundfrom;
    double fadetime = 0;
    int64_t fadestarttick = 0;
    double tovolume = 0;
    double fromvolume = 0;

    const PlayerPtr& player() const { return soundto ? soundto : soundfrom; }
};

struct SoundState {
    bool muted = false;
    // The reusable players; the pool only grows (until dispose).
    std::vector<PlayerPtr> soundpool;
    // Seconds per path; -1 where the player could tell none.
    std::map<std::string, double> durations;
    std::vector<SoundFade> soundlist;
    // Pool players that a play has chosen and not yet resumed (or failed): busy for the choice.
    std::vector<const platform::AudioPlayer*> chosen;
};

struct MusicsState {
    PlayerPtr music;
    std::vector<std::shared_ptr<MusicItem>> musiclist;
    double timebetweensongs = 300;
    bool muted = false;
};

struct RoomState {
    PlayerPtr backgroundsound11;
    PlayerPtr backgroundsound12;
    PlayerPtr backgroundsound21;
    PlayerPtr backgroundsound22;
    bool initialised = false;
    bool muted1 = false;
    bool muted2 = false;
};

struct BaseObjectState {
    // The objects whose distance trigger is tested each frame, in the order enabled.
    std::vector<TriggerEntry> triggers;
    // lib3d::Object3D::watchedDeaths() when no entry's object was known to be dead: while it is
    // unchanged, the walk need not test each entry's weak pointer.
    uint64_t triggersCleanAt = UINT64_MAX;
    std::vector<WeakObject> touchtriggers;
    // Seconds a press must exceed to count as a tap.
    double touchthreshold = 0.1;
    std::vector<WeakObject> highlightobjects;
    // The touch test's ray picker, made on first use.
    std::unique_ptr<lib3d::Raycaster> ray;
};

// An actor with its mixer, so the per-frame walk reads no map. `node` is read only while `object`
// has not expired; the mixer is held weakly (the actor's "mixer" owns it).
struct ActorEntry {
    WeakObject object;
    lib3d::Object3D* node = nullptr;
    std::weak_ptr<lib3d::AnimationMixer> mixer;
};

struct ActorState {
    // Every actor made, in the order made; an actor that all its owners drop leaves at the next
    // walk.
    std::vector<ActorEntry> actorlist;
};

// A mob of a talk list with its due time, kept beside its "nextspeech" or "nextchatter" key with
// the same value (shared by a mob's entries), so that the per-frame walk reads no map. `node` is
// read only while `object` has not expired.
struct TalkEntry {
    WeakObject object;
    lib3d::Object3D* node = nullptr;
    std::shared_ptr<double> due;
};

struct MobState {
    // Mobs given speech (a mob given speech twice is there twice) and mobs with chatter (once).
    std::vector<TalkEntry> speechlist;
    std::vector<TalkEntry> chatterlist;
};

struct ConfigState {
    // The checked configuration asset; null until loaded.
    std::shared_ptr<kit::Value> config;
    std::vector<std::shared_ptr<PoolObject>> poolObjects;
    // Far from anywhere, so that the first pool refresh runs.
    double lastposx = -99999;
    double lastposy = -99999;
};

// The class-level state of every engine class, each at its start value.
struct EngineState {
    SystemState system;
    CameraState camera;
    SpaceState space;
    TextureState texture;
    TimeState time;
    LightState light;
    WeatherState weather;
    UpdateablesState updateables;
    YouState you;
    MapsState maps;
    SoundState sound;
    MusicsState musics;
    RoomState room;
    BaseObjectState baseObject;
    ActorState actor;
    MobState mob;
    ConfigState config;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The process's engine context.
    static World& current();

    // Installs the loop (shared with the page; its clock gives the engine's wall time too) and
    // the settings, and seeds the random generator from the settings.
    void start(std::shared_ptr<kit::EventLoop> loop, Settings settings = {});
    // The page's exit: cancels every engine timer, stops the engine's audio players (the sound
    // pool, the rooms' and the music's) and empties every registry; the loop, the
    // settings, the random generator and System's lifecycle fields stay.
    void dispose();
    // For tests: dispose(), then every start value again (no loop, default settings).
    void reset();

    const Settings& settings() const { return settings_; }
    // kit::StateError before start().
    kit::EventLoop& loop();
    bool hasLoop() const { return loop_ != nullptr; }
    // Wall-clock microseconds since the epoch, from the loop's clock (the process clock before
    // start()).
    int64_t wallMicros() const;
    // The loop's clock, or the process clock before start().
    std::shared_ptr<kit::Clock> clock() const;

    // Uniform in [0, 1): the scripted source when one is set, else the generator.
    double random();
    void seed(uint64_t seed);
    // Tests may replace the generator by a scripted sequence; null restores the generator.
    void setRandomSource(std::function<double()> source);

    // A one-shot timer on the loop that dispose() cancels. ms is clamped to 0 or more.
    kit::TimerHandle runAfter(int64_t ms, std::function<void()> fn);
    // Engine timers that have neither fired nor been cancelled.
    int64_t activeTimerCount() const;

    EngineState state;

private:
    void cancelTimers();

    Settings settings_;
    std::shared_ptr<kit::EventLoop> loop_;
    std::mt19937_64 generator_;
    std::function<double()> randomSource_;
    std::vector<kit::TimerHandle> timers_;
    size_t prunedSize_ = 0;
};

} // namespace engine
