// The texture manager on the real context: call logs of upload passes and units, its edge cases
// as one table, and pixels sampled through inline-GLSL programs.
#include "lib3d/renderers/webgl/WebGLTextures.h"

#include "kit/Console.h"
#include "lib3d/core/Constants.h"
#include "lib3d/renderers/support/RawProgram.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"
#include "lib3d/textures/Texture.h"

#include <cmath>

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

std::string n(int64_t v) {
    return std::to_string(v);
}

// RGBA8 texels, row 0 first (row 0 is v = 0).
std::shared_ptr<ImageElement> rgba(int width, int height, std::vector<int64_t> texels) {
    // The number of texels is not checked against width and height, 4 bytes per texel being the
    // caller's duty. The test of short images relies on this.
    return std::make_shared<ImageElement>(width, height, zgl::Uint8Array::from(texels));
}

// The byte count is given separately from the size, so an image can be made too short: filled(2,
// 2, 12) holds 12 bytes where RGBA needs 2 x 2 x 4 = 16.
std::shared_ptr<ImageElement> filled(int width, int height, int64_t bytes, int64_t value = 200) {
    return rgba(width, height, std::vector<int64_t>(static_cast<size_t>(bytes), value));
}

// A data texture made for upload: nearest filters, no mipmaps, version 1.
std::shared_ptr<DataTexture> dataTexture(std::shared_ptr<ImageElement> image) {
    auto texture = std::make_shared<DataTexture>();
    texture->source->data = std::move(image);
    texture->magFilter = NearestFilter;
    texture->minFilter = NearestFilter;
    // Raises the version from 0 to 1. Without this the manager would only bind the texture and
    // never upload its image.
    texture->setNeedsUpdate(true);
    return texture;
}

// The manager is built from real parts, and the tests look into some of them: `properties` for
// what is recorded per texture, `info` for the count of live GL textures, `state` for placeholder
// names.
class WebGLTexturesTest : public RenderTest {
protected:
    // The order follows the dependencies: capabilities need the extensions, state and utils need
    // the capabilities, and the manager takes them all. Emptying the log at the end drops the long
    // sequence sent by the state's constructor.
    void SetUp() override {
        RenderTest::SetUp();
        extensions = std::make_shared<WebGLExtensions>(gl);
        capabilities = std::make_shared<WebGLCapabilities>(gl, extensions, kit::Map{});
        state = std::make_shared<WebGLState>(gl, capabilities);
        properties = std::make_shared<WebGLProperties>();
        utils = std::make_shared<WebGLUtils>(gl, extensions, capabilities);
        info = std::make_shared<WebGLInfo>(gl);
        textures = std::make_shared<WebGLTextures>(gl, extensions, state, properties, capabilities,
                                                   utils, info);
        gl->clear();
    }
    void TearDown() override {
        // The manager goes first, while the state and properties it works with still exist. The GL
        // settings are then restored directly, so that none of this reaches a cache.
        textures.reset();
        auto real = realContext();
        real->activeTexture(C::TEXTURE0);
        // Uploads set the unpack alignment to 1, as the logs below show; 4 is the GL default.
        real->pixelStorei(C::UNPACK_ALIGNMENT, 4);
        real->useProgram(0);
        real->bindVertexArray(0);
        real->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
        RenderTest::TearDown();
    }

    // Gives the text of the GL name recorded for a texture, or "0" if it has none. Tests that need
    // the old name after a change or a disposal must ask for it beforehand.
    std::string name(const std::shared_ptr<Texture>& texture) {
        return n(properties->get(texture).webglTexture.value_or(0));
    }
    std::string placeholder(int target = C::TEXTURE_2D) {
        return n(state->emptyTextures.at(target));
    }

