#pragma once
// The scenery fixture: a ground at height 1 over world -100..100, the camera above world (0, 0), a
// fake bundle with a PNG and a one-triangle GLB written here, a fake fire maker (each fire counts
// its updates; its init completes on a later turn, or after fireInitMs), and helpers that load a
// configuration text.
#include "EngineFixture.h"
#include "engine/Config.h"
#include "engine/Space.h"
#include "kit/Console.h"
#include "kit/Value.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/objects/Mesh.h"
#include "platform/AssetBundle.h"
#include "platform/Platform.h"
#include "platform/TextRenderer.h"
#include "support/GlbWriter.h"
#include "support/PngWriter.h"

#include <optional>
#include <string>
#include <vector>

namespace engine::testing {

class FakeFire : public ConfigFire {
public:
    FakeFire() : mesh_(std::make_shared<lib3d::Mesh>()) { mesh_->position().y = 3; }
    void update(double, double) override { ++updates; }
    std::shared_ptr<lib3d::Object3D> mesh() const override { return mesh_; }

    int updates = 0;
    std::shared_ptr<lib3d::Camera> camera;

private:
    std::shared_ptr<lib3d::Mesh> mesh_;
};

inline kit::Future<std::shared_ptr<ConfigFire>>
initFire(kit::EventLoop& loop, std::shared_ptr<FakeFire> fire, int64_t ms) {
    co_await kit::delay(loop, ms);
    co_return fire;
}

// One triangle with one material named "stone".
inline std::vector<uint8_t> triangleGlb() {
    testsupport::GlbWriter w;
    const int pos =
            w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3, R"(,"min":[0,0,0],"max":[1,1,0])");
    return w.glb(R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Box","mesh":0}],)"
                 R"("materials":[{"name":"stone"}],"meshes":[{"primitives":[{"attributes":)"
                 R"({"POSITION":)" +
                 std::to_string(pos) + R"(},"material":0}]}])");
}

class ConfigTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        initCamera(10);
        int v = 1;
        Space::init(parseObj(objSquare("surface", -100, -100, 100, 100, 1, true, v)), scene);
        assets = std::make_shared<platform::FakeAssetBundle>(*loop);
        assets->put("assets/textures/leaf.png",
                    testsupport::encodePng(2, 2, 4, std::vector<uint8_t>(16, 200)));
        assets->put("assets/models/box.glb", triangleGlb());
        platform::Services s = platform::makeInlineImageServices(*loop, assets);
        s.text = std::make_shared<platform::FakeTextRenderer>();
        services.emplace(std::move(s));
        Config::setFireFactory([this](std::shared_ptr<lib3d::Camera> camera) {
            auto fire = std::make_shared<FakeFire>();
            fire->camera = std::move(camera);
            fires.push_back(fire);
            return initFire(*loop, fire, fireInitMs);
        });
    }
    void TearDown() override {
        EngineTest::TearDown();
        services.reset();
    }

    template <class T>
    T await(kit::Future<T> f) {
        for (int i = 0; i < 1000 && !f.isReady(); ++i) {
            loop->runUntilIdle();
        }
        EXPECT_TRUE(f.isReady());
        return f.get();
    }
    // The error text of a future that must fail.
    template <class T>
    std::string failure(kit::Future<T> f) {
        for (int i = 0; i < 100 && !f.isReady(); ++i) {
            loop->runUntilIdle();
        }
        try {
            f.get();
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "the future did not fail";
        return {};
    }

    void load(const std::string& json) {
        assets->put(Config::path, json);
        await(Config::loadconfig());
    }
    // Loads, then makes the static copies and the pools.
    void build(const std::string& json) {
        load(json);
        await(Config::createAllObjects(scene));
        await(Config::createPoolObjects(scene));
    }

    kit::Map& document() { return Config::config()->asMap(); }
    kit::Map& part(size_t entry, size_t index) {
        return document()["objects"].asList()[entry].asMap()["object"].asList()[index].asMap();
    }
    static const kit::Map& partOf(const lib3d::Object3D& templ) {
        return *templ.extra().find("object")->as<kit::Map>();
    }
    // The copies in the scene made from templates of that name (static copies carry it).
    std::vector<std::shared_ptr<lib3d::Object3D>> copiesOf(const std::string& name) const {
        std::vector<std::shared_ptr<lib3d::Object3D>> out;
        for (const auto& child : scene->children()) {
            const kit::Value* v = child->extra().find("configname");
            if (v != nullptr && v->isString() && v->asString() == name) {
                out.push_back(child);
            }
        }
        return out;
    }
    // The template a copy was made from.
    static std::shared_ptr<lib3d::Object3D> templateOf(const lib3d::Object3D& copy) {
        return copy.extra().find("object3d")->as<lib3d::Object3D>();
    }

    std::shared_ptr<platform::FakeAssetBundle> assets;
    std::optional<platform::ScopedServices> services;
    std::vector<std::weak_ptr<FakeFire>> fires;
    // How long a fire's init takes on the fake clock.
    int64_t fireInitMs = 0;
};

} // namespace engine::testing
