// The effects' cost: a reference scene (200 lit meshes seen through the game's camera into a
// 4-sample 720 x 450 target) drawn with and without the sky dome and with both smoke columns
// filling the view, each reported as a ratio to the same scene without the effect; and the
// per-frame updates of the wavy water and the smoke, beside hand-written loops doing the same
// arithmetic on plain arrays. The render-to-texture surfaces in the same way: the page's water
// (256 x 256, refraction only), the default water (512 x 512, both passes) and a default mirror.
// The fire's per-frame step for four views beside a hand-written slicer that cuts the box by
// intersecting its twelve edges with each plane (checked to give the fire's polygons), and the
// scene with one altar fire and with the page's set of fires.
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

#include <algorithm>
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
            auto copy = std::make_shared<lib3d::Mesh>(templ->geometry, templ->material.value());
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

// A camera 10 units from the fire's box, looking at it along one of the views.
std::shared_ptr<lib3d::PerspectiveCamera> fireCamera(int view) {
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
    lib3d::Vector3 d = fireViews[view];
    d.normalize();
    camera->position().set(-10 * d.x, -10 * d.y, -10 * d.z);
    camera->up().set(0, std::fabs(d.y) > 0.99 ? 0 : 1, std::fabs(d.y) > 0.99 ? 1 : 0);
    camera->lookAt(lib3d::Vector3(0, 0, 0));
    camera->updateMatrixWorld();
    return camera;
}

// A fire seen along one of the views, its textures loaded.
std::unique_ptr<effects::VolumetricFire> readyFire(int view) {
    Fixture& f = fixture();
    auto fire = std::make_unique<effects::VolumetricFire>(fireCamera(view));
    auto future = fire->init();
    f.loop->runUntilIdle();
    future.get();
    return fire;
}

// The fire's box, 2 x 4 x 2 around its origin, and its texture cube; bit 0 of a corner selects x,
// bit 1 y, bit 2 z. The planes are kFireSpacing apart, from the far side towards the viewer.
constexpr double kFireSpacing = 0.5;
constexpr int kFireEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The hand slicer's output in the fire geometry's own layout: floats for positions and texture
// coordinates, 16-bit triangle indexes, and the time uniform.
struct HandSlicing {
    std::array<float, 240 * 3> points{};
    std::array<float, 240 * 3> tex{};
    std::array<uint16_t, 240> indexes{};
    int vertices = 0;
    int indexCount = 0;
    std::array<int, 32> polygonSizes{};
    int polygons = 0;
    double time = 0;
};

