// The unlit materials drawn through the renderer's own frame: an orthographic camera looking down
// -Z at small scenes, rendered into a cleared 64x64 RGBA8 target (the default framebuffer where
// the case says so) and read back. Expected colours are computed in linear space; exact unless a
// case states its tolerance (blending, fog and the sRGB curve round once more than a plain copy).
#include "gl/native_array/NativeArray.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/LineBasicMaterial.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/PointsMaterial.h"
#include "lib3d/materials/SpriteMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Plane.h"
#include "lib3d/objects/Line.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Points.h"
#include "lib3d/objects/Sprite.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

constexpr int kSize = SceneDrawTest::kSize;
using Rgba = std::array<int, 4>;
const Rgba kClear{0, 0, 255, 255};
const Rgba kRed{255, 0, 0, 255};

// The pixel whose centre is nearest to world (x, y) on the z = 0 plane; rows top first.
std::pair<int, int> pixelAt(double x, double y) {
    return {static_cast<int>(std::floor((x + 1.0) * kSize / 2.0)),
            static_cast<int>(std::floor((1.0 - y) * kSize / 2.0))};
}

Rgba rgba(const Image& image, std::pair<int, int> p) {
    const uint8_t* c = image.at(p.first, p.second);
    return {c[0], c[1], c[2], c[3]};
}

void expectNear(const Rgba& actual, const std::array<double, 4>& expected, double tolerance) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
    }
}

// Whether any pixel within one of `p` differs from the clear colour.
bool litNear(const Image& image, std::pair<int, int> p) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (rgba(image, {p.first + dx, p.second + dy}) != kClear) {
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<BufferAttribute> floats(std::initializer_list<double> values, int itemSize) {
    return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values), itemSize);
}

// An RGBA8 texture of `texels` (bottom row first), sampled without filtering.
std::shared_ptr<Texture> dataTexture(std::initializer_list<int64_t> texels, int width, int height,
                                     int encoding = LinearEncoding) {
    auto texture = std::make_shared<DataTexture>(zgl::Uint8Array::from(texels), width, height);
    texture->magFilter = NearestFilter;
    texture->minFilter = NearestFilter;
    texture->generateMipmaps = false;
    texture->encoding = encoding;
    texture->setNeedsUpdate(true);
    return texture;
}

void setUniform(Material& material, const std::string& name, kit::Value value) {
    (*material.uniforms.find(name))->value = std::move(value);
}

std::shared_ptr<Mesh> quad(std::shared_ptr<Material> material, double size = 1.0) {
    return std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(size, size),
                                  kit::Value(std::move(material)));
}

class UnlitDrawTest : public SceneDrawTest {};

struct DrawCase {
    const char* name;
    std::function<void(UnlitDrawTest&, Scene&)> build;
    std::function<void(const Image&, WebGLRenderer&)> check;
};

std::shared_ptr<MeshBasicMaterial> basic(math::Color color = math::Color(1, 0, 0)) {
    auto material = std::make_shared<MeshBasicMaterial>();
    *material->color = color;
    return material;
}

