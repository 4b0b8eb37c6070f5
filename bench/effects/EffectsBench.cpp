// The effects' cost: a reference scene (200 lit meshes seen through the game's camera into a
// 4-sample 720 x 450 target) drawn with and without the sky dome and with both smoke columns
// filling the view, each reported as a ratio to the same scene without the effect; and the
// per-frame updates of the wavy water and the smoke, beside hand-written loops doing the same
// arithmetic on plain arrays. The render-to-texture surfaces in the same way: the page's water
// (256 x 256, refraction only), the default water (512 x 512, both passes) and a default mirror.
// The fire's per-frame step for four views beside a bare loop over the box's corner distances, and
// the scene with one altar fire and with the page's set of fires.
#include "../renderers/BenchContext.h"
#include "effects/EffectsState.h"
#include "effects/Reflector.h"
#include "effects/SkyShader.h"
#include "effects/Smoke.h"
#include "effects/VolumetricFire.h"
#include "effects/Water.h"
#include "effects/WaterSimple.h"
#include "engine/World.h"
#include "gl/native_array/NativeArray.h"
#include "gl/openGL/GlEntryPoints.h"
#include "kit/Clock.h"
#include "kit/EventLoop.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"
#include "platform/AssetBundle.h"
#include "platform/ImageEncoder.h"
#include "platform/Platform.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// The engine context, the services the smoke's image load needs, the renderer and the scenes.
struct Fixture {
    Fixture() {
        auto clock = std::make_shared<kit::FakeClock>();
        loop = std::make_shared<kit::EventLoop>(clock);
        engine::Settings settings;
        settings.randomSeed = 3;
        engine::World::current().start(loop, settings);
        auto assets = std::make_shared<platform::FakeAssetBundle>(*loop);
        std::vector<uint8_t> cloud(64 * 64 * 4, 200);
        assets->put("assets/textures/smoke/clouds64.png", platform::encodePng(cloud, 64, 64, 4));
        std::vector<uint8_t> noise(64 * 64 * 4);
        std::vector<uint8_t> profile(32 * 32 * 4);
        for (size_t i = 0; i < noise.size(); ++i) {
            noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
        }
        for (size_t i = 0; i < profile.size(); i += 4) {
            const size_t y = i / 4 / 32;
            profile[i] = 255;
            profile[i + 1] = static_cast<uint8_t>(200 - 6 * y);
            profile[i + 2] = 40;
            profile[i + 3] = 255;
        }
        assets->put(effects::VolumetricFire::kNoisePath, platform::encodePng(noise, 64, 64, 4));
        assets->put(effects::VolumetricFire::kProfilePath, platform::encodePng(profile, 32, 32, 4));
        services.emplace(platform::makeInlineImageServices(*loop, assets));

        renderer = std::make_unique<lib3d::WebGLRenderer>(lib3d::WebGLRendererOptions{
                .width = 720, .height = 450, .gl = bench::benchContext(), .antialias = true});
        auto options = std::make_shared<lib3d::WebGLRenderTargetOptions>();
        options->samples = 4;
        target = std::make_shared<lib3d::WebGLRenderTarget>(720, 450, options);
        camera = std::make_shared<lib3d::PerspectiveCamera>(60, 1.6, 0.04, 4000);
        camera->position().set(0, 1.5, 0);
        camera->lookAt(lib3d::Vector3(0, 2, -10));

        scene = std::make_shared<lib3d::Scene>();
        auto box = std::make_shared<lib3d::BoxGeometry>(1, 1, 1);
        for (int i = 0; i < 200; ++i) {
            auto material =
                    std::make_shared<lib3d::MeshStandardMaterial>(kit::Map{{"color", 0x886644}});
            auto mesh = std::make_shared<lib3d::Mesh>(box, kit::Value(material));
            mesh->position().set((i % 20) - 10, 0.5, -3 - (i / 20) * 2.0);
            scene->add(mesh);
        }
        auto sun = std::make_shared<lib3d::DirectionalLight>(kit::Value(0xFFFFFF));
        sun->position().set(1, 3, 2);
        scene->add(sun);
        scene->add(std::make_shared<lib3d::AmbientLight>(kit::Value(0x666666)));

        auto sky = std::make_shared<lib3d::ShaderMaterial>(effects::SkyShader::get());
        sky->uniforms.find("sunPosition")->get()->value =
                kit::Value(std::make_shared<lib3d::Vector3>(100000, 300000, -200000));
        sky->uniforms.find("turbidity")->get()->value = 10.0;
        sky->uniforms.find("reileigh")->get()->value = 2.0;
        dome = std::make_shared<lib3d::Mesh>(std::make_shared<lib3d::SphereGeometry>(-1000, 32, 15),
                                             kit::Value(sky));

        for (auto& smoke : smokes) {
            auto future = smoke.createSmoke();
            loop->runUntilIdle();
            future.get();
            // Scaled so that the column fills the view.
            smoke.group->scale().set(0.01, 0.01, 0.01);
            smoke.group->position().set(0, 0, -8);
        }

        // The page's fires: three slicers (the altar's and two brand templates) drawn as the altar
        // and 37 brand copies sharing their template's geometry and material.
        for (auto& fire : fires) {
            fire = std::make_shared<effects::VolumetricFire>(camera);
            auto future = fire->init();
            loop->runUntilIdle();
            future.get();
        }
        fires[0]->mesh()->position().set(0, 1, -6);
        fires[0]->mesh()->scale().set(0.5, 0.5, 0.5);
        pageFires = std::make_shared<lib3d::Object3D>();
        pageFires->add(fires[0]->mesh());
        for (int i = 0; i < 37; ++i) {
            const auto& templ = fires[1 + i % 2]->mesh();
            auto copy = std::make_shared<lib3d::Mesh>(templ->geometry, templ->material);
            copy->position().set((i % 10) - 5, 1.2, -4 - (i / 10) * 3.0);
            copy->scale().set(0.1, 0.1, 0.1);
            pageFires->add(copy);
        }
    }

