// The time of day (hour, ambient grey, sun and sky) and the engine's lights (night-only, flicker,
// intensity fades) on the fake clock, with a hand-driven frame clock for the flicker.
#include "EngineFixture.h"
#include "engine/Light.h"
#include "engine/Space.h"
#include "engine/Time.h"
#include "kit/Console.h"
#include "lib3d/core/Clock.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"

#include <cmath>
#include <numbers>

namespace engine::testing {
namespace {

// Sets hours and moves a fake clock, then checks what the engine writes to plain scene objects.
// TimeTest hands a sun, a sky and an ambient light to Time::init, after which a valid setTime is
// expected to update them. LightTest never calls init, because the lights need just the stored
// hour and the sun brightness that follows from it. Its tests register lights, set the hour where
// it matters and call frame(), which moves the clock before it runs Light::update.
class TimeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        sun = mesh();
        // Starts hidden so that a visible sun proves a time was applied, and a hidden one proves
        // it was not.
        sun->visible = false;
        sky = std::make_shared<lib3d::ShaderMaterial>();
        // Starts empty, so the pointer match checked later can come only from Time.
        sky->uniforms.set("sunPosition", lib3d::Uniform::of(kit::Value()));
        sky->uniforms.set("opacity", lib3d::Uniform::of(1.0));
        ambient = std::make_shared<lib3d::AmbientLight>(kit::Value(0x666666));
    }

    std::shared_ptr<lib3d::Mesh> sun;
    std::shared_ptr<lib3d::ShaderMaterial> sky;
    std::shared_ptr<lib3d::AmbientLight> ambient;
};

TEST_F(TimeTest, SunBrightnessFollowsTheDay) {
    // Brightness climbs in a straight line from 5 to 10.5 and falls from 18.5 to 21.5: 7.75 gives
    // 2.75 / 5.5 = 0.5, and 20 gives 1.5 / 3 = 0.5. Hours outside the day are not wrapped here: -3
    // would wrap to 21 and 30 to 6, both with some sun, yet both must give 0.
    const std::pair<double, double> cases[] = {{4.9, 0}, {5, 0},    {7.75, 0.5}, {10.5, 1},
                                               {12, 1},  {18.5, 1}, {20, 0.5},   {21.5, 0},
                                               {22, 0},  {-3, 0},   {30, 0}};
    for (const auto& [hour, brightness] : cases) {
        SCOPED_TRACE(hour);
        EXPECT_NEAR(Time::getSunBrightness(hour), brightness, 1e-12);
    }
}

TEST_F(TimeTest, SetTimeLightsTheAmbientPlacesTheSunAndFeedsTheSky) {
    Time::init(sun, sky, ambient);
    struct Case {
        double hour;
        double wrapped;
        double grey;
        double phase;
    };
    // Grey is 0.4 + 0.6 * brightness. The phase is linear between fixed points: -1 at 0:00, -0.5
    // at 7:00, 0 at 12:00, 0.5 at 20:00 and 1 at 24:00, so 23 gives 0.5 + 3 / 8 = 0.875. Phases -1
    // and 1 are a full turn apart, which keeps the sun from jumping at midnight.
    const Case cases[] = {{0, 0, 0.4, -1},           {7, 7, 0.4 + 0.6 * 2 / 5.5, -0.5},
                          {7.75, 7.75, 0.7, -0.425}, {12, 12, 1, 0},
                          {20, 20, 0.7, 0.5},        {25.5, 1.5, 0.4, -1 + 1.5 / 14},
                          {-1, 23, 0.4, 0.875}};
    const double a = -0.8 * std::numbers::pi;
    // Holding the old colour keeps it alive, so a new one cannot get the same address and make the
    // comparison fail by chance.
    std::shared_ptr<lib3d::Color> previous = ambient->colorPtr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        Time::setTime(c.hour);
        EXPECT_NEAR(Time::hour(), c.wrapped, 1e-12);
        EXPECT_NEAR(ambient->color().r, c.grey, 1e-12);
        EXPECT_EQ(ambient->color().g, ambient->color().r);
        EXPECT_EQ(ambient->color().b, ambient->color().r);
        EXPECT_NE(ambient->colorPtr(), previous) << "a new colour object each time";
        previous = ambient->colorPtr();
        const double cc = std::numbers::pi * (c.phase - 0.5);
        EXPECT_NEAR(sun->position().x, 400000 * std::cos(a), 1e-6);
        EXPECT_NEAR(sun->position().y, 400000 * std::sin(a) * std::sin(cc), 1e-6);
        EXPECT_NEAR(sun->position().z, 400000 * std::sin(a) * std::cos(cc), 1e-6);
        EXPECT_TRUE(sun->visible);
        const auto& value = sky->uniforms.find("sunPosition")->get()->value;
        // Compares pointers, not coordinates: the sky must share the sun's own position vector.
        EXPECT_EQ(value.get<lib3d::Vector3>(), sun->positionPtr());
    }
    // Noon is highest, 7:00 on the horizon at +z.
    Time::setTime(12);
    EXPECT_NEAR(sun->position().y, 400000 * -std::sin(a), 1e-6);
    Time::setTime(7);
    EXPECT_NEAR(sun->position().y, 0, 1e-6);
    EXPECT_NEAR(sun->position().z, 400000 * -std::sin(a), 1e-6);
}