// One frame: the view direction in the box's space from the product's third row, then each plane
// crossing the box becomes a polygon from the edges it cuts, its corners ordered by angle around
// their centre and fanned into triangles.
void handSliceFire(const float* viewInverse, const float* model, double elapsed, HandSlicing& out) {
    double row[3];
    for (int c = 0; c < 3; ++c) {
        row[c] = static_cast<float>(double(viewInverse[2]) * model[c * 4] +
                                    double(viewInverse[6]) * model[c * 4 + 1] +
                                    double(viewInverse[10]) * model[c * 4 + 2] +
                                    double(viewInverse[14]) * model[c * 4 + 3]);
    }
    double v[3] = {-row[0], -row[1], -row[2]};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    out.vertices = out.indexCount = out.polygons = 0;
    out.time = std::fmod(elapsed, effects::VolumetricFire::kTimePeriod);
    if (!std::isfinite(length) || length == 0) {
        return;
    }
    for (double& c : v) {
        c /= length;
    }
    // Two directions across the planes, for the angles around each polygon's centre.
    const double a[3] = {std::fabs(v[0]) < 0.9 ? 1.0 : 0.0, std::fabs(v[0]) < 0.9 ? 0.0 : 1.0, 0};
    double u[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u) {
        c /= ul;
    }
    const double w[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2],
                         v[0] * u[1] - v[1] * u[0]};
    double corner[8][3], d[8];
    double dmax = -1e300, dmin = 1e300;
    for (int i = 0; i < 8; ++i) {
        corner[i][0] = (i & 1) ? 1 : -1;
        corner[i][1] = (i & 2) ? 2 : -2;
        corner[i][2] = (i & 4) ? 1 : -1;
        d[i] = corner[i][0] * v[0] + corner[i][1] * v[1] + corner[i][2] * v[2];
        dmax = std::max(dmax, d[i]);
        dmin = std::min(dmin, d[i]);
    }
    for (double s = std::floor(dmax / kFireSpacing) * kFireSpacing; s > dmin; s -= kFireSpacing) {
        double p[12][3], angle[12];
        int n = 0;
        for (const auto& edge : kFireEdges) {
            const double d0 = d[edge[0]], d1 = d[edge[1]];
            if (d0 == d1 || s < std::min(d0, d1) || s > std::max(d0, d1)) {
                continue;
            }
            const double t = (d0 - s) / (d0 - d1);
            double q[3];
            for (int k = 0; k < 3; ++k) {
                q[k] = corner[edge[0]][k] + (corner[edge[1]][k] - corner[edge[0]][k]) * t;
            }
            // A plane through a corner cuts its edges there once.
            bool seen = false;
            for (int m = 0; m < n && !seen; ++m) {
                seen = std::fabs(p[m][0] - q[0]) + std::fabs(p[m][1] - q[1]) +
                               std::fabs(p[m][2] - q[2]) <
                       1e-9;
            }
            if (!seen) {
                std::copy(q, q + 3, p[n++]);
            }
        }
        if (n < 3 || out.vertices + n > 240 || out.indexCount + 3 * (n - 2) > 240) {
            continue;
        }
        double centre[3] = {0, 0, 0};
        for (int m = 0; m < n; ++m) {
            for (int k = 0; k < 3; ++k) {
                centre[k] += p[m][k] / n;
            }
        }
        int order[12];
        for (int m = 0; m < n; ++m) {
            const double r[3] = {p[m][0] - centre[0], p[m][1] - centre[1], p[m][2] - centre[2]};
            angle[m] = std::atan2(r[0] * w[0] + r[1] * w[1] + r[2] * w[2],
                                  r[0] * u[0] + r[1] * u[1] + r[2] * u[2]);
            order[m] = m;
        }
        std::sort(order, order + n, [&](int x, int y) { return angle[x] < angle[y]; });
        const int first = out.vertices;
        for (int m = 0; m < n; ++m) {
            const double* q = p[order[m]];
            for (int k = 0; k < 3; ++k) {
                out.points[static_cast<size_t>(out.vertices * 3 + k)] = static_cast<float>(q[k]);
                // The texture cube spans the box: x and z over 2 units, y over 4.
                out.tex[static_cast<size_t>(out.vertices * 3 + k)] =
                        static_cast<float>((q[k] + (k == 1 ? 2 : 1)) / (k == 1 ? 4 : 2));
            }
            ++out.vertices;
        }
        for (int m = 2; m < n; ++m) {
            out.indexes[static_cast<size_t>(out.indexCount++)] = static_cast<uint16_t>(first);
            out.indexes[static_cast<size_t>(out.indexCount++)] =
                    static_cast<uint16_t>(first + m - 1);
            out.indexes[static_cast<size_t>(out.indexCount++)] = static_cast<uint16_t>(first + m);
        }
        out.polygonSizes[static_cast<size_t>(out.polygons++)] = n;
    }
}

// A slice polygon's corners: position, then texture coordinate.
using FireCorner = std::array<double, 6>;
using FirePolygons = std::vector<std::vector<FireCorner>>;

// The fire's polygons, told apart by their triangle fans (each fan starts at its polygon's first
// vertex).
FirePolygons polygonsOf(const effects::FireSlicing& f) {
    FirePolygons polygons;
    for (size_t i = 0; i + 2 < f.indexes.size();) {
        const size_t first = f.indexes[i];
        size_t end = first;
        for (; i + 2 < f.indexes.size() && f.indexes[i] == first; i += 3) {
            end = size_t(f.indexes[i + 2]) + 1;
        }
        auto& polygon = polygons.emplace_back();
        for (size_t v = first; v < end && v < f.points.size() / 3; ++v) {
            polygon.push_back({f.points[v * 3], f.points[v * 3 + 1], f.points[v * 3 + 2],
                               f.texCoords[v * 3], f.texCoords[v * 3 + 1], f.texCoords[v * 3 + 2]});
        }
    }
    return polygons;
}

