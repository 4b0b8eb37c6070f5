// The shared chunks' arithmetic on the software rasteriser: small programs assembled the way the
// renderer assembles them (prelude, includes, counts, unrolling) draw one full-screen triangle,
// and the pixels read back are compared with the formulas computed here.
#include "gl/native_array/NativeArray.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

constexpr int kSize = 8;

// The vertex text of every program here: the triangle covers the screen, and the clip-space
// position stands in for the view-space one the clipping chunks read.
const char* kVertex = "void main() {\n"
                      "\tvec4 mvPosition = vec4( position.xy, 0.0, 1.0 );\n"
                      "\tgl_Position = mvPosition;\n"
                      "\t#include <clipping_planes_vertex>\n"
                      "}\n";

double srgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 0.41666) - 0.055;
}

// The fitted filmic curve with its input and output matrices, column by column.
std::array<double, 3> aces(std::array<double, 3> c, double exposure) {
    const double in[3][3] = {
            {0.59719, 0.07600, 0.02840}, {0.35458, 0.90834, 0.13383}, {0.04823, 0.01566, 0.83777}};
    const double out[3][3] = {{1.60475, -0.10208, -0.00327},
                              {-0.53108, 1.10813, -0.07276},
                              {-0.07367, -0.00605, 1.07602}};
    auto times = [](const double m[3][3], std::array<double, 3> v) {
        std::array<double, 3> r{};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                r[row] += m[col][row] * v[col];
            }
        }
        return r;
    };
    for (double& x : c) {
        x *= exposure / 0.6;
    }
    c = times(in, c);
    for (double& v : c) {
        v = (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
    }
    c = times(out, c);
    for (double& x : c) {
        x = std::clamp(x, 0.0, 1.0);
    }
    return c;
}

class ChunkPixelsTest : public ProgramCacheTest {
protected:
    void SetUp() override {
        ProgramCacheTest::SetUp();
        state = std::make_unique<WebGLState>(gl, capabilities);
        target = std::make_unique<ColorTarget>(*gl, kSize, kSize);
        vao = gl->createVertexArray();
        buffer = gl->createBuffer();
        gl->bindVertexArray(vao);
        gl->bindBuffer(gl->ARRAY_BUFFER, buffer);
        auto triangle = zgl::Float32Array::from({-1, -1, 0, 3, -1, 0, -1, 3, 0});
        gl->bufferData(gl->ARRAY_BUFFER, 36, *triangle, 35044); // STATIC_DRAW
    }
    void TearDown() override {
        gl->bindVertexArray(0);
        gl->deleteVertexArray(vao);
        gl->deleteBuffer(buffer);
        state->useProgram(0);
        state->bindFramebuffer(gl->FRAMEBUFFER, std::nullopt);
        target.reset();
        ProgramCacheTest::TearDown();
    }

    // A program from `fragment` with the renderer's prelude for these settings.
    std::unique_ptr<WebGLProgram> build(const std::string& fragment, WebGLParameters p = {}) {
        p.shaderName = "ChunkPixels";
        p.vertexShader = kVertex;
        p.fragmentShader = fragment;
        return std::make_unique<WebGLProgram>(*host, "key", std::move(p), nullptr);
    }

    // A program after the cube-UV lookup's chunks, for a prefiltered map 256 texels high.
    std::unique_ptr<WebGLProgram> buildCubeUV(const std::string& fragment) {
        WebGLParameters p;
        p.envMap = true;
        p.envMapMode = 306;
        p.cubeUVHeight = 256;
        return build("#include <common>\n#include <cube_uv_reflection_fragment>\n" + fragment, p);
    }

