// Timed changes on the fake clock: position, surface-following and turn changes, zero and invalid
// durations, delays, the hide and face steps of every tenth update and the ambient recolour.
#include "EngineFixture.h"
#include "engine/Math.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/Texture.h"
#include "engine/Time.h"
#include "kit/Console.h"
#include "lib3d/lights/Light.h"

#include <cmath>
#include <limits>

namespace engine::testing {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A flat world of two halves: height 0 for world x below 10, height 2 from 10 on.
class Timed : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        int v = 1;
        std::string text = objSquare("surface_a", -50, -50, 10, 50, 0, true, v);
        text += objSquare("surface_b", 10, -50, 60, 50, 2, true, v);
        initCamera(10);
        Space::init(parseObj(text), scene);
    }
    // One frame: the clock moves, due timers fire, then the update runs.
    void frame(int64_t ms) {
        advance(ms);
        Space::update();
    }
};

TEST_F(Timed, PlainMoveIsAStraightLineInSceneSpace) {
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::worldToLocalSurfaceObj(obj, 5, 5, 1);         // scene (5, 1, -5)
    Space::worldToLocalSurfaceObjLerp(obj, 15, 5, 1, 2); // to scene (15, 3, -5)
    EXPECT_EQ(obj->extra().find("lerpfromtime")->asInt(), EpochMs);
    EXPECT_EQ(obj->extra().find("lerptotime")->asDouble(), 2);
    EXPECT_EQ(*obj->extra().find("lerpinitialpos")->as<lib3d::Vector3>(), lib3d::Vector3(5, 1, -5));
    EXPECT_EQ(*obj->extra().find("lerpfinalpos")->as<lib3d::Vector3>(), lib3d::Vector3(15, 3, -5));
    frame(1000);
    EXPECT_EQ(obj->position(), lib3d::Vector3(10, 2, -5));
    EXPECT_TRUE(Space::inLerp(*obj));
    frame(1000);
    EXPECT_EQ(obj->position(), lib3d::Vector3(15, 3, -5));
    EXPECT_FALSE(Space::inLerp(*obj));
    // The keys stay after the end.
    EXPECT_TRUE(obj->extra().contains("lerpfinalpos"));
}

TEST_F(Timed, SurfaceMoveKeepsItsHeightAboveTheSurface) {
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::worldToLocalSurfaceObj(obj, 5, 5, 1);
    Space::worldToLocalSurfaceObjLerp(obj, 5, 20, 1, 10);
    ASSERT_TRUE(Space::inLerp(*obj));
    // A surface-following move stops the plain one at once.
    Space::worldToLocalSurfaceOnlyObjLerp(obj, 15, 5, 1, 2);
    EXPECT_FALSE(Space::inLerp(*obj));
    EXPECT_TRUE(Space::inSurfaceLerp(*obj));
    EXPECT_EQ(*obj->extra().find("lerpsurfaceinitialpos")->as<lib3d::Vector3>(),
              lib3d::Vector3(5, 5, 1));
    frame(500); // world x 7.5: over the low half
    EXPECT_EQ(obj->position(), lib3d::Vector3(7.5, 1, -5));
    frame(1000); // world x 12.5: over the high half
    EXPECT_EQ(obj->position(), lib3d::Vector3(12.5, 3, -5));
    frame(500);
    EXPECT_EQ(obj->position(), lib3d::Vector3(15, 3, -5));
    EXPECT_FALSE(Space::inSurfaceLerp(*obj));
}

