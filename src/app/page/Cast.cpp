/*
 * Makes the world's people and animals and gives them what they do when their distance triggers
 * fire. A row of kCast passes through makeFigure(), which loads, copies or clones the figure, and
 * then setUpFigure(), which sizes, places, turns and arms it and adds it to the scene last. Copies
 * come from the citizen, guard, person and sword in the CastContext, so these must be made before
 * the rows that use them. onTrigger() ties each behaviour to a figure that still exists and a page
 * that is still mounted. createCitizens() adds passers-by in pairs without a row, and mountHorse()
 * starts the ride.
 */
#include "app/page/Cast.h"

#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Math.h"
#include "engine/Mob.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/You.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/Object3D.h"

namespace app::page {

namespace {

// The spoken lines are plain arrays sized by their contents, so a line can be added or removed
// without changing a count. texts() copies them into strings when a figure is given its talk.
constexpr const char* kPeterLines[] = {
        "Keep moving, citizen, the temple gates must remain clear!",
        "Show respect as you enter—we guard the house of the Lord!",
        "Stay vigilant, no disturbances near the sacred grounds!",
        "Peace and order must be maintained at all times!",
        "Only those with temple business may pass; state your purpose!",
        "Watch yourself, friend, I’ve got my eyes on every corner.",
        "Move along, no loitering near the holy sanctuary!",
        "Remember, any misbehavior will be dealt with swiftly!",
        "Pilgrims, keep your offerings secure; the temple is crowded today.",
        "Go to the Mount of Olives to find what is holy"};
constexpr const char* kPatrolLines[] = {"I walk up and down here all day",
                                        "Its boring walking up and down here all day"};
constexpr const char* kJeremiahLines[] = {
        "What is the strongest fish? A mussel :)",
        "What do you get when you cross a banker and a fish? A loan shark",
        "Fresh fish from the Sea of Galilee! Best catch of the day!",
        "Step right up! You won't find a better deal on mackerel anywhere!",
        "Perfect fish for your Sabbath meal, just caught this morning!",
        "Take a look at these scales, glistening like silver! Finest in Jerusalem!",
        "Don't wait, the best ones go fast! These fish are as fresh as the sunrise!",
        "Taste the bounty of the sea, perfect for tonight's feast!",
        "Bring home a fish that glows with health, straight from the nets!",
        "Treat your family to the richest flavor, only a few left!",
        "Sea bass, trout, and mullet! Fresh, delicious, and ready for your table!",
        "Come and see, the finest selection in the market, guaranteed fresh!",
        "Is it true? Mount of Olives is the key to find what was taken by the Philistines",
        "For some reason the flaming brands are green that lead to Mount of Olives"};
constexpr const char* kJeremyLines[] = {
        "Need funds for this week's offerings? I have the best rates in all of Jerusalem!",
        "Exchange your foreign coins here; fair and honest conversions!",
        "Temple tax due? Let's settle it quickly with a fair loan!",
        "Gold, silver, copper—I'll convert any currency to temple shekels!",
        "Short on tribute? Come, I can lend you what you need.",
        "A loan here ensures your pilgrimage is free of financial worry!",
        "A wise investment starts with trusted coins; let me assist you!",
        "Money for your market purchases, straight and honest trades right here!",
        "Secure a loan today, and repay with ease before the feast!",
        "No hidden fees, just straightforward lending to suit your needs!",
        "You might meet Gabriel at the Mount of Olives",
        "Why are the flaming brands green that lead to Mount of Olives"};
constexpr const char* kBatherLines[] = {"Its so nice in here. I could stay here all day",
                                        "If I eat beans I have a bubble bath "};
constexpr const char* kSimonLines[] = {
        "Stay alert, any movement beyond the south wall must be reported!",
        "Eyes sharp, lads; we defend the holiest site in all of Judea!",
        "Report any suspicious activity immediately, no exceptions!",
        "Ensure the gates are secure, no unauthorized entry!",
        "Keep your weapons ready and your mind sharper!",
        "Remember, we are the first line of defense for the temple's sanctity.",
        "If you see anything unusual, raise the alarm without delay!",
        "Hold the line; the safety of Jerusalem depends on our vigilance!",
        "Any breach of this wall is a breach of the holy temple itself!",
        "Stay focused, no distractions; our duty here is sacred and paramount!",
        "I heard to find Israel's missing treasure go to the Mount of Olives",
        "The light to the Mount of Olives is different than the other light"};
constexpr const char* kGoldaLines[] = {
        "Fine fish from the Sea of Galilee, freshly caught and delicious!",
        "Come, taste the freshness of today’s catch—your family will thank you!",
        "Best fish in all of Jerusalem, perfect for your Sabbath meal!",
        "Step right up, good sir! These fish are as fresh as this morning’s dawn!",
        "Straight from the nets to your table, finest quality in the market!",
        "Lovely mackerel and trout, perfect for a feast fit for a king!",
        "Bring the best of the sea home today, freshly scaled and ready!",
        "Be quick, dear friends; the choicest fish are going fast!",
        "Taste the blessing of the waters; these fish are the pride of Galilee!",
        "A fine meal deserves the finest fish—take a look at these beauties!",
        "At night you see that the light to the Mount of Olives quite green."};
constexpr const char* kLeahLines[] = {
        "Do you like my melons?",
        "My melons are ripe and firm",
        "Fresh vegetables from the Jordan Valley, come and take your pick!",
        "Bright and crisp greens, perfect for your family's evening meal!",
        "Step right up! The finest carrots and herbs in all of Jerusalem!",
        "Just harvested this morning, taste the freshness of the land!",
        "Make your dishes vibrant with these colorful fruits of the earth!",
        "Add some flavor to your cooking with fresh onions and garlic!",
        "Vegetables straight from the soil, full of life and nutrients!",
        "Perfect for your Sabbath preparations, handpicked with care!",
        "Hurry, good people, the best produce won't last long!",
        "Nourish your loved ones with the bounty of these fresh vegetables!"};
constexpr const char* kCatOwnerLines[] = {
        "Hello, welcome", "Have you seen my pussy? I can't find it", "How do like my place?"};
constexpr const char* kJacobLines[] = {
        "Keep your posts steady and your eyes sharp; the fortress must be secure!",
        "Any sign of trouble and we sound the alarm immediately!",
        "Remember, we safeguard not just a fort, but the heart of our city.",
        "Report any unusual activity at once; we can take no chances!",
        "Maintain formation and stay vigilant; the safety of many depends on us.",
        "Look alive, soldiers! Our duty here is critical to Jerusalem's defense.",
        "Patrol the walls thoroughly; we must prevent any surprise attacks.",
        "Stay focused, comrades; there are eyes on us from every direction.",
        "Secure the gates and ensure all visitors are properly questioned.",
        "We stand as the last line of defense; failure is not an option!",
        "People say the Mount of Olives as the place to find what Israel lost"};
constexpr const char* kSaulLines[] = {
        "Keep watch over the pool; no one enters without clearance!",
        "Stay alert for any disturbances; this area must remain peaceful!",
        "Ensure only those with proper business near the waters approach.",
        "Hold your positions, the pool is a vital resource for our city!",
        "Watch for any suspicious activity around the perimeter!",
        "Maintain order; the sanctity of this place is in our hands.",
        "Only pilgrims and priests may pass; verify their identity!",
        "Keep the path clear for those coming to purify themselves!",
        "Eyes on the edges, we must prevent any unauthorized entry.",
        "Stay focused; the safety of the pool and its visitors depends on us!",
        "Where is the ark? People say the Mount of Olives might hold the secret"};
constexpr const char* kOlivesLines[] = {"You're getting close!",
                                        "There is a wonderful view at the top",
                                        "I love walking to the top of the Mount of Olives",
                                        "Whats with the smoke at the top of the mountain?"};

constexpr const char* kCitizenModel = "assets/actors/citizen/citizen.glb";
constexpr const char* kGuardModel = "assets/actors/soldier/solider.glb";
// Stems without a number or an ending: randomSkin() adds both, as in "bodyc" + "3" + ".png".
constexpr const char* kSkinC = "assets/actors/citizen/bodyc";
constexpr const char* kSkinS = "assets/actors/soldier/bodys";

// Makes a new vector of strings on each call, so whoever receives it does not depend on the arrays
// above. An empty span gives an empty vector.
std::vector<std::string> texts(std::span<const char* const> lines) {
    return {lines.begin(), lines.end()};
}

// An event whose action is not a bool counts as leaving, so an unexpected event runs the quiet
// side of a handler instead of starting something.
bool entering(const lib3d::Event& event) {
    return event.action.isBool() && event.action.asBool();
}

// Adds a listener to the figure's distance trigger that runs while the page is mounted and the
// figure still exists.
void onTrigger(const Obj& figure, const PageLink& link,
               std::function<void(const Obj&, bool)> handler) {
    const kit::Value* slot = figure->extra().find("trigger");
    // A figure without a distance trigger gets no listener and no message about it. Callers must
    // therefore set the trigger first, as setActorChatter(), setUpFigure() and createCitizens()
    // do.
    auto trigger = slot != nullptr ? slot->as<engine::DistanceTrigger>() : nullptr;
    if (!trigger) {
        return;
    }
    // The figure holds its trigger and the trigger holds this listener. A shared pointer here
    // would close a circle and keep the figure alive after the scene lets it go.
    std::weak_ptr<lib3d::Object3D> weak = figure;
    trigger->addEventListener("trigger",
                              lib3d::Listener([weak, link, handler](lib3d::Event& event) {
                                  // The locked pointer keeps the figure alive until the handler
                                  // returns. The page is asked at each event, not once when the
                                  // listener is added, because it may be left at any time in
                                  // between.
                                  Obj self = weak.lock();
                                  if (self && link.live()) {
                                      handler(self, entering(event));
                                  }
                              }));
}

// Plays the sound later without waiting for it; a sound that cannot play is reported by its
// future, the figure carries on.
void playLater(const char* path, double volume, double delay) {
    engine::Sound::play(std::string(path), {.delay = delay, .volume = volume});
}

// Entering shows the figure and sets it walking along the path; leaving hides it. Since only the
// next entry shows it again, the trigger has to go on firing for a hidden figure, which is why
// both patrol rows set `ignoreifhidden` to false.
void patrol(const Obj& figure, const PageLink& link, engine::Path path, bool print) {
    // The listener runs on every entry, so the path is moved once into shared storage and each
    // walk is handed the same one.
    auto shared = std::make_shared<engine::Path>(std::move(path));
    onTrigger(figure, link, [shared, print](const Obj& self, bool in) {
        if (in) {
            self->visible = true;
            engine::Mob::moveToLoop(self, shared, {.randomposition = true});
        } else {
            if (print) {
                kit::console::log("outsidemoveto");
            }
            self->visible = false;
        }
    });
}

// On entering, the seller faces the camera and starts to talk. Leaving undoes this: the chatter is
// paused, the text cleared, the facing ended and the figure turned back.
void sellerHandler(const Obj& figure, const PageLink& link) {
    onTrigger(figure, link, [](const Obj& self, bool in) {
        if (in) {
            engine::Space::faceObjectAlways(self, engine::Camera::camera());
            engine::Mob::startChatter(self);
            return;
        }
        engine::Mob::pauseChatter(self);
        engine::Mob::clearText(self);
        // The lasting turn towards the camera has to end first, or it would work against the turn
        // back that follows.
        engine::Space::faceObjectAlwaysRemove(self);
        // Without a stored turn the seller simply stays in the direction it last faced.
        if (const std::optional<double> turn = engine::Mob::getOrigTurn(self)) {
            engine::Space::objTurnLerp(self, *turn, 1);
        }
    });
}

// Adds the listener for the row's handler, and relies on the distance trigger being there already.
// Sellers are passed over because setActorChatter() has added theirs, and a second listener would
// run each step twice. Quest figures also leave here with a trigger but no listener. The switch
// has no default, so a compiler can warn about a Handler value that has no case.
void addHandler(const Obj& figure, const CastRow& row, const CastContext& context) {
    const PageLink& link = context.link;
    switch (row.handler) {
        case Handler::none:
        case Handler::quest:
        case Handler::seller:
            return;
        case Handler::eastPatrol:
            patrol(figure, link, {{9.8, 1.8, 0, 0.2}, {9.8, 4.3, 0, 0.2}}, true);
            return;
        case Handler::southPatrol:
            // The walk begins at the place given in the patrol's own row, x -5.77 and y -13.42,
            // and goes out to y -22.67. If the row's place is moved, this point should move with
            // it.
            patrol(figure, link, {{-5.77, -13.42, 0, 0.2}, {-6.04, -22.67, 0, 0.2}}, false);
            return;
        case Handler::cow:
            onTrigger(figure, link, [](const Obj&, bool in) {
                if (!in) {
                    return;
                }
                kit::console::log("in cow");
                // Adding 1 turns a count from 0 into a file number: 0 plays "sounds/moo1.mp3", 2
                // plays "sounds/moo3.mp3".
                const int64_t n = engine::Math::randInt(3) + 1;
                const std::string moo = "sounds/moo" + std::to_string(n) + ".mp3";
                // The random delay, up to 10, keeps the cow from lowing at the very moment the
                // trigger is entered.
                engine::Sound::play(moo, {.delay = engine::Math::random() * 10, .volume = 0.5});
            });
            return;
        case Handler::dog: {
            // Held weakly so that the dog's listener does not keep the woman alive. It is taken
            // when the dog is set up, so she must be in the context by then; if she is missing,
            // the dog still barks and acts, and only her lines are left out.
            std::weak_ptr<lib3d::Object3D> woman = context.person;
            onTrigger(figure, link, [woman](const Obj& dog, bool in) {
                if (!in) {
                    return;
                }
                playLater("sounds/bark.mp3", 0.1, engine::Math::random() * 5);
                // One random number drives both figures, so her words keep their distance from the
                // dog's act. With r at 0.5 the dog's call gets 15, her speech a delay of 18 and
                // her chatter one of 35. Drawing a new number for each would let her scold the dog
                // too early.
                const double r = engine::Math::random();
                engine::Actor::playActionThen(dog, "urinate", "idle", r * 30);
                if (Obj she = woman.lock()) {
                    engine::Mob::setSpeech(she, texts(kWomanSpeech), 300, 80,
                                           {.delay = r * 30 + 3, .randwait = 0, .scale = 0.3});
                    engine::Mob::setChatter(she, texts(kWomanChatter), 300, 70,
                                            {.delay = r * 30 + 20, .scale = 0.3});
                }
            });
            return;
        }
        case Handler::cat:
            onTrigger(figure, link, [](const Obj& cat, bool in) {
                if (!in) {
                    return;
                }
                playLater("sounds/meow.mp3", 0.1, engine::Math::random() * 5);
                // Each entry starts the walk afresh, with a radius of 1. Nothing is done on
                // leaving, so this handler does not itself stop the cat.
                engine::Mob::randomwalk(
                        cat, 1, {.reset = true, .surfaceonly = std::nullopt, .z = std::nullopt});
            });
            return;
        case Handler::horse: {
            // The listener keeps its own copy of the ride, as the context may be gone when it
            // runs. The copy still points at state held elsewhere, which is why it is used only
            // after onTrigger() has found the page live.
            HorseRide ride = context.ride;
            onTrigger(figure, link, [ride, link](const Obj&, bool in) {
                if (in) {
                    mountHorse(ride, link);
                }
            });
            return;
        }
    }
}

} // namespace

const std::array<const char*, 2> kWomanSpeech = {"Dirty dog, dont wee in here!", "Go outside!"};
const std::array<const char*, 2> kWomanChatter = {"I like going to the baths",
                                                  "I get lonely here sometimes"};

// One row for each figure; a field left out keeps CastRow's default. In copyCitizen and copyGuard
// rows `model` holds the path of a skin, because the body comes from the context's citizen or
// guard. Rows that load a model stand before the rows that copy that kind: Jeremiah before the
// other citizens, Peter before the other guards, the woman at home before the cat owner. Keep that
// order when moving rows. kCastSize has to grow with a new row: one too many does not compile,
// while one too few leaves a default row at the end.
const std::array<CastRow, kCastSize> kCast = {{
        {.who = "Jeremiah",
         .making = Making::create,
         .model = kCitizenModel,
         .texture = "assets/actors/citizen/bodyc4.png",
         .z = 38,
         .scale = kActorSize,
         .x = 3.4,
         .y = -11.1,
         .hide = 4,
         .fade = true,
         .heading = 0,
         .initial = true,
         .name = "Jeremiah",
         .talk = Talk::seller,
         .lines = kJeremiahLines,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::seller},
        {.who = "first horn blower",
         .making = Making::create,
         .model = "assets/actors/shofar/shofar.glb",
         .z = 38,
         .randomduration = 0.1,
         .shareanimations = true,
         .scale = kActorSize,
         .x = 7.7,
         .y = 1.8,
         .hide = 3,
         .fade = true,
         .heading = 180,
         .wield = Wield::horn,
         .trigger = 1.5,
         .ignoreifhidden = true,
         .handler = Handler::quest},
        {.who = "priest",
         .making = Making::create,
         .model = "assets/actors/priest/priest.glb",
         .z = 38,
         .shareanimations = true,
         .scale = kActorSize,
         .x = -0.12,
         .y = 1.3,
         .hide = 3,
         .fade = true,
         .heading = 90,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::quest},
        {.who = "Peter",
         .making = Making::create,
         .model = kGuardModel,
         .texture = "assets/actors/soldier/bodys.png",
         .z = 38,
         .randomduration = 0.1,
         .scale = kActorSize,
         .x = 9.8,
         .y = 1.1,
         .hide = 3,
         .heading = 90,
         .name = "Peter",
         .talk = Talk::chatter,
         .lines = kPeterLines,
         .labelwidth = 300,
         .labelheight = 100},
        {.who = "Peter's patrol",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys2.png",
         .scale = kActorSize,
         .x = 9.6,
         .y = 1.8,
         .heading = 90,
         .talk = Talk::chatter,
         .lines = kPatrolLines,
         .labelwidth = 300,
         .labelheight = 100,
         .wield = Wield::sword,
         .trigger = 3,
         .ignoreifhidden = false,
         .handler = Handler::eastPatrol},
        {.who = "Jeremy",
         .making = Making::copyCitizen,
         .model = "assets/actors/citizen/bodyc5.png",
         .scale = kActorSize,
         .x = 1.8,
         .y = -11.1,
         .hide = 4,
         .fade = true,
         .heading = 0,
         .initial = true,
         .name = "Jeremy",
         .talk = Talk::seller,
         .lines = kJeremyLines,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::seller},
        {.who = "bather lying",
         .making = Making::copyCitizen,
         .model = "assets/actors/citizen/bodyc2.png",
         .action = "layidle",
         .duration = 5,
         .scale = kActorSize,
         .x = 5.1,
         .y = -14.6,
         .heading = 180,
         .pitch = 15},
        {.who = "bather sitting",
         .making = Making::copyCitizen,
         .model = "assets/actors/citizen/bodyc3.png",
         .action = "sitidle",
         .duration = 5,
         .scale = kActorSize,
         .x = 4.5,
         .y = -14.8,
         .height = -0.01,
         .heading = 180,
         .talk = Talk::chatter,
         .lines = kBatherLines,
         .labelwidth = 300,
         .labelheight = 70,
         .talkscale = 0.4},
        {.who = "Simon",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys3.png",
         .scale = kActorSize,
         .x = 2.16,
         .y = -13.42,
         .hide = 4,
         .heading = 180,
         .name = "Simon",
         .talk = Talk::chatter,
         .lines = kSimonLines,
         .labelwidth = 300,
         .labelheight = 100,
         .wield = Wield::swordClone},
        {.who = "south patrol",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys3.png",
         .scale = kActorSize,
         .x = -5.77,
         .y = -13.42,
         .heading = 180,
         .wield = Wield::swordClone,
         .trigger = 5,
         .ignoreifhidden = false,
         .handler = Handler::southPatrol,
         .hidden = true},
        {.who = "woman at home",
         .making = Making::model,
         .model = "assets/models/person.glb",
         .scale = 0.004,
         .x = -8.27,
         .y = -20.06,
         .height = -0.03,
         .hide = 4,
         .heading = 140},
        {.who = "Golda",
         .making = Making::copyCitizen,
         .model = "assets/actors/citizen/bodycf.png",
         .scale = kActorSize,
         .x = -7.23,
         .y = -9.54,
         .hide = 4,
         .fade = true,
         .heading = 90,
         .initial = true,
         .name = "Golda",
         .talk = Talk::seller,
         .lines = kGoldaLines,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::seller},
        {.who = "Leah",
         .making = Making::copyCitizen,
         .model = "assets/actors/citizen/bodycf2.png",
         .scale = kActorSize,
         .x = -7.28,
         .y = -9.01,
         .hide = 4,
         .fade = true,
         .heading = 90,
         .initial = true,
         .name = "Leah",
         .talk = Talk::seller,
         .lines = kLeahLines,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::seller},
        {.who = "cat owner",
         .making = Making::cloneModel,
         .x = -14.35,
         .y = 7.26,
         .hide = 4,
         .heading = 100,
         .talk = Talk::chatter,
         .lines = kCatOwnerLines,
         .labelwidth = 300,
         .labelheight = 70,
         .talkscale = 0.3},
        {.who = "Jacob",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys.png",
         .scale = kActorSize,
         .x = -3.78,
         .y = 14.95,
         .hide = 4,
         .heading = 0,
         .name = "Jacob",
         .talk = Talk::chatter,
         .lines = kJacobLines,
         .labelwidth = 300,
         .labelheight = 100,
         .wield = Wield::swordClone},
        {.who = "Daniel",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys2.png",
         .scale = kActorSize,
         .x = -6.33,
         .y = 17.84,
         .hide = 4,
         .heading = 180,
         .name = "Daniel",
         .wield = Wield::swordClone},
        {.who = "Isiah",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys3.png",
         .scale = kActorSize,
         .x = 2.15,
         .y = 16.02,
         .hide = 4,
         .heading = 90,
         .name = "Isiah",
         .wield = Wield::swordClone},
        {.who = "Saul",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys.png",
         .scale = kActorSize,
         .x = 10.3,
         .y = 22.17,
         .hide = 4,
         .heading = 90,
         .name = "Saul",
         .talk = Talk::chatter,
         .lines = kSaulLines,
         .labelwidth = 300,
         .labelheight = 100,
         .wield = Wield::swordClone},
        {.who = "Yeshua",
         .making = Making::copyGuard,
         .model = "assets/actors/soldier/bodys2.png",
         .scale = kActorSize,
         .x = 12.54,
         .y = 1.32,
         .hide = 4,
         .heading = 90,
         .facecamera = true,
         .name = "Yeshua",
         .wield = Wield::swordClone},
        {.who = "cow",
         .making = Making::create,
         .model = "assets/actors/cow/cow.glb",
         .scale = 0.005,
         .x = 3,
         .y = 2.4,
         .hide = 3,
         .fade = true,
         .heading = 0,
         .trigger = 1.0,
         .ignoreifhidden = true,
         .handler = Handler::cow},
        {.who = "dog",
         .making = Making::create,
         .model = "assets/actors/dog.glb",
         .scale = 0.005 * kAnimalScale,
         .x = -8.14,
         .y = -19.86,
         .hide = 3,
         .fade = true,
         .heading = 0,
         .trigger = 2,
         .ignoreifhidden = true,
         .handler = Handler::dog},
        {.who = "cat",
         .making = Making::create,
         .model = "assets/actors/cat.glb",
         .z = 0,
         .scale = 0.01 * kAnimalScale,
         .x = -15.04,
         .y = 6.73,
         .hide = 4,
         .fade = true,
         .heading = 0,
         .childheading = 0,
         .trigger = 3,
         .ignoreifhidden = true,
         .handler = Handler::cat},
        {.who = "horse",
         .making = Making::create,
         .model = "assets/actors/horse.glb",
         .scale = 0.014 * kAnimalScale,
         .x = 12.67,
         .y = 5.22,
         .hide = 6,
         .heading = 0,
         .childheading = 0,
         .trigger = 0.5,
         .ignoreifhidden = true,
         .handler = Handler::horse},
}};

// Only the Mount of Olives row brings lines of its own; the others leave the last column empty.
// The array's size is written out, so a new row needs the 8 changed as well.
const std::array<CitizenRow, 8> kCitizens = {{
        {"Royal Stoa", false, 3.4, -5.4, 1.5, {}},
        {"Court of the Gentiles", false, 3.84, 8.2, 1.5, {}},
        {"South Wall", false, 4.2, -13.5, 0.4, {}},
        {"Western Wall", false, -8.3, -7.08, 1.5, {}},
        {"quarter north-west of the temple", false, -15.8, 17.3, 3, {}},
        {"Antonia Fortress", true, -3.4, 17.3, 1, {}},
        {"by the Pool of Israel", false, 5.1, 17.79, 3, {}},
        {"Mount of Olives", false, 37, 1.26, 10, kOlivesLines},
}};

// Gives a figure that has no cast row, such as a passer-by, the size the cast's people have in
// their rows.
void setActorSize(const Obj& actor) {
    actor->scale().set(kActorSize, kActorSize, kActorSize);
}

// Gives a figure all that a seller needs: its lines, a trigger at distance 1.0 and the handler
// that starts and stops the talk. Scale, label size and distance are fixed here, so those fields
// of a seller's row have no effect.
void setActorChatter(const Obj& actor, const std::vector<std::string>& lines,
                     const PageLink& link) {
    engine::ChatterOptions options;
    options.scale = 0.3;
    // The talk waits for sellerHandler() to start it when the trigger is entered; otherwise the
    // seller would chatter to nobody.
    options.start = false;
    engine::Mob::setChatter(actor, lines, 400, 100, options);
    // Comes before sellerHandler(), which finds the trigger on the figure and would add nothing
    // without it.
    engine::BaseObject::setDistanceTrigger(actor, {.dist = kit::Value(1.0)});
    sellerHandler(actor, link);
}

kit::Future<Obj> makeSword() {
    Obj sword = co_await engine::Model::createModel("assets/models/sword.glb");
    // Size and turns go on the first child and leave the root as it was loaded, so they hold
    // whatever is later done to the root, and clones carry them along. A model without children is
    // returned unchanged.
    if (!sword->children().empty()) {
        const Obj& blade = sword->children().front();
        blade->scale().set(0.15, 0.15, 0.15);
        engine::Space::objRoll(blade, -90);
        engine::Space::objTurn(blade, 200);
    }
    co_return sword;
}

// Only makes the figure; placing it and adding it to the scene is left to setUpFigure(). Row and
// context are taken by value because this is a coroutine: it may resume after the caller's own
// objects are gone, and its frame keeps these copies until it ends.
kit::Future<Obj> makeFigure(CastRow row, CastContext context) {
    switch (row.making) {
        case Making::create: {
            engine::CreateActorOptions options;
            options.randomduration = row.randomduration;
            options.z = row.z;
            // A row without a texture leaves the option unset, and so keeps the skin the model
            // comes with.
            if (row.texture != nullptr) {
                options.texture = row.texture;
            }
            // The citizen's figure itself is what the option takes, so it has to be made before
            // the horn blower and the priest, whose rows ask for this.
            if (row.shareanimations) {
                options.shareanimations = context.citizen;
            }
            Obj actor = co_await engine::Actor::createActor(row.model, options);
            // The horn is loaded and put in the hand before the figure is returned, so the caller
            // never receives a horn blower with empty hands.
            if (row.wield == Wield::horn) {
                Obj horn = co_await engine::Model::createModel("assets/actors/shofar/horn.glb");
                engine::Actor::wield(actor, horn, "Bip01_R_Hand");
            }
            co_return actor;
        }
        case Making::copyCitizen:
        case Making::copyGuard: {
            engine::CopyActorOptions options;
            // Fixed for every copy: a `randomduration` in a copying row is not read.
            options.randomduration = 0.1;
            // For copies the row's `model` is a skin, such as "assets/actors/citizen/bodyc5.png"
            // for Jeremy; the row's `texture` is not used in this case.
            options.texture = row.model;
            options.duration = row.duration;
            if (row.action != nullptr) {
                options.action = row.action;
            }
            // This reference stays good across the wait because it points into the coroutine's own
            // copy of the context.
            const Obj& source = row.making == Making::copyGuard ? context.guard : context.citizen;
            co_return co_await engine::Actor::copyActor(source, options);
        }
        case Making::model:
            co_return co_await engine::Model::createModel(row.model);
        case Making::cloneModel:
            // The clone takes the children along. It needs the person in the context, since the
            // pointer is followed without a check.
            co_return context.person->clone(true);
    }
    // Reached only by a Making value that has no case above; the caller then gets a null figure.
    co_return nullptr;
}

// Applies the row in an order that matters: the trigger is set before the handler that looks it
// up, and the scene comes last, so the figure joins the world fully set up. It runs through
// without waiting, so references are enough here, unlike in makeFigure(). The figure must not be
// null.
void setUpFigure(const Obj& figure, const CastRow& row, const CastContext& context) {
    // Without a positive scale in the row the figure keeps the size it was made with, which for a
    // clone is that of its source at the time.
    if (row.scale > 0) {
        figure->scale().set(row.scale, row.scale, row.scale);
    }
    // A fade counts only together with a hide distance. A row with `fade` but no `hide` takes the
    // other branch, where the flag is not looked at.
    if (row.hide) {
        std::optional<double> fade;
        if (row.fade) {
            fade = 1.0;
        }
        engine::Space::worldToLocalSurfaceObjHide(figure, row.x, row.y, row.height, *row.hide,
                                                  fade);
    } else {
        engine::Space::worldToLocalSurfaceObj(figure, row.x, row.y, row.height);
    }
    // The rows that set `initial` are the sellers', whose handler asks for the original turn when
    // the trigger is left. The cast drops any fraction, so 90.5 would become 90; headings in these
    // rows should be whole numbers.
    if (row.initial) {
        engine::Mob::setInitTurn(figure, static_cast<int64_t>(row.heading));
    } else {
        engine::Space::objTurn(figure, row.heading);
    }
    if (row.pitch != 0) {
        engine::Space::objPitch(figure, row.pitch);
    }
    // Being optional, a value of 0 still counts as set: the cat and the horse use it to turn their
    // first child to 0, whatever the model came with. Rows without it leave the child alone.
    if (row.childheading && !figure->children().empty()) {
        engine::Space::objTurn(figure->children().front(), *row.childheading);
    }
    if (row.facecamera) {
        engine::Space::faceObjectAlways(figure, engine::Camera::camera());
    }
    if (row.name != nullptr) {
        engine::Mob::setName(figure, row.name);
    }
    // For a seller only the lines are taken from the row; setActorChatter() also brings the
    // trigger and the handler, which is why the steps below pass sellers over.
    if (row.talk == Talk::seller) {
        setActorChatter(figure, texts(row.lines), context.link);
    } else if (row.talk == Talk::chatter) {
        engine::ChatterOptions options;
        options.scale = row.talkscale;
        engine::Mob::setChatter(figure, texts(row.lines), row.labelwidth, row.labelheight, options);
    }
    // One object cannot hang in two hands at once, so a single row, Peter's patrol, takes the
    // context's sword itself and the others take clones. If the context has no sword, the figure
    // goes unarmed.
    if (row.wield == Wield::sword && context.sword) {
        engine::Actor::wield(figure, context.sword, kLeftHand);
    } else if (row.wield == Wield::swordClone && context.sword) {
        engine::Actor::wield(figure, context.sword->clone(true), kLeftHand);
    }
    // A seller already has its trigger, at 1.0, from setActorChatter(). The value in its row is
    // skipped so that the trigger its listener sits on is not set a second time.
    if (row.trigger && row.talk != Talk::seller) {
        engine::BaseObject::setDistanceTrigger(
                figure, {.dist = kit::Value(*row.trigger), .ignoreifhidden = row.ignoreifhidden});
    }
    addHandler(figure, row, context);
    // Done after the handler is added. The south patrol starts hidden this way and first appears
    // when its trigger is entered.
    if (row.hidden) {
        figure->visible = false;
    }
    context.scene->add(figure);
}

// Picks the path of a skin by chance. The first file of each series carries no number and the
// second carries a 2, so 0 gives "bodys.png" and 2 gives "bodys3.png"; no path with a 1 is ever
// made.
std::string randomSkin(bool guards) {
    if (guards) {
        const int64_t n = engine::Math::randInt(3);
        return std::string(kSkinS) + (n == 0 ? "" : std::to_string(n + 1)) + ".png";
    }
    // About half of the citizens take the "f" series, "bodycf.png" to "bodycf3.png".
    if (engine::Math::random() >= 0.5) {
        const int64_t n = engine::Math::randInt(3);
        return std::string(kSkinC) + "f" + (n == 0 ? "" : std::to_string(n + 1)) + ".png";
    }
    // The other citizens share a longer series: 0 gives "bodyc.png" and 4 gives "bodyc5.png". A
    // new skin must continue the numbering and raise the count passed here.
    const int64_t n = engine::Math::randInt(5);
    return std::string(kSkinC) + (n == 0 ? "" : std::to_string(n + 1)) + ".png";
}

// Makes two copies of `tmpl` around one place, one after the other. All parameters are taken by
// value, since the coroutine goes on after its caller has returned. The page can be left during
// each wait, so the link is asked after every one; a figure made by then has not joined the scene
// and is let go.
kit::Future<void> createCitizens(Obj scene, Obj tmpl, double x, double y, double radius,
                                 std::optional<std::vector<std::string>> chatter, bool guards,
                                 PageLink link) {
    for (int i = 0; i < 2; ++i) {
        engine::CopyActorOptions copy;
        copy.randomduration = 0.1;
        Obj citizen = co_await engine::Actor::copyActor(tmpl, copy);
        if (!link.live()) {
            co_return;
        }
        // Each copy draws its own skin, though by chance both can get the same one.
        co_await engine::Model::setTexture(citizen, randomSkin(guards));
        if (!link.live()) {
            co_return;
        }
        // No value means a silent figure. An empty list is not the same: it would still be passed
        // on as chatter.
        if (chatter) {
            engine::Mob::setChatter(citizen, *chatter, 300, 100);
        }
        setActorSize(citizen);
        // Both copies are put on the same spot; the random walk within `radius` parts them once
        // their trigger is entered.
        engine::Space::worldToLocalSurfaceObj(citizen, x, y, 0);
        // Starts out of sight and is shown by the first entry, so the trigger below must also work
        // for a hidden figure, hence `ignoreifhidden` is false.
        citizen->visible = false;
        scene->add(citizen);
        engine::BaseObject::setDistanceTrigger(
                citizen, {.dist = kit::Value(int64_t{4}), .ignoreifhidden = false});
        onTrigger(citizen, link, [radius](const Obj& self, bool in) {
            if (in) {
                // The walk is started before the figure is shown. Leaving only hides it, and the
                // next entry starts the walk again with `reset`.
                engine::Mob::randomwalk(self, radius,
                                        {.reset = true, .surfaceonly = true, .z = std::nullopt});
                self->visible = true;
            } else {
                self->visible = false;
            }
        });
    }
}

// Starts a ride: the looping hooves, the riding flag, the riding speed and one call of the horse.
// It writes through the pointers in `ride`, which must still be valid, so the page has to be live
// when it is called.
void mountHorse(const HorseRide& ride, const PageLink& link) {
    // The flag lies behind a pointer and is therefore shared by all copies of `ride`. The player
    // is made on the first mount and used again on later ones, so a second ride does not add a
    // second player.
    if (!*ride.clopcreated) {
        *ride.clopcreated = true;
        *ride.horseridingclop = engine::Sound::getAudioPlayer();
    }
    // Played on the kept player, so that whoever holds it can stop the loop when the ride ends.
    // The horse's call at the end plays once and needs no player of its own.
    engine::Sound::play(
            std::string("sounds/horseclop.mp3"),
            {.delay = 2, .fadein = 2, .loop = true, .sound = *ride.horseridingclop, .volume = 0.5});
    // Copies the flag's address, so that the lambda does not hold on to the `ride` reference.
    bool* riding = ride.riding;
    link.apply([riding] { *riding = true; });
    engine::You::state().speed = ride.ridingspeed;
    engine::Sound::play(std::string("sounds/horse.mp3"), {.volume = 0.5});
}

} // namespace app::page