    // Draws the triangle with `program` into the target (or the default framebuffer) cleared to
    // black, after `setUniforms` ran on the bound program, and reads the pixels back.
    Image draw(WebGLProgram& program, const std::function<void(uint32_t)>& setUniforms = {},
               bool defaultFramebuffer = false) {
        const std::optional<uint32_t> framebuffer =
                defaultFramebuffer ? std::nullopt : std::optional(target->framebuffer());
        state->bindFramebuffer(gl->FRAMEBUFFER, framebuffer);
        state->viewport(math::Vector4(0, 0, kSize, kSize));
        state->colorBuffer.setClear(0, 0, 0, 0);
        gl->clear(gl->COLOR_BUFFER_BIT);
        // The default framebuffer has a depth buffer; these draws test colours only.
        state->depthBuffer.setTest(false);
        state->useProgram(*program.program);
        const auto position =
                static_cast<uint32_t>(gl->getAttribLocation(*program.program, "position"));
        gl->bindVertexArray(vao);
        gl->enableVertexAttribArray(position);
        gl->vertexAttribPointer(position, 3, gl->FLOAT, false, 12, 0);
        if (setUniforms) {
            setUniforms(*program.program);
        }
        gl->drawArrays(gl->TRIANGLES, 0, 3);
        return readPixels(*state, framebuffer, kSize, kSize);
    }

    void uniform1f(uint32_t program, const char* name, double value) {
        gl->uniform1f(gl->getUniformLocation(program, name), value);
    }

    std::unique_ptr<WebGLState> state;
    std::unique_ptr<ColorTarget> target;
    uint32_t vao = 0;
    zgl::Buffer buffer;
};

// Depths packed into four 8-bit channels come back through the unpacking formula to far better
// than one part in 255; the two-halves packing the same way.
TEST_F(ChunkPixelsTest, PackedDepthsAndHalvesUnpack) {
    auto depth = build("#include <common>\n#include <packing>\nuniform float value;\n"
                       "void main() { gl_FragColor = packDepthToRGBA( value ); }\n");
    auto halves = build("#include <common>\n#include <packing>\nuniform vec2 value;\n"
                        "void main() { gl_FragColor = pack2HalfToRGBA( value ); }\n");
    for (double value : {0.0, 0.123456, 0.25, 0.5, 0.754321, 0.987654, 0.999}) {
        SCOPED_TRACE(value);
        const Image image = draw(*depth, [&](uint32_t p) { uniform1f(p, "value", value); });
        const uint8_t* rgba = image.at(3, 3);
        const double unpacked = (rgba[0] / 255.0) * (255.0 / 256.0) / (256.0 * 256.0 * 256.0) +
                                (rgba[1] / 255.0) * (255.0 / 256.0) / (256.0 * 256.0) +
                                (rgba[2] / 255.0) * (255.0 / 256.0) / 256.0 +
                                (rgba[3] / 255.0) * (255.0 / 256.0);
        EXPECT_NEAR(unpacked, value, 1e-5);

        const Image two = draw(*halves, [&](uint32_t p) {
            gl->uniform2f(gl->getUniformLocation(p, "value"), value, 1.0 - value);
        });
        const uint8_t* h = two.at(3, 3);
        EXPECT_NEAR(h[0] / 255.0 + h[1] / 255.0 / 255.0, value, 1e-4);
        EXPECT_NEAR(h[2] / 255.0 + h[3] / 255.0 / 255.0, 1.0 - value, 1e-4);
    }
}

// The output encoding on the default framebuffer: linear 0.5 leaves as sRGB 188; linear output
// keeps it at 128 (127.5 may round either way).
TEST_F(ChunkPixelsTest, OutputEncodingOnTheDefaultFramebuffer) {
    const std::string fragment =
            "void main() {\n\tgl_FragColor = vec4( 0.5, 0.0031308, 0.002, 1.0 );\n"
            "\t#include <encodings_fragment>\n}\n";
    struct Case {
        int encoding;
        std::array<double, 3> expected;
    };
    for (const Case& c : {Case{3001, {srgb(0.5), srgb(0.0031308), srgb(0.002)}},
                          Case{3000, {0.5, 0.0031308, 0.002}}}) {
        SCOPED_TRACE(c.encoding);
        WebGLParameters p;
        p.outputEncoding = c.encoding;
        auto program = build(fragment, p);
        const Image image = draw(*program, {}, true);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(image.at(4, 4)[channel], c.expected[channel] * 255.0, 1.0) << channel;
        }
        EXPECT_EQ(image.at(4, 4)[3], 255);
    }
    EXPECT_NEAR(srgb(0.5) * 255.0, 188.0, 0.5) << "the curve itself";
}