FirePolygons polygonsOf(const HandSlicing& hand) {
    FirePolygons polygons;
    size_t v = 0;
    for (int p = 0; p < hand.polygons; ++p) {
        auto& polygon = polygons.emplace_back();
        for (int n = hand.polygonSizes[static_cast<size_t>(p)]; n > 0; --n, ++v) {
            polygon.push_back({hand.points[v * 3], hand.points[v * 3 + 1], hand.points[v * 3 + 2],
                               hand.tex[v * 3], hand.tex[v * 3 + 1], hand.tex[v * 3 + 2]});
        }
    }
    return polygons;
}

bool sameCorner(const FireCorner& p, const FireCorner& q) {
    double gap = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        gap += std::fabs(p[k] - q[k]);
    }
    return gap < 1e-5;
}

// Every corner of `a` is one of `b`'s, within rounding.
bool cornersAmong(const std::vector<FireCorner>& a, const std::vector<FireCorner>& b) {
    return std::all_of(a.begin(), a.end(), [&](const FireCorner& p) {
        return std::any_of(b.begin(), b.end(),
                           [&](const FireCorner& q) { return sameCorner(p, q); });
    });
}

// The polygons with an area: three corners or more once repeated corners count once.
FirePolygons withArea(FirePolygons polygons) {
    std::erase_if(polygons, [](const std::vector<FireCorner>& polygon) {
        std::vector<FireCorner> distinct;
        for (const FireCorner& c : polygon) {
            if (!cornersAmong({c}, distinct)) {
                distinct.push_back(c);
            }
        }
        return distinct.size() < 3;
    });
    return polygons;
}

// The hand slicer must give the fire's slices: the same polygons in the same order, with the same
// corners within rounding (the fire steps its points from plane to plane where the slicer computes
// each one directly). Only slices with an area count, and their corners as sets: where a plane
// passes exactly through a box corner (as views along an axis do, up to the camera's rounding), two
// of the fire's ring edges meet there and the corner comes out twice, and a plane that only touches
// the box along an edge gives the fire a flat slice, which draws nothing; the slicer keeps each
// corner once and makes no slice of fewer than three. The fire also starts each ring at its newest
// edge.
bool slicesAsFire(const effects::VolumetricFire& fire, const HandSlicing& hand) {
    const FirePolygons f = withArea(polygonsOf(fire.slicing()));
    const FirePolygons h = withArea(polygonsOf(hand));
    if (f.size() != h.size()) {
        return false;
    }
    for (size_t p = 0; p < f.size(); ++p) {
        if (!cornersAmong(f[p], h[p]) || !cornersAmong(h[p], f[p])) {
            return false;
        }
    }
    return true;
}

void BM_FireUpdate(benchmark::State& state) {
    auto firePtr = readyFire(static_cast<int>(state.range(0)));
    effects::VolumetricFire& fire = *firePtr;
    double elapsed = 0;
    for (auto _ : state) {
        fire.update(0.016, elapsed += 0.016);
    }
    fire.dispose();
}
BENCHMARK(BM_FireUpdate)->DenseRange(0, 3);

// The reference: the same frame on plain arrays, checked against the fire's slicing first.
void BM_HandWrittenFireSlicing(benchmark::State& state) {
    auto firePtr = readyFire(static_cast<int>(state.range(0)));
    effects::VolumetricFire& fire = *firePtr;
    const auto& camera = fire.camera;
    fire.update(0.016, 0.016);
    const auto viewInverse = camera->matrixWorldInverse.elements;
    const auto model = fire.mesh()->matrixWorld.elements;
    fire.dispose();
    auto hand = std::make_unique<HandSlicing>();
    handSliceFire(viewInverse.data(), model.data(), 0.016, *hand);
    if (!slicesAsFire(fire, *hand)) {
        state.SkipWithError("the hand slicer's polygons differ from the fire's");
        return;
    }
    double elapsed = 0;
    for (auto _ : state) {
        handSliceFire(viewInverse.data(), model.data(), elapsed += 0.016, *hand);
        benchmark::DoNotOptimize(hand->points.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenFireSlicing)->DenseRange(0, 3);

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