TEST_F(Timed, TurnsGoTheShortWayRound) {
    struct Row {
        double from, to, initial, target;
    };
    const Row rows[] = {{350, 10, -10, 10},
                        {-180, 90, -180, -270},
                        {10, 350, 10, -10},
                        {90, 180, 90, 180},
                        {0, 0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
        auto obj = std::make_shared<lib3d::Object3D>();
        obj->rotation().setY((-r.from - 180) * std::numbers::pi / 180);
        Space::objTurnLerp(obj, r.to, 1);
        EXPECT_NEAR(obj->extra().find("lerpinitialturn")->asDouble(), r.initial, 1e-9);
        EXPECT_NEAR(obj->extra().find("lerpfinalturn")->asDouble(), r.target, 1e-9);
        frame(500);
        EXPECT_NEAR(Space::getObjTurn(*obj), (r.initial + r.target) / 2, 1e-9);
        frame(500);
        EXPECT_FALSE(Space::inTurnLerp(*obj));
        EXPECT_NEAR(Space::getObjTurn(*obj), Math::standardAngle(r.target), 1e-9);
    }
    // The camera turns through Camera.turn and ends folded.
    Camera::setTurn(350);
    Space::objTurnLerp(camera, 10, 2);
    frame(1000);
    EXPECT_DOUBLE_EQ(Camera::turn(), 0);
    frame(1000);
    EXPECT_DOUBLE_EQ(Camera::turn(), 10);
    // objTurn stops a running turn.
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::objTurnLerp(obj, 90, 5);
    Space::objTurn(obj, 45);
    EXPECT_FALSE(Space::inTurnLerp(*obj));
    frame(1000);
    EXPECT_NEAR(Space::getObjTurn(*obj), 45, 1e-12);
}

TEST_F(Timed, ZeroAndInvalidDurationsEndAtTheNextUpdate) {
    for (double seconds : {0.0, -1.0, NaN, Inf, -Inf}) {
        SCOPED_TRACE(seconds);
        auto obj = std::make_shared<lib3d::Object3D>();
        auto surf = std::make_shared<lib3d::Object3D>();
        auto turner = std::make_shared<lib3d::Object3D>();
        auto fader = mesh(0.25);
        fader->visible = false;
        Space::worldToLocalSurfaceObj(obj, 1, 1, 0);
        Space::worldToLocalSurfaceObjLerp(obj, 15, 5, 1, seconds);
        Space::worldToLocalSurfaceOnlyObjLerp(surf, 12, 5, 0.5, seconds);
        Space::objTurnLerp(turner, 30, seconds);
        Texture::opacityLerp(fader, seconds);
        // The same millisecond.
        Space::update();
        Texture::update();
        EXPECT_EQ(obj->position(), lib3d::Vector3(15, 3, -5));
        EXPECT_EQ(surf->position(), lib3d::Vector3(12, 2.5, -5));
        EXPECT_NEAR(Space::getObjTurn(*turner), 30, 1e-12);
        EXPECT_EQ(Texture::getOpacity(*fader), 1);
        EXPECT_TRUE(fader->visible);
        EXPECT_FALSE(Space::inLerp(*obj) || Space::inSurfaceLerp(*surf) ||
                     Space::inTurnLerp(*turner) || Texture::inLerp(*fader));
    }
}

TEST_F(Timed, DelayedMovesStartAfterTheirSeconds) {
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::worldToLocalSurfaceObj(obj, 0, 0, 0);
    Space::worldToLocalSurfaceObjLerp(obj, 4, 0, 0, 1, 2.0);
    // Nothing is written now; the wait sits in the object's timers.
    EXPECT_FALSE(obj->extra().contains("lerpfromtime"));
    EXPECT_FALSE(Space::inLerp(*obj));
    EXPECT_EQ(obj->extra().find("timers")->asList().size(), 1u);
    frame(1999);
    EXPECT_FALSE(Space::inLerp(*obj));
    frame(1);
    EXPECT_TRUE(Space::inLerp(*obj));
    EXPECT_EQ(obj->extra().find("lerpfromtime")->asInt(), EpochMs + 2000);
    // A fired timer leaves the list.
    EXPECT_TRUE(obj->extra().find("timers")->asList().empty());
    frame(500);
    EXPECT_EQ(obj->position(), lib3d::Vector3(2, 0, 0));
    frame(500);
    EXPECT_EQ(obj->position(), lib3d::Vector3(4, 0, 0));

    // A delayed face turn reads the bearing when it fires.
    auto target = std::make_shared<lib3d::Object3D>();
    Space::faceObjectLerp(obj, target, 1, 1.0);
    target->position().set(4, 0, -3); // world (4, 3): due north of obj
    frame(1000);
    EXPECT_TRUE(Space::inTurnLerp(*obj));
    EXPECT_NEAR(obj->extra().find("lerpfinalturn")->asDouble(), 0, 1e-12);
}

TEST_F(Timed, PlaceBeforeTheCamera) {
    camera->position().set(1, 10, -1); // world (1, 1)
    Camera::setTurn(90);
    const auto p = Space::getPlaceBeforeCameraPos(std::nullopt, 2);
    EXPECT_NEAR(p.x, 3, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    const auto q = Space::getPlaceBeforeCameraPos(1.0, 2);
    EXPECT_NEAR(q.x, 3, 1e-12);
    EXPECT_NEAR(q.y, 0, 1e-12);
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::placeBeforeCamera(obj, 1, 2, 1.0);
    frame(1000);
    EXPECT_NEAR(obj->position().x, 3, 1e-12);
    EXPECT_NEAR(obj->position().z, 0, 1e-12);
    EXPECT_EQ(obj->position().y, 0);
    auto pointer = std::make_shared<lib3d::Object3D>();
    Space::facePointLerp(pointer, -1, 0);
    EXPECT_EQ(pointer->extra().find("lerptotimeturn")->asDouble(), 1);
    EXPECT_NEAR(Math::standardAngle(pointer->extra().find("lerpfinalturn")->asDouble()), 270,
                1e-12);
}

TEST_F(Timed, HideByDistanceAndFadeIn) {
    camera->position().set(0, 10, 0); // world (0, 0)
    struct Row {
        double x, y, dist;
        bool inRange;
    };
    // A square, not a circle; its edge counts as in range.
    const Row rows[] = {{30, 30, 31, true},
                        {31, 0, 31, true},
                        {31.5, 0, 31, false},
                        {0, -32, 31, false},
                        {-30, 30, 31, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        auto obj = mesh();
        obj->visible = !r.inRange;
        Space::worldToLocalSurfaceObjHide(obj, r.x, r.y, 0, r.dist);
        Space::updatecount() = 0;
        Space::update();
        EXPECT_EQ(obj->visible, r.inRange);
        Space::removeObjFromHide(obj);
        EXPECT_FALSE(Space::inHide(*obj));
    }

    // Entering the list twice keeps one entry; no fade time given keeps the earlier one.
    auto fading = mesh(0.8);
    fading->extra().set("configname", "table");
    fading->visible = false;
    Space::worldToLocalSurfaceObjHide(fading, 40, 0, 0, 10, 1.5);
    Space::worldToLocalSurfaceObjHide(fading, 40, 0, 0, 10);
    EXPECT_EQ(fading->extra().find("lerpopacity")->asDouble(), 1.5);
    auto instant = mesh();
    instant->visible = false;
    Space::worldToLocalSurfaceObjHide(instant, 40, 0, 0, 10, 0.0);
    Space::updatecount() = 0;
    Space::update();
    EXPECT_FALSE(fading->visible);
    EXPECT_FALSE(instant->visible);
    // The camera comes near: the instant one shows at once, the other fades in over 1.5 s.
    camera->position().set(35, 10, 0);
    kit::ConsoleCapture console;
    Space::updatecount() = 10;
    Space::update();
    EXPECT_TRUE(instant->visible);
    EXPECT_FALSE(fading->visible);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"get init", "mmm1"}));
    EXPECT_EQ(fading->extra().find("lerpinitialopacityfirst")->asDouble(), 0.8);
    EXPECT_EQ(fading->extra().find("lerpinitialopacity")->asDouble(), 0);
    advance(750);
    Texture::update();
    EXPECT_TRUE(fading->visible);
    EXPECT_DOUBLE_EQ(Texture::getOpacity(*fading), 0.5);
    advance(750);
    Texture::update();
    EXPECT_EQ(Texture::getOpacity(*fading), 1);
    EXPECT_FALSE(Texture::inLerp(*fading));
    // Only every tenth update hides.
    camera->position().set(0, 10, 0);
    Space::updatecount() = 11;
    Space::update();
    EXPECT_TRUE(instant->visible);
}