// Each operator multiplies by the exposure first; the expected values follow the formulas.
TEST_F(ChunkPixelsTest, ToneMappingOperators) {
    const std::string fragment = "uniform vec3 color;\n"
                                 "void main() {\n\tgl_FragColor = vec4( color, 1.0 );\n"
                                 "\t#include <tonemapping_fragment>\n}\n";
    const std::array<double, 3> input{0.25, 0.6, 1.8};
    auto reinhard = [](double c) { return std::clamp(c / (1.0 + c), 0.0, 1.0); };
    auto cineon = [](double c) {
        c = std::max(0.0, c - 0.004);
        return std::pow((c * (6.2 * c + 0.5)) / (c * (6.2 * c + 1.7) + 0.06), 2.2);
    };
    struct Case {
        const char* name;
        int toneMapping;
        double exposure;
        std::array<double, 3> expected;
        double tolerance;
    };
    const std::array<double, 3> filmic = aces(input, 1.0);
    const Case cases[] = {
            {"linear doubles at exposure 2", 1, 2.0, {0.5, 1.2, 3.6}, 1.0},
            {"reinhard", 2, 1.5, {reinhard(0.375), reinhard(0.9), reinhard(2.7)}, 1.0},
            {"cineon", 3, 1.0, {cineon(0.25), cineon(0.6), cineon(1.8)}, 2.0},
            {"filmic fit", 4, 1.0, filmic, 2.0},
            {"custom leaves the colour", 5, 3.0, input, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebGLParameters p;
        p.toneMapping = c.toneMapping;
        auto program = build(fragment, p);
        const Image image = draw(*program, [&](uint32_t prog) {
            uniform1f(prog, "toneMappingExposure", c.exposure);
            gl->uniform3f(gl->getUniformLocation(prog, "color"), input[0], input[1], input[2]);
        });
        for (int channel = 0; channel < 3; ++channel) {
            const double expected = std::clamp(c.expected[channel], 0.0, 1.0) * 255.0;
            EXPECT_NEAR(image.at(2, 2)[channel], expected, c.tolerance) << channel;
        }
    }
}

// Union planes each cut away their far side; intersection planes cut only where all of them do.
// The planes here are in clip space: x > 0 and y > 0 are the far sides of (-1, 0, 0, 0) and
// (0, -1, 0, 0).
TEST_F(ChunkPixelsTest, UnionAndIntersectionPlanes) {
    const std::string fragment = "#include <clipping_planes_pars_fragment>\n"
                                 "void main() {\n"
                                 "\t#include <clipping_planes_fragment>\n"
                                 "\tgl_FragColor = vec4( 1.0 );\n}\n";
    const std::string vertexPars = "#include <clipping_planes_pars_vertex>\n";
    struct Case {
        const char* name;
        int planes;
        int intersection;
        // Kept quadrants: left-bottom, right-bottom, left-top, right-top.
        std::array<bool, 4> kept;
    };
    const Case cases[] = {
            {"no planes", 0, 0, {true, true, true, true}},
            {"two union planes", 2, 0, {true, false, false, false}},
            {"two intersection planes", 2, 2, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebGLParameters p;
        p.numClippingPlanes = c.planes;
        p.numClipIntersection = c.intersection;
        p.shaderName = "ChunkPixels";
        p.vertexShader = vertexPars + kVertex;
        p.fragmentShader = fragment;
        WebGLProgram program(*host, "key", p, nullptr);
        const Image image = draw(program, [&](uint32_t prog) {
            if (c.planes > 0) {
                const float planes[] = {-1, 0, 0, 0, 0, -1, 0, 0};
                gl->uniform4fv(gl->getUniformLocation(prog, "clippingPlanes"),
                               std::span<const float>(planes));
            }
        });
        const std::array<std::pair<int, int>, 4> at{
                {{1, kSize - 2}, {kSize - 2, kSize - 2}, {1, 1}, {kSize - 2, 1}}};
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(image.at(at[q].first, at[q].second)[0], c.kept[q] ? 255 : 0) << q;
        }
        program.destroy();
    }
}

// The colour-space chunk defines the encoding functions itself, so it serves raw programs only,
// which get no prelude: its sRGB curve and its Display P3 matrices, column by column.
TEST_F(ChunkPixelsTest, ColorSpaceConversions) {
    WebGLParameters p;
    p.shaderName = "ChunkPixels";
    p.isRawShaderMaterial = true;
    p.vertexShader = "in vec3 position;\nvoid main() { gl_Position = vec4( position, 1.0 ); }\n";
    p.fragmentShader = "#include <colorspace_pars_fragment>\n"
                       "uniform vec4 value;\nuniform int which;\nout vec4 color;\n"
                       "void main() {\n"
                       "\tif ( which == 0 ) color = LinearTosRGB( value );\n"
                       "\telse if ( which == 1 ) color = LinearSRGBToLinearDisplayP3( value );\n"
                       "\telse color = LinearDisplayP3ToLinearSRGB( value );\n}\n";
    WebGLProgram program(*host, "key", p, nullptr);
    struct Case {
        const char* name;
        int which;
        std::array<double, 4> value;
        std::array<double, 4> expected;
    };
    const Case cases[] = {
            {"sRGB curve", 0, {0.5, 0.002, 1.0, 0.25}, {srgb(0.5), srgb(0.002), 1.0, 0.25}},
            {"sRGB red in P3", 1, {1, 0, 0, 1}, {0.8224621, 0.0331941, 0.0170827, 1}},
            {"P3 blue in sRGB, clamped", 2, {0, 0, 0.5, 1}, {0, 0, 0.5 * 1.0982735, 1}},
            {"P3 green in sRGB, clamped", 2, {0, 0.5, 0, 1}, {0, 0.5 * 1.0420571, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = draw(program, [&](uint32_t prog) {
            gl->uniform4f(gl->getUniformLocation(prog, "value"), c.value[0], c.value[1], c.value[2],
                          c.value[3]);
            gl->uniform1i(gl->getUniformLocation(prog, "which"), c.which);
        });
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(image.at(2, 2)[channel], std::clamp(c.expected[channel], 0.0, 1.0) * 255.0,
                        1.0)
                    << channel;
        }
    }
    program.destroy();
}

// Dithering moves red and blue by up to half an 8-bit step one way and green the other way, by a
// random amount per pixel: a grey halfway between two steps lands on both steps across the
// screen, and red and green always on opposite ones.
TEST_F(ChunkPixelsTest, DitheringSplitsAHalfStep) {
    WebGLParameters p;
    p.dithering = true;
    auto program = build("#include <common>\n#include <dithering_pars_fragment>\n"
                         "void main() {\n\tgl_FragColor = vec4( vec3( 127.5 / 255.0 ), 1.0 );\n"
                         "\t#include <dithering_fragment>\n}\n",
                         p);
    const Image image = draw(*program);
    int low = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* c = image.at(x, y);
            ASSERT_TRUE(c[0] == 127 || c[0] == 128) << int(c[0]);
            EXPECT_EQ(c[0] + c[1], 255) << x << ", " << y;
            EXPECT_EQ(c[0], c[2]);
            low += c[0] == 127;
        }
    }
    EXPECT_GT(low, 0);
    EXPECT_LT(low, kSize * kSize);
}

