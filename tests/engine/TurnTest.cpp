// Turn conventions: the camera's heading, objTurn's folded turn with its 180-degree offset, and
// setTurnPitchRoll's orientation; pitch, roll and moves along the surface.
#include "EngineFixture.h"
#include "engine/Space.h"

#include <cmath>
#include <numbers>

namespace engine::testing {
namespace {

constexpr double D = std::numbers::pi / 180;

// The direction the orientation turns the local axis into.
lib3d::Vector3 turned(const lib3d::Quaternion& q, lib3d::Vector3 v) {
    return v.applyQuaternion(q);
}

void expectSameOrientation(const lib3d::Quaternion& a, const lib3d::Quaternion& b) {
    for (const auto& axis :
         {lib3d::Vector3(1, 0, 0), lib3d::Vector3(0, 1, 0), lib3d::Vector3(0, 0, 1)}) {
        const auto p = turned(a, axis), q = turned(b, axis);
        EXPECT_NEAR(p.x, q.x, 1e-12);
        EXPECT_NEAR(p.y, q.y, 1e-12);
        EXPECT_NEAR(p.z, q.z, 1e-12);
    }
}

TEST_F(EngineTest, TurnConventions) {
    initCamera();
    // The camera: objTurn folds, setTurn does not; the rotation follows in "YXZ".
    Space::objTurn(camera, -90);
    EXPECT_EQ(Camera::turn(), 270);
    EXPECT_EQ(Space::getObjTurn(*camera), 270);
    Camera::setTurn(-90);
    EXPECT_EQ(Camera::turn(), -90);
    EXPECT_EQ(camera->rotation().order(), "YXZ");
    EXPECT_DOUBLE_EQ(camera->rotation().y(), 90 * D);
    Camera::setPitch(10);
    EXPECT_DOUBLE_EQ(camera->rotation().x(), 10 * D);
    EXPECT_DOUBLE_EQ(camera->rotation().y(), 90 * D);
    // The camera's turn is Camera.turn whatever its rotation says.
    camera->rotation().setY(1.234);
    EXPECT_EQ(Space::getObjTurn(*camera), -90);

    // Other objects: rotation.y = (-fold(t) - 180) degrees, read back without folding.
    struct Row {
        double turn, rotationY, readBack;
    };
    const Row rows[] = {{0, -180 * D, 0},     {370, -190 * D, 10}, {10, -190 * D, 10},
                        {-90, -450 * D, 270}, {90, -270 * D, 90},  {720, -180 * D, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.turn);
        auto obj = std::make_shared<lib3d::Object3D>();
        obj->rotation().setX(0.25);
        Space::objTurn(obj, r.turn);
        EXPECT_DOUBLE_EQ(obj->rotation().y(), r.rotationY);
        EXPECT_EQ(obj->rotation().x(), 0.25);
        EXPECT_NEAR(Space::getObjTurn(*obj), r.readBack, 1e-12);
    }
    EXPECT_EQ(Space::getObjTurn(lib3d::Object3D()), -180);
    EXPECT_DOUBLE_EQ((-180 * D), -std::numbers::pi);

    // setTurnPitchRoll: the "YXZ" angles (-roll, 360 - turn, -pitch), unfolded.
    auto obj = std::make_shared<lib3d::Object3D>();
    Space::setTurnPitchRoll(obj, -16, 0, 90);
    lib3d::Quaternion expected;
    expected.setFromEuler(lib3d::Euler(-90 * D, 376 * D, 0, "YXZ"));
    expectSameOrientation(obj->quaternion(), expected);
    Space::setTurnPitchRoll(obj, 0, 0, 0);
    expectSameOrientation(obj->quaternion(), lib3d::Quaternion());
    // It faces 180 degrees away from objTurn's object of the same turn.
    auto a = std::make_shared<lib3d::Object3D>();
    auto b = std::make_shared<lib3d::Object3D>();
    Space::objTurn(a, 30);
    Space::setTurnPitchRoll(b, 30, 0, 0);
    const auto fa = turned(a->quaternion(), lib3d::Vector3(0, 0, 1));
    const auto fb = turned(b->quaternion(), lib3d::Vector3(0, 0, 1));
    EXPECT_NEAR(fa.x, -fb.x, 1e-12);
    EXPECT_NEAR(fa.z, -fb.z, 1e-12);

    Space::objPitch(obj, 15);
    EXPECT_DOUBLE_EQ(obj->rotation().x(), 0.2617993877991494);
    Space::objRoll(obj, -90);
    EXPECT_DOUBLE_EQ(obj->rotation().z(), -std::numbers::pi / 2);
}

TEST_F(EngineTest, MovesAlongTheSurface) {
    int v = 1;
    initCamera(10);
    Space::init(parseObj(objSquare("surface", -50, -50, 50, 50, 2, true, v)), scene);
    auto obj = std::make_shared<lib3d::Object3D>();
    obj->position().set(1, 0, -5);
    Space::objForwardSurface(obj, 2, 0.15);
    EXPECT_EQ(obj->position(), lib3d::Vector3(1, 2.15, -3));
    Space::objLeftRightSurface(obj, -1, 0.5);
    EXPECT_EQ(obj->position(), lib3d::Vector3(0, 2.5, -3));
    // A camera looks along -z: a positive distance moves it backwards.
    camera->position().set(0, 10, 0);
    Space::objForwardSurface(camera, 1, Camera::cameraoffset());
    EXPECT_EQ(camera->position(), lib3d::Vector3(0, 2.15, 1));
}

} // namespace
} // namespace engine::testing
