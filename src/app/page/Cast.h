#pragma once
// The people and animals of the world as one table: how each figure is made (a loaded character, a
// copy of the citizen or guard template with its own skin, or the plain person model), where it
// stands, how it turns, its name, its lines and its trigger; the random-walking citizens made two
// at a time; and the trigger handlers (sellers, the two patrols, the cow, the dog, the cat and the
// horse). Every handler acts only while the page is mounted; every random choice comes from the
// engine's generator.
#include "app/page/PageLink.h"
#include "engine/World.h"
#include "kit/Future.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lib3d {
class Object3D;
}

namespace app::page {

using Obj = std::shared_ptr<lib3d::Object3D>;

// Human figures: 0.0025 on all three axes.
constexpr double kActorSize = 0.0025;
// The dog, cat and horse are a factor times this.
constexpr double kAnimalScale = 1 / 2.4;
constexpr const char* kLeftHand = "Bip01_L_Hand";

enum class Making {
    // Actor.createActor of `model`.
    create,
    // A copy of the citizen template (or the guard template) with the skin `model`.
    copyCitizen,
    copyGuard,
    // Model.createModel of `model` (no animations), and a clone of the previous such figure.
    model,
    cloneModel,
};

enum class Talk { none, seller, chatter };
enum class Wield { none, horn, sword, swordClone };
enum class Handler { none, quest, seller, eastPatrol, southPatrol, cow, dog, cat, horse };

struct CastRow {
    const char* who{};
    Making making{};
    // The loaded asset (create, model) or the skin of a copy.
    const char* model{};
    // create: the texture, or null.
    const char* texture{};
    // create: the model's height offset; copies: the copy's action and duration.
    std::optional<double> z{};
    std::optional<double> randomduration{};
    bool shareanimations{};
    const char* action{};
    std::optional<double> duration{};
    // The figure's scale on all three axes; 0 keeps the one it has.
    double scale{};
    double x{};
    double y{};
    double height{};
    // Shown only within this distance, fading in over 1 s when `fade`; none: always placed.
    std::optional<double> hide{};
    bool fade{};
    double heading{};
    // The heading is stored as the initial one (Mob.setInitTurn).
    bool initial{};
    // A pitch about the figure's own x axis, degrees.
    double pitch{};
    // The first child's heading (animals whose model faces away), or none.
    std::optional<double> childheading{};
    bool facecamera{};
    const char* name{};
    Talk talk{};
    std::span<const char* const> lines{};
    int labelwidth{};
    int labelheight{};
    std::optional<double> talkscale{};
    Wield wield{};
    std::optional<double> trigger{};
    bool ignoreifhidden{};
    Handler handler{};
    bool hidden{};
};

// Indices into kCast.
enum CastIndex : size_t {
    kJeremiah,
    kShofar,
    kPriest,
    kPeter,
    kPeterPatrol,
    kJeremy,
    kBatherLying,
    kBatherSitting,
    kSimon,
    kSouthPatrol,
    kWomanAtHome,
    kGolda,
    kLeah,
    kCatOwner,
    kJacob,
    kDaniel,
    kIsiah,
    kSaul,
    kYeshua,
    kCow,
    kDog,
    kCat,
    kHorse,
    kCastSize,
};

// The people in creation order, then the animals.
extern const std::array<CastRow, kCastSize> kCast;

// One call of createCitizens: around (x, y) within the radius.
struct CitizenRow {
    const char* where;
    bool guards;
    double x;
    double y;
    double radius;
    std::span<const char* const> chatter;
};
extern const std::array<CitizenRow, 8> kCitizens;

// The woman at home's lines after the dog's visit: speech, then chatter.
extern const std::array<const char*, 2> kWomanSpeech;
extern const std::array<const char*, 2> kWomanChatter;

// What mounting the horse changes on the page.
struct HorseRide {
    bool* clopcreated;
    engine::PlayerPtr* horseridingclop;
    bool* riding;
    double ridingspeed;
};

// The references a figure's making and handlers need.
struct CastContext {
    Obj scene;
    Obj citizen;
    Obj guard;
    // The sword group (Peter's patrol copy wields it, every other armed guard a clone).
    Obj sword;
    // The figure a cloneModel row copies, and the woman the dog's handler speaks through.
    Obj person;
    HorseRide ride{};
    PageLink link;
};

// The human size.
void setActorSize(const Obj& actor);
// Seller chatter: the lines wait paused until the player comes within 1.0, when the seller turns
// to the camera and talks (handler `seller`).
void setActorChatter(const Obj& actor, const std::vector<std::string>& lines, const PageLink& link);

// Makes the figure of the row (loads or copies it, a horn blower with his horn; nothing placed).
kit::Future<Obj> makeFigure(CastRow row, CastContext context);
// Sizes, places, turns, names it, gives it its lines, its weapon, its trigger and handler, and adds
// it to the scene.
void setUpFigure(const Obj& figure, const CastRow& row, const CastContext& context);

// Two copies of the template standing at (x, y), hidden until the camera comes within 4, then
// walking at random within the radius. Completes when both are in the scene.
kit::Future<void> createCitizens(Obj scene, Obj tmpl, double x, double y, double radius,
                                 std::optional<std::vector<std::string>> chatter, bool guards,
                                 PageLink link);

// The sword: its first child scaled 0.15, rolled by -90 and turned to 200.
kit::Future<Obj> makeSword();

// The skin of one random citizen or guard.
std::string randomSkin(bool guards);

// The horse handler's steps on entering (exposed for the dismount's counterpart).
void mountHorse(const HorseRide& ride, const PageLink& link);

} // namespace app::page