// The cube-UV lookup's level for a roughness and its face for a direction, read back as colours:
// red (mip + 2) / 16, green face / 8.
TEST_F(ChunkPixelsTest, CubeUVLevelsAndFaces) {
    auto program = buildCubeUV("uniform float roughness;\nuniform vec3 direction;\n"
                               "void main() {\n\tgl_FragColor = vec4( ( roughnessToMip( roughness "
                               ") + 2.0 ) / 16.0, getFace( direction ) / 8.0, 0.0, 1.0 );\n}\n");
    auto draw1 = [&](double roughness, std::array<double, 3> direction) {
        const Image image = draw(*program, [&](uint32_t id) {
            uniform1f(id, "roughness", roughness);
            gl->uniform3f(gl->getUniformLocation(id, "direction"), direction[0], direction[1],
                          direction[2]);
        });
        return std::pair{image.at(4, 4)[0] * 16.0 / 255.0 - 2.0, image.at(4, 4)[1] * 8.0 / 255.0};
    };
    struct Level {
        double roughness;
        double mip;
    };
    for (const Level& c :
         {Level{1.0, -2}, Level{0.8, -1}, Level{0.6, 0.5}, Level{0.4, 2}, Level{0.305, 3},
          Level{0.21, 4}, Level{0.1, -2.0 * std::log2(1.16 * 0.1)}}) {
        SCOPED_TRACE(c.roughness);
        EXPECT_NEAR(draw1(c.roughness, {1, 0, 0}).first, c.mip, 16.0 / 255.0);
    }
    struct Face {
        std::array<double, 3> direction;
        double face;
    };
    // Ties between x and y go to the y faces, by the sign of y.
    for (const Face& c : {Face{{1, 1, 0}, 1}, Face{{1, -1, 0}, 4}, Face{{-1, 1, 0.5}, 1},
                          Face{{2, 1, 0}, 0}, Face{{-2, 1, 0}, 3}, Face{{0, 0, 1}, 2},
                          Face{{0.5, 0, -1}, 5}, Face{{0, 1, 1}, 1}, Face{{0, -1, 1}, 4}}) {
        SCOPED_TRACE(::testing::PrintToString(c.direction));
        EXPECT_NEAR(draw1(0.5, c.direction).second, c.face, 0.5 * 8.0 / 255.0);
    }
}