    // Draws `fragment` over a width x height colour target with the sampler "map" on unit 0 and
    // reads it back (top row first). The fragment shader gets gl_FragCoord only.
    Image sample(const std::string& fragment, int width, int height,
                 const std::function<void()>& bind) {
        // Made straight on the context, so that the log shows the manager's calls only.
        ColorTarget target(*realContext(), width, height);
        // The three vertices come from gl_VertexID alone: (-1, -1), (3, -1) and (-1, 3). This one
        // triangle covers the whole viewport, so each pixel is shaded once. The program is made
        // through `gl`, so tests that sample filter the log by call name.
        RawProgram program(gl,
                           "#version 330 core\n"
                           "void main() {\n"
                           "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0,"
                           " gl_VertexID == 2 ? 3.0 : -1.0);\n"
                           "  gl_Position = vec4(p, 0.0, 1.0);\n}\n",
                           "#version 330 core\nout vec4 color;\n" + fragment);
        // A core profile context draws nothing without a bound vertex array, even when the shader
        // reads no attributes.
        const uint32_t vao = gl->createVertexArray();
        gl->bindVertexArray(vao);
        // Framebuffer, viewport and program are set through the state, so its cache agrees with GL
        // when the manager and `readPixels` use it next.
        state->bindFramebuffer(C::FRAMEBUFFER, target.framebuffer());
        state->viewport(math::Vector4(0, 0, width, height));
        state->useProgram(program.program());
        gl->uniform1i(gl->getUniformLocation(program.program(), "map"), 0);
        // The callback has to leave the texture on unit 0, which the sampler reads. This is also
        // where the upload happens, so the logged texture calls of a sampling test come from here.
        bind();
        gl->drawArrays(C::TRIANGLES, 0, 3);
        Image image = readPixels(*state, target.framebuffer(), width, height);
        // The target and the program are local and vanish on return. Unbinding them through the
        // state keeps its cache from naming deleted objects, whose names GL may hand out again.
        state->bindFramebuffer(C::FRAMEBUFFER, std::nullopt);
        state->useProgram(0);
        gl->bindVertexArray(0);
        gl->deleteVertexArray(vao);
        return image;
    }

    std::shared_ptr<WebGLExtensions> extensions;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::shared_ptr<WebGLState> state;
    std::shared_ptr<WebGLProperties> properties;
    std::shared_ptr<WebGLUtils> utils;
    std::shared_ptr<WebGLInfo> info;
    std::shared_ptr<WebGLTextures> textures;
};

// The division suits a 2 x 2 target and texture: pixel centres 0.5 and 1.5 become 0.25 and 0.75,
// the centres of the two texels. On a 1 x 1 target 0.25 still lies within the only texel.
const char* const kSample2D = "uniform sampler2D map;\n"
                              "void main() { color = texture(map, gl_FragCoord.xy / 2.0); }\n";

TEST_F(WebGLTexturesTest, FirstUploadPassAndPlainBinds) {
    auto texture = dataTexture(rgba(2, 2, std::vector<int64_t>(16, 9)));
    textures->setTexture2D(texture, 0);
    const std::string t = name(texture);
    // The full log fixes the order of a first upload: name, unit and bind, pixel storage, wrap and
    // filter parameters, storage, then texels. Without mipmaps there is one level. The texels fill
    // storage that must already exist, so texStorage2D comes before texSubImage2D.
    EXPECT_EQ(gl->calls(),
              (Calls{"createTexture()", "activeTexture(33984)", "bindTexture(3553, " + t + ")",
                     "pixelStorei(37440, 0)", "pixelStorei(37441, 0)", "pixelStorei(3317, 1)",
                     "texParameteri(3553, 10242, 33071)", "texParameteri(3553, 10243, 33071)",
                     "texParameteri(3553, 10240, 9728)", "texParameteri(3553, 10241, 9728)",
                     "texStorage2D(3553, 1, 32856, 2, 2)",
                     "texSubImage2D(3553, 0, 0, 0, 2, 2, 6408, 5121, <16 bytes>)"}));
    EXPECT_EQ(info->memory.textures, 1);
    // The manager compares this recorded version with the texture's own to decide between an
    // upload and a plain bind. The source keeps a second pair of versions, which tells whether its
    // texels have been sent.
    EXPECT_EQ(properties->get(texture).version, 1);
    EXPECT_EQ(texture->source->uploadedVersion, texture->source->version);

    // Same version: the unit and the texture only (the state cache skips the active unit).
    gl->clear();
    textures->setTexture2D(texture, 0);
    EXPECT_EQ(gl->calls(), Calls{"bindTexture(3553, " + t + ")"});
    // Version 0 is only bound: the placeholder, as it never had a GL texture.
    gl->clear();
    // Unit 2 is 33984 + 2 = 33986. The version is 0, so no GL texture is created and no warning is
    // printed.
    textures->setTexture2D(std::make_shared<Texture>(), 2);
    EXPECT_EQ(gl->calls(),
              (Calls{"activeTexture(33986)", "bindTexture(3553, " + placeholder() + ")"}));
}

