/*
 * Loads, copies and animates characters, and loads static models. createActor and copyActor put a
 * clip list and a mixer into the node's extra data and enter the actor in the world's list, which
 * update walks to advance the mixers. The action functions find clips and mixer again through that
 * extra data, so they throw for a node that lacks them. Copies share one clip list, so a clip
 * added through one of them appears in the others too.
 */
#include "engine/Actor.h"

#include "engine/BaseObject.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/addons/utils/SkeletonUtils.h"
#include "lib3d/animation/AnimationAction.h"
#include "lib3d/animation/AnimationClip.h"
#include "lib3d/animation/AnimationMixer.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/loaders/gltf/GLTFLoader.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/textures/Texture.h"

#include <cmath>

namespace engine {

namespace {

using lib3d::AnimationClip;
using lib3d::AnimationMixer;
using lib3d::Object3D;

// A string "mobname" in the extra data takes precedence over the node's own name; any other type
// is ignored.
std::string actorName(const Object3D& actor) {
    if (const kit::Value* name = actor.extra().find("mobname"); name && name->isString()) {
        return name->asString();
    }
    return actor.name;
}

// The entry also keeps the bare node pointer, which may be used only after checking that the weak
// reference has not expired.
void listActor(const Actor::Obj& actor, const std::shared_ptr<AnimationMixer>& mixer) {
    World::current().state.actor.actorlist.push_back({actor, actor.get(), mixer});
}

// The extra data keeps the mixer alive, since the actor list refers to it only weakly. Replacing
// that entry can therefore end the mixer.
std::shared_ptr<AnimationMixer> newMixer(const Actor::Obj& actor) {
    auto mixer = std::make_shared<AnimationMixer>(actor);
    actor->extra().set("mixer", kit::Value(mixer));
    return mixer;
}

// The action of the clip, at a duration varied by up to randomduration / 2 either way, played.
void playVaried(const std::shared_ptr<AnimationMixer>& mixer, const Actor::ClipPtr& clip,
                double base, std::optional<double> randomduration) {
    auto action = mixer->clipAction(clip);
    if (randomduration) {
        // With a base of 2 seconds, a randomduration of 0.4 and a draw of 0.75, the run lasts 2 *
        // (1 + 0.4 * 0.25) = 2.2 seconds. Varied lengths keep a crowd of copies from moving in
        // step.
        action->setDuration(base * (1 + *randomduration * (World::current().random() - 0.5)));
    }
    action->play();
}

// A missing scene and one of another type both fail here, with the path in the message, so callers
// can convert the value without a further check.
kit::Value loaderScene(const kit::Map& result, const std::string& path) {
    const kit::Value* scene = result.find("scene");
    if (!scene || !scene->is<Object3D>()) {
        throw kit::FormatError("the model " + path + " has no scene");
    }
    return *scene;
}

} // namespace

// --- look-ups ---

std::shared_ptr<AnimationMixer> Actor::getActorMixer(const Obj& actor) {
    const kit::Value* mixer = actor ? actor->extra().find("mixer") : nullptr;
    // A null actor, a missing entry and an entry of another type all end in the same error below.
    auto held = mixer ? mixer->get<AnimationMixer>() : nullptr;
    if (!held) {
        throw kit::StateError("Actor: " + (actor ? actorName(*actor) : std::string("null")) +
                              " has no mixer");
    }
    return held;
}

// Returns the list itself, not a copy, so adding to it changes every actor that shares it.
std::shared_ptr<kit::SharedList> Actor::getAnimations(const Obj& actor) {
    const kit::Value* list = actor ? actor->extra().find("animations") : nullptr;
    auto held = list ? list->get<kit::SharedList>() : nullptr;
    if (!held) {
        throw kit::StateError("Actor: " + (actor ? actorName(*actor) : std::string("null")) +
                              " has no animations");
    }
    return held;
}

Actor::ClipPtr Actor::getAnimationByName(const Obj& actor, const std::string& name) {
    for (const kit::Value& item : getAnimations(actor)->items) {
        // With duplicate names the first clip wins here, whereas getAction takes the last.
        if (auto clip = item.get<AnimationClip>(); clip && clip->name == name) {
            return clip;
        }
    }
    return nullptr;
}

Actor::Obj Actor::skinnedMesh(const Obj& actor) {
    if (!actor || actor->children().empty()) {
        return nullptr;
    }
    const auto& first = actor->children().front();
    if (!first || first->children().empty()) {
        return nullptr;
    }
    const auto& mesh = first->children().front();
    return mesh && mesh->isSkinnedMesh() ? mesh : nullptr;
}

std::vector<Actor::Obj> Actor::actorlist() {
    auto& list = World::current().state.actor.actorlist;
    // Expired entries go first, so the locks below yield actors and not nulls.
    std::erase_if(list, [](const ActorEntry& e) { return e.object.expired(); });
    std::vector<Obj> out;
    out.reserve(list.size());
    for (const auto& e : list) {
        out.push_back(e.object.lock());
    }
    return out;
}

// --- making actors ---

kit::Future<Actor::Obj> Actor::createActor(std::string path, CreateActorOptions options) {
    const kit::Map result = co_await lib3d::loaders::GLTFLoader().loadAsync(path);
    Obj actor = loaderScene(result, path).as<Object3D>();
    // The list is made even when the file has no animations, so later look-ups find an empty list
    // instead of throwing.
    auto clips = std::make_shared<kit::SharedList>();
    if (const kit::Value* animations = result.find("animations");
        animations && animations->isList()) {
        clips->items = animations->asList();
    }
    actor->extra().set("animations", kit::Value(clips));
    if (options.texture) {
        co_await Model::setTexture(actor, *options.texture);
    }
    if (options.shareanimations) {
        // This needs the actor's own "animations" entry, which is why that is set above.
        shareAnimations(actor, options.shareanimations);
    }
    // The rotation itself is read by copyActor (a copy of the value would keep the actor alive
    // through its own extra if it aliased the node).
    actor->extra().set("origrotation",
                       kit::Value::of(lib3d::Euler(actor->rotation().x(), actor->rotation().y(),
                                                   actor->rotation().z())));
    auto mixer = newMixer(actor);
    // Listing waits until the model and the texture have loaded, so a failure in either leaves no
    // half-made actor in the list.
    listActor(actor, mixer);
    if (options.z && !actor->children().empty()) {
        // The offset goes to the first child's y, which leaves the root's own position free for
        // placing the actor in the world.
        actor->children().front()->position().y += *options.z;
    } else if (options.z) {
        kit::console::log("createActor " + path + ": no child to raise");
    }
    if (auto idle = getAnimationByName(actor, "idle")) {
        playVaried(mixer, idle, idle->duration, options.randomduration);
    }
    co_return actor;
}

kit::Future<Actor::Obj> Actor::copyActor(Obj source, CopyActorOptions options) {
    auto clips = getAnimations(source);
    Obj copy = lib3d::SkeletonUtils::clone(source);
    // Only the presence of the entry is tested; the angles come from the source's present
    // rotation.
    if (source->extra().find("origrotation")) {
        copy->rotation().setX(source->rotation().x());
        copy->rotation().setY(source->rotation().y());
        copy->rotation().setZ(source->rotation().z());
    }
    if (!source->children().empty() && !copy->children().empty()) {
        // Carries over the height that createActor's z option gave the first child.
        copy->children().front()->position().y = source->children().front()->position().y;
    }
    // The copy gets the source's list itself, so shareAnimations on either actor serves both.
    copy->extra().set("animations", kit::Value(clips));
    auto mixer = newMixer(copy);
    if (options.texture) {
        co_await Model::setTexture(copy, *options.texture);
    }
    // As in createActor, the texture is awaited first, so a failed load leaves the copy unlisted.
    listActor(copy, mixer);
    auto clip = getAnimationByName(copy, options.action);
    // A missing clip is not an error: the copy is returned and listed, with no action started
    // here.
    if (!clip) {
        kit::console::log("anim action" + options.action + " not found");
        co_return copy;
    }
    playVaried(mixer, clip, options.duration.value_or(clip->duration), options.randomduration);
    co_return copy;
}

void Actor::shareAnimations(const Obj& actor, const Obj& source) {
    auto own = getAnimations(actor);
    auto theirs = getAnimations(source);
    // An actor and its copy hold the same list, so there is nothing to add.
    if (own == theirs) {
        return;
    }
    for (const kit::Value& item : kit::List(theirs->items)) {
        auto clip = item.get<AnimationClip>();
        // The look-up sees clips added in earlier turns, so a name is added once. If the actor has
        // idle and the source has idle, walk and walk, the actor gains only the first walk.
        if (clip && !getAnimationByName(actor, clip->name)) {
            own->items.push_back(item);
        }
    }
}

kit::Future<void> Actor::stopAnimations(Obj actor) {
    auto mixer = getActorMixer(actor);
    // The loop runs over a copy of the list, so a change to the shared list cannot disturb it.
    for (const kit::Value& item : kit::List(getAnimations(actor)->items)) {
        if (auto clip = item.get<AnimationClip>()) {
            // Stop takes the action out of play, and reset rewinds it, so a later play starts from
            // the beginning.
            mixer->clipAction(clip)->stop().reset();
        }
    }
    co_return;
}

// --- wielding ---

namespace {

// The actor must not be null, because its name is read for the log when no skinned mesh is found.
// A missing skeleton or bone gives null without a message.
std::shared_ptr<lib3d::Bone> findBone(const Actor::Obj& actor, const std::string& bonename) {
    auto mesh = Actor::skinnedMesh(actor);
    if (!mesh) {
        kit::console::log("wield: " + actorName(*actor) + " has no skinned mesh");
        return nullptr;
    }
    lib3d::Skeleton* skeleton = lib3d::SkinnedMesh::skeletonOf(*mesh);
    return skeleton ? skeleton->getBoneByName(bonename) : nullptr;
}

} // namespace

void Actor::wield(const Obj& actor, const Obj& object, const std::string& bonename) {
    // The bone is emptied before the object is checked, so wielding null just takes away what was
    // held.
    unwield(actor, bonename);
    auto bone = findBone(actor, bonename);
    if (!bone || !object) {
        return;
    }
    bone->add(object);
    actor->extra().set("wielding", kit::Value(object));
}

void Actor::unwield(const Obj& actor, const std::string& bonename) {
    auto bone = findBone(actor, bonename);
    if (!bone) {
        return;
    }
    // Everything attached to the bone goes, not only the recorded object, so bonename must name a
    // bone that carries nothing else worth keeping.
    bone->clear();
    clearWielding(actor);
}

void Actor::clearWielding(const Obj& actor) {
    actor->extra().erase("wielding");
}

void Actor::update(double delta) {
    auto& list = World::current().state.actor.actorlist;
    for (size_t i = 0; i < list.size();) {
        ActorEntry& entry = list[i];
        if (entry.object.expired()) {
            // The next entry slides into slot i, so i stays put. In the list A, expired, C, the
            // second is erased at i = 1 and C is handled next, again at i = 1.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A hidden actor's mixer gets no time, so its animation stands still and goes on from the
        // same pose once the actor is visible.
        if (entry.node->visible) {
            if (auto mixer = entry.mixer.lock()) {
                // Listeners may run in here and append actors, which can move the entries. The
                // loop therefore goes by index and does not touch entry after this call.
                mixer->update(delta);
            }
        }
        ++i;
    }
}

// --- actions ---

kit::Future<Actor::ActionPtr> Actor::getAction(Obj actor, std::string name, ActionOptions options) {
    auto mixer = getActorMixer(actor);
    if (options.stopallactions) {
        // Stopping comes before the search, so the other actions end even when no clip has the
        // wanted name.
        mixer->stopAllAction();
    }
    ClipPtr chosen;
    for (const kit::Value& item : getAnimations(actor)->items) {
        if (auto clip = item.get<AnimationClip>(); clip && clip->name == name) {
            // The loop goes on after a match, so the last clip of that name wins.
            chosen = clip;
        }
    }
    if (!chosen) {
        co_return nullptr;
    }
    auto action = mixer->clipAction(chosen);
    // The mixer hands out the same action for a clip each time, so false here leaves a clamp set
    // by an earlier call in place.
    if (options.clampWhenFinished) {
        action->clampWhenFinished = true;
    }
    if (options.duration) {
        action->setDuration(*options.duration);
    }
    co_return action;
}

kit::Future<void> Actor::playAction(Obj actor, std::string name, ActionOptions options) {
    if (options.delay) {
        ActionOptions later = options;
        // The delay is removed from the copy; otherwise the later call would postpone itself again
        // and never play.
        later.delay.reset();
        BaseObject::runLater(actor, *options.delay,
                             [name, later](const Obj& obj) { playAction(obj, name, later); });
        co_return;
    }
    auto action = co_await getAction(actor, name, options);
    // The check comes after getAction, so with stopallactions the other actions have already
    // stopped when this throws.
    if (!action) {
        throw kit::ArgumentError("Actor.playAction: " + actorName(*actor) + " has no clip \"" +
                                 name + "\"");
    }
    // The cached action may have finished and be holding its last pose, and play alone would not
    // rewind it.
    action->reset();
    if (options.loopmode) {
        action->setLoop(*options.loopmode);
    }
    if (options.duration) {
        action->setDuration(*options.duration);
    }
    action->play();
}

kit::Future<void> Actor::playActionThen(Obj actor, std::string first, std::string then,
                                        std::optional<double> delay) {
    if (delay) {
        // Whole milliseconds, as the delay conversion rounds them.
        BaseObject::runLater(actor, *delay,
                             [first, then](const Obj& obj) { playActionThen(obj, first, then); });
        co_return;
    }
    // A single run is what makes the mixer report "finished"; an endless loop would never reach
    // the second clip. A missing first clip throws here, before the listeners are touched.
    co_await playAction(actor, first,
                        {.clampWhenFinished = true, .loopmode = 2200, .stopallactions = true});
    auto mixer = getActorMixer(actor);
    // Drops the follow-up of an earlier call, which would otherwise play as well. The removal
    // covers the whole mixer, so other listeners for these two events go too.
    mixer->removeAllEventListeners("finished");
    mixer->removeAllEventListeners("loop");
    // The actor's extra data holds the mixer and the mixer holds this listener, so a strong
    // capture would form a cycle and the actor would never be freed.
    std::weak_ptr<Object3D> weak = actor;
    mixer->addEventListener("finished", lib3d::Listener([weak, then](lib3d::Event&) {
                                if (auto obj = weak.lock()) {
                                    playAction(obj, then);
                                }
                            }));
}

// --- models ---

kit::Future<Model::Obj> Model::createModel(std::string path, std::optional<std::string> texture) {
    kit::console::log("model path" + path);
    const kit::Map result = co_await lib3d::loaders::GLTFLoader().loadAsync(path);
    Obj scene = loaderScene(result, path).as<Object3D>();
    if (texture) {
        co_await setTexture(scene, *texture);
    }
    // This runs after the texture swap, so with a texture it sees the shared replacement and not
    // the file's materials.
    scene->traverse([](Object3D& node) {
        if (!node.isMesh()) {
            return;
        }
        auto material = node.material.get<lib3d::MeshStandardMaterial>();
        // The text may stand anywhere in the name, so "leaf.png.001" counts as well. Materials of
        // another type are left as they are.
        if (material && material->name.find(".png") != std::string::npos) {
            material->transparent = true;
        }
    });
    co_return scene;
}

kit::Future<void> Model::setTexture(Obj obj, std::string path) {
    std::shared_ptr<lib3d::Texture> texture =
            co_await lib3d::loaders::TextureLoader().loadAsync(path);
    auto material = std::make_shared<lib3d::MeshStandardMaterial>(
            kit::Map{{"map", kit::Value(std::move(texture))}});
    material->setNeedsUpdate(true);
    obj->traverse([&material](Object3D& node) {
        if (node.isMesh()) {
            // The meshes share one material object, so a later change made through one mesh shows
            // on the others.
            node.material = kit::Value(material);
        }
    });
}

} // namespace engine