// The physical model's environment response: the polynomial DFG fit, the multiple-scattering
// compensation with Favg, and the specular occlusion, against the formulas computed here.
TEST_F(ChunkPixelsTest, EnvironmentResponseFitAndMultipleScattering) {
    auto program = build(
            "#include <common>\n#include <bsdfs>\n#include <lights_physical_pars_fragment>\n"
            "uniform float roughness;\nuniform float dotNV;\nuniform float f0;\n"
            "void main() {\n"
            "\tvec3 n = vec3( 0.0, 0.0, 1.0 );\n"
            "\tvec3 v = vec3( sqrt( 1.0 - dotNV * dotNV ), 0.0, dotNV );\n"
            "\tvec3 single = vec3( 0.0 );\n\tvec3 multi = vec3( 0.0 );\n"
            "\tcomputeMultiscattering( n, v, vec3( f0 ), 1.0, roughness, single, multi );\n"
            "\tgl_FragColor = vec4( single.x, multi.x, EnvironmentBRDF( n, v, vec3( f0 ), 1.0, "
            "roughness ).x, computeSpecularOcclusion( dotNV, 0.5, roughness ) );\n}\n");
    auto expected = [](double roughness, double dotNV, double f0) {
        const double r[4] = {roughness * -1 + 1, roughness * -0.0275 + 0.0425,
                             roughness * -0.572 + 1.04, roughness * 0.022 - 0.04};
        const double a004 = std::min(r[0] * r[0], std::exp2(-9.28 * dotNV)) * r[0] + r[1];
        const double scale = -1.04 * a004 + r[2];
        const double bias = 1.04 * a004 + r[3];
        const double single = f0 * scale + bias;
        const double ems = 1.0 - (scale + bias);
        const double favg = f0 + (1.0 - f0) * 0.047619;
        const double multi = single * favg / (1.0 - ems * favg) * ems;
        const double occlusion = std::clamp(
                std::pow(dotNV + 0.5, std::exp2(-16.0 * roughness - 1.0)) - 1.0 + 0.5, 0.0, 1.0);
        return std::array<double, 4>{single, multi, single, occlusion};
    };
    for (double roughness : {0.1, 0.5, 1.0}) {
        for (double dotNV : {0.2, 0.7, 1.0}) {
            for (double f0 : {0.04, 0.9}) {
                SCOPED_TRACE(::testing::PrintToString(std::array{roughness, dotNV, f0}));
                const Image image = draw(*program, [&](uint32_t id) {
                    uniform1f(id, "roughness", roughness);
                    uniform1f(id, "dotNV", dotNV);
                    uniform1f(id, "f0", f0);
                });
                const auto want = expected(roughness, dotNV, f0);
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(image.at(4, 4)[c], std::clamp(want[c], 0.0, 1.0) * 255.0, 1.0)
                            << "channel " << c;
                }
            }
        }
    }
}

