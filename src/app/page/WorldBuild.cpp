// The middle of the world's start-up, in its fixed order: each room with its banner handler, then
// what stands in it (people, animals, scenery); and its end: the second horn blower and its light,
// the players, the reset and the guide.
#include "app/ZarvanePage.h"
#include "app/page/Cast.h"
#include "app/page/Rooms.h"
#include "lib3d/scenes/Scene.h"

#include <optional>

namespace app {

namespace {

using page::kCast;
using Obj = std::shared_ptr<lib3d::Object3D>;

// Room rows by their place in the table.
enum RoomIndex : size_t {
    kWomen,
    kSanctuary,
    kPriests,
    kEast,
    kStoa,
    kGentiles,
    kSouth,
    kWest,
    kQuarter,
    kAntonia,
    kPool,
    kOlives,
};

} // namespace

kit::Future<void> ZarvanePage::State::buildWorld() {
    // Every awaited step may end after the page has gone: what it made is handed over only after
    // the check (kit::whileAlive), and nothing of the page is touched once the check fails.
    const kit::Lifetime::Watch alive = alive_;
    page::CastContext& cast = rooms.cast;
    cast.scene = scene;
    cast.link = pageLink();
    cast.ride = {&clopcreated, &horseridingclop, &riding, ridingspeed};

    const auto room = [this](size_t i) { return rooms.room(i); };
    const auto citizens = [this](size_t i, const Obj& tmpl) { rooms.citizens(i, tmpl); };
    // The figure of cast row i once made, or none once the page is gone.
    const auto figure = [this, alive](size_t i) { return kit::whileAlive(alive, rooms.figure(i)); };
    const auto step = [alive](kit::Future<void> f) { return kit::whileAlive(alive, std::move(f)); };

    // 1. Court of Women.
    room(kWomen);

    // 2. The citizen template (Jeremiah, placed with the Royal Stoa) and the first horn blower.
    const std::optional<Obj> citizen =
            co_await kit::whileAlive(alive, page::makeFigure(kCast[page::kJeremiah], cast));
    if (!citizen) {
        co_return;
    }
    cast.citizen = *citizen;
    const std::optional<Obj> shofar = co_await figure(page::kShofar);
    if (!shofar) {
        co_return;
    }
    rooms._shofar = *shofar;
    quest.addShofarTrigger(rooms._shofar);

    // 3. The joystick and the input listeners.
    wireInput();

    // 4. Sanctuary.
    room(kSanctuary);
    // Scenery: the incense smoke.
    if (!co_await step(scenery.addIncenseSmoke())) {
        co_return;
    }
    const std::optional<Obj> priest = co_await figure(page::kPriest);
    if (!priest) {
        co_return;
    }
    rooms._priest = *priest;
    quest.addPriestTrigger(rooms._priest);
    // Scenery: the menorah, the showbread and the altar of incense.
    if (!co_await step(scenery.addSanctuaryObjects())) {
        co_return;
    }

    // 5. Court of the Priests.
    rooms.roomB = room(kPriests);
    // Scenery: the altar's spot light, the perpetual fire and the great altar.
    scenery.addAltarLight();
    if (!co_await step(scenery.addPerpetualFire()) || !co_await step(scenery.addGreatAltar())) {
        co_return;
    }
    const std::optional<Obj> cow = co_await figure(page::kCow);
    if (!cow) {
        co_return;
    }
    rooms._cow = *cow;
    // Scenery: the laver.
    if (!co_await step(scenery.addLaver())) {
        co_return;
    }

    // 6. The court east of the inner courts: Peter (the guard template), his patrol copy with the
    // sword, and the stairs.
    rooms.roomC = room(kEast);
    const std::optional<Obj> guard = co_await figure(page::kPeter);
    if (!guard) {
        co_return;
    }
    cast.guard = *guard;
    const std::optional<Obj> sword = co_await kit::whileAlive(alive, page::makeSword());
    if (!sword) {
        co_return;
    }
    cast.sword = *sword;
    if (!co_await figure(page::kPeterPatrol)) {
        co_return;
    }
    rooms.stairs();

    // 7. Royal Stoa.
    room(kStoa);
    page::setUpFigure(cast.citizen, kCast[page::kJeremiah], cast);
    rooms.castfigures[page::kJeremiah] = cast.citizen;
    if (!co_await figure(page::kJeremy)) {
        co_return;
    }
    citizens(0, cast.citizen);

    // 8. Court of the Gentiles.
    room(kGentiles);
    citizens(1, cast.citizen);

    // 9. South Wall.
    rooms.roomSouth = room(kSouth);
    citizens(2, cast.citizen);
    // Scenery: the bath waters.
    if (!co_await step(scenery.addBathWaters())) {
        co_return;
    }
    for (size_t i : {page::kBatherLying, page::kBatherSitting, page::kSimon, page::kSouthPatrol}) {
        if (!co_await figure(i)) {
            co_return;
        }
    }
    const std::optional<Obj> person = co_await figure(page::kWomanAtHome);
    if (!person) {
        co_return;
    }
    cast.person = *person;
    if (!co_await figure(page::kDog)) {
        co_return;
    }

    // 10. Western Wall.
    rooms.roomWest = room(kWest);
    for (size_t i : {page::kGolda, page::kLeah}) {
        if (!co_await figure(i)) {
            co_return;
        }
    }
    citizens(3, cast.citizen);

    // 11. The quarter north-west of the temple.
    room(kQuarter);
    citizens(4, cast.citizen);
    for (size_t i : {page::kCat, page::kCatOwner}) {
        if (!co_await figure(i)) {
            co_return;
        }
    }

    // 12. Antonia Fortress.
    room(kAntonia);
    for (size_t i : {page::kJacob, page::kDaniel}) {
        if (!co_await figure(i)) {
            co_return;
        }
    }
    citizens(5, cast.guard);

    // 13. Pool of Israel.
    rooms.roomNorth = room(kPool);
    // Scenery: the pool's water, the reflecting water and the fountain.
    if (!co_await step(scenery.addPoolWaters(width * dpr, height * dpr)) ||
        !co_await step(scenery.addFountain()) || !co_await figure(page::kIsiah)) {
        co_return;
    }
    citizens(6, cast.citizen);

    // 14. Mount of Olives.
    rooms.roomOlives = room(kOlives);
    for (size_t i : {page::kSaul, page::kYeshua}) {
        if (!co_await figure(i)) {
            co_return;
        }
    }
    const std::optional<Obj> horse = co_await figure(page::kHorse);
    if (!horse) {
        co_return;
    }
    rooms._horse = *horse;
    // Scenery: the summit's smoke, the Gabriel sprite, the flares, the night light and the scroll.
    if (!co_await step(scenery.addSummitPieces())) {
        co_return;
    }
    citizens(7, cast.citizen);
}

kit::Future<void> ZarvanePage::State::finishWorld() {
    const kit::Lifetime::Watch alive = alive_;
    if (!co_await kit::whileAlive(alive, rooms.addSecondShofar())) {
        co_return;
    }
    // `players` stays empty: remote players get characters of their own.
    online.resetYou();
    co_await rooms.addGuide();
}

} // namespace app