TEST_F(TimeTest, BeforeInitOnlyTheHourIsKeptAndANonFiniteHourIsRefused) {
    kit::ConsoleCapture console;
    Time::setTime(25.5);
    EXPECT_EQ(Time::hour(), 1.5);
    EXPECT_FALSE(sun->visible);
    // Neither init nor a refused hour may apply a time: the earlier 1.5 stays and the sun remains
    // hidden. Each of the three bad values writes one console line.
    Time::init(sun, nullptr, ambient);
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        Time::setTime(bad);
        EXPECT_EQ(Time::hour(), 1.5);
    }
    EXPECT_EQ(console.lines().size(), 3u);
    EXPECT_FALSE(sun->visible);
}

TEST_F(TimeTest, UpdateAdvancesByTheDayLength) {
    Time::init(sun, nullptr, ambient);
    Time::setTime(12);
    // The day length is in real hours per game day. At 1 the game runs 24 times as fast, so 0.04 s
    // becomes 0.96 game seconds, or 0.96 / 3600 of an hour.
    Time::daylength() = 1;
    Time::update(0.04);
    EXPECT_NEAR(Time::hour(), 12 + 0.04 * 24 / 3600, 1e-12);
    EXPECT_NEAR(Time::realSecondsToGameSeconds(0.04), 0.96, 1e-12);
    // A day length of zero or less stops time: the hour must stay exactly equal, and the
    // conversion must give 0 rather than an infinite or negative result.
    for (double stopped : {0.0, -2.0}) {
        Time::daylength() = stopped;
        const double hour = Time::hour();
        Time::update(0.04);
        EXPECT_EQ(Time::hour(), hour);
        EXPECT_EQ(Time::realSecondsToGameSeconds(0.04), 0);
    }
}

// Lights on a frame clock whose time the test moves.
class LightTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        frameClock = std::make_shared<lib3d::Clock>(clock);
        Light::clock() = frameClock;
        // Takes the first reading now, so the first frame measures only the time it adds itself.
        frameClock->getDelta();
    }

    static std::shared_ptr<lib3d::PointLight> light(double intensity) {
        auto l = std::make_shared<lib3d::PointLight>(kit::Value(0xffaa00));
        l->intensity = intensity;
        return l;
    }

    void frame(int64_t ms = 16) {
        advance(ms);
        Light::update();
    }

    std::shared_ptr<lib3d::Clock> frameClock;
};

// Levels run from 1 to 4.5, so the last light must stay between 3.375 and 5.625. The thousand
// frames cover 16 s, long enough to require a visible swing from every light.
TEST_F(LightTest, EveryFlickerLightMovesWithinAQuarterOfItsLevel) {
    std::vector<std::shared_ptr<lib3d::PointLight>> lights;
    for (int i = 0; i < 36; ++i) {
        lights.push_back(light(1 + i * 0.1));
        Light::addFlicker(lights.back());
    }
    std::vector<double> lowest(36, INFINITY), highest(36, -INFINITY);
    for (int n = 0; n < 1000; ++n) {
        frame();
        for (size_t i = 0; i < lights.size(); ++i) {
            const double c = 1 + static_cast<double>(i) * 0.1;
            lowest[i] = std::min(lowest[i], lights[i]->intensity);
            highest[i] = std::max(highest[i], lights[i]->intensity);
            ASSERT_GE(lights[i]->intensity, 0.75 * c - 1e-12) << i;
            ASSERT_LE(lights[i]->intensity, 1.25 * c + 1e-12) << i;
        }
    }
    for (size_t i = 0; i < lights.size(); ++i) {
        // Every light, not only the first of the frame, swings (the clock is read once).
        EXPECT_GT(highest[i] - lowest[i], 0.1) << i;
    }
}