// The light loop applies a shadow factor only to a light whose index is below its kind's shadow
// count, and only when receiveShadow is true: two directional lights, the first shadowed by a map
// that stores depth 0 (the state's empty texture), so everything behind it is in shadow.
TEST_F(ChunkPixelsTest, ShadowFactorOnlyForShadowedLightsOfReceivingSurfaces) {
    WebGLParameters p;
    p.shaderName = "ShadowFactor";
    p.numDirLights = 2;
    p.numDirLightShadows = 1;
    p.shadowMapEnabled = true;
    p.vertexShader = "varying vec3 vViewPosition;\n#include <common>\n"
                     "#include <shadowmap_pars_vertex>\n"
                     "void main() {\n\tgl_Position = vec4( position.xy, 0.0, 1.0 );\n"
                     "\tvViewPosition = vec3( 0.0, 0.0, 1.0 );\n"
                     "\tvDirectionalShadowCoord[ 0 ] = vec4( 0.5, 0.5, 0.5, 1.0 );\n}\n";
    p.fragmentShader =
            "#include <common>\n#include <packing>\n#include <bsdfs>\n#include "
            "<lights_pars_begin>\n"
            "#include <lights_phong_pars_fragment>\n#include <shadowmap_pars_fragment>\n"
            "void main() {\n\tvec3 normal = vec3( 0.0, 0.0, 1.0 );\n"
            "\tReflectedLight reflectedLight = ReflectedLight( vec3( 0.0 ), vec3( 0.0 ), "
            "vec3( 0.0 ), vec3( 0.0 ) );\n"
            "\tBlinnPhongMaterial material = BlinnPhongMaterial( vec3( 1.0 ), vec3( 0.0 ), 30.0, "
            "1.0 );\n"
            "\t#include <lights_fragment_begin>\n"
            "\tgl_FragColor = vec4( reflectedLight.directDiffuse, 1.0 );\n}\n";
    // Every filter agrees on a map that is in front everywhere: basic, PCF, soft PCF, VSM.
    for (int type : {0, 1, 2, 3}) {
        p.shadowMapType = type;
        WebGLProgram program(*host, "key", p, nullptr);
        for (bool receive : {true, false}) {
            SCOPED_TRACE(std::to_string(type) + (receive ? " receiving" : " not receiving"));
            const Image image = draw(program, [&](uint32_t id) {
                auto at = [&](const char* name) { return gl->getUniformLocation(id, name); };
                constexpr double pi = 3.141592653589793;
                gl->uniform3f(at("directionalLights[0].direction"), 0, 0, 1);
                gl->uniform3f(at("directionalLights[0].color"), 0.6 * pi, 0, 0);
                gl->uniform3f(at("directionalLights[1].direction"), 0, 0, 1);
                gl->uniform3f(at("directionalLights[1].color"), 0, 0.4 * pi, 0);
                gl->uniform2f(at("directionalLightShadows[0].shadowMapSize"), 1, 1);
                gl->uniform1f(at("directionalLightShadows[0].shadowRadius"), 1);
                gl->uniform1i(at("receiveShadow"), receive ? 1 : 0);
                gl->uniform1i(at("directionalShadowMap[0]"), 0);
                state->activeTexture(33984);                             // TEXTURE0
                state->bindTexture(3553, state->emptyTextures.at(3553)); // TEXTURE_2D
            });
            EXPECT_NEAR(image.at(4, 4)[0], receive ? 0.0 : 0.6 * 255.0, 1.0);
            EXPECT_NEAR(image.at(4, 4)[1], 0.4 * 255.0, 1.0) << "the second light has no shadow";
        }
        program.destroy();
    }
}

