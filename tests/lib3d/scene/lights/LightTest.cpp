/*
 * Checks how lights start out, copy, clone and drive their shadows, down to exact numbers. A light
 * holds a shadow, and the shadow holds a camera; updateMatrices places that camera from world
 * matrices computed earlier, so the tests set positions, call updateMatrixWorld and only then fit
 * the shadow. Results are read back from the camera's world matrix, its projection settings and
 * shadowMatrix. Pointer comparisons run through the tests because ownership is part of what they
 * pin: which colours, targets, maps and cameras are shared and which are new.
 */
#include "lib3d/lights/Light.h"

#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
namespace {

// Counts projection rebuilds, so a test can tell a refit from a steady frame.
class CountingCamera : public PerspectiveCamera {
public:
    using PerspectiveCamera::PerspectiveCamera;
    int rebuilds = 0;
    // Counts first, then does the real rebuild, so the camera stays usable. A virtual call made
    // while the base constructor runs does not reach this override, so construction adds nothing
    // to the count.
    void updateProjectionMatrix() override {
        ++rebuilds;
        PerspectiveCamera::updateProjectionMatrix();
    }
};

// Takes the local z axis from elements 8 to 10 of the column-major world matrix and negates it,
// because a camera looks down its own negative z. The result has unit length only if the matrix
// carries no scale.
Vector3 lookDirection(const Object3D& camera) {
    const auto& e = camera.matrixWorld.elements;
    return Vector3(-e[8], -e[9], -e[10]);
}

// Compares by component with an absolute tolerance, so callers can loosen it where a rotation is
// only approximately on axis.
void expectNear(const Vector3& v, const Vector3& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Pins the constructor defaults. The optional fields matter as much as the values: an unset
// distance, decay, target or shadow is a distinct state that other code can test for, not a zero.
TEST(Light, KindsStartWithTheirOwnValues) {
    SpotLight spot(0xffffff);
    EXPECT_EQ(spot.type, "SpotLight");
    // The angle is pi / 3, or 60 degrees, measured from the axis to the edge of the cone; the
    // shadow test below sees it doubled as a field of view.
    EXPECT_EQ(*spot.angle, 1.0471975511965976);
    EXPECT_EQ(*spot.penumbra, 0);
    EXPECT_EQ(*spot.decay, 1);
    EXPECT_FALSE(spot.distance);
    EXPECT_EQ(spot.position(), Vector3(0, 1, 0));
    EXPECT_EQ(spot.matrix.elements[13], 1); // the matrix follows the move at once
    ASSERT_TRUE(spot.target);
    EXPECT_EQ(spot.target->position(), Vector3(0, 0, 0));
    EXPECT_TRUE(std::dynamic_pointer_cast<SpotLightShadow>(spot.shadow));

    DirectionalLight directional(0xffffff);
    EXPECT_EQ(directional.position(), Vector3(0, 1, 0));
    EXPECT_TRUE(directional.target);
    EXPECT_FALSE(directional.decay);
    EXPECT_TRUE(std::dynamic_pointer_cast<OrthographicCamera>(directional.shadow->camera));

    PointLight point(0xff0000);
    EXPECT_EQ(*point.decay, 1);
    EXPECT_FALSE(point.target);
    // One viewport for each of the six directions a point light has to cover.
    EXPECT_EQ(point.shadow->viewportCount, 6);

    AmbientLight ambient(0x666666);
    EXPECT_EQ(ambient.type, "AmbientLight");
    EXPECT_FALSE(ambient.shadow);
    EXPECT_EQ(ambient.intensity, 1);
    EXPECT_EQ(ambient.color().getHex(), 0x666666);
}

// A colour object handed to the constructor is adopted, not copied, so changing it later also
// changes the light. Strings and fractional numbers are refused with a TypeError.
TEST(Light, ColourIsSharedOrMadeOrRefused) {
    auto colour = std::make_shared<Color>(0.2, 0.4, 0.6);
    PointLight shared{kit::Value(colour)};
    EXPECT_EQ(shared.colorPtr(), colour);

    try {
        PointLight bad{kit::Value("red")};
        FAIL() << "expected a TypeError";
    } catch (const kit::TypeError& e) {
        // The trailing space belongs to the pinned message, and the comparison is exact.
        EXPECT_STREQ(e.what(), "Light init color type is not support red ");
    }
    EXPECT_THROW(PointLight{kit::Value(0.5)}, kit::TypeError);
}

TEST(Light, PropertiesByName) {
    PointLight light(0xffffff);
    light.setProperty("intensity", 0.5);
    EXPECT_EQ(light.getProperty("intensity").asDouble(), 0.5);
    EXPECT_EQ(light.getProperty("color").get<Color>(), light.colorPtr());
    EXPECT_EQ(light.getProperty("visible").asBool(), true);
    light.setProperty("visible", false);
    EXPECT_FALSE(light.visible);
    // An integer is refused even though the field is numeric: the property takes a double, and
    // there is no silent conversion.
    EXPECT_THROW(light.setProperty("intensity", 1), kit::TypeError);
    EXPECT_THROW(light.setProperty("intensity", "bright"), kit::TypeError);
    // Both refused writes left the earlier value in place.
    EXPECT_EQ(light.intensity, 0.5);
    try {
        light.getProperty("distance");
        FAIL() << "expected an error";
    } catch (const kit::Error& e) {
        EXPECT_STREQ(
                e.what(),
                "Object3D.getProperty type: PointLight propertyName: distance is not support ");
    }
}

// Besides colour and intensity, the position set on the source arrives too, while range, target
// and children stay the receiver's. The source gets a distance and a child precisely so that their
// absence afterwards proves something.
TEST(Light, CopyTakesColourAndIntensityOnly) {
    SpotLight source(0x336699);
    source.intensity = 3;
    source.distance = 40;
    source.add(std::make_shared<Object3D>());
    source.position().set(1, 2, 3);
    SpotLight light(0xffffff);
    const auto ownColour = light.colorPtr();
    const auto ownTarget = light.target;
    light.copy(source);
    // The colour value is written into the receiver's existing object, so pointers taken before
    // the copy still refer to the light's colour.
    EXPECT_EQ(light.colorPtr(), ownColour);
    EXPECT_EQ(light.color(), source.color());
    EXPECT_EQ(light.intensity, 3);
    EXPECT_FALSE(light.distance);
    EXPECT_EQ(light.target, ownTarget);
    EXPECT_EQ(light.position(), Vector3(1, 2, 3));
    EXPECT_TRUE(light.children().empty());
    // A plain Object3D has no colour or intensity to give, so it is rejected as a source.
    EXPECT_THROW(light.copy(Object3D()), kit::TypeError);
}

// Unlike copy, clone carries distance, angle, penumbra and decay. The values set here all differ
// from the defaults, so a forgotten field would show.
TEST(Light, KindsCloneIntoTheirKindWithRangeConeAndAnOwnTarget) {
    SpotLight spot(0x336699);
    spot.intensity = 3;
    spot.distance = 40;
    spot.angle = 0.5;
    spot.penumbra = 0.25;
    spot.decay = 2;
    spot.name = "beam";
    spot.target->position().set(0, 0, -1);
    // Parenting the target to the light is what brings it into the clone: the children are cloned,
    // and the clone then aims at its own copy of that child.
    spot.add(spot.target);
    const auto clone = std::dynamic_pointer_cast<SpotLight>(spot.clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->name, "beam");
    EXPECT_EQ(clone->color(), spot.color());
    EXPECT_NE(clone->colorPtr(), spot.colorPtr());
    EXPECT_EQ(clone->intensity, 3);
    EXPECT_EQ(clone->distance, 40.0);
    EXPECT_EQ(clone->angle, 0.5);
    EXPECT_EQ(clone->penumbra, 0.25);
    EXPECT_EQ(clone->decay, 2.0);
    ASSERT_EQ(clone->children().size(), 1u);
    EXPECT_EQ(clone->children()[0], clone->target) << "the clone aims by a child of its own";
    EXPECT_NE(clone->target, spot.target);
    EXPECT_EQ(clone->target->position(), Vector3(0, 0, -1));

    // A target outside the light stays the clone's own default.
    DirectionalLight sun(0xffffff);
    const auto sunClone = sun.clone();
    EXPECT_EQ(sunClone->type, "DirectionalLight");
    EXPECT_TRUE(sunClone->children().empty());
    EXPECT_EQ(PointLight(0xffffff).clone()->type, "PointLight");
    EXPECT_EQ(AmbientLight(0x666666).clone()->type, "AmbientLight");
}

// Fitting takes the field of view from the cone angle, the aspect from the map size and the far
// plane from the distance. The projection is rebuilt only when one of these differs from what the
// camera already has.
TEST(LightShadow, SpotShadowFitsTheConeOnceUntilItChanges) {
    SpotLight defaults(0xffffff);
    defaults.updateMatrixWorld();
    defaults.shadow->updateMatrices(defaults, 0);
    // Twice the cone angle in degrees: 2 * 60 gives 120, less the floating-point rounding that the
    // literal keeps.
    EXPECT_EQ(defaults.shadow->camera->fov(), 119.99999999999999);
    // With no distance set, the camera's far plane is left as it was.
    EXPECT_EQ(defaults.shadow->camera->far(), 500);

    SpotLight light(0xffffff);
    auto camera = std::make_shared<CountingCamera>(50, 1, 0.5, 500);
    light.shadow->camera = camera;
    light.angle = 0.5;
    light.distance = 30;
    light.shadow->mapSize.set(1024, 512);
    light.updateMatrixWorld();

    light.shadow->updateMatrices(light, 0);
    // 2 * 0.5 radians is 1 radian, or about 57.3 degrees; the aspect on the next line is 1024 /
    // 512 = 2.
    EXPECT_EQ(camera->fov(), 57.29577951308232);
    EXPECT_EQ(camera->aspect(), 2);
    EXPECT_EQ(camera->far(), 30);
    EXPECT_EQ(camera->near(), 0.5);
    // Field of view, aspect and far plane all changed, yet they cost a single rebuild.
    EXPECT_EQ(camera->rebuilds, 1);

    light.shadow->updateMatrices(light, 0);
    EXPECT_EQ(camera->rebuilds, 1);

    light.distance = 60;
    light.shadow->updateMatrices(light, 0);
    EXPECT_EQ(camera->rebuilds, 2);
    EXPECT_EQ(camera->far(), 60);
}

// Renders six directions into tiles of one map. The map measures 2048 by 1024, which is four
// columns by two rows of 512 tiles, so two of the eight cells, at (0, 0) and (1024, 0), stay
// unused.
TEST(LightShadow, PointShadowFacesAndViewports) {
    PointLight light(0xffffff);
    light.distance = 1.2;
    light.position().set(2, 3, 4);
    light.updateMatrixWorld();
    LightShadow& shadow = *light.shadow;

    // Face order is +x, -x, +z, -z, +y, -y. The tile origins in xs and ys use the same index, so
    // face 0 sits at (1024, 512); reordering one table without the others breaks the match.
    const std::vector<Vector3> directions = {{1, 0, 0},  {-1, 0, 0}, {0, 0, 1},
                                             {0, 0, -1}, {0, 1, 0},  {0, -1, 0}};
    const std::vector<int64_t> xs = {1024, 0, 1536, 512, 1536, 512};
    const std::vector<int64_t> ys = {512, 512, 512, 512, 0, 0};
    EXPECT_EQ(shadow.mapSize.x * shadow.frameExtent.x, 2048);
    EXPECT_EQ(shadow.mapSize.y * shadow.frameExtent.y, 1024);
    ASSERT_EQ(shadow.viewports.size(), 6u);
    for (int64_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Vector4& v = shadow.viewports[i];
        EXPECT_EQ(v.x.toDouble() * shadow.mapSize.x, xs[i]);
        EXPECT_EQ(v.y.toDouble() * shadow.mapSize.y, ys[i]);
        EXPECT_EQ(v.z.toDouble() * shadow.mapSize.x, 512);
        EXPECT_EQ(v.w.toDouble() * shadow.mapSize.y, 512);

        shadow.updateMatrices(light, i);
        EXPECT_EQ(shadow.camera->far(), 1.2);
        expectNear(lookDirection(*shadow.camera), directions[i]);
        // The light's own world position must land on the origin whichever face was fitted last.
        Vector3 p(2, 3, 4);
        expectNear(p.applyMatrix4(shadow.shadowMatrix), Vector3(0, 0, 0));
    }
    // Face 4 looks up with (0, 0, 1) as its up vector.
    shadow.updateMatrices(light, 4);
    EXPECT_EQ(shadow.camera->upDirection(), Vector3(0, 0, 1));
    // Valid faces are 0 to 5, so the first index past the end is refused.
    EXPECT_THROW(shadow.updateMatrices(light, 6), kit::RangeError);
}

TEST(LightShadow, DirectionalShadowMapsTheViewCentreToOneHalf) {
    struct Case {
        std::string name;
        Vector3 position;
        Vector3 target;
    };
    const std::vector<Case> cases = {
            {"defaults: straight down", {0, 1, 0}, {0, 0, 0}},
            {"oblique", {30, 40, -10}, {-5, 0, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectionalLight light(0xffffff);
        light.position().copy(c.position);
        light.target->position().copy(c.target);
        // The target is not a child of the light, so its world matrix needs an update of its own
        // before the shadow reads it.
        light.updateMatrixWorld();
        light.target->updateMatrixWorld();
        light.shadow->updateMatrices(light, 0);

        Camera& camera = *light.shadow->camera;
        Vector3 eye;
        eye.setFromMatrixPosition(camera.matrixWorld);
        expectNear(eye, c.position, 1e-5);
        Vector3 expectedLook = c.target;
        expectedLook.sub(c.position).normalize();
        // Looking along the up vector, the look-at rotation nudges the axis by 1e-4.
        expectNear(lookDirection(camera), expectedLook, 2e-4);

        // The centre of the view volume in world space: device coordinates (0, 0, 0) unprojected.
        Vector3 centre(0, 0, 0);
        unproject(centre, camera);
        // Device coordinates run from -1 to 1 and shadow map coordinates from 0 to 1, so the
        // centre moves from 0 to 0 * 0.5 + 0.5 = 0.5 on each axis.
        expectNear(centre.applyMatrix4(light.shadow->shadowMatrix), Vector3(0.5, 0.5, 0.5), 1e-4);
    }
}

TEST(LightShadow, AimsAtTheTargetsLastWorldMatrix) {
    DirectionalLight light(0xffffff);
    light.updateMatrixWorld();
    light.target->position().set(100, 0, 0); // not in a scene: its world matrix stays at the origin
    light.shadow->updateMatrices(light, 0);
    // The target's position has changed but its world matrix has not, so the light at (0, 1, 0)
    // still aims straight down.
    expectNear(lookDirection(*light.shadow->camera), Vector3(0, -1, 0), 2e-4);

    light.target->updateMatrixWorld();
    light.shadow->updateMatrices(light, 0);
    // Target (100, 0, 0) minus light (0, 1, 0), normalised below.
    Vector3 expected(100, -1, 0);
    expectNear(lookDirection(*light.shadow->camera), expected.normalize());
}

TEST(LightShadow, CloneIsAPlainSingleViewportShadow) {
    PointLight light(0xffffff);
    light.shadow->mapSize.set(256, 128);
    light.shadow->bias = 0.25;
    auto clone = light.shadow->clone();
    // The clone loses the point light's special kind: it keeps map size and bias but falls back to
    // one viewport and a 1 by 1 frame.
    EXPECT_EQ(typeid(*clone), typeid(LightShadow));
    EXPECT_EQ(clone->viewportCount, 1);
    EXPECT_EQ(clone->viewports.size(), 1u);
    EXPECT_EQ(clone->frameExtent, Vector2(1, 1));
    EXPECT_EQ(clone->mapSize, Vector2(256, 128));
    EXPECT_EQ(clone->bias, 0.25);
    auto camera = std::dynamic_pointer_cast<PerspectiveCamera>(clone->camera);
    ASSERT_TRUE(camera);
    EXPECT_NE(camera, light.shadow->camera);
    EXPECT_EQ(camera->fov(), 90);
    EXPECT_EQ(camera->projectionMatrix, light.shadow->camera->projectionMatrix);

    DirectionalLight directional(0xffffff);
    auto plain = directional.shadow->clone();
    // An orthographic camera comes back as a base Camera that still carries the projection matrix,
    // so code using the clone must not expect orthographic fields.
    EXPECT_EQ(plain->camera->type, "Camera");
    EXPECT_EQ(plain->camera->projectionMatrix, directional.shadow->camera->projectionMatrix);

    // A shadow without camera cannot aim.
    auto empty = std::make_shared<LightShadow>(nullptr);
    EXPECT_FALSE(empty->clone()->camera);
    EXPECT_THROW(empty->updateMatrices(directional, 0), kit::StateError);
}

TEST(LightShadow, DisposeReleasesTheMapsWhenPresent) {
    SpotLight light(0xffffff);
    light.dispose(); // never got a map: nothing happens

    std::vector<std::string> events;
    auto map = std::make_shared<RenderTarget>(std::make_shared<Texture>());
    map->addEventListener("dispose", [&](Event&) { events.push_back("map"); });
    map->texture->addEventListener("dispose", [&](Event&) { events.push_back("map texture"); });
    auto second = std::make_shared<RenderTarget>();
    second->addEventListener("dispose", [&](Event&) { events.push_back("second map"); });
    light.shadow->map = map;
    light.shadow->secondMap = second;

    light.dispose();
    // The order is fixed: the first map, its texture, then the second map.
    EXPECT_EQ(events, (std::vector<std::string>{"map", "map texture", "second map"}));
    // Disposing does not clear the pointer, so the shadow still holds the disposed map.
    EXPECT_EQ(light.shadow->map, map);
    // Disposing again repeats both steps.
    events.clear();
    map->dispose();
    EXPECT_EQ(events, (std::vector<std::string>{"map", "map texture"}));

    // An ambient light has no shadow, and dispose has to cope with that.
    AmbientLight ambient(0x666666);
    ambient.dispose();
}

} // namespace
} // namespace lib3d