    void updateFires(int count) {
        for (int i = 0; i < count; ++i) {
            fires[static_cast<size_t>(i)]->update(0.016, 1.3);
        }
    }

    void draw() {
        renderer->setRenderTarget(target);
        renderer->render(scene, camera);
    }

    std::shared_ptr<kit::EventLoop> loop;
    std::optional<platform::ScopedServices> services;
    std::unique_ptr<lib3d::WebGLRenderer> renderer;
    std::shared_ptr<lib3d::WebGLRenderTarget> target;
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
    std::shared_ptr<lib3d::Scene> scene;
    std::shared_ptr<lib3d::Mesh> dome;
    effects::Smoke smokes[2];
    std::array<std::shared_ptr<effects::VolumetricFire>, 3> fires;
    std::shared_ptr<lib3d::Object3D> pageFires;
};

Fixture& fixture() {
    // Kept for the program's life, like the context.
    static Fixture* const f = new Fixture();
    return *f;
}

// Waits until the rasteriser has drawn everything sent.
void finish() {
    using Finish = void (*)();
    static const auto glFinish =
            reinterpret_cast<Finish>(zgl::GlEntryPoints::system()->loadFunction("glFinish"));
    glFinish();
}

double seconds(Fixture& f) {
    const auto start = Clock::now();
    f.draw();
    finish();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames of the scene with and without the effect, alternating; "vs_scene" is the ratio of their
// times.
template <class Add, class Remove>
void measureEffect(benchmark::State& state, Add add, Remove remove) {
    Fixture& f = fixture();
    double with = 0, without = 0;
    for (auto _ : state) {
        without += seconds(f);
        add(f);
        with += seconds(f);
        remove(f);
    }
    state.counters["vs_scene"] = with / without;
}

void BM_SceneWithSkyDome(benchmark::State& state) {
    measureEffect(
            state, [](Fixture& f) { f.scene->add(f.dome); },
            [](Fixture& f) { f.scene->remove(f.dome); });
}
BENCHMARK(BM_SceneWithSkyDome)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SceneWithBothSmokes(benchmark::State& state) {
    measureEffect(
            state,
            [](Fixture& f) {
                for (auto& s : f.smokes) {
                    f.scene->add(s.group);
                }
            },
            [](Fixture& f) {
                for (auto& s : f.smokes) {
                    f.scene->remove(s.group);
                }
            });
}
BENCHMARK(BM_SceneWithBothSmokes)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WaterSimpleUpdate(benchmark::State& state) {
    fixture();
    effects::WaterSimple::initVertexData();
    effects::WaterSimple water;
    double elapsed = 0;
    for (auto _ : state) {
        water.update(0.016, elapsed += 0.016);
    }
}
BENCHMARK(BM_WaterSimpleUpdate);

// The reference: the same 36 heights into a plain float array and face normals summed per vertex
// over the plane's fixed triangles.
void BM_HandWrittenWaterUpdate(benchmark::State& state) {
    std::vector<float> positions(36 * 3), normals(36 * 3);
    std::vector<double> amplitude(36, 0.005), phase(36, 1.0);
    std::vector<uint16_t> index;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint16_t a = y * 6 + x, b = a + 6, c = b + 1, d = a + 1;
            index.insert(index.end(), {a, b, d, b, c, d});
        }
    }
    for (int i = 0; i < 36; ++i) {
        positions[i * 3] = (i % 6) / 5.0f - 0.5f;
        positions[i * 3 + 2] = (i / 6) / 5.0f - 0.5f;
    }
    double elapsed = 0;
    for (auto _ : state) {
        elapsed += 0.016;
        for (int i = 0; i < 36; ++i) {
            positions[i * 3 + 1] = static_cast<float>(std::sin(elapsed + phase[i]) * amplitude[i]);
        }
        std::fill(normals.begin(), normals.end(), 0.0f);
        for (size_t t = 0; t < index.size(); t += 3) {
            const float* p0 = &positions[index[t] * 3];
            const float* p1 = &positions[index[t + 1] * 3];
            const float* p2 = &positions[index[t + 2] * 3];
            const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) {
                    normals[index[t + k] * 3 + c] += n[c];
                }
            }
        }
        for (int i = 0; i < 36; ++i) {
            float* n = &normals[i * 3];
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n[0] /= l, n[1] /= l, n[2] /= l;
        }
        benchmark::DoNotOptimize(normals.data());
    }
}
BENCHMARK(BM_HandWrittenWaterUpdate);

