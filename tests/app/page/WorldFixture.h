#pragma once
// The world of the game page without the page: the engine on a fake clock with a seeded generator,
// the fake audio device, flat ground at height 0 over world -100..100 with the camera at eye
// height, and (for the tests that load the cast) the built asset bundle with images decoded on the
// loop's thread. A fake page link records rebuilds and can be unmounted.
#include "app/page/PageLink.h"
#include "engine/BaseObject.h"
#include "engine/Camera.h"
#include "engine/Space.h"
#include "engine/System.h"
#include "engine/World.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/objects/Group.h"
#include "lib3d/scenes/Scene.h"
#include "platform/AssetBundle.h"
#include "platform/AudioPlayer.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace app::page::test {

constexpr int64_t kEpochMs = 1'700'000'000'000;

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<kit::FakeClock>(kEpochMs);
        loop = std::make_shared<kit::EventLoop>(clock);
        engine::Settings settings;
        settings.randomSeed = 7;
        engine::World::current().start(loop, settings);
        // Walks go on only while the world runs.
        engine::System::running() = true;
        audio = std::make_shared<platform::FakeAudioDevice>(*loop);
        for (const char* path :
             {"sounds/temple.mp3", "sounds/fire.mp3", "sounds/courtyard.mp3", "sounds/forest.mp3",
              "sounds/moo1.mp3", "sounds/moo2.mp3", "sounds/moo3.mp3", "sounds/bark.mp3",
              "sounds/meow.mp3", "sounds/horse.mp3", "sounds/horseclop.mp3"}) {
            audio->setDuration(path, 4000);
        }
        platform::Services s;
        if (const char* dir = std::getenv("ZARVANE_BUNDLE_DIR");
            dir != nullptr && std::filesystem::exists(std::string(dir) + "/MANIFEST")) {
            s = platform::makeInlineImageServices(
                    *loop, std::make_shared<platform::FolderAssetBundle>(*loop, dir));
            bundle = true;
        }
        s.loop = loop.get();
        s.audio = audio;
        services.emplace(std::move(s));

        camera = std::make_shared<lib3d::PerspectiveCamera>();
        scene = std::make_shared<lib3d::Scene>();
        camera->position().set(0, 10, 0);
        engine::Camera::init(camera, 800, 600);
        lib3d::loaders::OBJLoader loader;
        auto ground = loader.parse("o surface\nv -100 0 100\nv 100 0 100\nv 100 0 -100\n"
                                   "v -100 0 -100\nf 1 2 3\nf 1 3 4\n");
        engine::Space::init(ground.get(), scene);

        link.mounted = [this] { return mounted; };
        link.rebuild = [this](const std::function<void()>& change) {
            ++rebuilds;
            change();
        };
    }

    void TearDown() override {
        engine::System::running() = false;
        engine::World::current().reset();
        loop->runUntilIdle();
        services.reset();
    }

    // Moves the fake clock (timers fire on the way) and runs what is then due.
    void advance(int64_t ms) {
        clock->advance(ms);
        loop->runUntilIdle();
    }

    // The camera at eye height over world (x, y), then one trigger test, as a frame does.
    void moveTo(double x, double y) {
        camera->position().set(x, engine::Camera::cameraoffset(), -y);
        scene->updateMatrixWorld(true);
        engine::BaseObject::update();
        loop->runUntilIdle();
    }

    // Waits on the fake clock for a future the loop completes.
    template <class F>
    auto await(F future) {
        for (int i = 0; i < 2000 && !future.isReady(); ++i) {
            advance(10);
        }
        EXPECT_TRUE(future.isReady());
        return future.get();
    }

    bool requireBundle() const { return bundle; }

    std::shared_ptr<kit::FakeClock> clock;
    std::shared_ptr<kit::EventLoop> loop;
    std::shared_ptr<platform::FakeAudioDevice> audio;
    std::optional<platform::ScopedServices> services;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::Scene> scene;
    bool bundle = false;
    bool mounted = true;
    int rebuilds = 0;
    PageLink link;
    kit::ConsoleCapture console;
};

} // namespace app::page::test
