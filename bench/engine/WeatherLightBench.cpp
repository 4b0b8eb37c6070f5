// One frame of the weather and of the lights beside hand loops doing the same arithmetic on flat
// records.
//
// (a) Weather::update while it rains outdoors with 40 streaks around the camera (the eight random
//     event draws, the cloud drift, 40 streak moves with one draw each) against a hand loop over
//     40 flat streak records. Target: within 2 x.
// (b) Light::update with 36 flicker lights and 36 night-only lights at night against a hand loop
//     over 72 flat light records. Target: within 2 x.
#include "engine/Camera.h"
#include "engine/Light.h"
#include "engine/Space.h"
#include "engine/Time.h"
#include "engine/Weather.h"
#include "engine/World.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Clock.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

double uniform(std::mt19937_64& g) {
    return static_cast<double>(g() >> 11) * 0x1.0p-53;
}

struct WeatherFixture {
    kit::ConsoleCapture console;
    std::shared_ptr<lib3d::Scene> scene = std::make_shared<lib3d::Scene>();
    std::shared_ptr<lib3d::PerspectiveCamera> camera = std::make_shared<lib3d::PerspectiveCamera>();

    WeatherFixture() {
        auto& world = engine::World::current();
        world.reset();
        world.start(std::make_shared<kit::EventLoop>(
                std::make_shared<kit::FakeClock>(1'700'000'000'000)));
        world.seed(1);
        auto terrain = std::make_shared<lib3d::Object3D>();
        scene->add(terrain);
        camera->position().set(3, 2, -4);
        engine::Camera::init(camera, 800, 600);
        engine::Camera::setTurn(30);
        engine::Space::init(terrain, scene);
        auto material = std::make_shared<lib3d::MeshBasicMaterial>();
        material->map = std::make_shared<lib3d::Texture>();
        auto cloud = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::PlaneGeometry>(1, 1),
                                                   kit::Value(material));
        // No sounds: the players are not part of a settled frame.
        auto& w = engine::Weather::state();
        w.cloudmesh = cloud;
        auto geometry = std::make_shared<lib3d::BufferGeometry>();
        for (int i = 0; i < 40; ++i) {
            auto line = std::make_shared<lib3d::Line>(geometry, kit::Value());
            scene->add(line);
            w.rainlines.push_back(line);
        }
        engine::Weather::setCloud(0.3);
        engine::Weather::setWind(0.4);
        engine::Weather::setRain(0.6);
        engine::Weather::setFog(0);
        engine::Weather::setRandomWeather();
        // A day so long that no random event fires, though every draw is made.
        engine::Time::daylength() = 1e12;
        engine::Weather::update(0.04);
    }
    ~WeatherFixture() { engine::World::current().reset(); }
};

void BM_WeatherUpdate(benchmark::State& state) {
    WeatherFixture f;
    for (auto _ : state) {
        engine::Weather::update(0.04);
    }
    benchmark::DoNotOptimize(engine::Weather::state().rainlines[0]->position().x);
}
BENCHMARK(BM_WeatherUpdate);

struct FlatStreak {
    double x, y, z, rotY;
    double qy, qw;
    bool visible;
};

void BM_WeatherUpdateHand(benchmark::State& state) {
    std::mt19937_64 g(1);
    std::vector<FlatStreak> streaks(40, FlatStreak{0, 0, 0, 0, 0, 1, true});
    const double cx = 3, cy = 2, cz = -4, crot = -30 * M_PI / 180, offset = 0.15;
    const double levels[4] = {0.3, 0.4, 0.6, 0};
    const double rates[8] = {0.1, 1, 0.1, 1, 0.1, 1, 0.1, 6};
    double cloudOffset = 0;
    const double gameSeconds = 0.04 * 24 / 1e12;
    for (auto _ : state) {
        // The event draws whose conditions hold (rain off, wind off, cloud off; fog is 0 while
        // clouds are up, so no fog draw).
        int fired = 0;
        fired += uniform(g) < rates[1] * gameSeconds / 86400;
        fired += uniform(g) < rates[3] * gameSeconds / 86400;
        fired += uniform(g) < rates[5] * gameSeconds / 86400;
        benchmark::DoNotOptimize(fired);
        cloudOffset -= levels[1] * 0.04 * 0.1;
        for (auto& s : streaks) {
            s.rotY = crot;
            s.qy = std::sin(crot / 2);
            s.qw = std::cos(crot / 2);
            // Local -z and x axes of a rotation about y.
            const double sn = 2 * s.qy * s.qw, cs = 1 - 2 * s.qy * s.qy;
            const double side = 1.3 * (uniform(g) - 0.5);
            s.x = cx - 0.5 * sn + side * cs;
            s.y = cy - offset;
            s.z = cz - 0.5 * cs - side * sn;
        }
        benchmark::DoNotOptimize(streaks.data());
        benchmark::DoNotOptimize(cloudOffset);
    }
}
BENCHMARK(BM_WeatherUpdateHand);

struct LightFixture {
    std::vector<std::shared_ptr<lib3d::PointLight>> lights;
    // The frame clock, moved 16 ms before each update.
    std::shared_ptr<kit::FakeClock> frames = std::make_shared<kit::FakeClock>();

    LightFixture() {
        auto& world = engine::World::current();
        world.reset();
        world.start(std::make_shared<kit::EventLoop>(
                std::make_shared<kit::FakeClock>(1'700'000'000'000)));
        world.seed(1);
        engine::Time::setTime(23);
        engine::Light::clock() = std::make_shared<lib3d::Clock>(frames);
        for (int i = 0; i < 72; ++i) {
            auto light = std::make_shared<lib3d::PointLight>(kit::Value(0xffaa00));
            light->intensity = 1 + i * 0.01;
            if (i < 36) {
                engine::Light::addFlicker(light);
            } else {
                engine::Light::addNightOnly(light);
            }
            lights.push_back(light);
        }
        engine::Light::update();
    }
    ~LightFixture() { engine::World::current().reset(); }
};

void BM_LightUpdate(benchmark::State& state) {
    LightFixture f;
    for (auto _ : state) {
        f.frames->advance(16);
        engine::Light::update();
    }
    benchmark::DoNotOptimize(f.lights[0]->intensity);
}
BENCHMARK(BM_LightUpdate);

struct FlatLight {
    double intensity, init, current;
    bool visible, flicker, nightOnly;
};

void BM_LightUpdateHand(benchmark::State& state) {
    std::mt19937_64 g(1);
    std::vector<FlatLight> lights;
    for (int i = 0; i < 72; ++i) {
        const double v = 1 + i * 0.01;
        lights.push_back({v, v, v, true, i < 36, i >= 36});
    }
    int64_t ms = 0;
    int64_t last = 0;
    for (auto _ : state) {
        const double hour = 23;
        const double factor = 1 - engine::Time::getSunBrightness(hour);
        for (auto& l : lights) {
            if (!l.nightOnly) {
                continue;
            }
            l.visible = factor > 0;
            if (l.visible && !l.flicker) {
                l.intensity = l.init * factor;
            }
            l.current = l.init * factor;
        }
        ms += 16;
        const double delta = static_cast<double>(ms - last) / 1000;
        last = ms;
        for (auto& l : lights) {
            if (!l.flicker || !l.visible || l.current == 0) {
                continue;
            }
            const double c = l.current;
            l.intensity = std::clamp(l.intensity + delta * 20 * (5 * uniform(g) - 2.5),
                                     c - c * 0.25, c + c * 0.25);
        }
        benchmark::DoNotOptimize(lights.data());
    }
}
BENCHMARK(BM_LightUpdateHand);

} // namespace