TEST_F(Timed, FaceStepRunsAfterTheHideStepEveryTenthUpdate) {
    auto target = std::make_shared<lib3d::Object3D>();
    target->position().set(10, 0, 0); // world (10, 0): bearing 90 from the origin
    auto watcher = std::make_shared<lib3d::Object3D>();
    Space::faceObjectAlways(watcher, target);
    EXPECT_EQ(Space::faceTarget(*watcher), target);
    frame(1000); // count 0: the one-second turn ends here
    frame(40);
    EXPECT_NEAR(Space::getObjTurn(*watcher), 90, 1e-9);
    // The target moves north; the watcher follows on the 10th update only.
    target->position().set(0, 0, -10);
    for (int i = 2; i < 10; ++i) {
        frame(40);
    }
    EXPECT_NEAR(Space::getObjTurn(*watcher), 90, 1e-9);
    frame(40); // count 10
    EXPECT_NEAR(Space::getObjTurn(*watcher), 0, 1e-9);
    // Not while it turns over time.
    target->position().set(-10, 0, 0);
    Space::objTurnLerp(watcher, 180, 100);
    for (int i = 0; i < 10; ++i) {
        frame(40);
    }
    EXPECT_TRUE(Space::inTurnLerp(*watcher));
    EXPECT_LT(Space::getObjTurn(*watcher), 10);
    Space::objTurn(watcher, 0);
    // Hidden by the hide step of the same update: the face step skips it.
    Space::worldToLocalSurfaceObjHide(watcher, 100, 0, 0, 5);
    watcher->visible = true;
    for (int i = 0; i < 10; ++i) {
        frame(40);
    }
    EXPECT_FALSE(watcher->visible);
    EXPECT_NEAR(Space::getObjTurn(*watcher), 0, 1e-9);
    // Removed: it no longer follows.
    Space::removeObjFromHide(watcher);
    watcher->visible = true;
    Space::faceObjectAlwaysRemove(watcher);
    EXPECT_EQ(Space::faceTarget(*watcher), nullptr);
    for (int i = 0; i < 10; ++i) {
        frame(40);
    }
    EXPECT_NEAR(Space::getObjTurn(*watcher), 0, 1e-9);
}