TEST_F(LightTest, NightOnlyLightsShineByNightScaled) {
    auto lamp = light(2);
    auto torch = light(2);
    Light::addNightOnly(lamp);
    Light::addNightOnly(torch);
    Light::addFlicker(torch);
    // Registering the lamp a second time must not change its result.
    Light::addNightOnly(lamp);
    Time::setTime(20);
    frame();
    EXPECT_TRUE(lamp->visible);
    // At 20:00 the brightness is 0.5, so the night level is 2 * (1 - 0.5) = 1.
    EXPECT_DOUBLE_EQ(lamp->intensity, 1);
    EXPECT_DOUBLE_EQ(lamp->extra().find("currentintensity")->asDouble(), 1);
    // The flicker light swings around its night level instead.
    EXPECT_GE(torch->intensity, 0.75);
    EXPECT_LE(torch->intensity, 1.25);

    Time::setTime(12);
    // A value that neither the night level nor the flicker centre would give, so finding it again
    // shows the update did not write to the hidden light.
    lamp->intensity = 1.5;
    frame();
    EXPECT_FALSE(lamp->visible);
    EXPECT_FALSE(torch->visible);
    EXPECT_EQ(lamp->intensity, 1.5) << "a hidden night-only light keeps its intensity";
    EXPECT_EQ(lamp->extra().find("currentintensity")->asDouble(), 0);

    // A light hidden by distance stays hidden at night; the space update decides.
    Time::setTime(23);
    // Entered in the list directly, without a place or distance. That is enough here, because
    // frame() runs the light update and not the space update.
    World::current().state.space.hideobjects.push_back(lamp);
    frame();
    EXPECT_FALSE(lamp->visible);
    EXPECT_TRUE(torch->visible);
    // Back at the full 2 although flicker and daylight came between, so the base level is not
    // taken from the current intensity.
    EXPECT_DOUBLE_EQ(torch->extra().find("currentintensity")->asDouble(), 2);
    EXPECT_TRUE(Light::isNightOnly(*lamp));
}

// The night-only lights as each time of day shows them where the camera stands (world (0, 0)):
// by day none; at nightfall those outside the hide list (the others wait for the hide step); by
// night also those within their hide distance, never one beyond it. Other lights stay as they are.
TEST_F(LightTest, ShowNightOnlyShowsTheLightsOfATimeOfDay) {
    initFlatGround();
    auto lamp = light(1);
    auto near = light(1);
    auto far = light(1);
    auto other = light(1);
    for (const auto& l : {lamp, near, far}) {
        Light::addNightOnly(l);
    }
    Space::worldToLocalSurfaceObjHide(near, 5, 0, 0, 10);
    Space::worldToLocalSurfaceObjHide(far, 40, 0, 0, 10);
    struct Row {
        // With settled false, lights on the hide list stay dark; with it true, their distance
        // decides.
        bool night, settled;
        bool lamp, near, far;
    };
    // The rows run in order on the same lights, so the last one must also switch off what the row
    // before it lit.
    const Row rows[] = {{false, true, false, false, false},
                        {true, false, true, false, false},
                        {true, true, true, true, false},
                        {false, false, false, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.night) + " " + std::to_string(r.settled));
        Light::showNightOnly(r.night, r.settled);
        EXPECT_EQ(lamp->visible, r.lamp);
        EXPECT_EQ(near->visible, r.near);
        EXPECT_EQ(far->visible, r.far);
        EXPECT_TRUE(other->visible);
        // Only visibility may change here, never the intensity.
        EXPECT_EQ(lamp->intensity, 1);
    }
    // Night is whenever the sun is below its full height.
    for (const auto& [hour, night] :
         {std::pair{12.0, false}, {18.5, false}, {20.0, true}, {2.0, true}, {8.0, true}}) {
        // The sun need not be down: 8:00 has brightness 3 / 5.5, about 0.55, and counts as night,
        // while 18.5 is still at full height and counts as day.
        Time::setTime(hour);
        EXPECT_EQ(Light::night(), night) << hour;
    }
}

TEST_F(LightTest, IntensityFadesInBothCallFormsAndEndTheFlicker) {
    auto a = light(0);
    auto b = light(0);
    Light::addFlicker(a);
    Light::addFlicker(a);
    // Called without a target or length, this must act like the explicit 1 and 6 used for b. It
    // must also end the flicker despite the double registration, or a and b would drift apart.
    Light::intensityLerp(a);
    Light::intensityLerp(b, 1, 6);
    EXPECT_FALSE(Light::isFlicker(*a));
    EXPECT_EQ(a->extra().find("lerptotimelight")->asDouble(), 6);
    EXPECT_EQ(a->extra().find("lerpfinallight")->asDouble(), 1);
    frame(3000);
    EXPECT_DOUBLE_EQ(a->intensity, 0.5);
    EXPECT_EQ(a->intensity, b->intensity);
    frame(3000);
    EXPECT_EQ(a->intensity, 1);
    EXPECT_EQ(b->intensity, 1);
    EXPECT_FALSE(Light::inLerp(*a));
    EXPECT_FALSE(Light::inLerp(*b));
    // A fade of 0 s, or of a non-finite length, ends at the next update.
    for (double seconds : {0.0, -1.0, std::nan("")}) {
        Light::intensityLerp(a, 3, seconds);
        // No time passes before this update, so the fade has to end on its length alone.
        Light::update();
        EXPECT_EQ(a->intensity, 3);
        // Moves away from the target again, so the next length cannot pass on a leftover 3.
        a->intensity = 1;
    }
}

TEST_F(LightTest, WithoutAClockNothingMoves) {
    auto a = light(1);
    Light::addFlicker(a);
    Light::intensityLerp(light(0), 1, 0);
    // Removed only after both changes are registered, so the update meets pending work without a
    // clock. SetUp assigns a new clock for the next test of this class.
    Light::clock() = nullptr;
    frame(1000);
    EXPECT_EQ(a->intensity, 1);
}

} // namespace
} // namespace engine::testing
