// The scenery pieces that belong to the rooms: the incense smoke, the altar court's spot light and
// perpetual fire, the bath and pool waters, the reflecting water, and the summit's smoke, Gabriel,
// flares, night light and scroll (whose triggers' listeners are the quest's).
#include "app/page/Scenery.h"

#include "app/page/PageContext.h"
#include "app/page/Placements.h"
#include "app/page/Quest.h"
#include "effects/EffectsState.h"
#include "effects/Flares.h"
#include "effects/Smoke.h"
#include "effects/VolumetricFire.h"
#include "effects/Water.h"
#include "effects/WaterSimple.h"
#include "engine/BaseObject.h"
#include "engine/Light.h"
#include "engine/Space.h"
#include "engine/Sprite.h"
#include "engine/Updateable.h"
#include "kit/Console.h"
#include "lib3d/core/Clock.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"

namespace app::page {

namespace {

// A smoke column placed and scaled as given, added to the scene and to the frame's effects.
kit::Future<void> addSmoke(std::shared_ptr<lib3d::Scene> scene, double x, double y, double height,
                           double scale) {
    auto smoke = std::make_shared<effects::Smoke>();
    std::shared_ptr<lib3d::Object3D> group = co_await smoke->createSmoke();
    engine::Space::worldToLocalSurfaceObjHide(group, x, y, height, 3);
    group->scale().set(scale, scale, scale);
    scene->add(group);
    engine::Updateables::add(smoke);
}

constexpr Spot kIncenseSmoke = {"incense smoke", -0.42, 1.35};

} // namespace

Scenery::Scenery(PageContext& context, Rooms& rooms, Quest& quest, OpenPopup openPopup)
    : hotloadgroup(std::make_shared<lib3d::Group>()), context_(context), rooms_(rooms),
      quest_(quest), openPopup_(std::move(openPopup)) {}

Spot incenseSmokeSpot() {
    return kIncenseSmoke;
}

kit::Future<void> Scenery::addIncenseSmoke() {
    co_await addSmoke(context_.scene, kIncenseSmoke.x, kIncenseSmoke.y, 0.21, 0.00007);
}

void Scenery::addAltarLight() {
    auto light = std::make_shared<lib3d::SpotLight>(kit::Value(int64_t{0xFFFFFF}));
    engine::Space::worldToLocalObj(light, 2.5, 1.3, 7.4);
    light->intensity = 1;
    light->penumbra = 1;
    // The lights get a clock of their own: the flicker reads it every step, and a reading of
    // the frame clock would shorten the frame's next step.
    if (!lightclock) {
        lightclock = std::make_shared<lib3d::Clock>(context_.loop.sharedClock());
    }
    engine::Light::clock() = lightclock;
    engine::Light::addFlicker(light);
    engine::Light::addNightOnly(light);
    context_.scene->add(light);
    _light = light;
}

kit::Future<void> Scenery::addPerpetualFire() {
    kit::Lifetime::Watch alive = context_.alive;
    auto fire = std::make_shared<effects::VolumetricFire>(context_.camera);
    co_await fire->init();
    if (alive.expired()) {
        co_return;
    }
    std::shared_ptr<lib3d::Object3D> mesh = fire->mesh();
    engine::Space::worldToLocalSurfaceObjHide(mesh, 3.29, 0.25, 0.3, 3);
    mesh->scale().set(0.25, 0.25, 0.25);
    context_.scene->add(mesh);
    engine::Updateables::add(fire);
    quest_._fire = fire;
    kit::console::log("added fire");
}

kit::Future<void> Scenery::addBathWaters() {
    effects::WaterSimple::initVertexData();
    auto water = std::make_shared<effects::WaterSimple>();
    std::shared_ptr<lib3d::Mesh> first = water->createWater();
    engine::Space::worldToLocalSurfaceObjHide(first, 5.08, -14.89, 0.05, 3);
    first->scale().set(0.3, 1.0, 0.8);
    context_.scene->add(first);
    engine::Updateables::add(water);
    _bathwater = first;
    // The clones share the first water's plane and material: one update waves all of them.
    struct Place {
        double x;
        double hide;
    };
    for (const Place place : {Place{4.49, 3}, Place{3.91, 35}}) {
        std::shared_ptr<lib3d::Object3D> bath = first->clone(true);
        engine::Space::worldToLocalSurfaceObjHide(bath, place.x, -14.89, 0.05, place.hide);
        context_.scene->add(bath);
    }
    co_return;
}

kit::Future<void> Scenery::addPoolWaters(double viewWidth, double viewHeight) {
    if (_bathwater) {
        std::shared_ptr<lib3d::Object3D> pool = _bathwater->clone(true);
        engine::Space::worldToLocalSurfaceObjHide(pool, 8.1, 14.8, 0.7, 7);
        pool->scale().set(3.0, 1.0, 1.2);
        context_.scene->add(pool);
    }
    // The refraction pass sizes its target by the view in physical pixels.
    effects::EffectsState& effectsState = effects::Effects::state();
    if (effectsState.windowWidth <= 0 || effectsState.windowHeight <= 0) {
        effectsState.windowWidth = viewWidth;
        effectsState.windowHeight = viewHeight;
    }
    effects::WaterOptions options;
    options.color = lib3d::Color(0.25, 0.3, 0.35);
    options.scale = 80;
    options.flowDirection = lib3d::Vector2(0.1, 0.1);
    options.textureWidth = 256;
    options.textureHeight = 256;
    options.reflectivity = 0.0;
    options.clipBias = 3.0;
    std::shared_ptr<effects::Water> water =
            effects::Water::create(std::make_shared<lib3d::PlaneGeometry>(20, 20), options);
    engine::Space::worldToLocalSurfaceObjHide(water, 5.7, 19.89, 0.1, 7);
    water->scale().set(0.08, 0.085, 1.0);
    // Flat on the ground at heading -16.
    engine::Space::setTurnPitchRoll(water, -16, 0, 90);
    context_.scene->add(water);
    co_return;
}

kit::Future<void> Scenery::addSummitPieces() {
    kit::Lifetime::Watch alive = context_.alive;
    co_await addSmoke(context_.scene, 59.2, 1.01, 0, 0.0004);
    if (alive.expired()) {
        co_return;
    }

    std::shared_ptr<lib3d::Object3D> gabriel = co_await engine::Sprite::loadSprite(
            "assets/textures/gabriel.png", 0.5, 0.4, {.ambient = false});
    if (alive.expired()) {
        co_return;
    }
    engine::Space::worldToLocalSurfaceObj(gabriel, 59.2, 1.01, 5);
    gabriel->visible = false;
    context_.scene->add(gabriel);
    // Tested while hidden: Gabriel shows himself through it.
    engine::BaseObject::setDistanceTrigger(gabriel, {.dist = 1.6, .ignoreifhidden = false});

    effects::Flares flares;
    std::shared_ptr<lib3d::Object3D> glows = co_await flares.createFlares();
    if (alive.expired()) {
        co_return;
    }
    engine::Space::worldToLocalSurfaceObj(glows, 59.7, 1.01, 5);
    glows->scale().set(0.05, 0.05, 0.05);
    glows->visible = false;
    context_.scene->add(glows);

    auto night = std::make_shared<lib3d::PointLight>(kit::Value(int64_t{0xFFFFFF}));
    engine::Space::worldToLocalSurfaceObjHide(night, 59.2, 1.01, 0.5, 7);
    night->intensity = 0.5;
    night->penumbra = 1;
    engine::Light::addFlicker(night);
    engine::Light::addNightOnly(night);
    context_.scene->add(night);

    std::shared_ptr<lib3d::Object3D> scroll = co_await engine::Sprite::loadSprite(
            "assets/textures/torah.png", 0.08, 0.08, {.ambient = false});
    if (alive.expired()) {
        co_return;
    }
    engine::Space::worldToLocalSurfaceObj(scroll, 59.2, 1.01, 0.5);
    scroll->visible = false;
    context_.scene->add(scroll);
    // Tested only while shown, so it cannot be taken before Gabriel hands it over.
    engine::BaseObject::setDistanceTrigger(scroll, {.dist = 0.2});
    quest_.addGabrielTrigger(gabriel, glows, scroll);
    quest_.addScrollTrigger(scroll);
}

} // namespace app::page
