#pragma once
// The rooms of the world: twelve named boxes with their sounds, indoor kind, banner text and guide
// lines, as one table; the handlers that put a room's name into the place-name banner; and the two
// stair points of the court east of the inner courts, which glide the camera up and down the
// steps. Everything is made once per page during world start-up and lives with the scene.
#include "app/page/Cast.h"
#include "app/page/PageLink.h"
#include "kit/Future.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lib3d {
class Object3D;
class Light;
} // namespace lib3d

namespace app::page {

using Obj = std::shared_ptr<lib3d::Object3D>;

enum class Indoors { no, always, underRoof };

// How a room sets the banner: not at all; by its own "name" key (cleared on leaving only while
// the banner still shows it); or by a fixed text (cleared on leaving whatever it shows).
enum class Banner { none, byName, byText };

struct RoomRow {
    const char* title;
    double x;
    double y;
    // Background sound and its volume; null for none.
    const char* sound;
    double volume;
    // Random sound while inside and the longest gap between two, in seconds; null for none.
    const char* randomsound;
    double randomgap;
    double minx;
    double maxx;
    double miny;
    double maxy;
    Indoors indoors;
    Banner banner;
    // The "name" key (byName) or the banner's text (byText).
    const char* bannertext;
    // The console line printed on entering, or null.
    const char* print;
    // The guide lines; empty: the room has no "guide" key.
    std::span<const char* const> guide;
};

// The rooms in creation order: Court of Women, Sanctuary, Court of the Priests, the court east of
// the inner courts, Royal Stoa, Court of the Gentiles, South Wall, Western Wall, the quarter
// north-west of the temple, Antonia Fortress, Pool of Israel, Mount of Olives.
extern const std::array<RoomRow, 12> kRooms;

// Makes the row's room (sounds, indoor kind, "name" and "guide" keys), adds it to the scene and
// gives it the distance trigger over its box, whose first listener is the engine's room handler.
Obj makeRoom(const RoomRow& row, const Obj& scene);
// Adds the row's banner handler to the room's trigger (nothing for Banner::none). `placename` must
// outlive the room while the link says the page is mounted.
void addBannerHandler(const Obj& room, const RoomRow& row, const PageLink& link,
                      std::string& placename);

// One step of a stair walk: a glide of the camera to (x, y), `height` above the surface (none:
// the camera's eye height) over `seconds`, and/or a turn to `degrees` over `turnseconds`.
struct StairGlide {
    double x;
    double y;
    std::optional<double> height;
    double seconds;
};
struct StairTurn {
    double degrees;
    double seconds;
};
struct StairStep {
    std::optional<StairGlide> glide;
    std::optional<StairTurn> turn;
};
// A stair point at (x, y): while a walk runs its key ("upstairs" or "downstairs") is set in the
// room's extra; the steps run 1 s apart and the walk ends with the last.
struct StairWalk {
    const char* key;
    double x;
    double y;
    std::array<StairStep, 4> steps;
};

// Up the steps, then down.
extern const std::array<StairWalk, 2> kStairs;

// Makes the two stair points of `room` (added to the scene, each with a 0.5 distance trigger).
// A point reacts on entering only, while the page is mounted and no walk of either direction runs.
// Gives the points in table order.
std::array<Obj, 2> makeStairs(const Obj& room, const Obj& camera, const Obj& scene,
                              const PageLink& link);

struct PageContext;

// The page's rooms, people and animals: the rooms other parts refer to by name, every figure of
// the cast by its row, and the quest's figures (the horn blowers and their light, the priest, the
// cow, the horse, the guide). The world's start-up makes them in its order through this part;
// they live with the scene.
class Rooms {
public:
    // The banner handlers write the room's name into `placename`, which outlives the part.
    Rooms(PageContext& context, std::string& placename);

    // The table's room `row`, added to the scene, with its banner handler.
    Obj room(size_t row);
    // Makes, sets up and records the cast's figure `row`; null once the page is gone.
    kit::Future<Obj> figure(size_t row);
    // The two stair points of the court east of the inner courts.
    void stairs();
    // The walking citizens of kCitizens[row], copies of `tmpl`; started without waiting.
    void citizens(size_t row, const Obj& tmpl);
    void setActorSize(const Obj& actor);
    void setActorChatter(const Obj& actor, const std::vector<std::string>& lines);
    kit::Future<void> createCitizens(Obj tmpl, double x, double y, double radius,
                                     std::optional<std::vector<std::string>> chatter = {},
                                     bool guards = false);
    // The second horn blower, a copy of the first, and the light over the pair.
    kit::Future<void> addSecondShofar();
    // The guide, a copy of the citizen, hidden until called.
    kit::Future<void> addGuide();

    Obj roomB;
    Obj roomC;
    Obj roomSouth;
    Obj roomWest;
    Obj roomNorth;
    Obj roomOlives;
    Obj _shofar;
    Obj _shofar2;
    Obj _priest;
    Obj _cow;
    Obj _horse;
    Obj _guide;
    std::shared_ptr<lib3d::Light> _lightshofar;
    // The templates, the sword and the person model the copies are made from.
    CastContext cast;
    std::array<Obj, kCastSize> castfigures;

private:
    PageContext& context_;
    std::string& placename_;
};

} // namespace app::page
