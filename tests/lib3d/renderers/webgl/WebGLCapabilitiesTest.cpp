// Extensions, capabilities and constant conversion: on the real driver, and as case tables over a
// scripted driver list.
#include "lib3d/renderers/webgl/WebGLCapabilities.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/ScriptedGlContext.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLUtils.h"

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;

// The exact numbers belong to the driver these tests run on; the size limits are only checked as
// lower bounds.
TEST_F(RenderTest, CapabilitiesOfTheSoftwareRasteriser) {
    auto extensions = std::make_shared<WebGLExtensions>(gl);
    WebGLCapabilities capabilities(gl, extensions, kit::Map{});
    // The capabilities take the extensions in their constructor, so init with the finished
    // capabilities has to come second.
    extensions->init(capabilities);
    EXPECT_EQ(capabilities.maxSamples, 4);
    EXPECT_EQ(capabilities.maxTextures, 32);
    EXPECT_TRUE(capabilities.vertexTextures);
    EXPECT_TRUE(capabilities.floatVertexTextures);
    EXPECT_GE(capabilities.maxTextureSize, 2048);
    EXPECT_GE(capabilities.maxCubemapSize, 2048);
    EXPECT_TRUE(extensions->hasForApp("EXT_texture_filter_anisotropic"));
    EXPECT_FALSE(extensions->hasForApp("EXT_color_buffer_float")) << "a desktop driver lists none";
    // The constructor, init and both queries above share this one read.
    EXPECT_EQ(gl->count("getExtension"), 1) << "the driver's list is read once";

    gl->clear();
    // The limit is asked for at the first call and then kept: two calls, one getParameter.
    const int anisotropy = capabilities.getMaxAnisotropy();
    EXPECT_GE(anisotropy, 2);
    EXPECT_EQ(capabilities.getMaxAnisotropy(), anisotropy);
    EXPECT_EQ(gl->calls(), (std::vector<std::string>{"getParameter(34047)"}));
}

TEST(WebGLExtensionsTest, AliasesAndPrefixes) {
    auto gl = std::make_shared<ScriptedGlContext>();
    // The list mixes names with and without the GL_ prefix to separate two kinds of lookup. Some
    // names are translated to a prefixed spelling first; the others must match an entry letter for
    // letter.
    gl->extensions = {"GL_EXT_color_buffer_float", "GL_OES_texture_float_linear",
                      "GL_KHR_texture_compression_astc_ldr", "EXT_sRGB",
                      "GL_EXT_texture_filter_anisotropic"};
    WebGLExtensions extensions(gl);
    // EXT_color_buffer_float is found through its alias GL_EXT_color_buffer_float.
    // KHR_texture_compression_astc_ldr has none, so it is refused although the prefixed entry is
    // listed. EXT_sRGB is found because the list holds it unprefixed.
    const std::pair<const char*, bool> cases[] = {
            {"EXT_color_buffer_float", true},
            {"GL_EXT_color_buffer_float", true}, // no alias: looked up as given
            {"OES_texture_float_linear", false}, // listed only with the prefix, no alias
            {"GL_OES_texture_float_linear", true},
            {"EXT_texture_filter_anisotropic", true},
            {"EXT_color_buffer_half_float", false},
            {"GL_KHR_texture_compression_astc_ldr", true},
            {"KHR_texture_compression_astc_ldr", false},
            {"EXT_sRGB", true},
            {"WEBGL_multisampled_render_to_texture", false},
            {"", false},
    };
    for (const auto& [name, offered] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(extensions.hasForApp(name), offered);
        EXPECT_EQ(extensions.getExtension(name), offered);
    }
    // Eleven names are looked up in two ways each, and the driver's list is still read only once,
    // misses included.
    EXPECT_EQ(gl->count("getExtension"), 1);
}

// An empty list does not count as read, so a driver that offers nothing is asked at each lookup:
// two lookups, two reads.
TEST(WebGLExtensionsTest, AnEmptyDriverListIsReadAgain) {
    auto gl = std::make_shared<ScriptedGlContext>();
    WebGLExtensions extensions(gl);
    EXPECT_FALSE(extensions.hasForApp("EXT_color_buffer_float"));
    EXPECT_FALSE(extensions.hasForApp("EXT_color_buffer_float"));
    EXPECT_EQ(gl->count("getExtension"), 2);
}

