// The middle of the world's start-up, in its fixed order: each room with its banner handler, then
// what stands in it (people, animals, scenery); and its end: the second horn blower and its light,
// the players, the reset and the guide.
#include "app/ZarvanePage.h"
#include "app/page/Cast.h"
#include "app/page/Rooms.h"
#include "lib3d/scenes/Scene.h"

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
    std::weak_ptr<bool> alive = alive_;
    page::CastContext& cast = rooms.cast;
    cast.scene = scene;
    cast.link = pageLink();
    cast.ride = {&clopcreated, &horseridingclop, &riding, ridingspeed};

    const auto room = [this](size_t i) { return rooms.room(i); };
    const auto citizens = [this](size_t i, const Obj& tmpl) { rooms.citizens(i, tmpl); };
    const auto figure = [this](size_t i) { return rooms.figure(i); };

    // 1. Court of Women.
    room(kWomen);

    // 2. The citizen template (Jeremiah, placed with the Royal Stoa) and the first horn blower.
    cast.citizen = co_await page::makeFigure(kCast[page::kJeremiah], cast);
    if (alive.expired()) {
        co_return;
    }
    rooms._shofar = co_await figure(page::kShofar);
    if (alive.expired()) {
        co_return;
    }
    quest.addShofarTrigger(rooms._shofar);

    // 3. The joystick and the input listeners.
    wireInput();

    // 4. Sanctuary.
    room(kSanctuary);
    // Scenery: the incense smoke.
    co_await scenery.addIncenseSmoke();
    if (alive.expired()) {
        co_return;
    }
    rooms._priest = co_await figure(page::kPriest);
    if (alive.expired()) {
        co_return;
    }
    quest.addPriestTrigger(rooms._priest);
    // Scenery: the menorah, the showbread and the altar of incense.
    co_await scenery.addSanctuaryObjects();
    if (alive.expired()) {
        co_return;
    }

    // 5. Court of the Priests.
    rooms.roomB = room(kPriests);
    // Scenery: the altar's spot light, the perpetual fire and the great altar.
    scenery.addAltarLight();
    co_await scenery.addPerpetualFire();
    if (alive.expired()) {
        co_return;
    }
    co_await scenery.addGreatAltar();
    if (alive.expired()) {
        co_return;
    }
    rooms._cow = co_await figure(page::kCow);
    if (alive.expired()) {
        co_return;
    }
    // Scenery: the laver.
    co_await scenery.addLaver();
    if (alive.expired()) {
        co_return;
    }

    // 6. The court east of the inner courts: Peter (the guard template), his patrol copy with the
    // sword, and the stairs.
    rooms.roomC = room(kEast);
    cast.guard = co_await figure(page::kPeter);
    if (alive.expired()) {
        co_return;
    }
    cast.sword = co_await page::makeSword();
    if (alive.expired()) {
        co_return;
    }
    co_await figure(page::kPeterPatrol);
    if (alive.expired()) {
        co_return;
    }
    rooms.stairs();

    // 7. Royal Stoa.
    room(kStoa);
    page::setUpFigure(cast.citizen, kCast[page::kJeremiah], cast);
    rooms.castfigures[page::kJeremiah] = cast.citizen;
    co_await figure(page::kJeremy);
    if (alive.expired()) {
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
    co_await scenery.addBathWaters();
    if (alive.expired()) {
        co_return;
    }
    for (size_t i : {page::kBatherLying, page::kBatherSitting, page::kSimon, page::kSouthPatrol}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }
    cast.person = co_await figure(page::kWomanAtHome);
    if (alive.expired()) {
        co_return;
    }
    co_await figure(page::kDog);
    if (alive.expired()) {
        co_return;
    }

    // 10. Western Wall.
    rooms.roomWest = room(kWest);
    for (size_t i : {page::kGolda, page::kLeah}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }
    citizens(3, cast.citizen);

    // 11. The quarter north-west of the temple.
    room(kQuarter);
    citizens(4, cast.citizen);
    for (size_t i : {page::kCat, page::kCatOwner}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }

    // 12. Antonia Fortress.
    room(kAntonia);
    for (size_t i : {page::kJacob, page::kDaniel}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }
    citizens(5, cast.guard);

    // 13. Pool of Israel.
    rooms.roomNorth = room(kPool);
    // Scenery: the pool's water, the reflecting water and the fountain.
    co_await scenery.addPoolWaters(width * dpr, height * dpr);
    if (alive.expired()) {
        co_return;
    }
    co_await scenery.addFountain();
    if (alive.expired()) {
        co_return;
    }
    co_await figure(page::kIsiah);
    if (alive.expired()) {
        co_return;
    }
    citizens(6, cast.citizen);

    // 14. Mount of Olives.
    rooms.roomOlives = room(kOlives);
    for (size_t i : {page::kSaul, page::kYeshua}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }
    rooms._horse = co_await figure(page::kHorse);
    if (alive.expired()) {
        co_return;
    }
    // Scenery: the summit's smoke, the Gabriel sprite, the flares, the night light and the scroll.
    co_await scenery.addSummitPieces();
    if (alive.expired()) {
        co_return;
    }
    citizens(7, cast.citizen);
}

kit::Future<void> ZarvanePage::State::finishWorld() {
    std::weak_ptr<bool> alive = alive_;
    co_await rooms.addSecondShofar();
    if (alive.expired()) {
        co_return;
    }
    // `players` stays empty: remote players get characters of their own.
    online.resetYou();
    co_await rooms.addGuide();
}

} // namespace app
