#pragma once
// The engine's test fixture: a fake clock driving both the loop's timers and the engine's wall
// clock, a seeded random generator, a scene camera and a scene. Every test leaves the engine
// context at its start values.
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/World.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace engine::testing {

// A fixed epoch offset, so that timestamps look like real ones.
constexpr int64_t EpochMs = 1'700'000'000'000;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Timers and timestamps move together: the wall time is the epoch plus the fake time.
        clock = std::make_shared<kit::FakeClock>(EpochMs);
        loop = std::make_shared<kit::EventLoop>(clock);
        Settings settings;
        settings.randomSeed = 7;
        World::current().start(loop, settings);
        camera = std::make_shared<lib3d::PerspectiveCamera>();
        scene = std::make_shared<lib3d::Scene>();
    }
    void TearDown() override { World::current().reset(); }

    // Moves the fake clock (timers fire on the way) and runs what is then due.
    void advance(int64_t ms) {
        clock->advance(ms);
        loop->runUntilIdle();
    }

    void initCamera(double sceneHeight = 10) {
        camera->position().set(0, sceneHeight, 0);
        Camera::init(camera, 800, 600);
    }

    // The camera 10 units up over one flat surface piece at height 0, world x and y -50..50.
    void initFlatGround();

    // A mesh with its own basic material of the given opacity.
    static std::shared_ptr<lib3d::Mesh> mesh(double opacity = 1) {
        auto material = std::make_shared<lib3d::MeshBasicMaterial>();
        material->opacity = opacity;
        return std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::PlaneGeometry>(1, 1),
                                             kit::Value(material));
    }

    static std::shared_ptr<lib3d::Object3D> parseObj(const std::string& text) {
        lib3d::loaders::OBJLoader loader;
        auto future = loader.parse(text);
        EXPECT_TRUE(future.isReady());
        return future.get();
    }

    std::shared_ptr<kit::FakeClock> clock;
    std::shared_ptr<kit::EventLoop> loop;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::Scene> scene;
};

// OBJ text of one square piece, axis-aligned in world x and y, at a scene height: facing up (a
// ground or the top of a roof) or down (a ceiling seen from below).
inline std::string objSquare(const std::string& name, double x0, double y0, double x1, double y1,
                             double height, bool facingUp, int& firstVertex) {
    // World (x, y) is scene (x, -y).
    auto v = [&](double x, double y) {
        return "v " + std::to_string(x) + " " + std::to_string(height) + " " + std::to_string(-y) +
               "\n";
    };
    std::string text = "o " + name + "\n" + v(x0, y0) + v(x1, y0) + v(x1, y1) + v(x0, y1);
    const int a = firstVertex, b = a + 1, c = a + 2, d = a + 3;
    firstVertex += 4;
    auto f = [](int p, int q, int r) {
        return "f " + std::to_string(p) + " " + std::to_string(q) + " " + std::to_string(r) + "\n";
    };
    text += facingUp ? f(a, b, c) + f(a, c, d) : f(a, c, b) + f(a, d, c);
    return text;
}

// OBJ text of a low tile (height 0) for world x 0..10 and a high one (height 2) for x 10..20,
// y 0..10, with a roof at height 3 over the high tile.
inline std::string roofedTerrain() {
    int v = 1;
    std::string text = objSquare("surface_low", 0, 0, 10, 10, 0, true, v);
    text += objSquare("surface_high", 10, 0, 20, 10, 2, true, v);
    text += objSquare("roof", 10, 0, 20, 10, 3, false, v);
    return text;
}

inline void EngineTest::initFlatGround() {
    int v = 1;
    initCamera(10);
    Space::init(parseObj(objSquare("surface", -50, -50, 50, 50, 0, true, v)), scene);
}

} // namespace engine::testing