// A table of constructor options with the resulting fields and the exact console lines. A
// precision other than highp ends as highp with one line printed, while null counts as not given
// and prints nothing. The logarithmic depth buffer needs a real boolean: the number 1 and the text
// "true" both leave it off without a message.
TEST(WebGLCapabilitiesTest, Options) {
    struct Case {
        const char* name;
        kit::Map options;
        std::string precision;
        bool logarithmic;
        std::vector<std::string> lines;
    };
    const std::string mediump = "LIB3D.WebGLRenderer: mediump not supported, using highp instead.";
    const Case cases[] = {
            {"no options", {}, "highp", false, {}},
            {"highp", {{"precision", "highp"}}, "highp", false, {}},
            {"null precision", {{"precision", kit::Value()}}, "highp", false, {}},
            {"mediump", {{"precision", "mediump"}}, "highp", false, {mediump}},
            {"lowp",
             {{"precision", "lowp"}},
             "highp",
             false,
             {"LIB3D.WebGLRenderer: lowp not supported, using highp instead."}},
            {"logarithmic true", {{"logarithmicDepthBuffer", true}}, "highp", true, {}},
            {"logarithmic 1", {{"logarithmicDepthBuffer", 1}}, "highp", false, {}},
            {"logarithmic text", {{"logarithmicDepthBuffer", "true"}}, "highp", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gl = std::make_shared<ScriptedGlContext>();
        // The capture must exist before the capabilities, since the lines are printed during
        // construction.
        kit::ConsoleCapture capture;
        WebGLCapabilities capabilities(gl, nullptr, c.options);
        EXPECT_EQ(capabilities.precision, c.precision);
        EXPECT_EQ(capabilities.logarithmicDepthBuffer, c.logarithmic);
        EXPECT_EQ(capture.lines(), c.lines);
    }
    auto gl = std::make_shared<ScriptedGlContext>();
    // A precision that is not text is an error and throws, unlike an unsupported name, which is
    // replaced. The logarithmic option is more lenient and ignores a wrong type.
    EXPECT_THROW(WebGLCapabilities(gl, nullptr, kit::Map{{"precision", 3}}), kit::TypeError);
}

// With scripted limits the fields can be traced to their source: 16 becomes maxTextures and 8
// becomes maxSamples.
TEST(WebGLCapabilitiesTest, LimitsAreReadOnceInOrder) {
    auto gl = std::make_shared<ScriptedGlContext>();
    gl->parameters = {{C::MAX_TEXTURE_IMAGE_UNITS, 16},
                      {C::MAX_VERTEX_TEXTURE_IMAGE_UNITS, 0},
                      {C::MAX_TEXTURE_SIZE, 4096},
                      {C::MAX_CUBE_MAP_TEXTURE_SIZE, 2048},
                      {C::MAX_SAMPLES, 8}};
    WebGLCapabilities capabilities(gl, nullptr, {});
    // The constructor asks for these five limits and nothing else, in this order.
    EXPECT_EQ(gl->calls(), (std::vector<std::string>{"getParameter(34930)", "getParameter(35660)",
                                                     "getParameter(3379)", "getParameter(34076)",
                                                     "getParameter(36183)"}));
    EXPECT_EQ(capabilities.maxTextures, 16);
    // The scripted driver has 0 vertex texture units. That switches off vertex textures, and float
    // vertex textures with them, even though float fragment textures are available.
    EXPECT_FALSE(capabilities.vertexTextures);
    EXPECT_FALSE(capabilities.floatVertexTextures);
    EXPECT_TRUE(capabilities.floatFragmentTextures);
    EXPECT_EQ(capabilities.maxSamples, 8);
    // The anisotropy limit is not among the five reads; the field stays empty until
    // getMaxAnisotropy is called.
    EXPECT_FALSE(capabilities.maxAnisotropy.has_value());
    EXPECT_TRUE(WebGLCapabilities::drawBuffers);
}

TEST(WebGLUtilsTest, ConvertTable) {
    auto gl = std::make_shared<ScriptedGlContext>();
    // The compressed rows below depend on these entries. EXT_sRGB is left out on purpose, for the
    // last row of the table.
    gl->extensions = {"WEBGL_compressed_texture_s3tc", "WEBGL_compressed_texture_s3tc_srgb",
                      "WEBGL_compressed_texture_astc", "WEBGL_compressed_texture_etc",
                      "EXT_texture_compression_bptc",  "WEBGL_compressed_texture_pvrtc",
                      "WEBGL_compressed_texture_etc1"};
    auto extensions = std::make_shared<WebGLExtensions>(gl);
    WebGLUtils utils(gl, extensions, nullptr);
    // An expected value of none means that convert has no GL constant for the input. This covers
    // unknown numbers as well as formats whose extension is absent.
    struct Case {
        int value;
        std::optional<int> encoding;
        std::optional<int> expected;
    };
    const std::optional<int> none;
    // With sRGBEncoding the compressed families shift differently: 33777 becomes 35917, which is
    // 2140 higher, 37492 and 36492 go up by 1, and 37813 becomes 37845, which is 32 higher. 35840
    // and 36196 come back unchanged. 37821 is still converted, while 37822 lies just past the end
    // of its range and gives none. Plain types and formats such as HalfFloatType and RGBAFormat
    // ignore the encoding.
    const Case cases[] = {
            {UnsignedByteType, none, 5121},
            {ByteType, none, 5120},
            {ShortType, none, 5122},
            {UnsignedShortType, none, 5123},
            {IntType, none, 5124},
            {UnsignedIntType, none, 5125},
            {FloatType, none, 5126},
            {HalfFloatType, none, 5131},
            {HalfFloatType, sRGBEncoding, 5131},
            {UnsignedShort4444Type, none, 32819},
            {UnsignedShort5551Type, none, 32820},
            {UnsignedInt248Type, none, 34042},
            {AlphaFormat, none, 6406},
            {RGBAFormat, none, 6408},
            {RGBAFormat, sRGBEncoding, 6408},
            {LuminanceFormat, none, 6409},
            {LuminanceAlphaFormat, none, 6410},
            {DepthFormat, none, 6402},
            {DepthStencilFormat, none, 34041},
            {RedFormat, none, 6403},
            {RedIntegerFormat, none, 36244},
            {RGFormat, none, 33319},
            {RGIntegerFormat, none, 33320},
            {RGBAIntegerFormat, none, 36249},
            {1019, none, none},
            {1032, none, none},
            {1034, none, none},
            {0, none, none},
            {-1, none, none},
            // Compressed formats: linear, and sRGB with sRGBEncoding.
            {33776, 3000, 33776},
            {33777, 3000, 33777},
            {33777, sRGBEncoding, 35917},
            {33776, sRGBEncoding, 35916},
            {33779, sRGBEncoding, 35919},
            {35840, sRGBEncoding, 35840},
            {35843, none, 35843},
            {36196, sRGBEncoding, 36196},
            {37492, none, 37492},
            {37492, sRGBEncoding, 37493},
            {37496, sRGBEncoding, 37497},
            {37808, none, 37808},
            {37813, none, 37813},
            {37813, sRGBEncoding, 37845},
            {37821, sRGBEncoding, 37853},
            {37822, none, none},
            {36492, none, 36492},
            {36492, sRGBEncoding, 36493},
            // No "EXT_sRGB" on this driver: none, the caller cannot upload.
            {SRGBAFormat, none, none},
    };
    for (const Case& c : cases) {
        // The same value occurs with several encodings, so the trace names both.
        SCOPED_TRACE(std::to_string(c.value) + " encoding " +
                     (c.encoding ? std::to_string(*c.encoding) : "none"));
        EXPECT_EQ(utils.convert(c.value, c.encoding), c.expected);
    }
}

TEST(WebGLUtilsTest, ExtensionRowsAskForTheirExtension) {
    auto gl = std::make_shared<ScriptedGlContext>();
    // The plain s3tc extension is offered without its srgb partner, so the two can be told apart.
    gl->extensions = {"WEBGL_compressed_texture_s3tc", "EXT_sRGB"};
    auto extensions = std::make_shared<WebGLExtensions>(gl);
    WebGLUtils utils(gl, extensions, nullptr);
    EXPECT_EQ(utils.convert(33777, 3000), 33777);
    // There is no fallback to the linear constant 33777: an sRGB request without the matching
    // extension yields none.
    EXPECT_EQ(utils.convert(33777, sRGBEncoding), std::nullopt) << "no s3tc_srgb";
    // The counterpart to the last row of the table above: the same format converts once the driver
    // lists EXT_sRGB.
    EXPECT_EQ(utils.convert(SRGBAFormat), 0x8C42);
    EXPECT_EQ(utils.convert(37808), std::nullopt) << "no astc";
}

TEST(WebGLUtilsTest, RGBFormatPrintsItsLineEveryTime) {
    auto gl = std::make_shared<ScriptedGlContext>();
    WebGLUtils utils(gl, std::make_shared<WebGLExtensions>(gl), nullptr);
    kit::ConsoleCapture capture;
    // The removed format still converts, to the same 6408 as RGBAFormat, so old callers keep
    // working.
    EXPECT_EQ(utils.convert(RGBFormat), 6408);
    EXPECT_EQ(utils.convert(RGBFormat, sRGBEncoding), 6408);
    // Two calls print two lines; the message is not limited to its first use. The assertion stops
    // the test before lines()[0] could be read from an empty list.
    ASSERT_EQ(capture.lines().size(), 2u);
    // Only the start of the line is compared, so text after it does not affect the result.
    const std::string prefix = "LIB3D.WebGLRenderer: LIB3D.RGBFormat has been removed. Use "
                               "LIB3D.RGBAFormat instead. ";
    EXPECT_EQ(capture.lines()[0].substr(0, prefix.size()), prefix);
    // Even the extension list is left unread, as the recorded calls are empty.
    EXPECT_TRUE(gl->calls().empty()) << "plain rows ask the driver nothing";
}

} // namespace
} // namespace lib3d::test