TEST_F(WebGLTexturesTest, EdgeCases) {
    struct Row {
        const char* name;
        std::function<void(Lines& lines)> run; // checks inside; console lines expected back
        Lines lines;
    };
    // The rows run in order on one manager. They dispose what they uploaded, so that the count of
    // GL textures is back at zero for the next row. Limits changed on the manager or the
    // capabilities last beyond their row unless it puts them back.
    const Row rows[] = {
            {"two textures over one source share one GL texture",
             [&](Lines&) {
                 auto a = dataTexture(filled(2, 2, 16));
                 auto b = std::make_shared<Texture>();
                 // Equal settings and the same source are both needed for sharing: the manager
                 // finds the GL texture by source and by a key made from the settings.
                 b->copy(*a);
                 b->source = a->source;
                 b->setNeedsUpdate(true);
                 textures->setTexture2D(a, 0);
                 textures->setTexture2D(b, 1);
                 EXPECT_EQ(gl->count("createTexture"), 1);
                 EXPECT_EQ(properties->get(a).entry->usedTimes, 2);
                 EXPECT_EQ(info->memory.textures, 1);
                 const std::string t = name(a);
                 gl->clear();
                 a->dispose();
                 // The first disposal only lowers the use count from 2 to 1. The GL texture is
                 // deleted with the last user, and the source's entry in the manager goes with it.
                 EXPECT_EQ(gl->count("deleteTexture"), 0);
                 b->dispose();
                 EXPECT_EQ(gl->calls(), Calls{"deleteTexture(" + t + ")"});
                 EXPECT_EQ(info->memory.textures, 0);
                 EXPECT_EQ(textures->sourceTextures.get(a->source), nullptr);
             },
             {}},
            {"a new wrap takes effect with the next version, on a new GL texture",
             [&](Lines&) {
                 auto a = dataTexture(filled(2, 2, 16));
                 textures->setTexture2D(a, 0);
                 const std::string old = name(a);
                 a->wrapS = RepeatWrapping;
                 gl->clear();
                 textures->setTexture2D(a, 0);
                 // The new wrap alone changes nothing, as the version is still the uploaded one.
                 // Only the update below makes the manager look at the settings again.
                 EXPECT_EQ(gl->count("texParameteri"), 0);
                 a->setNeedsUpdate(true);
                 textures->setTexture2D(a, 0);
                 // The wrap mode is part of the key, so the update finds no matching GL texture
                 // and makes one. The old one has no other user and is deleted, which keeps the
                 // memory count at 1.
                 EXPECT_EQ(gl->count("createTexture"), 1);
                 EXPECT_EQ(gl->callsOf("deleteTexture"), Calls{"deleteTexture(" + old + ")"});
                 EXPECT_EQ(gl->callsOf("texParameteri").front(),
                           "texParameteri(3553, 10242, 10497)");
                 EXPECT_EQ(info->memory.textures, 1);
                 a->dispose();
             },
             {}},
            {"1000 x 600 with default filters: 10 levels and generated mipmaps",
             [&](Lines&) {
                 auto a = dataTexture(filled(1000, 600, 1000 * 600 * 4));
                 a->minFilter = LinearMipmapLinearFilter;
                 a->generateMipmaps = true;
                 textures->setTexture2D(a, 0);
                 // The level count follows the longer side: 1000 can be halved 9 times before it
                 // reaches 1, which makes 10 levels with the full-size one.
                 EXPECT_EQ(gl->callsOf("texStorage2D"),
                           Calls{"texStorage2D(3553, 10, 32856, 1000, 600)"});
                 EXPECT_EQ(gl->callsOf("generateMipmap"), Calls{"generateMipmap(3553)"});
                 auto b = dataTexture(filled(1000, 600, 1000 * 600 * 4));
                 // This filter reads no mipmaps, so although generation is requested, one level is
                 // allocated and nothing is generated.
                 b->minFilter = LinearFilter;
                 b->generateMipmaps = true;
                 gl->clear();
                 textures->setTexture2D(b, 0);
                 EXPECT_EQ(gl->callsOf("texStorage2D"),
                           Calls{"texStorage2D(3553, 1, 32856, 1000, 600)"});
                 EXPECT_EQ(gl->count("generateMipmap"), 0);
                 a->dispose();
                 b->dispose();
             },
             {}},
            {"anisotropy 16 is clamped to 8, and stays set once it was",
             [&](Lines&) {
                 // The limit is set by hand so that the result does not depend on the GPU. The GL
                 // value is then the smaller of 16 and 8.
                 capabilities->maxAnisotropy = 8;
                 auto a = dataTexture(filled(2, 2, 16));
                 a->anisotropy = 16;
                 textures->setTexture2D(a, 0);
                 EXPECT_EQ(gl->callsOf("texParameterf"), Calls{"texParameterf(3553, 34046, 8.0)"});
                 // The record keeps the requested 16, not the clamped 8 that went to GL.
                 EXPECT_EQ(properties->get(a).currentAnisotropy, 16);
                 a->anisotropy = 1;
                 a->setNeedsUpdate(true);
                 gl->clear();
                 textures->setTexture2D(a, 0);
                 // Going back to 1 has to be sent, because this texture had a higher value before.
                 // The plain texture below has never had one and makes no such call.
                 EXPECT_EQ(gl->callsOf("texParameterf"), Calls{"texParameterf(3553, 34046, 1.0)"});
                 a->dispose();
                 auto plain = dataTexture(filled(2, 2, 16));
                 gl->clear();
                 textures->setTexture2D(plain, 0);
                 EXPECT_EQ(gl->count("texParameterf"), 0) << "never above 1: no call";
                 plain->dispose();
             },
             {}},
            {"prepared mipmaps fill their levels and turn generation off",
             [&](Lines&) {
                 auto a = dataTexture(filled(4, 4, 64));
                 a->minFilter = LinearMipmapLinearFilter;
                 a->generateMipmaps = true;
                 a->mipmapImages = {filled(4, 4, 64), filled(2, 2, 16), filled(1, 1, 4)};
                 // The key is taken before the upload because the upload changes it: it switches
                 // `generateMipmaps` off, which is one of the settings in the key.
                 const std::string before = WebGLTextures::getTextureCacheKey(*a);
                 textures->setTexture2D(a, 0);
                 // Three prepared images give three levels, and each is then sent to the level of
                 // its place in the list.
                 EXPECT_EQ(gl->callsOf("texStorage2D"),
                           Calls{"texStorage2D(3553, 3, 32856, 4, 4)"});
                 EXPECT_EQ(gl->callsOf("texSubImage2D"),
                           (Calls{"texSubImage2D(3553, 0, 0, 0, 4, 4, 6408, 5121, <64 bytes>)",
                                  "texSubImage2D(3553, 1, 0, 0, 2, 2, 6408, 5121, <16 bytes>)",
                                  "texSubImage2D(3553, 2, 0, 0, 1, 1, 6408, 5121, <4 bytes>)"}));
                 EXPECT_FALSE(a->generateMipmaps);
                 EXPECT_EQ(gl->count("generateMipmap"), 0);
                 EXPECT_NE(WebGLTextures::getTextureCacheKey(*a), before);
                 a->dispose();
             },
             {}},
            {"a texture marked for update without an image warns on every frame",
             [&](Lines&) {
                 auto a = std::make_shared<Texture>();
                 a->setNeedsUpdate(true);
                 textures->setTexture2D(a, 0);
                 // The failed upload is not recorded as done, so the second call tries again,
                 // prints again and binds the placeholder again. `Calls(2, ...)` and `Lines(2,
                 // ...)` mean two equal entries.
                 textures->setTexture2D(a, 0);
                 EXPECT_EQ(gl->callsOf("bindTexture"),
                           Calls(2, "bindTexture(3553, " + placeholder() + ")"));
             },
             Lines(2, "LIB3D.WebGLRenderer: Texture marked for update but image is null")},
            {"units 0, 1, 2 after a reset, and the 17th of 16",
             [&](Lines&) {
                 // Fixes the limit at 16 for this row, whatever the GPU has.
                 textures->maxTextures = 16;
                 textures->resetTextureUnits();
                 for (int unit = 0; unit < 3; ++unit) {
                     EXPECT_EQ(textures->allocateTextureUnit(), unit);
                 }
                 auto a = std::make_shared<Texture>();
                 textures->setTexture2D(a, 1);
                 EXPECT_EQ(gl->callsOf("activeTexture"), Calls{"activeTexture(33985)"});
                 textures->resetTextureUnits();
                 for (int unit = 0; unit < 17; ++unit) {
                     // Units 0 to 15 fit. The 17th request gets unit 16 all the same, together
                     // with the one warning, whose first number is that unit.
                     EXPECT_EQ(textures->allocateTextureUnit(), unit);
                 }
             },
             {"LIB3D.WebGLTextures: Trying to use 16 texture units while this GPU supports only "
              "16"}},
            {"sRGB encoding with floats warns and keeps RGBA32F",
             [&](Lines&) {
                 // Four floats make a single RGBA texel. GL has no sRGB format for floats, so the
                 // encoding is reported and the storage stays 34836, as for linear data.
                 auto a = std::make_shared<DataTexture>(std::make_shared<zgl::Float32Array>(4), 1,
                                                        1, RGBAFormat, FloatType);
                 a->encoding = sRGBEncoding;
                 a->minFilter = NearestFilter;
                 a->setNeedsUpdate(true);
                 textures->setTexture2D(a, 0);
                 EXPECT_EQ(gl->callsOf("texStorage2D"),
                           Calls{"texStorage2D(3553, 1, 34836, 1, 1)"});
                 a->dispose();
             },
             {"LIB3D.WebGLTextures: sRGB encoded textures have to use RGBAFormat and "
              "UnsignedByteType."}},
            {"an image above the GPU's limit is skipped, never scaled",
             [&](Lines&) {
                 textures->maxTextureSize = 4;
                 // The image holds all of its 8 x 2 x 4 = 64 bytes, so its width above the limit
                 // of 4 is the only reason to skip it.
                 auto a = dataTexture(filled(8, 2, 64));
                 textures->setTexture2D(a, 0);
                 EXPECT_EQ(gl->calls(), (Calls{"activeTexture(33984)",
                                               "bindTexture(3553, " + placeholder() + ")"}));
                 // Puts the real limit back, since the manager outlives the row.
                 textures->maxTextureSize = capabilities->maxTextureSize;
             },
             {"LIB3D.WebGLTextures: Texture image of 8 x 2 is larger than this GPU's largest "
              "texture (4); the upload is skipped."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Makes the state forget the active unit. Otherwise a row that uses unit 0 after another
        // would log no activeTexture(33984). The log is emptied afterwards because the reset
        // itself is logged.
        state->reset();
        gl->clear();
        Lines unused;
        kit::ConsoleCapture capture;
        row.run(unused);
        EXPECT_EQ(capture.lines(), row.lines);
    }
}

TEST_F(WebGLTexturesTest, LayeredKindsUploadOnTheirTargets) {
    auto layers =
            std::make_shared<DataArrayTexture>(std::make_shared<zgl::Float32Array>(32), 2, 2, 2);
    layers->type = FloatType;
    layers->setNeedsUpdate(true);
    // The 32 floats are 2 x 2 x 2 texels of 4 channels, logged as 128 bytes. Compared with a 2D
    // upload there is a third wrap parameter, 32882, and storage and texels are given with a
    // depth.
    textures->setTexture2DArray(layers, 3);
    const std::string t = name(layers);
    EXPECT_EQ(gl->calls(),
              (Calls{"createTexture()", "activeTexture(33987)", "bindTexture(35866, " + t + ")",
                     "pixelStorei(37440, 0)", "pixelStorei(37441, 0)", "pixelStorei(3317, 1)",
                     "texParameteri(35866, 10242, 33071)", "texParameteri(35866, 10243, 33071)",
                     "texParameteri(35866, 32882, 33071)", "texParameteri(35866, 10240, 9728)",
                     "texParameteri(35866, 10241, 9728)", "texStorage3D(35866, 1, 34836, 2, 2, 2)",
                     "texSubImage3D(35866, 0, 0, 0, 0, 2, 2, 2, 6408, 5126, <128 bytes>)"}));
    gl->clear();
    textures->setTexture2DArray(layers, 3);
    EXPECT_EQ(gl->calls(), Calls{"bindTexture(35866, " + t + ")"});

    // A 3D texture without data gets its storage only; never uploaded, it binds nothing.
    auto volume = std::make_shared<Data3DTexture>();
    gl->clear();
    // Nothing has been uploaded yet, and the state has no placeholder for 3D textures, so 0 is
    // bound.
    textures->setTexture3D(volume, 4);
    EXPECT_EQ(gl->calls(), (Calls{"activeTexture(33988)", "bindTexture(32879, 0)"}));
    volume->setNeedsUpdate(true);
    gl->clear();
    textures->setTexture3D(volume, 4);
    EXPECT_EQ(gl->callsOf("texStorage3D"), Calls{"texStorage3D(32879, 1, 32856, 1, 1, 1)"});
    EXPECT_EQ(gl->count("texSubImage3D"), 0);
}

TEST_F(WebGLTexturesTest, TwoGlTexturesOverOneSourceOnlyTheFirstResends) {
    auto a = dataTexture(filled(2, 2, 16));
    auto b = dataTexture(filled(2, 2, 16));
    // Each helper call made its own source; from here on both textures read the first one. With
    // different wrap modes they still need a GL texture each.
    b->source = a->source;
    b->wrapS = RepeatWrapping; // another key: another GL texture
    textures->setTexture2D(a, 0);
    textures->setTexture2D(b, 0);
    EXPECT_EQ(gl->count("createTexture"), 2);
    a->setNeedsUpdate(true);
    b->setNeedsUpdate(true);
    gl->clear();
    textures->setTexture2D(a, 0);
    textures->setTexture2D(b, 0);
    // Both textures are due for an update, but the source's texels are sent once: the first pass
    // brings the source's uploaded version up to date, and the second finds nothing new to send.
    EXPECT_EQ(gl->count("texSubImage2D"), 1);
}

TEST_F(WebGLTexturesTest, NearestDataTextureQuadrantsAreExact) {
    // Row 0 (v = 0): red, green; row 1: blue, white.
    auto texture = dataTexture(
            rgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    const Image image = sample(kSample2D, 2, 2, [&] { textures->setTexture2D(texture, 0); });
    // Read back top row first: GL row 1 comes first.
    EXPECT_EQ(image.pixel(0, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Pixel (1, 1) is the bottom right one, sampled at u = 0.75, v = 0.25. That is the second
    // texel of row 0, green. Nearest filtering makes exact comparison possible.
    EXPECT_EQ(image.pixel(1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(image.pixel(0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(image.pixel(1, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(WebGLTexturesTest, SrgbTexelIsLinearisedWhenSampled) {
    auto texture = dataTexture(rgba(1, 1, {128, 128, 128, 255}));
    texture->encoding = sRGBEncoding;
    const Image image = sample(kSample2D, 1, 1, [&] { textures->setTexture2D(texture, 0); });
    // The encoding shows in the storage format, 35907 where linear data gets 32856. GL then
    // converts to linear while sampling, and the shader does nothing for it.
    EXPECT_EQ(gl->callsOf("texStorage2D"), Calls{"texStorage2D(3553, 1, 35907, 1, 1)"});
    // 128 / 255 through the sRGB curve is 0.2159, 55 of 255.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.pixel(0, 0)[static_cast<size_t>(c)], 55, 1);
    }
    // Alpha is not passed through the sRGB curve, so it comes back exactly.
    EXPECT_EQ(image.pixel(0, 0)[3], 255);
}

TEST_F(WebGLTexturesTest, CubeFacesEachSampledAtTheirCentre) {
    ImageList faces;
    const std::vector<std::vector<int64_t>> colours{{255, 0, 0, 255},   {0, 255, 0, 255},
                                                    {0, 0, 255, 255},   {255, 255, 0, 255},
                                                    {0, 255, 255, 255}, {255, 0, 255, 255}};
    // Each face is filled with one colour, so linear filtering inside a face still returns that
    // colour exactly. The list order must match the directions in the shader: +x, -x, +y, -y, +z,
    // -z.
    for (const auto& colour : colours) {
        std::vector<int64_t> texels;
        for (int i = 0; i < 4; ++i) {
            texels.insert(texels.end(), colour.begin(), colour.end());
        }
        faces.push_back(rgba(2, 2, texels));
    }
    auto cube = std::make_shared<CubeTexture>(faces);
    // A filter without mipmaps, so one level is enough and the storage call below says 1.
    cube->minFilter = LinearFilter;
    cube->setNeedsUpdate(true);
    const Image image =
            sample("uniform samplerCube map;\n"
                   "const vec3 d[6] = vec3[](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0),"
                   " vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1));\n"
                   "void main() { color = texture(map, d[int(gl_FragCoord.x)]); }\n",
                   6, 1, [&] { textures->setTextureCube(cube, 0); });
    // The target is 6 x 1 pixels. Pixel centres 0.5 to 5.5 become indices 0 to 5, so pixel `face`
    // shows the centre of that face. Storage is requested once for the whole cube, the texels once
    // per face.
    EXPECT_EQ(gl->callsOf("texStorage2D"), Calls{"texStorage2D(34067, 1, 32856, 2, 2)"});
    EXPECT_EQ(gl->count("texSubImage2D"), 6);
    for (size_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const std::vector<uint8_t> expected(colours[face].begin(), colours[face].end());
        EXPECT_EQ(image.pixel(static_cast<int>(face), 0), expected);
    }
    // Same version: bound, no upload.
    gl->clear();
    textures->setTextureCube(cube, 0);
    EXPECT_EQ(gl->count("texSubImage2D"), 0);
    // A list of five is silently skipped.
    auto five = std::make_shared<CubeTexture>(ImageList(faces.begin(), faces.begin() + 5));
    five->setNeedsUpdate(true);
    gl->clear();
    // A cube needs six images. With five, not even the unit or a placeholder is bound, so whatever
    // was bound before stays.
    textures->setTextureCube(five, 0);
    EXPECT_TRUE(gl->calls().empty());
}

// A source refilled at another size moves to a new GL texture and shows the new pixels.
TEST_F(WebGLTexturesTest, RefilledAtAnotherSizeShowsTheNewPixels) {
    auto texture = dataTexture(rgba(1, 1, {255, 0, 0, 255}));
    textures->setTexture2D(texture, 0);
    const std::string old = name(texture);
    texture->source->data = rgba(
            2, 2,
            std::vector<int64_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
    // Replacing the data is not enough by itself; the version must rise for the manager to look at
    // the source again.
    texture->setNeedsUpdate(true);
    gl->clear();
    const Image image = sample(kSample2D, 2, 2, [&] { textures->setTexture2D(texture, 0); });
    // Storage made by texStorage2D cannot change its size, so the 1 x 1 texture is replaced by a
    // new one and deleted. The memory count therefore stays at 1.
    EXPECT_EQ(gl->callsOf("deleteTexture"), Calls{"deleteTexture(" + old + ")"});
    EXPECT_EQ(gl->callsOf("texStorage2D"), Calls{"texStorage2D(3553, 1, 32856, 2, 2)"});
    EXPECT_EQ(image.pixel(1, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(info->memory.textures, 1);
}

// Data GL could not read whole: one line, the placeholder drawn, no GL error.
TEST_F(WebGLTexturesTest, ShortAndRgbImagesAreSkippedWithOneLine) {
    struct Row {
        const char* name;
        std::shared_ptr<DataTexture> texture;
        std::string line;
    };
    // 12 bytes are exactly 2 x 2 RGB texels. The manager reads them as RGBA and needs 16, so it
    // skips the image just like the short one, with a hint about the format in the message.
    auto rgb = dataTexture(filled(2, 2, 12));
    rgb->format = RGBFormat;
    const Row rows[] = {
            {"short", dataTexture(filled(2, 2, 12)),
             "LIB3D.WebGLTextures: Texture image of 2 x 2 needs 16 bytes but 12 are given; the "
             "upload is skipped."},
            {"RGBFormat", rgb,
             "LIB3D.WebGLTextures: Texture image of 2 x 2 needs 16 bytes but 12 are given "
             "(RGBFormat data is read as RGBA); the upload is skipped."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kit::ConsoleCapture capture;
        // Drawing goes on with the placeholder, whose texel is all zeros, so the pixel below comes
        // back as transparent black.
        const Image image =
                sample(kSample2D, 2, 2, [&] { textures->setTexture2D(row.texture, 0); });
        textures->setTexture2D(row.texture, 0); // a second frame adds no line
        EXPECT_EQ(capture.lines(), Lines{row.line});
        EXPECT_EQ(image.pixel(1, 1), (std::vector<uint8_t>{0, 0, 0, 0})) << "the placeholder";
        // The log is not emptied between the rows, so after the second row this covers both
        // images: neither was given any storage.
        EXPECT_EQ(gl->count("texStorage2D"), 0);
    }
}

// A texture dropped without "dispose" gives its GL texture back at the next frame's first unit
// reset.
TEST_F(WebGLTexturesTest, ADroppedTextureGivesBackItsGlTextureAtTheNextFrame) {
    auto texture = dataTexture(filled(2, 2, 16));
    textures->setTexture2D(texture, 0);
    // The name has to be read now, as there is no texture to ask for it once the last owner lets
    // go.
    const std::string t = name(texture);
    textures->resetTextureUnits();
    // Drops the last owner. This destroys the texture only if the manager holds no owning pointer
    // to it, which the deletion checked at the end depends on.
    texture.reset();
    gl->clear();
    textures->resetTextureUnits();
    EXPECT_TRUE(gl->calls().empty()) << "same frame";
    // Starts a new frame as far as the manager can tell. The clean-up runs at most once per frame,
    // so the unit reset above did nothing and the next one deletes the GL texture and lowers the
    // count.
    info->reset();
    textures->resetTextureUnits();
    EXPECT_EQ(gl->calls(), Calls{"deleteTexture(" + t + ")"});
    EXPECT_EQ(info->memory.textures, 0);
}

} // namespace
} // namespace lib3d::test