TEST_F(Timed, AmbientRecolourEveryHundredthUpdate) {
    auto light = std::make_shared<lib3d::AmbientLight>(kit::Value(0x808080));
    Time::ambientlight() = light;
    auto group = std::make_shared<lib3d::Group>();
    group->extra().set("ambient", true);
    auto sprite = mesh();
    group->add(sprite);
    auto plain = std::make_shared<lib3d::Group>();
    auto other = mesh();
    plain->add(other);
    scene->add(group);
    scene->add(plain);
    auto material = [](const std::shared_ptr<lib3d::Mesh>& m) {
        return m->material.get<lib3d::Material>();
    };
    EXPECT_EQ(Space::updatecount(), 0);
    Space::update(); // count 0
    EXPECT_EQ(material(sprite)->color, light->colorPtr());
    EXPECT_NE(material(other)->color, light->colorPtr());
    // A new grey: followed on the 100th update, not before.
    light->setColor(std::make_shared<lib3d::Color>(0.3, 0.3, 0.3));
    for (int i = 1; i < 100; ++i) {
        Space::update();
    }
    EXPECT_NE(material(sprite)->color, light->colorPtr());
    Space::update(); // count 100
    EXPECT_EQ(material(sprite)->color, light->colorPtr());
    EXPECT_EQ(Space::updatecount(), 101);
    // Without an ambient light the step does nothing.
    Time::ambientlight() = nullptr;
    Space::updatecount() = 200;
    Space::update();
}

TEST_F(Timed, RemovalsOfWhatIsNotThereDoNothing) {
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::removeObjectFromLerp(obj);
    Space::removeObjFromHide(obj);
    Space::faceObjectAlwaysRemove(obj);
    Space::worldToLocalSurfaceObjLerp(obj, 4, 0, 0, 2);
    Space::removeObjectFromLerp(obj);
    frame(1000);
    EXPECT_EQ(obj->position(), lib3d::Vector3(0, 0, 0));
    // Registering again restarts from where the object is.
    obj->position().set(2, 0, 0);
    Space::worldToLocalSurfaceObjLerp(obj, 4, 0, 0, 2);
    Space::worldToLocalSurfaceObjLerp(obj, 6, 0, 0, 2);
    frame(1000);
    EXPECT_EQ(obj->position(), lib3d::Vector3(4, 0, 0));
}

} // namespace
} // namespace engine::testing
