#pragma once
// Actor: characters loaded from glTF files, each with its own animation mixer ("mixer" in its
// extra) and its list of clips ("animations", a shared list: copies of an actor share it). Named
// actions play through the mixer, which caches one action per clip, so flags and time scales set on
// an action stay until something sets them again. Model: static glTF models, optionally with every
// material replaced by one textured material. Player: the record of one remote player.
//
// Lifetime: the actor list holds actors weakly; the mixer holds its root weakly, the mixer's
// listeners and every delayed step capture the actor weakly, so nothing here keeps an actor alive.
// Delays register in the actor's "timers".
#include "kit/Future.h"
#include "kit/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace lib3d {
class AnimationAction;
class AnimationClip;
class AnimationMixer;
class Object3D;
} // namespace lib3d

namespace engine {

struct ActionOptions {
    bool clampWhenFinished = false;
    // Seconds before the action starts (playAction: rounded to whole milliseconds).
    std::optional<double> delay{};
    // Seconds for one run of the clip.
    std::optional<double> duration{};
    // 2200 once, 2201 repeat, 2202 ping-pong.
    std::optional<int> loopmode{};
    bool stopallactions = false;
};

struct CreateActorOptions {
    std::optional<double> randomduration{};
    std::shared_ptr<lib3d::Object3D> shareanimations{};
    std::optional<std::string> texture{};
    std::optional<double> z{};
};

struct CopyActorOptions {
    std::string action = "idle";
    std::optional<double> duration{};
    std::optional<double> randomduration{};
    std::optional<std::string> texture{};
};

class Actor {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;
    using ActionPtr = std::shared_ptr<lib3d::AnimationAction>;
    using ClipPtr = std::shared_ptr<lib3d::AnimationClip>;

    // Loads the glTF character, keeps its clips and a new mixer, appends it to the list and plays
    // its "idle" clip when it has one. Fails with the loader's error; nothing is listed then.
    static kit::Future<Obj> createActor(std::string path, CreateActorOptions options = {});
    // A skeleton-aware copy sharing the source's clip list, with its own mixer; plays `action`
    // (or prints "anim action<name> not found").
    static kit::Future<Obj> copyActor(Obj source, CopyActorOptions options = {});
    // Adds the source's clips whose names the actor lacks.
    static void shareAnimations(const Obj& actor, const Obj& source);
    // The first clip of that name, or null.
    static ClipPtr getAnimationByName(const Obj& actor, const std::string& name);
    // Stops and resets the action of every clip, in list order.
    static kit::Future<void> stopAnimations(Obj actor);
    // Attaches the object to the named bone of the actor's skinned mesh, replacing what the bone
    // carried; nothing without the mesh, its skeleton or the bone.
    static void wield(const Obj& actor, const Obj& object, const std::string& bonename);
    static void unwield(const Obj& actor, const std::string& bonename);
    static void clearWielding(const Obj& actor);
    // Advances the mixer of every actor whose own visible flag is set.
    static void update(double delta);

    // kit::StateError for an actor without them.
    static std::shared_ptr<lib3d::AnimationMixer> getActorMixer(const Obj& actor);
    static std::shared_ptr<kit::SharedList> getAnimations(const Obj& actor);

    // The mixer's action of the last clip called `name` (none without one), after stopping every
    // action when asked; sets the clamp (true only) and the duration when given.
    static kit::Future<ActionPtr> getAction(Obj actor, std::string name,
                                            ActionOptions options = {});
    // Resets and plays the named action (or, with a delay, does so later and completes at once).
    // Fails (kit::ArgumentError) when the actor has no such clip.
    static kit::Future<void> playAction(Obj actor, std::string name, ActionOptions options = {});
    // Plays `first` once, holding its last pose, and `then` on the mixer's every later "finished".
    static kit::Future<void> playActionThen(Obj actor, std::string first, std::string then,
                                            std::optional<double> delay = std::nullopt);

    // The skinned mesh of the game's character layout (the first child of the root's first
    // child), or null.
    static Obj skinnedMesh(const Obj& actor);
    // The actors in the order made (expired ones dropped first).
    static std::vector<Obj> actorlist();
};

class Model {
public:
    using Obj = std::shared_ptr<lib3d::Object3D>;

    // The scene group of the glTF model; with `texture`, every mesh shares one textured material.
    // Standard materials whose name contains ".png" come back transparent.
    static kit::Future<Obj> createModel(std::string path,
                                        std::optional<std::string> texture = std::nullopt);
    // Gives every mesh below obj one new standard material showing the image at path.
    static kit::Future<void> setTexture(Obj obj, std::string path);
};

class Player {
public:
    explicit Player(std::shared_ptr<lib3d::Object3D> actor) : actor(std::move(actor)) {}

    std::shared_ptr<lib3d::Object3D> actor;
    std::string id;
    std::string name;
    bool walking = false;
};

} // namespace engine
