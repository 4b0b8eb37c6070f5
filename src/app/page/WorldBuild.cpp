// The middle of the world's start-up, in its fixed order: each room with its banner handler, then
// what stands in it (people, animals, scenery); and its end: the second horn blower and its light,
// the players, the reset and the guide.
#include "app/App.h"
#include "app/ZarvanePage.h"
#include "app/page/Cast.h"
#include "app/page/Rooms.h"
#include "engine/Actor.h"
#include "engine/Light.h"
#include "engine/Room.h"
#include "engine/Space.h"
#include "kit/Console.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/lights/Light.h"
#include "lib3d/scenes/Scene.h"

namespace app {

namespace {

using page::kCast;
using page::kCitizens;
using page::kRooms;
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

std::optional<std::vector<std::string>> chatterOf(const page::CitizenRow& row) {
    if (row.chatter.empty()) {
        return std::nullopt;
    }
    return std::vector<std::string>(row.chatter.begin(), row.chatter.end());
}

} // namespace

page::PageLink ZarvanePage::State::pageLink() {
    std::weak_ptr<bool> alive = alive_;
    return {.mounted = [this, alive] { return !alive.expired() && !disposed && page_.mounted_; },
            .rebuild =
                    [this, alive](const std::function<void()>& change) {
                        if (alive.expired()) {
                            return;
                        }
                        change();
                        page_.app_.ui().requestFrame();
                    }};
}

void ZarvanePage::State::setActorSize(const Obj& actor) {
    page::setActorSize(actor);
}

void ZarvanePage::State::setActorChatter(const Obj& actor, const std::vector<std::string>& lines) {
    page::setActorChatter(actor, lines, pageLink());
}

kit::Future<void>
ZarvanePage::State::createCitizens(Obj tmpl, double x, double y, double radius,
                                   std::optional<std::vector<std::string>> chatter, bool guards) {
    return page::createCitizens(scene, std::move(tmpl), x, y, radius, std::move(chatter), guards,
                                pageLink());
}

kit::Future<void> ZarvanePage::State::buildWorld() {
    std::weak_ptr<bool> alive = alive_;
    const page::PageLink link = pageLink();
    cast.scene = scene;
    cast.link = link;
    cast.ride = {&clopcreated, &horseridingclop, &riding, ridingspeed};

    // A room of the table with its banner handler.
    const auto room = [this, &link](size_t i) {
        Obj made = page::makeRoom(kRooms[i], scene);
        page::addBannerHandler(made, kRooms[i], link, placename);
        return made;
    };
    // Started without waiting: the citizens join the scene while start-up goes on.
    const auto citizens = [this](size_t i, const Obj& tmpl) {
        const page::CitizenRow& row = kCitizens[i];
        createCitizens(tmpl, row.x, row.y, row.radius, chatterOf(row), row.guards);
    };
    // Makes, sets up and gives a figure of the cast; null once the page is gone.
    const auto figure = [this, alive](size_t i) -> kit::Future<Obj> {
        Obj made = co_await page::makeFigure(kCast[i], cast);
        if (alive.expired()) {
            co_return nullptr;
        }
        page::setUpFigure(made, kCast[i], cast);
        castfigures[i] = made;
        co_return made;
    };

    // 1. Court of Women.
    room(kWomen);

    // 2. The citizen template (Jeremiah, placed with the Royal Stoa) and the first horn blower.
    cast.citizen = co_await page::makeFigure(kCast[page::kJeremiah], cast);
    if (alive.expired()) {
        co_return;
    }
    _shofar = co_await figure(page::kShofar);
    if (alive.expired()) {
        co_return;
    }
    addShofarTrigger(_shofar);

    // 3. The joystick and the input listeners.
    wireInput();

    // 4. Sanctuary.
    room(kSanctuary);
    // Scenery: the incense smoke.
    co_await addIncenseSmoke();
    if (alive.expired()) {
        co_return;
    }
    _priest = co_await figure(page::kPriest);
    if (alive.expired()) {
        co_return;
    }
    addPriestTrigger(_priest);
    // Scenery: the menorah, the showbread and the altar of incense.
    co_await addSanctuaryObjects();
    if (alive.expired()) {
        co_return;
    }

    // 5. Court of the Priests.
    roomB = room(kPriests);
    // Scenery: the altar's spot light, the perpetual fire and the great altar.
    addAltarLight();
    co_await addPerpetualFire();
    if (alive.expired()) {
        co_return;
    }
    co_await addGreatAltar();
    if (alive.expired()) {
        co_return;
    }
    _cow = co_await figure(page::kCow);
    if (alive.expired()) {
        co_return;
    }
    // Scenery: the laver.
    co_await addLaver();
    if (alive.expired()) {
        co_return;
    }

    // 6. The court east of the inner courts: Peter (the guard template), his patrol copy with the
    // sword, and the stairs.
    roomC = room(kEast);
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
    page::makeStairs(roomC, camera, scene, link);

    // 7. Royal Stoa.
    room(kStoa);
    page::setUpFigure(cast.citizen, kCast[page::kJeremiah], cast);
    castfigures[page::kJeremiah] = cast.citizen;
    co_await figure(page::kJeremy);
    if (alive.expired()) {
        co_return;
    }
    citizens(0, cast.citizen);

    // 8. Court of the Gentiles.
    room(kGentiles);
    citizens(1, cast.citizen);

    // 9. South Wall.
    roomSouth = room(kSouth);
    citizens(2, cast.citizen);
    // Scenery: the bath waters.
    co_await addBathWaters();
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
    roomWest = room(kWest);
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
    roomNorth = room(kPool);
    // Scenery: the pool's water, the reflecting water and the fountain.
    co_await addPoolWaters();
    if (alive.expired()) {
        co_return;
    }
    co_await addFountain();
    if (alive.expired()) {
        co_return;
    }
    co_await figure(page::kIsiah);
    if (alive.expired()) {
        co_return;
    }
    citizens(6, cast.citizen);

    // 14. Mount of Olives.
    roomOlives = room(kOlives);
    for (size_t i : {page::kSaul, page::kYeshua}) {
        co_await figure(i);
        if (alive.expired()) {
            co_return;
        }
    }
    _horse = co_await figure(page::kHorse);
    if (alive.expired()) {
        co_return;
    }
    // Scenery: the summit's smoke, the Gabriel sprite, the flares, the night light and the scroll.
    co_await addSummitPieces();
    if (alive.expired()) {
        co_return;
    }
    citizens(7, cast.citizen);
}

kit::Future<void> ZarvanePage::State::finishWorld() {
    std::weak_ptr<bool> alive = alive_;

    // The second horn blower.
    kit::console::log("creating shofar2");
    engine::CopyActorOptions copy;
    copy.randomduration = 0.1;
    copy.texture = "assets/actors/shofar/shofar2.jpg";
    _shofar2 = co_await engine::Actor::copyActor(_shofar, copy);
    if (alive.expired()) {
        co_return;
    }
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
    auto target = std::make_shared<lib3d::Object3D>();
    engine::Space::worldToLocalSurfaceObj(target, 7.7, 1.3, 0);
    scene->add(target);
    light->target = target;
    scene->add(light);
    engine::Light::addFlicker(light);
    engine::Light::addNightOnly(light);

    // `players` stays empty: remote players get characters of their own.
    resetYou();

    // The guide, hidden until called.
    copy.texture = "assets/actors/citizen/guide.png";
    _guide = co_await engine::Actor::copyActor(cast.citizen, copy);
    if (alive.expired()) {
        co_return;
    }
    setActorSize(_guide);
    scene->add(_guide);
    _guide->visible = false;
}

} // namespace app
