// Progress is three saved flags (priestblessing, hasprayer, canfly) and `praying`; each is set in
// a page rebuild so that the display follows at once. Every timed step holds the page weakly and
// does nothing once the page is left; steps are otherwise never cancelled, so two approaches to
// the priest schedule two completions.
#include "app/page/Quest.h"

#include "app/page/PageContext.h"
#include "app/page/Rooms.h"
#include "effects/Flares.h"
#include "effects/VolumetricFire.h"
#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Persistence.h"
#include "engine/Room.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/Trigger.h"
#include "engine/World.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/Material.h"
#include "lib3d/scenes/Scene.h"

#include <cmath>
#include <string>
#include <vector>

namespace app::page {

namespace {

using Obj = std::shared_ptr<lib3d::Object3D>;
using Lines = std::vector<std::string>;

constexpr const char* kBlessingSound = "sounds/blessing.mp3";
constexpr const char* kShofarSound = "sounds/shofar.mp3";
constexpr const char* kAngelsSound = "sounds/angels.mp3";
constexpr const char* kArkModel = "assets/models/ark/ark.glb";
constexpr const char* kAngels = "assets/textures/angels.png";
// The flares load their two glow images; a failure names them in its error.
constexpr const char* kFlares = "the flares' glow images";

// When a play gives no positive length (muted, or a player that cannot tell one), the step is
// timed from the length the engine remembers for the path, else from these.
constexpr double kBlessingSeconds = 6;
constexpr double kShofarSeconds = 4;

const Lines kBlessingLines{"Israel has so many enemies",
                           "If only we had the ark again",
                           "If only someone could find it",
                           "Our enemies would be no more",
                           "There are rumours among the people on where it is",
                           "Maybe listen to what the people say"};
const Lines kGabrielWithPrayer{"Return to the Court of Priests and",
                               "say the prayer at the perpetual fire.",
                               "Then what Israel has lost will finally return"};
const Lines kGabrielWithout{"I see you are blessed and I see you are worthy",
                            "Say this prayer at the perpetual fire", "in the Court of priests",
                            "and what Israel has lost will return", "Take it now"};
const Lines kPriestThanks{"Thank you",
                          "Now that the ark has returned",
                          "our enemies will be defeated",
                          "Israel thanks you",
                          "God blesses those that love Israel",
                          "God blesses those that help Israel",
                          "in its hour of need"};
const Lines kArkChatter{"Did you hear, the ark has been found!",
                        "Israel is saved, the ark is back at the temple",
                        "Hallelujah, someone found the ark!",
                        "Some hero found the ark. Anyone know who?",
                        "When I get a break I'll go to the temple and see the ark",
                        "Wish I could go to the temple and see the ark"};
const Lines kArkGuide{"Hallelujah, the ark is back!",
                      "The Ark of the Covenant is the most sacred object of Israel.",
                      "It is a wooden chest coated in gold inside and outside,",
                      "and its golden lid is called the mercy seat.",
                      "Inside lie the Tablets of the Law, the Ten Commandments",
                      "that God gave to Moses on Mount Sinai,",
                      "together with Aaron's rod and a golden pot of manna.",
                      "The priests carried it on staves of wood through the desert,",
                      "about 2,000 cubits (800 m) ahead of the marching people.",
                      "From between the two cherubim on its cover",
                      "God spoke with Moses, and now it is with us again."};

// The length to time a step by: the play's own when positive, else the remembered one for the
// path when positive, else the fallback.
double soundSeconds(const std::optional<double>& played, const std::string& path, double fallback) {
    // An empty or zero length falls through to the next source. With no length from the play and
    // none remembered for the blessing's path, the caller's 6 s fallback is used, so a step still
    // comes when the sound is muted.
    if (played && *played > 0) {
        return *played;
    }
    const auto& remembered = engine::Sound::durations();
    if (auto it = remembered.find(path); it != remembered.end() && it->second > 0) {
        return it->second;
    }
    return fallback;
}

// Gives the object its quest trigger (keeping one it has, with its listeners) and adds a listener
// for entering it; leaving does nothing.
void onEnter(const Obj& obj, double distance, bool ignoreifhidden, std::function<void()> handler) {
    engine::BaseObject::setDistanceTrigger(
            obj, {.dist = kit::Value(distance), .ignoreifhidden = ignoreifhidden});
    // The result of `find` is used unchecked, so this must stay after setDistanceTrigger, which
    // leaves the trigger under this key.
    auto trigger = obj->extra().find("trigger")->get<engine::DistanceTrigger>();
    trigger->addEventListener("trigger",
                              lib3d::Listener([handler = std::move(handler)](lib3d::Event& event) {
                                  // Entering arrives as an action of true. An action that is false
                                  // or not a bool at all is passed over.
                                  if (event.action.isBool() && event.action.asBool()) {
                                      handler();
                                  }
                              }));
}

// Detaches the object from whatever parent it has. A null or already detached object is left
// alone, so the blessing can run twice in a row; the caller's own pointer still holds the object,
// which is how the horn blowers can be added again later.
void removeFromScene(const std::shared_ptr<lib3d::Object3D>& obj) {
    if (obj && obj->parent() != nullptr) {
        obj->parent()->remove(obj.get());
    }
}

// The material of the model's first child: the gilded body of the ark.
std::shared_ptr<lib3d::Material> firstMaterial(lib3d::Object3D& model) {
    // Null means there is nothing to gild; arkReturn then shows the ark with the look it was
    // loaded with.
    if (model.children().empty() || !model.children()[0]->material.isObject()) {
        return nullptr;
    }
    return model.children()[0]->material.get<lib3d::Material>();
}

engine::SpeechOptions speechAfter(double seconds) {
    engine::SpeechOptions options;
    options.delay = seconds;
    return options;
}

} // namespace

Quest::Quest(PageContext& context, Rooms& rooms, std::function<void(bool left)> dismount)
    : context_(context), flags_(context.flags), rooms_(rooms), dismount_(std::move(dismount)) {}

// --- triggers ---

void Quest::addShofarTrigger(const Obj& shofar) {
    // The listener lives on the object's trigger and may fire after the page is gone, so it
    // carries its own watch and tests it before touching a member through `this`. The other
    // triggers below do the same.
    kit::Lifetime::Watch alive = context_.alive;
    onEnter(shofar, 1.5, true, [this, alive] {
        if (!alive.expired()) {
            shofarHint();
        }
    });
}

void Quest::addPriestTrigger(const Obj& priest) {
    // One player serves each blessing; adding the trigger again keeps the player already made.
    if (!blessingplayer) {
        blessingplayer = engine::Sound::createPlayer();
    }
    kit::Lifetime::Watch alive = context_.alive;
    onEnter(priest, 1.0, true, [this, alive] {
        // A prayer under way holds the blessing off, since the blessing would take out the horn
        // blowers that arkReturn walks in.
        if (!alive.expired() && !flags_.praying) {
            blessing();
        }
    });
}

void Quest::addGabrielTrigger(const Obj& gabriel, const Obj& flares, const Obj& scroll) {
    kit::Lifetime::Watch alive = context_.alive;
    // Held weakly because the listener hangs on Gabriel's own trigger: a strong pointer to him in
    // it would close a ring (object, trigger, listener, object) that never frees itself.
    std::weak_ptr<lib3d::Object3D> g = gabriel, f = flares, s = scroll;
    // Passes false for `ignoreifhidden`, unlike the other three triggers: it is gabrielAppears,
    // run from this listener, that makes Gabriel visible, so the trigger has to answer while he is
    // still hidden.
    onEnter(gabriel, 1.6, false, [this, alive, g, f, s] {
        Obj gabriel = g.lock(), flares = f.lock(), scroll = s.lock();
        // The blessing is tested on each entry, not when the trigger is added, so a player blessed
        // later in the same visit can come back and meet Gabriel.
        if (!alive.expired() && flags_.priestblessing && gabriel && flares && scroll) {
            gabrielAppears(gabriel, flares, scroll);
        }
    });
}

void Quest::addScrollTrigger(const Obj& scroll) {
    kit::Lifetime::Watch alive = context_.alive;
    // Weak for the same reason as in addGabrielTrigger: the listener sits on the scroll itself.
    std::weak_ptr<lib3d::Object3D> s = scroll;
    // Set to ignore a hidden scroll: gabrielMessage shows it and takeScroll hides it again, so it
    // can be picked up only in between.
    onEnter(scroll, 0.2, true, [this, alive, s] {
        if (Obj scroll = s.lock(); scroll && !alive.expired()) {
            takeScroll(scroll);
        }
    });
}

// --- the horn blower's reminder ---

void Quest::shofarHint() {
    // The hint covers one stretch of the quest: after the scroll is taken, while no prayer is
    // running, and before the ark's return has granted flight.
    if (flags_.hasprayer && !flags_.praying && !flags_._canfly) {
        engine::Mob::setSpeech(rooms_._shofar, {"Say the prayer at the eternal flame"}, 300, 90);
    }
}

// --- the blessing ---

kit::Future<void> Quest::blessing() {
    // Copied into the coroutine before the first await: on resuming, the Quest may be gone, and
    // this local is the one thing that can still be asked.
    kit::Lifetime::Watch alive = context_.alive;
    kit::console::log("priest in");
    // The horn blowers come back with Gabriel or the ark; their light never does.
    removeFromScene(rooms_._shofar);
    removeFromScene(rooms_._shofar2);
    removeFromScene(rooms_._lightshofar);
    // Arguments of an awaited call are named: the compiler must copy them into the call.
    std::optional<std::string> path = kBlessingSound;
    engine::PlayOptions options;
    options.sound = blessingplayer;
    options.volume = 0.2;
    const std::optional<double> played = co_await engine::Sound::play(path, options);
    // The order matters: `flags_` is reached through `this`, so the watch must be tested first.
    if (alive.expired() || flags_.disposed) {
        co_return;
    }
    // The wait counts from the moment the awaited play returns. Capturing a bare `this` is enough
    // here and in the other timed steps, because `later` tests the page before it calls them.
    context_.later(soundSeconds(played, kBlessingSound, kBlessingSeconds),
                   [this] { blessingDone(); });
    engine::Actor::playActionThen(rooms_._priest, "armsup", "armsidle");
}

void Quest::blessingDone() {
    kit::console::log("completed");
    engine::Actor::playActionThen(rooms_._priest, "armsdown", "idle");
    engine::Mob::clearText(rooms_._priest);
    // Built before `priestblessing` is set further down; otherwise a first visit would be greeted
    // as a return. A first blessing gives the 6 standard lines, a second without the scroll gives
    // "Hello again friend" and those 6, one with the scroll puts the reminder about the flame in
    // front, and one after flight is granted gives the 6 alone.
    Lines lines;
    // The first line follows the state at the end of the blessing, not at its start.
    if (flags_.priestblessing) {
        if (!flags_.hasprayer) {
            lines.push_back("Hello again friend");
        } else if (!flags_._canfly) {
            lines.push_back("Say your prayer at the perpetual flame!");
        }
    }
    lines.insert(lines.end(), kBlessingLines.begin(), kBlessingLines.end());
    engine::Mob::setSpeech(rooms_._priest, lines, 300, 100, speechAfter(2));
    // The saved value and the flag change together, so this visit and the next agree. The flag is
    // what opens Gabriel's trigger and what prayer() demands.
    engine::Persistence::set(engine::prefs::kPriestBlessing, true);
    flags_.priestblessing = true;
    context_.rebuild();
}

// --- Gabriel and the scroll ---

void Quest::gabrielAppears(const Obj& gabriel, const Obj& flares, const Obj& scroll) {
    kit::console::log("gabriel visible");
    gabriel->visible = true;
    flares->visible = true;
    // Set without an end time. gabrielMessage, 6 s later, replaces both holds with timed ones, so
    // a change to that step must still release the player.
    engine::You::state().immobile = true;
    engine::You::state().immobileturn = true;
    dismount_(true);
    engine::Space::faceObjectLerp(context_.camera, gabriel, 1, 1);
    engine::Space::worldToLocalSurfaceObjLerp(flares, 59.7, 1.01, 0.8, 3);
    engine::Space::worldToLocalSurfaceObjLerp(gabriel, 59.2, 1.01, 0.5, 3);
    // The blessing detached both blowers. One that is missing or already in the scene is skipped,
    // so meeting Gabriel repeatedly does not add them twice.
    for (const Obj& shofar : {rooms_._shofar, rooms_._shofar2}) {
        if (shofar && shofar->parent() == nullptr) {
            context_.scene->add(shofar);
        }
    }
    // The waiting step should not keep the objects alive for its 6 s; if either has gone by then,
    // no message is given.
    std::weak_ptr<lib3d::Object3D> g = gabriel, s = scroll;
    context_.later(6, [this, g, s] {
        if (Obj gabriel = g.lock(), scroll = s.lock(); gabriel && scroll) {
            gabrielMessage(gabriel, scroll);
        }
    });
    // Not awaited: the 6 s step is already scheduled and does not depend on how long the sound
    // takes.
    engine::Sound::play(kAngelsSound, {.volume = 1});
}

void Quest::gabrielMessage(const Obj& gabriel, const Obj& scroll) {
    // The scroll is offered only to a player without the prayer. One who has it hears the
    // three-line speech that sends them back to the fire.
    if (!flags_.hasprayer) {
        scroll->visible = true;
        engine::Space::placeBeforeCamera(scroll, 2, 0.5);
    }
    // One line every 5 s exactly, from 8 s on: the speech ends `end` seconds from now.
    engine::SpeechOptions options;
    options.delay = 8;
    options.randwait = 0;
    options.scale = 0.004;
    const double end = engine::Mob::setSpeech(
            gabriel, flags_.hasprayer ? kGabrielWithPrayer : kGabrielWithout, 300, -0.1, options);
    // Walking returns 5 s before the speech ends and turning 20 s before. If the last line also
    // lasts 5 s, the five-line speech ends at 8 + 25 = 33 s, giving 28 s and 13 s; the three-line
    // one ends at 23 s, giving 18 s and 3 s. A shorter speech or a smaller delay could push `end -
    // 20` below zero.
    engine::You::setImmobile(end - 5);
    engine::You::setImmobileTurn(end - 20);
}

void Quest::takeScroll(const Obj& scroll) {
    scroll->visible = false;
    engine::Sound::play("sounds/bag.mp3", {.volume = 1});
    engine::Persistence::set(engine::prefs::kHasPrayer, true);
    // From here the priest's greeting, Gabriel's speech and the horn blower's hint all take their
    // other branch, since each reads this flag when it runs.
    flags_.hasprayer = true;
    context_.rebuild();
}

// --- the prayer ---

kit::Future<void> Quest::prayer() {
    // A second call during a prayer returns at once, so one prayer leads to one arkReturn.
    if (flags_.praying) {
        co_return;
    }
    kit::console::log("prayer");
    flags_.praying = true;
    context_.rebuild();
    engine::Sound::play("sounds/pray5.mp3", {.volume = 1});
    // The fire, its mesh and the camera are dereferenced below, so each is tested here. A refused
    // prayer still plays its sound, and `praying` is cleared again so the player can retry.
    if (!flags_.priestblessing || !_fire || !_fire->mesh() || !context_.camera) {
        flags_.praying = false;
        context_.rebuild();
        co_return;
    }
    const lib3d::Object3D& fire = *_fire->mesh();
    const double d = engine::Space::getDistanceBetweenObjs(fire, *context_.camera);
    const double b = engine::Space::getAngleBetweensObjs(*context_.camera, fire);
    // The sign is dropped so that left and right count alike: a difference of -40 or 40 gives 40
    // and passes, while -100 or 100 gives 100 and fails. Both the distance and the angle must
    // pass.
    const double a = std::abs(engine::Math::angleDifference(b, engine::Camera::turn()));
    // Strict: exactly 2 away or exactly 90 degrees off fails (and so does a NaN).
    if (d < 2 && a < 90) {
        // `praying` stays set on this path, which refuses a further prayer and holds off the
        // blessing during the 4 s wait and the return that follows.
        context_.later(4, [this] { arkReturn(); });
    } else {
        flags_.praying = false;
        context_.rebuild();
    }
}

// --- the ark's return ---

kit::Future<void> Quest::arkReturn() {
    kit::Lifetime::Watch alive = context_.alive;
    kit::console::log("ark add");
    engine::You::state().immobile = true;
    engine::You::state().immobileturn = true;
    // With the trigger off, coming near the priest can't start a blessing in the middle of the
    // ceremony, which moves him and gives him other actions and lines.
    engine::BaseObject::disableDistanceTrigger(rooms_._priest);
    engine::Mob::clearText(rooms_._priest);

    // A load that fails stops the return here, with one line naming what could not be loaded;
    // the player gets walking and turning back at once and the flags stay as they are.
    const char* loading = kArkModel;
    // Declared outside the `try` because the staging below uses them. Nothing joins the scene
    // until all three have loaded, so a failed load leaves no half-built ark behind.
    Obj ark, angels, flares;
    try {
        const std::string model = kArkModel;
        const std::optional<std::string> texture;
        ark = co_await engine::Model::createModel(model, texture);
        // Repeated after each of the three loads, since the page can be left during any of them
        // and the code after it reaches through `this`.
        if (alive.expired() || flags_.disposed) {
            co_return;
        }
        // Moved on before each load, so the handler names the one that failed: if the sprite
        // throws, the log shows the angels' path and not the ark's.
        loading = kAngels;
        const std::string image = kAngels;
        engine::SpriteOptions untinted;
        untinted.ambient = false;
        angels = co_await engine::Sprite::loadSprite(image, 1, 0.6, untinted);
        if (alive.expired() || flags_.disposed) {
            co_return;
        }
        loading = kFlares;
        flares = co_await effects::Flares().createFlares();
        if (alive.expired() || flags_.disposed) {
            co_return;
        }
    } catch (const std::exception& e) {
        // After the page is left, a failed load ends silently: the log line and the player's state
        // are touched only for a page that still lives.
        if (!alive.expired() && !flags_.disposed) {
            kit::console::log(std::string("the ark's return stopped: could not load ") + loading +
                              ": " + e.what());
            engine::You::state().immobile = false;
            engine::You::state().immobileturn = false;
        }
        co_return;
    }

    // Ark, angels and flares share the spot 3.23, 0.51. Each is placed high first and then sent
    // down to its resting height: the ark from 1 to 0, the angels from 2 to 0.55, the flares from
    // 2 to 0.2. Without the first placement the descent would have no set start.
    engine::Space::worldToLocalSurfaceObj(ark, 3.23, 0.51, 1);
    ark->scale().set(0.1, 0.1, 0.1);
    if (auto material = firstMaterial(*ark)) {
        // A colour that exists is changed in place; a material without one gets its own. 0x665600
        // is red 102, green 86, blue 0, a dim yellow glow.
        if (material->emissive) {
            material->emissive->setHex(0x665600);
        } else {
            material->emissive = std::make_shared<lib3d::math::Color>(int64_t{0x665600});
        }
        material->metalness = 1;
        material->roughness = 0.5;
        material->setNeedsUpdate(true);
    }
    context_.scene->add(ark);
    engine::Space::worldToLocalSurfaceObjLerp(ark, 3.23, 0.51, 0, 6);
    engine::Space::faceObjectLerp(context_.camera, ark, 1, 6);

    engine::Space::worldToLocalSurfaceObj(angels, 3.23, 0.51, 2);
    engine::Space::worldToLocalSurfaceObjLerp(angels, 3.23, 0.51, 0.55, 8);
    context_.scene->add(angels);
    // A second, larger copy of the angels. It is scaled after cloning and given no descent, so it
    // stays at 7 while the first sprite sinks.
    Obj host = engine::Sprite::cloneSprite(angels);
    engine::Space::worldToLocalSurfaceObj(host, 3.23, 0.51, 7);
    host->scale().x *= 4;
    host->scale().y *= 4;
    context_.scene->add(host);

    engine::Space::worldToLocalSurfaceObj(flares, 3.23, 0.51, 2);
    flares->scale().set(0.1, 0.1, 0.1);
    context_.scene->add(flares);
    engine::Space::worldToLocalSurfaceObjLerp(flares, 3.23, 0.51, 0.2, 8);

    auto spot = std::make_shared<lib3d::SpotLight>(kit::Value(int64_t{0xffffff}));
    // Starts dark so that intensityLerp below can bring the light up to 1 instead of having it
    // appear at full strength.
    spot->intensity = 0;
    spot->penumbra = 1.0;
    spot->angle = 0.2;
    engine::Space::worldToLocalSurfaceObj(spot, 2.73, 0.01, 3);
    context_.scene->add(spot);
    engine::Light::intensityLerp(spot, 1, 6);
    spot->target = ark;

    // The horn blowers walk in from both sides without turning to their way.
    const struct {
        Obj shofar;
        // Each blower keeps its x and covers 1 along y, from opposite sides: 2.03 to 1.03 and -1.8
        // to -0.8.
        double x, fromy, toy;
    } walks[] = {{rooms_._shofar, 3.26, 2.03, 1.03}, {rooms_._shofar2, 3.33, -1.8, -0.8}};
    for (const auto& walk : walks) {
        if (!walk.shofar) {
            continue;
        }
        // A blower may still be detached by a blessing or may have come back with Gabriel, so only
        // one without a parent is added.
        if (walk.shofar->parent() == nullptr) {
            context_.scene->add(walk.shofar);
        }
        // Only this one is given the reminder by shofarHint, so only its text needs clearing.
        if (walk.shofar == rooms_._shofar) {
            engine::Mob::clearText(walk.shofar);
        }
        engine::Space::worldToLocalSurfaceObj(walk.shofar, walk.x, walk.fromy, 0);
        engine::MoveToOptions straight;
        straight.facedir = false;
        engine::Mob::moveTo(
                walk.shofar,
                std::make_shared<engine::Path>(engine::Path{{walk.x, walk.toy, 0, 0.3}}), straight);
    }
    // Starts a chain of timed steps: 8 s to arkArrives, 4 s more to arkCeremony and 22 s more to
    // arkCelebration, so the celebration comes about 34 s after the staging here. The 8 matches
    // the last argument of the longest descents above; lengthening those means lengthening this.
    context_.later(8, [this] { arkArrives(); });
}

void Quest::arkArrives() {
    engine::Sound::play(kAngelsSound, {.volume = 1});
    removeFromScene(rooms_._cow);
    if (rooms_.roomB) {
        engine::Room::clearRandomSound(rooms_.roomB);
    }
    context_.later(4, [this] { arkCeremony(); });
}

void Quest::arkCeremony() {
    engine::Space::removeObjFromHide(rooms_._priest);
    // Set at a fixed start before the walk, so his entrance is the same wherever he stood before.
    engine::Space::worldToLocalSurfaceObj(rooms_._priest, 1.91, 1.26, 0);
    rooms_._priest->visible = true;
    engine::Mob::moveTo(rooms_._priest,
                        std::make_shared<engine::Path>(engine::Path{{2.69, 0.85, 0, 0.2}}));
    // Once, held at its end, every other action stopped.
    engine::ActionOptions armsup;
    armsup.clampWhenFinished = true;
    armsup.delay = 4;
    armsup.loopmode = 2200;
    armsup.stopallactions = true;
    engine::Actor::playAction(rooms_._priest, "armsup", armsup);
    // The delay of 7 against 4 for the arms puts the word 3 s after the gesture begins.
    engine::Mob::setSpeech(rooms_._priest, {"Hallelujah"}, 300, 100, speechAfter(7));
    // Not awaited, so the 22 s below run beside the fanfare. With the fallback length the horns
    // come down about 2 + 4 = 6 s in, plus the time the play takes to return, well before
    // arkCelebration places the blowers anew.
    animateShofar();
    context_.later(22, [this] { arkCelebration(); });
}

void Quest::arkCelebration() {
    kit::console::log("done play");
    // The three are placed by the camera as it stands now and then kept turned towards it, so they
    // greet the player whichever way the view was left.
    engine::Mob::placeBeforeCamera(rooms_._shofar, "idle", 1.5, 0.4, -0.15);
    engine::Space::faceObjectAlways(rooms_._shofar, context_.camera);
    engine::Mob::placeBeforeCamera(rooms_._shofar2, "idle", 2, 0.4, -0.4);
    engine::Space::faceObjectAlways(rooms_._shofar2, context_.camera);
    engine::Mob::placeBeforeCamera(rooms_._priest, "armsup", 1, 0.3);
    engine::Space::faceObjectAlways(rooms_._priest, context_.camera);
    engine::SpeechOptions thanks;
    thanks.scale = 0.35;
    engine::Mob::setSpeech(rooms_._priest, kPriestThanks, 250, 90, thanks);
    // These timed holds replace the open-ended ones set in arkReturn; without them the player
    // would stay fixed. Turning comes back after 10, walking after 20.
    engine::You::setImmobile(20);
    engine::You::setImmobileTurn(10);
    for (const Obj& mob : engine::Mob::chatterlist()) {
        engine::ChatterOptions chatter;
        chatter.scale = 0.3;
        engine::Mob::setChatter(mob, kArkChatter, 300, 90, chatter);
        engine::Space::faceObjectAlways(mob, context_.camera);
    }
    if (rooms_.roomB) {
        kit::List guide;
        for (const std::string& line : kArkGuide) {
            guide.push_back(kit::Value(line));
        }
        // Left on the room as data under "guide", wrapped as a list of values; a room that is
        // missing is skipped.
        rooms_.roomB->extra().set("guide", kit::Value(std::move(guide)));
    }
    // Granted at the very end of the chain: a player who leaves the page before this step keeps
    // the blessing and the scroll but not flight, and has to pray again.
    engine::Persistence::set(engine::prefs::kCanFly, true);
    flags_._canfly = true;
    context_.rebuild();
}

// --- the horn blowers' fanfare ---

kit::Future<void> Quest::animateShofar() {
    for (const Obj& shofar : {rooms_._shofar, rooms_._shofar2}) {
        if (shofar) {
            engine::Actor::playActionThen(shofar, "armsup", "hornidle");
        }
    }
    // The 2 s give both blowers time to raise their horns before the sound starts.
    context_.later(2, [this] { blowShofar(); });
    co_return;
}

kit::Future<void> Quest::blowShofar() {
    // Taken before the await for the same reason as in blessing(): the Quest may be gone on
    // resuming.
    kit::Lifetime::Watch alive = context_.alive;
    std::optional<std::string> path = kShofarSound;
    engine::PlayOptions options;
    const std::optional<double> played = co_await engine::Sound::play(path, options);
    if (alive.expired() || flags_.disposed) {
        co_return;
    }
    // Timed from the play's length, or 4 s when none is known. The online state is read when the
    // step runs, so a connection made during the blast counts too.
    context_.later(soundSeconds(played, kShofarSound, kShofarSeconds), [this] {
        // Connected to the game server, the horns stay raised.
        if (engine::You::state().onlinestate == 3) {
            return;
        }
        for (const Obj& shofar : {rooms_._shofar, rooms_._shofar2}) {
            if (shofar) {
                engine::Actor::playActionThen(shofar, "horndown", "idle");
            }
        }
    });
}

} // namespace app::page