void BM_SmokeUpdate(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.smokes[0].update(0.016, 0);
    }
}
BENCHMARK(BM_SmokeUpdate);

// The reference: the same rules over 20 plain records.
void BM_HandWrittenSmokeUpdate(benchmark::State& state) {
    struct Node {
        double p[3], v[3], s;
    };
    std::vector<Node> nodes(20);
    for (int i = 0; i < 20; ++i) {
        nodes[i] = {{0, i * 40.0, 0}, {0.1, 3, -0.1}, 1};
    }
    double r = 0.3;
    auto random = [&r] { return r = std::fmod(r * 7.13 + 0.17, 1.0); };
    for (auto _ : state) {
        const double step = 0.1 * 0.016;
        for (Node& n : nodes) {
            for (int k = 0; k < 3; ++k) {
                n.p[k] += n.v[k];
            }
            if (n.p[1] > 800) {
                if (n.s < 0.01) {
                    n.v[0] = 1.5 * (random() - 0.5), n.v[1] = 6 * random() + 0.1,
                    n.v[2] = 1.5 * (random() - 0.5);
                    n.p[0] = random() * 500 - 250, n.p[2] = random() * 500 - 250,
                    n.p[1] = random() * 500 - 250;
                } else {
                    n.s = std::max(n.s - step, 0.0);
                    n.v[1] *= 1 + step;
                }
            } else if (n.s < 1) {
                n.s = std::min(n.s + step, 1.0);
            }
        }
        benchmark::DoNotOptimize(nodes.data());
    }
}
BENCHMARK(BM_HandWrittenSmokeUpdate);

// The fire's per-frame step (view vector, slicing, upload flags) for one of four views.
const lib3d::Vector3 fireViews[] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {1, 1, 1}};

void BM_FireUpdate(benchmark::State& state) {
    Fixture& f = fixture();
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
    lib3d::Vector3 d = fireViews[state.range(0)];
    d.normalize();
    camera->position().set(-10 * d.x, -10 * d.y, -10 * d.z);
    camera->up().set(0, std::fabs(d.y) > 0.99 ? 0 : 1, std::fabs(d.y) > 0.99 ? 1 : 0);
    camera->lookAt(lib3d::Vector3(0, 0, 0));
    camera->updateMatrixWorld();
    effects::VolumetricFire fire(camera);
    auto future = fire.init();
    f.loop->runUntilIdle();
    future.get();
    double elapsed = 0;
    for (auto _ : state) {
        fire.update(0.016, elapsed += 0.016);
    }
    fire.dispose();
}
BENCHMARK(BM_FireUpdate)->DenseRange(0, 3);