std::vector<DrawCase> basicCases() {
    return {
            {"a red quad", [](auto&, Scene& s) { s.add(quad(basic())); },
             [](const Image& image, WebGLRenderer& r) {
                 EXPECT_EQ(rgba(image, pixelAt(0, 0)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(-0.4, 0.4)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(-0.9, 0.9)), kClear);
                 EXPECT_EQ(rgba(image, pixelAt(0.6, 0)), kClear);
                 EXPECT_EQ(r.info->render.calls, 1);
                 EXPECT_EQ(r.info->render.triangles, 2);
             }},
            {"vertex colours at flat-coloured vertices",
             [](auto&, Scene& s) {
                 // Two triangles, each with one colour at its three corners.
                 auto geometry = std::make_shared<BufferGeometry>();
                 geometry->setAttribute("position", floats({-0.8, -0.8, 0, 0, -0.8, 0, -0.8, 0, 0,
                                                            0.8, 0.8, 0, 0, 0.8, 0, 0.8, 0, 0},
                                                           3));
                 geometry->setAttribute(
                         "color",
                         floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0}, 3));
                 auto material = basic(math::Color(1, 1, 1));
                 material->vertexColors = true;
                 s.add(std::make_shared<Mesh>(geometry, kit::Value(material)));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(-0.6, -0.6)), (Rgba{0, 255, 0, 255}));
                 EXPECT_EQ(rgba(image, pixelAt(0.6, 0.6)), (Rgba{255, 255, 0, 255}));
             }},
            {"a 2x2 data texture without filtering",
             [](auto&, Scene& s) {
                 auto material = basic(math::Color(1, 1, 1));
                 material->map = dataTexture(
                         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 2,
                         2);
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(-0.25, -0.25)), kRed) << "bottom-left texel";
                 EXPECT_EQ(rgba(image, pixelAt(0.25, -0.25)), (Rgba{0, 255, 0, 255}));
                 EXPECT_EQ(rgba(image, pixelAt(-0.25, 0.25)), (Rgba{0, 0, 255, 255}));
                 EXPECT_EQ(rgba(image, pixelAt(0.25, 0.25)), (Rgba{255, 255, 255, 255}));
             }},
            {"an sRGB texel is decoded to linear",
             [](auto&, Scene& s) {
                 auto material = basic(math::Color(1, 1, 1));
                 material->map = dataTexture({128, 128, 128, 255}, 1, 1, sRGBEncoding);
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 // ((128 / 255 + 0.055) / 1.055) ^ 2.4 = 0.2158, 55.0 of 255.
                 expectNear(rgba(image, pixelAt(0, 0)), {55, 55, 55, 255}, 1);
             }},
            {"alpha test discards below the threshold",
             [](auto&, Scene& s) {
                 auto material = basic();
                 material->opacity = 0.4;
                 material->setAlphaTest(0.5);
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(0, 0)), kClear);
             }},
            {"half-transparent red over the blue clear colour",
             [](auto&, Scene& s) {
                 auto material = basic();
                 material->opacity = 0.5;
                 material->transparent = true;
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 expectNear(rgba(image, pixelAt(0, 0)), {128, 0, 127, 255}, 1);
             }},
            {"linear fog at depth 10 between 5 and 20",
             [](auto&, Scene& s) {
                 s.fog = std::make_shared<Fog>(kit::Value(0xffffff), 5.0, 20.0);
                 auto material = basic();
                 material->fog = true;
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 const double t = (10.0 - 5.0) / (20.0 - 5.0);
                 const double f = t * t * (3 - 2 * t); // smoothstep
                 expectNear(rgba(image, pixelAt(0, 0)), {255, 255 * f, 255 * f, 255}, 2);
             }},
            {"one clipping plane keeps the left half",
             [](UnlitDrawTest& t, Scene& s) {
                 t.renderer->clippingPlanes = {math::Plane(math::Vector3(-1, 0, 0), 0)};
                 s.add(quad(basic()));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(-0.25, 0)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(0.25, 0)), kClear);
             }},
            {"a wireframe quad lights its edges only",
             [](auto&, Scene& s) {
                 auto material = basic();
                 material->wireframe = true;
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_TRUE(litNear(image, pixelAt(-0.5, 0.2)));
                 EXPECT_TRUE(litNear(image, pixelAt(0.5, -0.2)));
                 EXPECT_TRUE(litNear(image, pixelAt(0, 0))) << "the diagonal";
                 EXPECT_EQ(rgba(image, pixelAt(-0.25, -0.25)), kClear);
                 EXPECT_EQ(rgba(image, pixelAt(0.25, 0.25)), kClear);
             }},
            {"a line segment",
             [](auto&, Scene& s) {
                 auto geometry = std::make_shared<BufferGeometry>();
                 geometry->setAttribute("position", floats({-0.5, 0.3, 0, 0.5, 0.3, 0}, 3));
                 auto material = std::make_shared<LineBasicMaterial>();
                 *material->color = math::Color(1, 0, 0);
                 s.add(std::make_shared<LineSegments>(geometry, kit::Value(material)));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_TRUE(litNear(image, pixelAt(0, 0.3)));
                 EXPECT_TRUE(litNear(image, pixelAt(-0.4, 0.3)));
                 EXPECT_EQ(rgba(image, pixelAt(0, 0)), kClear);
                 EXPECT_EQ(rgba(image, pixelAt(0.7, 0.3)), kClear);
             }},
    };
}

TEST_F(UnlitDrawTest, BasicMaterial) {
    for (const DrawCase& c : basicCases()) {
        SCOPED_TRACE(c.name);
        scene = std::make_shared<Scene>();
        renderer->clippingPlanes.clear();
        c.build(*this, *scene);
        c.check(render(), *renderer);
    }
    renderer->clippingPlanes.clear();
}

