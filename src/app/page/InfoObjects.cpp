// The six clickable objects of the temple courts: each stands with a faint blue highlight, most
// with a blue label over it; a click brightens the highlight and opens the information popup with
// the object's lines. The great altar also sounds when the player walks up to it.
#include "app/page/PageContext.h"
#include "app/page/Placements.h"
#include "app/page/Scenery.h"
#include "engine/Actor.h"
#include "engine/BaseObject.h"
#include "engine/Input.h"
#include "engine/Mob.h"
#include "engine/Sound.h"
#include "engine/Space.h"
#include "engine/Trigger.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/math/Color.h"
#include "lib3d/scenes/Scene.h"

#include <array>
#include <span>

namespace app::page {

namespace {

// The UI toolkit's standard blue, opaque.
constexpr uint32_t kLabelBlue = 0xFF2196F3;

// Text and placing of a name label; addMsgToObj() hands the three values to engine::Mob::setText
// unchanged.
struct Label {
    const char* text;
    double height;
    double scale;
};

// Tuned per object. The showbread's copy is made at opacity 0.35, shown at 0.2 and scale 1 from
// the start, and goes to 0.35 and scale 1.05 on a click.
struct Highlight {
    int64_t color;
    // The copy is made at this opacity, shown at start at the next two, brightened on a click.
    double madeOpacity;
    double startOpacity;
    double startScale;
    double clickOpacity;
    double clickScale;
};

// One row drives both the placing in addInfoObject() and the spot from infoObjectSpots(), so a
// changed x or y moves the two together.
struct InfoObject {
    const char* model;
    double x;
    double y;
    double hide;
    double scale;
    double heading;
    // Empty for an object that stands without a label, as the great altar does.
    std::optional<Label> label;
    Highlight highlight;
    // The span does not own the text: it must point at arrays that live as long as the program,
    // like the constexpr ones below.
    std::span<const char* const> lines;
};

// Each string becomes one line of the popup, so a long sentence is broken by hand into several
// entries.
constexpr const char* kMenorahLines[] = {
        "The menorah is made of pure gold.",
        "The design was revealed to Moses by God as follows:",
        "'Make a lampstand of pure gold.",
        "Hammer out its base and shaft, and make its flowerlike cups,",
        "buds and blossoms of one piece with them.'",
};
constexpr const char* kShowbreadLines[] = {
        "The showbread are cakes of bread that",
        "are always present as an offering to God.",
        "The 12 cakes are baked from fine flour,",
        "arranged in two rows on a table",
        "each cake was to contain",
        "'two tenth parts of an ephah' of flour.",
        "The table is made of gold",
};
constexpr const char* kAltarLines[] = {
        "The altar of incense is made of shittim wood",
        "and is covered in pure gold. ",
        "As God said in Exodus:",
        "'Place it in front of the curtain that is over'",
        "the Ark of the Pact\u2014in front of the cover that is",
        "over the Pact\u2014where I will meet with you.'",
};
constexpr const char* kGreatAltarLines[] = {
        "The Brazen altar",
        "is where burnt animal offerings were made.",
        "The sacrifices were made at atonements for sins of the people.",
        "The fire of the alter is kept lit at all times.",
};
constexpr const char* kLaverLines[] = {
        "The bronze laver is for ",
        "Aaron, his sons and their successors",
        "as priests to wash their hands and ",
        "their feet before making a sacrifice",
};
constexpr const char* kFountainLines[] = {
        "The pool of Israel or",
        "Birket Israel is a water",
        "reservoir. It  is also used",
        "to protect the northern wall from attack",
};

// The order must match the rows of kInfoObjects, since the values are its indices: GreatAltar is 3
// and picks the fourth row, altargreat.glb. It is an unscoped enum so that a value converts to
// size_t by itself.
enum Row : size_t { Menorah, Showbread, AltarOfIncense, GreatAltar, Laver, Fountain };

// The click listeners keep references to these rows, so the table must stay at namespace scope and
// unchanged while the program runs.
const std::array<InfoObject, 6> kInfoObjects = {{
        {"assets/models/minorah.glb",
         -0.33,
         1.03,
         4,
         0.11,
         0,
         Label{"Click Minorah", 3.5, 0.01},
         {0x0000FF, 0.25, 0.15, 1.05, 0.25, 1.05},
         kMenorahLines},
        {"assets/models/showbread.glb",
         -0.38,
         1.61,
         4,
         0.2,
         0,
         Label{"Click showbread", 1, 0.005},
         {0x0000FF, 0.35, 0.2, 1, 0.35, 1.05},
         kShowbreadLines},
        {"assets/models/altar.glb",
         -0.38,
         1.31,
         4,
         0.6,
         0,
         Label{"Click altar", 0.3, 0.002},
         {0x0000FF, 0.35, 0.2, 1, 0.35, 1.05},
         kAltarLines},
        {"assets/models/altargreat.glb",
         3.25,
         0.3,
         7,
         0.9,
         180,
         std::nullopt,
         {0x0000FF, 0.35, 0.2, 1.05, 0.35, 1.02},
         kGreatAltarLines},
        {"assets/models/laver.glb",
         2.53,
         -0.51,
         7,
         0.11,
         0,
         Label{"Click Laver", 5.5, 0.013},
         {0x0000FF, 0.35, 0.2, 1.02, 0.35, 1.02},
         kLaverLines},
        {"assets/models/fountain.glb",
         5.8,
         13.85,
         7,
         0.11,
         180,
         Label{"\u24D8", 2.3, 0.011},
         {0x0000AA, 0.35, 0.2, 1.02, 0.35, 1.02},
         kFountainLines},
}};

} // namespace

// Gives one spot per row, in table order, without loading a model or touching a scene.
std::vector<Spot> infoObjectSpots() {
    std::vector<Spot> spots;
    for (const InfoObject& info : kInfoObjects) {
        spots.push_back({info.model, info.x, info.y});
    }
    return spots;
}

// The background's opacity of 0 leaves just the blue letters visible over the object.
void Scenery::addMsgToObj(const std::shared_ptr<lib3d::Object3D>& object, const std::string& text,
                          double height, double scale) {
    engine::Mob::setText(
            object, text, height,
            {.width = 200, .scale = scale, .backgroundopacity = 0.0, .textcolor = kLabelBlue});
}

// Loads one row's model and sets it up in a fixed order: scene, place, scale, heading, highlight,
// touch trigger, label. The future yields null when the page has gone during the load, so callers
// must test the result before using it. A row outside the table makes at() throw.
kit::Future<std::shared_ptr<lib3d::Object3D>> Scenery::addInfoObject(size_t row) {
    const InfoObject& info = kInfoObjects.at(row);
    // Copied into the coroutine before the wait: afterwards the page may be gone, and then no
    // member may be read, not even to find that out.
    kit::Lifetime::Watch alive = context_.alive;
    std::shared_ptr<lib3d::Object3D> object = co_await engine::Model::createModel(info.model);
    if (alive.expired()) {
        co_return nullptr;
    }
    context_.scene->add(object);
    engine::Space::worldToLocalSurfaceObjHide(object, info.x, info.y, 0, info.hide);
    object->scale().set(info.scale, info.scale, info.scale);
    engine::Space::objTurn(object, info.heading);
    // Scale and heading come before the highlight, whose copy takes them over.
    const Highlight& h = info.highlight;
    // For the menorah this makes the copy at opacity 0.25, and the next call sets it to 0.15 at
    // scale 1.05.
    engine::BaseObject::setHighlight(object, context_.scene, lib3d::math::Color(h.color),
                                     h.madeOpacity);
    engine::BaseObject::highlight(object, h.startOpacity, h.startScale);
    // Must come before the lookup of "touchtrigger" below, which uses the found entry directly.
    engine::BaseObject::setTouchTrigger(object);
    // The listener hangs on a trigger kept in the object's own extra data. A strong pointer in it
    // would make the object hold itself and never be freed.
    std::weak_ptr<lib3d::Object3D> weak = object;
    auto trigger = object->extra().find("touchtrigger")->as<engine::TouchTrigger>();
    // The row is captured by reference, which holds because kInfoObjects outlives the listeners;
    // the watch is captured because the event may come after the page has gone.
    trigger->addEventListener(
            "trigger", lib3d::Listener([this, alive, weak, &info](lib3d::Event& e) {
                std::shared_ptr<lib3d::Object3D> obj = weak.lock();
                // The watch is tested first, since context_ may be read only while the page lives.
                if (alive.expired() || !context_.mounted() || !obj) {
                    return;
                }
                kit::console::log("touched");
                engine::BaseObject::highlight(obj, info.highlight.clickOpacity,
                                              info.highlight.clickScale);
                // Null when the event carries no pointer event; the popup's x is then 0.
                const auto pointer = e.action.get<engine::WebPointerEvent>();
                kit::List items;
                for (const char* line : info.lines) {
                    items.push_back(kit::Value(kit::Map{{"text", kit::Value(line)}}));
                }
                // The popup opens 40 above the pointer: a clientY of 300 gives 260. The object
                // goes along as the one whose popup is open.
                openPopup_(pointer ? pointer->clientX : 0, (pointer ? pointer->clientY : 0) - 40,
                           std::move(items), obj);
                context_.rebuild();
            }));
    // The label comes last, so that it is part neither of the highlight copy nor of the touch
    // trigger's parts.
    if (info.label) {
        addMsgToObj(object, info.label->text, info.label->height, info.label->scale);
    }
    co_return object;
}

// Loads the three one after another, each starting when the one before is in place, and stops
// between them once the page has gone.
kit::Future<void> Scenery::addSanctuaryObjects() {
    kit::Lifetime::Watch alive = context_.alive;
    for (size_t row : {Menorah, Showbread, AltarOfIncense}) {
        co_await addInfoObject(row);
        if (alive.expired()) {
            co_return;
        }
    }
}

// Adds a second trigger, by distance, to the touch trigger that addInfoObject() has already set;
// the two work independently.
kit::Future<void> Scenery::addGreatAltar() {
    kit::Lifetime::Watch alive = context_.alive;
    std::shared_ptr<lib3d::Object3D> altar = co_await addInfoObject(GreatAltar);
    if (alive.expired() || !altar) {
        co_return;
    }
    // As with the touch trigger, this must run before the entry is looked up and used.
    engine::BaseObject::setDistanceTrigger(altar, {.dist = 0.5});
    auto trigger = altar->extra().find("trigger")->as<engine::DistanceTrigger>();
    trigger->addEventListener(
            "trigger", lib3d::Listener([this, alive](lib3d::Event& e) {
                // The event's action must be a bool that is true; any other event passes without a
                // sound.
                if (alive.expired() || !context_.mounted() || !e.action.isBool() ||
                    !e.action.asBool()) {
                    return;
                }
                // The random delay keeps the sound from starting at the same moment on every
                // approach: a random() of 0.5 gives a delay of 1.5.
                engine::Sound::play(
                        "sounds/die.mp3",
                        {.delay = engine::World::current().random() * 3, .volume = 0.5});
            }));
}

// Needs no watch of its own, because nothing of the page is used after the wait.
kit::Future<void> Scenery::addLaver() {
    co_await addInfoObject(Laver);
}

kit::Future<void> Scenery::addFountain() {
    co_await addInfoObject(Fountain);
}

} // namespace app::page