// Where the cube-UV lookup samples: the face's tile at the level's size inside its one-texel
// border, faces 3 to 5 one tile lower, blur filters below level 4 to the right, all in texel units
// of a map 256 texels high (largest level 6), read back from a float target.
TEST_F(ChunkPixelsTest, CubeUVCoordinatesFollowTheLayout) {
    auto program = buildCubeUV("uniform float mip;\nuniform vec3 direction;\n"
                               "void main() {\n\tgl_FragColor = vec4( cubeUVCoordinate( "
                               "direction, mip ), 0.0, 1.0 );\n}\n");
    target = std::make_unique<ColorTarget>(*gl, kSize, kSize, true);
    struct Case {
        std::array<double, 3> direction;
        double mip;
    };
    for (const Case& c :
         {Case{{1, 0.2, -0.3}, 6}, Case{{0.1, -1, 0.4}, 4}, Case{{-0.2, 0.3, -1}, 2},
          Case{{-1, 0.5, 0.5}, 5}, Case{{0.3, 1, 0.2}, 3}, Case{{0.4, 0.1, 1}, 6}}) {
        SCOPED_TRACE(::testing::PrintToString(c.direction) + " at " + std::to_string(c.mip));
        const auto [x, y, z] = c.direction;
        const double ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
        int face = ax > az ? (ax > ay ? (x > 0 ? 0 : 3) : (y > 0 ? 1 : 4))
                           : (az > ay ? (z > 0 ? 2 : 5) : (y > 0 ? 1 : 4));
        const std::array<std::array<double, 2>, 6> onFace = {{{z / ax, y / ax},
                                                              {-x / ay, -z / ay},
                                                              {-x / az, y / az},
                                                              {-z / ax, y / ax},
                                                              {-x / ay, z / ay},
                                                              {x / az, y / az}}};
        const double filter = std::max(4.0 - c.mip, 0.0);
        const double size = std::exp2(std::max(c.mip, 4.0));
        double u = 0.5 * (onFace[face][0] + 1.0) * (size - 2.0) + 1.0;
        double v = 0.5 * (onFace[face][1] + 1.0) * (size - 2.0) + 1.0;
        if (face > 2) {
            v += size;
            face -= 3;
        }
        u += face * size + filter * 3.0 * 16.0;
        v += 4.0 * (64.0 - size);
        draw(*program, [&](uint32_t id) {
            uniform1f(id, "mip", c.mip);
            gl->uniform3f(gl->getUniformLocation(id, "direction"), x, y, z);
        });
        const auto uv = readFloatPixels(*state, target->framebuffer(), kSize, kSize).pixel(4, 4);
        EXPECT_NEAR(uv[0], u / 336.0, 1e-5);
        EXPECT_NEAR(uv[1], v / 256.0, 1e-5);
    }
}

} // namespace
} // namespace lib3d::test