std::vector<DrawCase> otherKindCases() {
    return {
            {"a sprite's centre moves its quad",
             [](auto&, Scene& s) {
                 auto material = std::make_shared<SpriteMaterial>();
                 *material->color = math::Color(1, 0, 0);
                 auto sprite = std::make_shared<Sprite>(kit::Value(material));
                 sprite->scale().set(0.5, 0.5, 1);
                 sprite->center.set(0, 0);
                 s.add(sprite);
             },
             [](const Image& image, WebGLRenderer&) {
                 // The anchor is the quad's lower-left corner: it spans (0, 0) to (0.5, 0.5).
                 EXPECT_EQ(rgba(image, pixelAt(0.25, 0.25)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(0.45, 0.45)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(-0.1, -0.1)), kClear);
                 EXPECT_EQ(rgba(image, pixelAt(0.55, 0.25)), kClear);
             }},
            {"a centred sprite",
             [](auto&, Scene& s) {
                 auto material = std::make_shared<SpriteMaterial>();
                 *material->color = math::Color(1, 0, 0);
                 auto sprite = std::make_shared<Sprite>(kit::Value(material));
                 sprite->scale().set(0.5, 0.5, 1);
                 s.add(sprite);
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(-0.2, -0.2)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(0.2, 0.2)), kRed);
                 EXPECT_EQ(rgba(image, pixelAt(0.3, 0.3)), kClear);
             }},
            {"a point of size 8 is an 8x8 block",
             [](auto&, Scene& s) {
                 auto geometry = std::make_shared<BufferGeometry>();
                 geometry->setAttribute("position", floats({0, 0, 0}, 3));
                 auto material = std::make_shared<PointsMaterial>();
                 *material->color = math::Color(1, 0, 0);
                 material->size = 8;
                 s.add(std::make_shared<Points>(geometry, kit::Value(material)));
             },
             [](const Image& image, WebGLRenderer&) {
                 int lit = 0;
                 for (int y = 0; y < kSize; ++y) {
                     for (int x = 0; x < kSize; ++x) {
                         if (rgba(image, {x, y}) == kRed) {
                             ++lit;
                             EXPECT_TRUE(x >= 28 && x < 36 && y >= 28 && y < 36) << x << ", " << y;
                         }
                     }
                 }
                 EXPECT_EQ(lit, 64);
             }},
            {"a dashed line's dash and gap",
             [](auto&, Scene& s) {
                 // Dashes of 0.25 every 0.5 along a line whose distances run with x.
                 auto geometry = std::make_shared<BufferGeometry>();
                 geometry->setAttribute("position", floats({-0.75, 0.3, 0, 0.75, 0.3, 0}, 3));
                 geometry->setAttribute("lineDistance", floats({0, 1.5}, 1));
                 auto material = fromShaderLib("dashed");
                 setUniform(*material, "diffuse", kit::Value::of(math::Color(1, 0, 0)));
                 setUniform(*material, "dashSize", 0.25);
                 setUniform(*material, "totalSize", 0.5);
                 s.add(std::make_shared<Line>(geometry, kit::Value(material)));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_TRUE(litNear(image, pixelAt(-0.625, 0.3))) << "distance 0.125: a dash";
                 EXPECT_TRUE(litNear(image, pixelAt(-0.125, 0.3))) << "distance 0.625: a dash";
                 for (double x : {-0.4, -0.35, 0.1, 0.15}) {
                     EXPECT_EQ(rgba(image, pixelAt(x, 0.3)), kClear) << x << ": a gap";
                 }
             }},
            {"view-space normals of a face towards the camera",
             [](auto&, Scene& s) { s.add(quad(fromShaderLib("normal"))); },
             [](const Image& image, WebGLRenderer&) {
                 expectNear(rgba(image, pixelAt(0, 0)), {128, 128, 255, 255}, 1);
             }},
            {"matcap without an image: grey by the normal's height in the view frame",
             [](auto&, Scene& s) { s.add(quad(fromShaderLib("matcap"))); },
             [](const Image& image, WebGLRenderer&) {
                 // A normal towards the camera reads the image's middle row: mix(0.2, 0.8, 0.5).
                 expectNear(rgba(image, pixelAt(0, 0)), {127.5, 127.5, 127.5, 255}, 1);
             }},
            {"background quad on the far plane shows its texture",
             [](auto&, Scene& s) {
                 auto material = fromShaderLib("background");
                 setUniform(*material, "t2D", kit::Value(dataTexture({64, 128, 192, 255}, 1, 1)));
                 s.add(quad(material, 2.0));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(0, 0)), (Rgba{64, 128, 192, 255}));
                 EXPECT_EQ(rgba(image, pixelAt(-0.95, 0.95)), (Rgba{64, 128, 192, 255}));
             }},
            {"equirect of a one-texel image",
             [](auto&, Scene& s) {
                 auto material = fromShaderLib("equirect");
                 setUniform(*material, "tEquirect",
                            kit::Value(dataTexture({32, 96, 160, 255}, 1, 1)));
                 s.add(quad(material));
             },
             [](const Image& image, WebGLRenderer&) {
                 EXPECT_EQ(rgba(image, pixelAt(0, 0)), (Rgba{32, 96, 160, 255}));
             }},
    };
}

