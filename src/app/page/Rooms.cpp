/*
 * Turns the tables of rooms, stairs, figures and crowds into objects in the scene and wires the
 * listeners that answer the player's comings and goings. A room is made with its distance trigger
 * first, and its banner listener is then hung on that trigger; the listeners of all rooms share
 * one banner string. The stair points share a pair of keys on one room, so that one walk runs at a
 * time. Figures are loaded by coroutines that check the page is still alive after each wait. The
 * stairs need roomC, the second horn blower needs _shofar and the guide needs cast.citizen, so
 * those have to be set first.
 */
#include "app/page/Rooms.h"

#include "app/page/PageContext.h"
#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Room.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "lib3d/core/EventDispatcher.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/lights/Light.h"
#include "lib3d/scenes/Scene.h"

#include <optional>

namespace app::page {

namespace {

// Each string is one line of the guide's text, already broken to length. makeRoom copies a row's
// lines in this order into the room's "guide" slot.
constexpr const char* kGuideWomen[] = {"This is the Court of Women.",
                                       "Ritually pure women, children &",
                                       "prosletytes and men are",
                                       "allowed here.",
                                       "There is a lot of festivals",
                                       "with dancing and music",
                                       "that go on here "};
constexpr const char* kGuideSanctuary[] = {"You are within the sanctuary",
                                           "of the Zarvane in 70AD.",
                                           "Only priests may enter here,",
                                           "but an exception was made",
                                           "for you, our special visitor.",
                                           "The temple was first built",
                                           "by Solomon in the 10th",
                                           "century BC. The Babylonians",
                                           "destroyed it in 587BC.",
                                           "It was rebuilt from 516BC,",
                                           "close to what you see here,",
                                           "and it has been much",
                                           "expanded in recent years",
                                           "into the great house",
                                           "you stand in today."};
constexpr const char* kGuidePriests[] = {"This the Court of the Priests.",
                                         "Here the priests slaughter",
                                         "animals such as a lamb or",
                                         "a bull and sacrifice them",
                                         "on the altar. The offerer",
                                         "often cooks and eats the",
                                         "offering and gives a part",
                                         "of it to the priests.",
                                         "Only priests are allowed",
                                         "here. Ritually pure males",
                                         "may come only as far as",
                                         "a few metres east",
                                         "of here."};
constexpr const char* kGuideEast[] = {"To the west is the",           "inner courts where only",
                                      "jews are permitted.",          "Gentiles are only permitted",
                                      "in the Court of the Gentiles", "north and south of here.",
                                      "Theres many signs warning",    "Gentiles not to enter here.",
                                      "If they disobey they",         "are executed."};
constexpr const char* kGuideStoa[] = {"You are at the Royal Stoa.", "Here a lot of commercial",
                                      "activity occurs such as",    "banking and theres also",
                                      "law courts. Herod",          "built it wanting it to be",
                                      "the greatest stoa in the",   "world."};
constexpr const char* kGuideGentiles[] = {"This is the Court of the Gentiles.",
                                          "All comers are allowed here",
                                          "including sellers.",
                                          "They sell souvenirs",
                                          "animals for sacrifice and food",
                                          "for the visitors. There are",
                                          "also money changers."};
constexpr const char* kGuideSouth[] = {
        "You are at the south wall.", "Here is the grand entrance to", "the temple for commoners.",
        "There are also baths for",   "people to wash before",         "entering the temple."};
constexpr const char* kGuideWest[] = {
        "We are at the western wall.",    "The western wall hasnt been",
        "fully built yet. It has some",   "immense stones, some weighing",
        "100 tonnes and measuring 1mx3m", "with some up to 12m.",
        "There are also some sellers",    "around here."};
constexpr const char* kGuideAntonia[] = {
        "This is Antonia fortress.",     "Its a military baracks.",  "At one point the Romans",
        "had a garrison here back",      "when Herod and Rome were", "on more friendly terms.",
        "An attack by an army on",       "Jerusalem would",          "come from the north",
        "so we depend on this fortress", "for our defence."};
constexpr const char* kGuidePool[] = {"Here is the Pool of Israel",
                                      "which is use for cleaning",
                                      "sheep before sacrifice.",
                                      "To the north is the Pool of",
                                      "Bethesda which is where",
                                      "the sick and lame go to",
                                      "be healed."};
constexpr const char* kGuideOlives[] = {"You are near the Mount of Olives.",
                                        "This is where jews are buried.",
                                        "There are 150,000 graves near here."};

constexpr const char* kCourtyard = "sounds/courtyard.mp3";

// A trigger's event carries true on entering. An action that is not a boolean counts as leaving,
// so the callers need no check of their own.
bool entering(const lib3d::Event& event) {
    return event.action.isBool() && event.action.asBool();
}

// Null when the object has no "trigger" slot, so setDistanceTrigger has to run on the object
// before a listener can be added.
std::shared_ptr<engine::DistanceTrigger> triggerOf(const lib3d::Object3D& obj) {
    const kit::Value* slot = obj.extra().find("trigger");
    return slot != nullptr ? slot->as<engine::DistanceTrigger>() : nullptr;
}

// Performs one step of a walk and books the next a second later, until the last step releases the
// stairs. The walk is held by reference across these timers, so it must be an entry of kStairs,
// which lives as long as the program. Room and camera are held weakly, so a pending timer does not
// keep them alive.
void runStep(const StairWalk& walk, size_t index, std::weak_ptr<lib3d::Object3D> weakRoom,
             std::weak_ptr<lib3d::Object3D> weakCamera, PageLink link) {
    // Checked again at every step, since the room, the camera or the page may have gone during the
    // second between two steps.
    Obj room = weakRoom.lock();
    Obj camera = weakCamera.lock();
    if (!room || !camera || !link.live()) {
        return;
    }
    const StairStep& step = walk.steps[index];
    if (step.glide) {
        const StairGlide& g = *step.glide;
        // A step without a height uses the camera's usual offset, read when the step runs. A
        // height of 0 is a real value and is passed on as 0, as the downstairs walk does.
        engine::Space::worldToLocalSurfaceObjLerp(
                camera, g.x, g.y, g.height.value_or(engine::Camera::cameraoffset()), g.seconds);
    }
    if (step.turn) {
        engine::Space::objTurnLerp(camera, step.turn->degrees, step.turn->seconds);
    }
    // The keys go as soon as the last step starts, three seconds into a walk of four steps. The
    // downstairs walk ends with an empty step for this reason: it gives the third step's
    // one-second glide and turn their time before the stairs can be triggered again. Both keys are
    // erased, so the step need not know which walk it belongs to.
    if (index + 1 == walk.steps.size()) {
        room->extra().erase("upstairs");
        room->extra().erase("downstairs");
        kit::console::log("removed upstairs downstairs");
        return;
    }
    // The gap is fixed and does not follow the step's own durations. No glide or turn in kStairs
    // is given more than 1 second, so each is due to end before the next begins; a longer one
    // would be overlapped.
    engine::World::current().runAfter(1000, [&walk, index, weakRoom, weakCamera, link] {
        runStep(walk, index + 1, weakRoom, weakCamera, link);
    });
}

} // namespace

// The callers pick a row by its index, so reordering the rows changes which room they get. The
// four numbers before the Indoors value bound the trigger, first in x and then in y: the Sanctuary
// stands at (0.67, 1.26), inside 0.21 to 1.88 and 0.74 to 1.84. Neighbours can share an edge, as
// the Sanctuary and the Court of the Priests do at x = 1.88. The banner listeners keep references
// to these rows, so the table must outlive them.
const std::array<RoomRow, 12> kRooms = {{
        {"Court of Women", 7.4, 1.26, nullptr, 1, nullptr, 0, 5, 9.1, -0.67, 2.8, Indoors::no,
         Banner::byName, "Court of Women", "in shofar", kGuideWomen},
        {"Sanctuary", 0.67, 1.26, "sounds/temple.mp3", 0.4, nullptr, 0, 0.21, 1.88, 0.74, 1.84,
         Indoors::always, Banner::byName, "Sanctuary", nullptr, kGuideSanctuary},
        {"Court of the Priests", 3.2, 1.26, "sounds/fire.mp3", 0.2, "sounds/moo1.mp3", 60, 1.88, 5,
         -0.67, 2.8, Indoors::no, Banner::byName, "Court of the Priests", nullptr, kGuidePriests},
        {"court east of the inner courts", 9.78, 1.5, kCourtyard, 0.05, nullptr, 0, 9.5, 10.2,
         -2.35, 4.61, Indoors::no, Banner::none, nullptr, nullptr, kGuideEast},
        {"Royal Stoa", 3.4, -5.4, kCourtyard, 0.05, nullptr, 0, -3.47, 10.1, -12.4, -2.1,
         Indoors::underRoof, Banner::byText, "Royal Stoa", "Royal Stoa", kGuideStoa},
        {"Court of the Gentiles", 3.84, 8.2, kCourtyard, 0.05, nullptr, 0, -3.47, 10.1, 4.61, 12.46,
         Indoors::underRoof, Banner::byText, "Court of Gentiles", nullptr, kGuideGentiles},
        {"South Wall", 3.84, -16, kCourtyard, 0.05, nullptr, 0, -9.3, 10.1, -28, -13.1,
         Indoors::underRoof, Banner::byText, "South Wall", nullptr, kGuideSouth},
        {"Western Wall", -8.3, -7.08, kCourtyard, 0.05, nullptr, 0, -9.3, -5.6, -11, -3.5,
         Indoors::no, Banner::byText, "Western Wall", nullptr, kGuideWest},
        {"quarter north-west of the temple",
         -15.8,
         17.3,
         kCourtyard,
         0.05,
         nullptr,
         0,
         -25,
         -5.8,
         -2.4,
         23.5,
         Indoors::no,
         Banner::none,
         nullptr,
         nullptr,
         {}},
        {"Antonia Fortress", -3.4, 17.3, kCourtyard, 0.05, nullptr, 0, -6.3, -0.45, 14.6, 19.3,
         Indoors::no, Banner::byText, "Antonia Fortress", nullptr, kGuideAntonia},
        {"Pool of Israel", 3.84, 16.7, kCourtyard, 0.05, nullptr, 0, 1.5, 10.1, 14.1, 25,
         Indoors::no, Banner::byText, "Pool of Israel", nullptr, kGuidePool},
        {"Mount of Olives", 37, 1.26, "sounds/forest.mp3", 0.3, nullptr, 0, 10.1, 80, -30, 32,
         Indoors::no, Banner::none, nullptr, nullptr, kGuideOlives},
}};

// Each walk has the key it sets on the room, the x and y of its starting point, and its steps. A
// glide gives x, y, height and seconds; a turn gives degrees and seconds. Each walk passes close
// to the other's starting point: going up, the second glide ends at (10.49, 3.6) beside the
// downstairs point at (10.69, 3.6), and going down, the third glide runs past the upstairs point
// at (11.8, 1.4). The keys on the room keep one walk from setting off the other.
const std::array<StairWalk, 2> kStairs = {{
        {"upstairs",
         11.8,
         1.4,
         {{{StairGlide{10.87, 1.47, std::nullopt, 0.5}, StairTurn{180, 0.5}},
           {StairGlide{10.49, 3.6, 7, 1}, std::nullopt},
           {StairGlide{9.95, 3.83, 5, 1}, StairTurn{180, 1}},
           {StairGlide{9.95, 3.83, std::nullopt, 1}, std::nullopt}}}},
        {"downstairs",
         10.69,
         3.6,
         {{{StairGlide{10.49, 3.6, 0, 1}, StairTurn{0, 0.5}},
           {StairGlide{10.87, 1.4, 0, 1}, std::nullopt},
           {StairGlide{12.62, 1.47, 0, 1}, StairTurn{90, 1}},
           {std::nullopt, std::nullopt}}}},
}};

// Builds a room from its row, adds it to the scene and gives it the trigger that addBannerHandler
// looks for. Sounds left null in the row are not set in the options, and then their volume or gap
// is ignored too: the 1 in the Court of Women's row has no effect.
Obj makeRoom(const RoomRow& row, const Obj& scene) {
    engine::RoomOptions options;
    if (row.sound != nullptr) {
        options.soundpath = row.sound;
        options.volume = row.volume;
    }
    if (row.randomsound != nullptr) {
        options.randomsoundpath = row.randomsound;
        options.randomsoundgap = row.randomgap;
    }
    Obj room = engine::Room::createRoom(kit::Value(row.x), kit::Value(row.y), options);
    if (row.indoors == Indoors::always) {
        engine::Room::setIndoors(room);
    } else if (row.indoors == Indoors::underRoof) {
        engine::Room::setAutoIndoors(room);
    }
    // Only byName rooms get their name from the row; their banner listener reads it back from this
    // slot at each event.
    if (row.banner == Banner::byName) {
        room->extra().set("name", std::string(row.bannertext));
    }
    // A row without lines leaves the "guide" slot unset rather than holding an empty list.
    if (!row.guide.empty()) {
        kit::List lines;
        for (const char* line : row.guide) {
            lines.emplace_back(std::string(line));
        }
        room->extra().set("guide", std::move(lines));
    }
    scene->add(room);
    // The order here is both maxima, then both minima, unlike the table's. All four have the same
    // type, so a swapped pair would still compile.
    engine::Room::setDistanceTrigger(room, kit::Value(row.maxx), kit::Value(row.maxy),
                                     kit::Value(row.minx), kit::Value(row.miny));
    return room;
}

// Hangs the banner's listener on the room's trigger, so makeRoom must have run first; without a
// trigger nothing is added. The listener keeps the address of the row and of the banner string, so
// neither may move, and it touches the string only after finding the page live.
void addBannerHandler(const Obj& room, const RoomRow& row, const PageLink& link,
                      std::string& placename) {
    if (row.banner == Banner::none) {
        return;
    }
    std::shared_ptr<engine::DistanceTrigger> trigger = triggerOf(*room);
    if (!trigger) {
        return;
    }
    // The room holds its trigger and the trigger holds this listener, so a shared pointer here
    // would form a cycle and keep the room from being freed.
    std::weak_ptr<lib3d::Object3D> weak = room;
    std::string* banner = &placename;
    trigger->addEventListener(
            "trigger", lib3d::Listener([weak, &row, link, banner](lib3d::Event& event) {
                Obj self = weak.lock();
                if (!self || !link.live()) {
                    return;
                }
                // The byName rooms read their name back from the room, the others use the text.
                std::string text = row.bannertext;
                // Read at each event, so a later change of the room's name shows on the next
                // entry. A missing name, or one that is not a string, gives an empty text.
                if (row.banner == Banner::byName) {
                    const kit::Value* name = self->extra().find("name");
                    text = name != nullptr && name->isString() ? name->asString() : "";
                }
                if (entering(event)) {
                    link.apply([banner, text] { *banner = text; });
                    if (row.print != nullptr) {
                        kit::console::log(row.print);
                    }
                } else if (row.banner == Banner::byText || *banner == text) {
                    // On leaving, a byName room clears the banner only while it still shows that
                    // room's name. If the player steps from the Sanctuary into the Court of the
                    // Priests and the entry is reported first, the banner already has the new name
                    // and the Sanctuary's leaving does not wipe it. A byText room clears the
                    // banner whatever it shows.
                    link.apply([banner] { banner->clear(); });
                }
            }));
}

// Sets an empty object at the start of each walk, with a trigger that starts the walk when the
// player comes near. The points are returned in the order of kStairs. Room and camera are only
// stored weakly here; if either is null, the triggers are still made but no walk ever moves.
std::array<Obj, 2> makeStairs(const Obj& room, const Obj& camera, const Obj& scene,
                              const PageLink& link) {
    std::array<Obj, 2> points;
    for (size_t i = 0; i < kStairs.size(); ++i) {
        const StairWalk& walk = kStairs[i];
        Obj point = std::make_shared<lib3d::Object3D>();
        engine::Space::worldToLocalSurfaceObj(point, walk.x, walk.y, 0);
        scene->add(point);
        engine::BaseObject::setDistanceTrigger(point, {.dist = kit::Value(0.5)});
        std::weak_ptr<lib3d::Object3D> weakRoom = room;
        std::weak_ptr<lib3d::Object3D> weakCamera = camera;
        triggerOf(*point)->addEventListener("trigger", lib3d::Listener([&walk, weakRoom, weakCamera,
                                                                        link](lib3d::Event& event) {
                                                Obj self = weakRoom.lock();
                                                // Leaving a point does nothing, and neither does
                                                // entering one while either key is set, because a
                                                // walk is then still carrying the camera.
                                                if (!entering(event) || !self || !link.live() ||
                                                    self->extra().contains("upstairs") ||
                                                    self->extra().contains("downstairs")) {
                                                    return;
                                                }
                                                // Set before the first step, as it is runStep that
                                                // erases it at the end. Setting it afterwards would
                                                // lock the stairs for good if a walk had a single
                                                // step.
                                                self->extra().set(walk.key, true);
                                                runStep(walk, 0, weakRoom, weakCamera, link);
                                            }));
        points[i] = point;
    }
    return points;
}

namespace {

// Tells a crowd without lines from one with some: an empty row becomes nullopt, not an empty list.
std::optional<std::vector<std::string>> chatterOf(const CitizenRow& row) {
    if (row.chatter.empty()) {
        return std::nullopt;
    }
    return std::vector<std::string>(row.chatter.begin(), row.chatter.end());
}

} // namespace

Rooms::Rooms(PageContext& context, std::string& placename)
    : context_(context), placename_(placename) {}

// The row must be a valid index of kRooms; it is not checked. The listener is added second because
// it needs the trigger that makeRoom sets.
Obj Rooms::room(size_t row) {
    Obj made = makeRoom(kRooms[row], context_.scene);
    addBannerHandler(made, kRooms[row], context_.link(), placename_);
    return made;
}

// Loads the figure of a row of kCast, sets it up and only then records it in castfigures, so a
// figure found there has been through setUpFigure. Gives null if the page ended during the load.
kit::Future<Obj> Rooms::figure(size_t row) {
    // Copied into the coroutine before the wait, so that it can be asked afterwards without
    // touching this object, which may be gone by then.
    kit::Lifetime::Watch alive = context_.alive;
    Obj made = co_await makeFigure(kCast[row], cast);
    if (alive.expired()) {
        co_return nullptr;
    }
    setUpFigure(made, kCast[row], cast);
    castfigures[row] = made;
    co_return made;
}

// roomC must be set by now: the listeners keep the room they are given here and do not look at
// roomC again.
void Rooms::stairs() {
    makeStairs(roomC, context_.camera, context_.scene, context_.link());
}

// The future is not kept, so the caller gets no sign of when the crowd is complete.
void Rooms::citizens(size_t row, const Obj& tmpl) {
    const CitizenRow& citizens = kCitizens[row];
    createCitizens(tmpl, citizens.x, citizens.y, citizens.radius, chatterOf(citizens),
                   citizens.guards);
}

void Rooms::setActorSize(const Obj& actor) {
    // The page:: prefix is needed: without it the name would find this method itself and call it
    // without end.
    page::setActorSize(actor);
}

void Rooms::setActorChatter(const Obj& actor, const std::vector<std::string>& lines) {
    page::setActorChatter(actor, lines, context_.link());
}

// Adds the page's scene and link to the free function of the same name. The template and the lines
// are taken by value and moved on.
kit::Future<void> Rooms::createCitizens(Obj tmpl, double x, double y, double radius,
                                        std::optional<std::vector<std::string>> chatter,
                                        bool guards) {
    return page::createCitizens(context_.scene, std::move(tmpl), x, y, radius, std::move(chatter),
                                guards, context_.link());
}

// Makes the second horn blower as a copy of the first with its own texture, then a night light for
// the two. _shofar must be loaded already, as it is what gets copied.
kit::Future<void> Rooms::addSecondShofar() {
    kit::Lifetime::Watch alive = context_.alive;
    kit::console::log("creating shofar2");
    engine::CopyActorOptions copy;
    copy.randomduration = 0.1;
    copy.texture = "assets/actors/shofar/shofar2.jpg";
    // Empty when the page ended during the copy; no member may be used then, so the method returns
    // before storing anything.
    const std::optional<Obj> shofar2 =
            co_await kit::whileAlive(alive, engine::Actor::copyActor(_shofar, copy));
    if (!shofar2) {
        co_return;
    }
    _shofar2 = *shofar2;
    const Obj& scene = context_.scene;
    setActorSize(_shofar2);
    engine::Space::worldToLocalSurfaceObjHide(_shofar2, 7.7, 0.9, 0, 3, 1.0);
    engine::Space::objTurn(_shofar2, 0);
    scene->add(_shofar2);

    // Its light, shining down on the pair at night.
    auto light = std::make_shared<lib3d::SpotLight>(kit::Value(int64_t{0xffffff}));
    light->intensity = 1;
    light->angle = 0.5;
    light->penumbra = 0.5;
    light->distance = 4.0;
    _lightshofar = light;
    engine::Space::worldToLocalSurfaceObjHide(light, 7.7, 1.3, 2, 3);
    // A spot light shines towards its target. This one has the light's own x and y with height 0,
    // so the beam points straight down; moving the light means moving the target as well.
    auto target = std::make_shared<lib3d::Object3D>();
    engine::Space::worldToLocalSurfaceObj(target, 7.7, 1.3, 0);
    scene->add(target);
    light->target = target;
    scene->add(light);
    engine::Light::addFlicker(light);
    engine::Light::addNightOnly(light);
}

// Makes the guide from the citizen figure, which must be loaded first, with a texture of its own.
kit::Future<void> Rooms::addGuide() {
    kit::Lifetime::Watch alive = context_.alive;
    engine::CopyActorOptions copy;
    copy.randomduration = 0.1;
    copy.texture = "assets/actors/citizen/guide.png";
    const std::optional<Obj> guide =
            co_await kit::whileAlive(alive, engine::Actor::copyActor(cast.citizen, copy));
    if (!guide) {
        co_return;
    }
    _guide = *guide;
    setActorSize(_guide);
    context_.scene->add(_guide);
    // The guide starts hidden and is given no place here; whoever shows it has to set its position
    // too.
    _guide->visible = false;
}

} // namespace app::page