// The reference: the eight corner distances and the farthest corner, nothing more.
void BM_HandWrittenCornerDistances(benchmark::State& state) {
    lib3d::Vector3 d = fireViews[state.range(0)];
    d.normalize();
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);
        double dist[8];
        int far = 0;
        for (int i = 0; i < 8; ++i) {
            dist[i] =
                    ((i & 1) ? 1 : -1) * d.x + ((i & 2) ? 2 : -2) * d.y + ((i & 4) ? 1 : -1) * d.z;
            far = dist[i] > dist[far] ? i : far;
        }
        benchmark::DoNotOptimize(dist);
        benchmark::DoNotOptimize(far);
    }
}
BENCHMARK(BM_HandWrittenCornerDistances)->DenseRange(0, 3);

void BM_SceneWithAltarFire(benchmark::State& state) {
    measureEffect(
            state,
            [](Fixture& f) {
                f.scene->add(f.fires[0]->mesh());
                f.updateFires(1);
            },
            [](Fixture& f) { f.scene->remove(f.fires[0]->mesh()); });
}
BENCHMARK(BM_SceneWithAltarFire)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SceneWithPageFires(benchmark::State& state) {
    measureEffect(
            state,
            [](Fixture& f) {
                f.scene->add(f.pageFires);
                f.updateFires(3);
            },
            [](Fixture& f) { f.scene->remove(f.pageFires); });
}
BENCHMARK(BM_SceneWithPageFires)->Unit(benchmark::kMillisecond)->Iterations(20);
// A flat normal map, so that the surfaces need no image load.
std::shared_ptr<lib3d::Texture> flatNormals() {
    auto pixels = std::make_shared<zgl::Uint8Array>(4);
    pixels->data()[0] = 128, pixels->data()[1] = 128, pixels->data()[2] = 255,
    pixels->data()[3] = 255;
    auto texture = std::make_shared<lib3d::DataTexture>(pixels, 1, 1);
    texture->setNeedsUpdate(true);
    return texture;
}

// A water lying flat in front of the camera, as the page places its pool's.
std::shared_ptr<lib3d::Mesh> water(effects::WaterOptions options) {
    options.normalMap0 = flatNormals();
    options.normalMap1 = flatNormals();
    auto w = effects::Water::create(std::make_shared<lib3d::PlaneGeometry>(20, 20), options);
    w->rotation().setX(-std::numbers::pi / 2);
    w->position().set(0, 0.1, -8);
    fixture().loop->runUntilIdle();
    return w;
}

void measureSurface(benchmark::State& state, const std::shared_ptr<lib3d::Mesh>& surface) {
    measureEffect(
            state, [&](Fixture& f) { f.scene->add(surface); },
            [&](Fixture& f) { f.scene->remove(surface); });
    surface->dispose();
}

void BM_SceneWithPageWater(benchmark::State& state) {
    fixture();
    effects::WaterOptions options;
    options.color = lib3d::Color(0.25, 0.3, 0.35);
    options.scale = 80;
    options.flowDirection = lib3d::Vector2(0.1, 0.1);
    options.textureWidth = 256;
    options.textureHeight = 256;
    options.reflectivity = 0.0;
    options.clipBias = 3.0;
    measureSurface(state, water(options));
}
BENCHMARK(BM_SceneWithPageWater)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SceneWithDefaultWater(benchmark::State& state) {
    fixture();
    measureSurface(state, water({}));
}
BENCHMARK(BM_SceneWithDefaultWater)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SceneWithMirror(benchmark::State& state) {
    fixture();
    auto mirror =
            std::make_shared<effects::Reflector>(std::make_shared<lib3d::PlaneGeometry>(6, 3));
    mirror->position().set(0, 1.5, -12);
    measureSurface(state, mirror);
}
BENCHMARK(BM_SceneWithMirror)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