TEST_F(UnlitDrawTest, OtherKindsAndBuiltInPrograms) {
    for (const DrawCase& c : otherKindCases()) {
        SCOPED_TRACE(c.name);
        scene = std::make_shared<Scene>();
        c.build(*this, *scene);
        c.check(render(), *renderer);
    }
}

// The quad at depth 10 from the camera, between near 0.1 and far 100.
TEST_F(UnlitDrawTest, DepthAndDistance) {
    const double depth = (10.0 - 0.1) / (100.0 - 0.1);
    auto unpack = [](const Rgba& c) {
        return (c[0] / 255.0) * (255.0 / 256.0) / (256.0 * 256.0 * 256.0) +
               (c[1] / 255.0) * (255.0 / 256.0) / (256.0 * 256.0) +
               (c[2] / 255.0) * (255.0 / 256.0) / 256.0 + (c[3] / 255.0) * (255.0 / 256.0);
    };

    auto packed = std::make_shared<MeshDepthMaterial>();
    packed->depthPacking = 3201;
    scene->add(quad(packed));
    EXPECT_NEAR(unpack(rgba(render(), pixelAt(0, 0))), depth, 1e-4);

    scene = std::make_shared<Scene>();
    auto grey = std::make_shared<MeshDepthMaterial>();
    grey->depthPacking = 3200;
    scene->add(quad(grey));
    const double g = (1.0 - depth) * 255.0;
    expectNear(rgba(render(), pixelAt(0, 0)), {g, g, g, 255}, 1);

    // Distance from a point 10 in front of the quad's centre, normalised between 1 and 21.
    scene = std::make_shared<Scene>();
    auto distance = std::make_shared<MeshDistanceMaterial>();
    distance->referencePosition.set(0, 0, 10);
    distance->nearDistance = 1;
    distance->farDistance = 21;
    scene->add(quad(distance));
    const auto [px, py] = pixelAt(0.3, -0.2);
    const double x = -1.0 + (px + 0.5) * 2.0 / kSize;
    const double y = 1.0 - (py + 0.5) * 2.0 / kSize;
    const double expected = (std::sqrt(x * x + y * y + 100.0) - 1.0) / 20.0;
    EXPECT_NEAR(unpack(rgba(render(), {px, py})), expected, 1e-4);
}

// sRGB output on the default framebuffer, and tone mapping of a linear target, as the renderer
// sets them.
TEST_F(UnlitDrawTest, OutputEncodingAndToneMapping) {
    scene->add(quad(basic(math::Color(0.5, 0.5, 0.5)), 2.0));
    renderer->outputEncoding = sRGBEncoding;
    const Image screen = render(true);
    expectNear(rgba(screen, {8, 8}), {188, 188, 188, 255}, 1);
    renderer->outputEncoding = LinearEncoding;

    scene = std::make_shared<Scene>();
    scene->add(quad(basic(math::Color(0.25, 0.25, 0.25))));
    renderer->toneMapping = LinearToneMapping;
    renderer->toneMappingExposure = 2;
    expectNear(rgba(render(), pixelAt(0, 0)), {127.5, 127.5, 127.5, 255}, 1);
    renderer->toneMapping = NoToneMapping;
    renderer->toneMappingExposure = 1;
}

} // namespace
} // namespace lib3d::test
