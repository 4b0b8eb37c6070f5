// The light state: one table of setups and view passes, each row a small scene of lights and what
// the state must hold afterwards; then the sharing that material uniforms rely on.
#include "lib3d/renderers/webgl/WebGLLights.h"

#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/renderers/shaders/UniformsLib.h"
#include "lib3d/textures/RenderTarget.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace lib3d {
namespace {

using kit::Value;
using Lights = std::vector<std::shared_ptr<Light>>;
// Each test builds a small list of lights, passes it to WebGLLights::setup() and reads the
// resulting state. setup() sorts the list, fills one record per light and takes the counts;
// setupView() then turns positions and directions into view space and depends on a setup of the
// same lights. The state's lists refer to cached records rather than copies, so a uniform that
// holds such a list sees later changes. The version moves when the counts do, and it is drawn from
// a static counter shared by all instances, so the tests compare it with an earlier reading and
// not with fixed numbers.
constexpr double kPi = std::numbers::pi;

// Returns the light as its base type, so that lights of different kinds fit in one list. Intensity
// is left at the default, and tests that need another value set it themselves.
template <class L>
std::shared_ptr<Light> make(const char* name, bool castShadow = false, int64_t colour = 0xffffff) {
    auto light = std::make_shared<L>(Value(colour));
    light->name = name;
    light->castShadow = castShadow;
    return light;
}

// Fails loudly instead of dereferencing null: a bad position throws from at(), and an entry of
// another kind throws here. The reference stays valid as long as the list or a cache holds the
// record.
template <class Record>
Record& at(const std::shared_ptr<kit::SharedList>& list, size_t i) {
    auto record = list->items.at(i).get<Record>();
    if (!record) {
        throw std::runtime_error("not a record of the expected kind");
    }
    return *record;
}

// Setting the position alone would leave the world matrix at its old value, so it is updated here
// as well.
void place(Object3D& node, double x, double y, double z) {
    node.position().set(x, y, z);
    node.updateMatrixWorld();
}

void expectNear(const math::Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
}

// One row of the table. The check gets a WebGLLights of its own, while the static version counter
// carries over from row to row.
struct Case {
    const char* name;
    std::function<void(WebGLLights&)> check;
};

TEST(WebGLLights, SetupAndSetupView) {
    const Case cases[] = {
            {"an empty list takes a version once and keeps it",
             [](WebGLLights& lights) {
                 // The counter holds the version that will be given out next, so the first setup
                 // takes exactly this value and moves the counter on by one.
                 const int64_t before = LightState::nextVersion;
                 Lights none;
                 lights.setup(none);
                 EXPECT_EQ(lights.state.version, before);
                 EXPECT_EQ(LightState::nextVersion - before, 1);
                 EXPECT_EQ(lights.state.hash, (LightCounts{0, 0, 0, 0, 0, 0, 0, 0}));
                 EXPECT_TRUE(lights.state.directional->items.empty());
                 // The probe list has nine entries even when there is no light at all, unlike the
                 // directional list, which is empty.
                 EXPECT_EQ(lights.state.probe->items.size(), 9u);
                 // The counts are the same as before, so the second setup takes no version.
                 lights.setup(none);
                 EXPECT_EQ(lights.state.version, before);
                 EXPECT_EQ(LightState::nextVersion - before, 1);
             }},
            {"no setup takes the version of a state never set up",
             [](WebGLLights& lights) {
                 const int64_t before = LightState::nextVersion;
                 // The process's first setup, as the first frame of a program makes it.
                 LightState::resetVersionCounter();
                 // Read before the setup. If the first version handed out were equal to it, a
                 // state that was never set up could not be told from one that was.
                 const int64_t neverSetUp = lights.state.version;
                 Lights none;
                 lights.setup(none);
                 EXPECT_NE(lights.state.version, neverSetUp);
                 // The counter was wound back above. Taking the larger value keeps versions that
                 // were already given out from being given out again.
                 LightState::nextVersion = std::max(before, LightState::nextVersion);
             }},
            {"shadow casters move to the front in place",
             [](WebGLLights& lights) {
                 auto a = make<PointLight>("A");
                 auto b = make<DirectionalLight>("B", true);
                 Lights list{a, b};
                 // setup() reorders the caller's own vector: {A, B} comes back as {B, A}, because
                 // only B casts a shadow.
                 lights.setup(list);
                 EXPECT_EQ(list, (Lights{b, a}));
             }},
            {"shadow entries line up across the four lists",
             [](WebGLLights& lights) {
                 auto first = make<DirectionalLight>("first");
                 auto second = make<DirectionalLight>("second", true);
                 Lights list{first, second};
                 lights.setup(list);
                 const LightState& s = lights.state;
                 ASSERT_EQ(s.directional->items.size(), 2u);
                 // The second light casts the shadow and so takes place 0. The addresses are
                 // compared, which shows that the list holds the cache's record itself.
                 EXPECT_EQ(&at<DirectionalLightUniforms>(s.directional, 0),
                           lights.cache.get(*second).get());
                 EXPECT_EQ(&at<DirectionalLightUniforms>(s.directional, 1),
                           lights.cache.get(*first).get());
                 ASSERT_EQ(s.directionalShadow->items.size(), 1u);
                 EXPECT_EQ(&at<LightShadowUniforms>(s.directionalShadow, 0),
                           lights.shadowCache.get(*second).get());
                 ASSERT_EQ(s.directionalShadowMap->items.size(), 1u);
                 // A light whose map does not exist yet still takes up an entry, a null one.
                 // Leaving it out would shift the maps of the lights behind it against their
                 // matrices.
                 EXPECT_TRUE(s.directionalShadowMap->items[0].isNull()) << "no map made yet";
                 ASSERT_EQ(s.directionalShadowMatrix->items.size(), 1u);
                 EXPECT_EQ(s.directionalShadowMatrix->items[0].identity(),
                           &second->shadow->shadowMatrix)
                         << "the shadow's own matrix, not a copy";
                 EXPECT_EQ(at<LightShadowUniforms>(s.directionalShadow, 0).shadowMapSize.get(),
                           &second->shadow->mapSize);
                 // One shadow caster and one plain light.
                 EXPECT_EQ(s.hash.directionalLength, 1 + 1);
                 EXPECT_EQ(s.hash.numDirectionalShadows, 1);
             }},
            {"moving castShadow keeps counts and version, not entries",
             [](WebGLLights& lights) {
                 auto first = make<DirectionalLight>("first");
                 auto second = make<DirectionalLight>("second", true);
                 Lights list{first, second};
                 lights.setup(list);
                 const int64_t version = lights.state.version;
                 const LightCounts counts = lights.state.hash;
                 // The totals stay at two lights with one shadow, but the sort now puts the other
                 // light in front. An equal version therefore says nothing about which light sits
                 // at which place; readers have to go through the lists.
                 second->castShadow = false;
                 first->castShadow = true;
                 lights.setup(list);
                 EXPECT_EQ(lights.state.version, version);
                 EXPECT_EQ(lights.state.hash, counts);
                 EXPECT_EQ(&at<DirectionalLightUniforms>(lights.state.directional, 0),
                           lights.cache.get(*first).get());
                 EXPECT_EQ(lights.state.directionalShadowMatrix->items[0].identity(),
                           &first->shadow->shadowMatrix);
             }},
            {"ambient colour times intensity times pi, summed",
             [](WebGLLights& lights) {
                 auto one = make<AmbientLight>("one");
                 one->intensity = 0.5;
                 Lights list{one};
                 lights.setup(list);
                 for (const Value& c : lights.state.ambient->items) {
                     // White at intensity 0.5 gives 0.5 * pi in each channel.
                     EXPECT_DOUBLE_EQ(c.asDouble(), kPi / 2);
                 }
                 auto two = make<AmbientLight>("two");
                 two->intensity = 0.5;
                 list.push_back(two);
                 lights.setup(list);
                 for (const Value& c : lights.state.ambient->items) {
                     // Two lights at 0.5 give (0.5 + 0.5) * pi. The sum starts from zero in each
                     // setup; carrying over the first result would give 1.5 * pi.
                     EXPECT_DOUBLE_EQ(c.asDouble(), kPi);
                 }
             }},
            {"a shadow map once made is listed by its texture",
             [](WebGLLights& lights) {
                 auto spot = make<SpotLight>("spot", true);
                 auto texture = std::make_shared<Texture>();
                 spot->shadow->map = std::make_shared<RenderTarget>(texture);
                 Lights list{spot};
                 lights.setup(list);
                 // The list takes the texture inside the render target, not the target.
                 EXPECT_EQ(lights.state.spotShadowMap->items.at(0).get<Texture>(), texture);
                 EXPECT_EQ(lights.state.hash.numSpotShadows, 1);
             }},
            {"a light of another type fails and leaves counts and version",
             [](WebGLLights& lights) {
                 Lights list{make<PointLight>("p")};
                 lights.setup(list);
                 const int64_t version = lights.state.version;
                 const LightCounts counts = lights.state.hash;
                 auto other = std::make_shared<Light>(Value(0xffffff));
                 // The light of the unknown kind sits behind two valid ones, and still the version
                 // and counts of the last good setup must survive the failure.
                 list.push_back(make<PointLight>("q"));
                 list.push_back(other);
                 try {
                     lights.setup(list);
                     ADD_FAILURE() << "no error";
                 } catch (const kit::ArgumentError& e) {
                     // The message is compared whole, with its spaces and dots, and names the type
                     // of the offending light.
                     EXPECT_EQ(std::string(e.what()),
                               " WebGLLigts type: Light is not support ..... ");
                 }
                 EXPECT_EQ(lights.state.version, version);
                 EXPECT_EQ(lights.state.hash, counts);
             }},
            {"colours, distances and cone of point and spot lights",
             [](WebGLLights& lights) {
                 auto point = make<PointLight>("point", false, 0xff0000);
                 point->intensity = 2;
                 auto spot = make<SpotLight>("spot");
                 auto far = make<PointLight>("far");
                 far->distance = 5.0;
                 place(*spot, 1, 2, 3);
                 Lights list{point, spot, far};
                 lights.setup(list);
                 auto& p = at<PointLightUniforms>(lights.state.point, 0);
                 // Full red is 1, times intensity 2, times pi. The point light has no distance
                 // set, which is written as 0.
                 EXPECT_DOUBLE_EQ(p.color.r, 2 * kPi);
                 EXPECT_EQ(p.color.g, 0.0);
                 EXPECT_EQ(p.distance, 0.0);
                 // The light is third in the list but second among the point lights: each kind has
                 // its own list and its own numbering.
                 EXPECT_EQ(at<PointLightUniforms>(lights.state.point, 1).distance, 5.0);
                 auto& s = at<SpotLightUniforms>(lights.state.spot, 0);
                 // A spot light without a distance has no cut-off, written as 0 like a point light.
                 EXPECT_EQ(s.member("distance"), Value(0.0));
                 // The value has to be a floating-point one; an integer 0 would not do.
                 EXPECT_TRUE(s.member("distance").isDouble());
                 // The default cone is pi / 3 wide and has no soft edge, so both cosines are the
                 // same, 0.5.
                 EXPECT_DOUBLE_EQ(s.coneCos, std::cos(kPi / 3));
                 EXPECT_DOUBLE_EQ(s.penumbraCos, std::cos(kPi / 3));
                 EXPECT_EQ(s.decay, 1.0);
                 // After setup() alone the position is still the one in the world; setupView() has
                 // not run here.
                 expectNear(s.position, 1, 2, 3);
             }},
            {"point shadows carry the shadow camera's range",
             [](WebGLLights& lights) {
                 auto point = make<PointLight>("point", true);
                 Lights list{point};
                 lights.setup(list);
                 auto& sh = at<LightShadowUniforms>(lights.state.pointShadow, 0);
                 // These fields are compared with the shadow camera's own values, and member()
                 // must give the same far value by name.
                 EXPECT_EQ(sh.shadowCameraNear, point->shadow->camera->near());
                 EXPECT_EQ(sh.shadowCameraFar, point->shadow->camera->far());
                 EXPECT_EQ(sh.member("shadowCameraFar"), Value(point->shadow->camera->far()));
                 EXPECT_EQ(sh.member("shadowRadius"), Value(1.0));
             }},
            {"a directional light at (0, 10, 0) aiming at the origin points up",
             [](WebGLLights& lights) {
                 auto light = make<DirectionalLight>("sun");
                 place(*light, 0, 10, 0);
                 place(*light->target, 0, 0, 0);
                 Lights list{light};
                 lights.setup(list);
                 Camera camera;
                 lights.setupView(list, camera);
                 // The direction runs from the target to the light: (0, 10, 0) - (0, 0, 0),
                 // normalised to (0, 1, 0). The camera is unmoved, so view space equals world
                 // space.
                 expectNear(at<DirectionalLightUniforms>(lights.state.directional, 0).direction, 0,
                            1, 0);
             }},
            {"view space positions of point and spot lights",
             [](WebGLLights& lights) {
                 auto point = make<PointLight>("point");
                 auto spot = make<SpotLight>("spot");
                 place(*point, 1, 0, 0);
                 place(*spot, 0, 0, 0);
                 place(*spot->target, 0, 0, -1);
                 Lights list{point, spot};
                 lights.setup(list);
                 Camera camera;
                 place(camera, 0, 0, 5);
                 lights.setupView(list, camera);
                 // The camera stands at z = 5, so the point light at (1, 0, 0) moves to (1, 0, -5)
                 // and the spot light at the origin to (0, 0, -5).
                 expectNear(at<PointLightUniforms>(lights.state.point, 0).position, 1, 0, -5);
                 expectNear(at<SpotLightUniforms>(lights.state.spot, 0).position, 0, 0, -5);
                 // From the target at z = -1 to the light at z = 0 gives (0, 0, 1). A direction is
                 // not affected by where the camera stands.
                 expectNear(at<SpotLightUniforms>(lights.state.spot, 0).direction, 0, 0, 1);
             }},
            {"a view pass over lights the setup has not seen fails cleanly",
             [](WebGLLights& lights) {
                 Lights list{make<DirectionalLight>("late")};
                 // Without a setup the state has no record for this light to write to, and that
                 // has to surface as an error.
                 EXPECT_THROW(lights.setupView(list, Camera()), kit::StateError);
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebGLLights lights;
        c.check(lights);
    }
}

Lights pointLights(size_t n) {
    Lights list;
    for (size_t i = 0; i < n; ++i) {
        list.push_back(make<PointLight>("point"));
    }
    return list;
}

// Point lights are counted in steps of four, spot lights one by one, each count held while the lit
// lights stay within a step below it: the lit counts a walk passes through, the counts the state
// takes for them, and whether the state took a new version.
TEST(WebGLLights, CountsFollowTheLitLightsInSteps) {
    // One row of the walk: the lit lights going in, the counts the state must take, and whether
    // the version moves.
    struct Step {
        size_t points;
        size_t spots;
        int64_t pointCount;
        int64_t spotCount;
        bool newVersion;
    };
    // The order of the rows matters, since a count is held against the one before it. With a point
    // count of 12, 8 lit lights are 12 - 4 and keep it, while 7 fall below and round up to 8. Zero
    // is the exception: no spot light drops a count of 1 to 0, although it is only one step below.
    const Step walk[] = {
            {5, 2, 8, 2, true},    // rounded up to the point step
            {4, 2, 8, 2, false},   // held: one step below
            {7, 3, 8, 3, true},    // a spot light more
            {6, 2, 8, 3, false},   // both held
            {9, 2, 12, 3, true},   // beyond the count: the next step
            {11, 2, 12, 3, false}, //
            {8, 3, 12, 3, false},  // held
            {7, 1, 8, 1, true},    // below a step under the count: down to its step
            {3, 0, 4, 0, true},    //
            {0, 0, 0, 0, true},    // no lit light of a kind: nothing to loop over
            {1, 1, 4, 1, true},    //
    };
    // One instance goes through all the rows, because the held counts live in it.
    WebGLLights lights;
    auto spotLights = [](size_t n) {
        Lights list;
        for (size_t i = 0; i < n; ++i) {
            list.push_back(make<SpotLight>("spot"));
        }
        return list;
    };
    for (const Step& step : walk) {
        SCOPED_TRACE(std::to_string(step.points) + " point and " + std::to_string(step.spots) +
                     " spot lights");
        Lights list = pointLights(step.points);
        const Lights spots = spotLights(step.spots);
        list.insert(list.end(), spots.begin(), spots.end());
        // Reading the static counter is enough to tell whether this setup took a version.
        const int64_t version = LightState::nextVersion;
        lights.setup(list);
        const LightState& s = lights.state;
        EXPECT_EQ(s.hash.pointLength, step.pointCount);
        EXPECT_EQ(s.hash.spotLength, step.spotCount);
        // The list is as long as the count, not as the number of lit lights: 5 point lights give 8
        // entries.
        EXPECT_EQ(static_cast<int64_t>(s.point->items.size()), step.pointCount);
        EXPECT_EQ(static_cast<int64_t>(s.spot->items.size()), step.spotCount);
        EXPECT_EQ(LightState::nextVersion != version, step.newVersion);
    }
}

// The entries past the lit lights hold the unlit records (black, finite, and behind the camera),
// are written again when a light goes, and are no shadow casters.
TEST(WebGLLights, EntriesPastTheLitLightsAreUnlit) {
    WebGLLights lights;
    Lights list = pointLights(3);
    list.front()->castShadow = true;
    list.push_back(make<SpotLight>("spot", true));
    lights.setup(list);
    const LightState& s = lights.state;
    // Three lit lights are rounded up to four entries, so the last one is padding. It must not
    // raise the shadow counts below.
    ASSERT_EQ(s.point->items.size(), 4u);
    EXPECT_EQ(s.point->items[3].get<PointLightUniforms>(), lights.unlitPoint);
    EXPECT_EQ(s.hash.numPointShadows, 1);
    EXPECT_EQ(s.pointShadow->items.size(), 1u);
    EXPECT_EQ(s.hash.numSpotShadows, 1);

    const int64_t version = s.version;
    // The last plain point light goes (the shadow casters were sorted to the front).
    list.pop_back();
    lights.setup(list);
    EXPECT_EQ(s.version, version);
    // Two point lights are left, in places 0 and 1, and the count stays at 4. Place 2 held the
    // light that went, so a stale record there would keep it shining.
    EXPECT_EQ(s.point->items[2].get<PointLightUniforms>(), lights.unlitPoint);
    EXPECT_NE(s.point->items[1].get<PointLightUniforms>(), lights.unlitPoint);

    // Black adds no light. The camera looks along negative z, so a position at positive z cannot
    // coincide with a visible surface point, and the vector from surface to light never has length
    // zero.
    const PointLightUniforms& point = *lights.unlitPoint;
    EXPECT_EQ(point.color, math::Color(0, 0, 0));
    EXPECT_EQ(point.distance, 0.0);
    EXPECT_EQ(point.decay, 0.0);
    EXPECT_GT(point.position.z, 0.0) << "behind the camera";
    const SpotLightUniforms& spot = *lights.unlitSpot;
    EXPECT_EQ(spot.color, math::Color(0, 0, 0));
    EXPECT_GT(spot.position.z, 0.0);
    // A unit direction keeps the angle test finite, and as no cosine exceeds 1, a cone bound of at
    // least 1 leaves nothing inside the cone.
    EXPECT_EQ(spot.direction.length(), 1.0);
    EXPECT_GE(spot.coneCos, 1.0) << "no angle within the cone";
}

// Steps of 1 without holding count the lit lights exactly, as the benchmarks' reference does.
TEST(WebGLLights, ExactStepsCountEveryLight) {
    WebGLLights lights;
    // Set before the first setup. With the default steps, 5 lights would count as 8 and 4 would
    // hold that count; here 4 lights count as 4.
    lights.countSteps = LightCountSteps{1, 1, false};
    for (const size_t n : {5u, 4u, 6u}) {
        Lights list = pointLights(n);
        lights.setup(list);
        EXPECT_EQ(lights.state.hash.pointLength, static_cast<int64_t>(n));
    }
}

TEST(WebGLLights, MaterialRecordsSeeChangesMadeInPlace) {
    WebGLLights lights;
    auto light = make<DirectionalLight>("sun", true);
    Lights list{light};
    lights.setup(list);

    // What the program binding does: the material's copy of the group takes the state's lists.
    Uniforms uniforms = cloneUniforms(*UniformsLib().find("lights"));
    (*uniforms.find("directionalLights"))->value = Value(lights.state.directional);
    (*uniforms.find("directionalShadowMatrix"))->value =
            Value(lights.state.directionalShadowMatrix);
    (*uniforms.find("ambientLightColor"))->value = Value(lights.state.ambient);
    // A reference to the uniform's value, which is not assigned again below. What it shows later
    // has to come through the shared list.
    const Value& held = (*uniforms.find("directionalLights"))->value;
    EXPECT_EQ(held.sharedList(), lights.state.directional.get());

    light->color().setHex(0x00ff00);
    light->shadow->shadowMatrix.elements[12] = 7;
    // Writes the new colour into the same record that the uniform's list already refers to.
    lights.setup(list);
    auto record = held.asList().at(0).get<DirectionalLightUniforms>();
    ASSERT_NE(record, nullptr);
    EXPECT_DOUBLE_EQ(record->color.g, kPi);
    // member() gives access to the field itself and not to a copy, so an uploader that reads by
    // name sees the current colour.
    EXPECT_EQ(record->member("color").get<math::Color>().get(), &record->color);
    const Value& matrices = (*uniforms.find("directionalShadowMatrix"))->value;
    // The list refers to the shadow's own matrix, so the value set on the light shows up here
    // directly.
    EXPECT_EQ(matrices.asList().at(0).get<math::Matrix4>()->elements[12], 7.0f);

    auto ambient = make<AmbientLight>("sky");
    list.push_back(ambient);
    lights.setup(list);
    // The ambient list is filled in place too: the uniform took it before this light existed and
    // now reads 1 * pi.
    EXPECT_DOUBLE_EQ((*uniforms.find("ambientLightColor"))->value.asList()[0].asDouble(), kPi);
}

TEST(WebGLLights, CachesMakeOneRecordPerLightAndKind) {
    UniformsCache cache;
    auto point = make<PointLight>("p");
    auto first = cache.get(*point);
    EXPECT_EQ(cache.get(*point), first);
    EXPECT_NE(std::dynamic_pointer_cast<PointLightUniforms>(first), nullptr);
    // Ambient light has no record of its own, so callers have to expect null for it.
    EXPECT_EQ(cache.get(*make<AmbientLight>("a")), nullptr);
    // The record follows the light's kind, not its type text.
    point->type = "SpotLight";
    EXPECT_EQ(cache.get(*point), first);

    ShadowUniformsCache shadows;
    auto none = shadows.get(*make<AmbientLight>("a"));
    // The shadow cache differs from the light cache here: it returns a record even for a light
    // without a shadow, and that record's members read as null.
    EXPECT_TRUE(none->member("shadowBias").isNull());
    // A directional light's shadow record has no camera range; that member is null here, whereas
    // point shadows fill it in.
    EXPECT_TRUE(shadows.get(*make<DirectionalLight>("d"))->member("shadowCameraNear").isNull());
}

} // namespace
} // namespace lib3d
