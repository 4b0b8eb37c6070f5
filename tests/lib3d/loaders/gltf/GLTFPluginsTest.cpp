// The texture-source, light and compression plugins: KTX2 required and optional, WebP with and
// without a source of its own, meshopt views with and without fallback data, the quantization
// object, punctual lights through _loadLight and the node hooks.
#include "lib3d/loaders/gltf/GLTFPlugins.h"

#include "../../../support/PngWriter.h"
#include "GltfFixture.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/lights/Light.h"
#include "lib3d/math/Color.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace gltftest;
using lib3d::Light;
using lib3d::loaders::GLTFLightsExtension;
using loadertest::contains;

// Holds the builders the tests share. Each one splices JSON fragments into a complete document,
// which the tests hand to parserOf; they then either request a dependency by type and index or
// call a plugin's own methods.
class GLTFPluginsTest : public GltfFixture {
protected:
    // A document with one PNG image and the given textures, plus extra top-level members.
    std::string textureDoc(const std::string& textures, const std::string& extra = "") {
        // Image 0 is a real one-pixel PNG embedded as a data URI, so it loads without touching a
        // file. Image 1 is only a name and is what the extension entries point at. There are just
        // these two, so any index from 2 up is out of range.
        const auto png = testsupport::encodePng(1, 1, 3, {10, 20, 30});
        // The extra text is appended directly after the textures array and before the closing
        // brace, so it must start with a comma or be empty.
        return R"({"asset":{"version":"2.0"},"images":[{"uri":"data:image/png;base64,)" +
               base64(std::string(png.begin(), png.end())) + R"("},{"uri":"x.webp"}],"textures":)" +
               textures + extra + "}";
    }

    // The nodes default to an empty list for tests that load lights by definition index; tests of
    // the node hooks pass their own.
    static std::string lightsDoc(const std::string& lights, const std::string& nodes = "[]") {
        return R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_lights_punctual"],)"
               R"("extensions":{"KHR_lights_punctual":{"lights":)" +
               lights + R"(}},"nodes":)" + nodes + "}";
    }

    // The lookup yields a pointer to the stored plugin pointer, hence the double dereference, so
    // the plugin must be registered under this name. A plugin of another class makes the reference
    // cast throw std::bad_cast. The reference is valid only while the parser keeps the plugin.
    static GLTFLightsExtension& lights(GLTFParser& parser) {
        auto* plugin = parser.plugins.find("KHR_lights_punctual");
        return dynamic_cast<GLTFLightsExtension&>(**plugin);
    }
};

TEST_F(GLTFPluginsTest, TextureSourcesWithoutADecoderFallBackOrFailNamingTheExtension) {
    // Texture 0 has the PNG as its own source beside the extension, while texture 1 has nothing
    // but the extension. This pair separates falling back from failing.
    const std::string basisu = R"([{"source":0,"extensions":{"KHR_texture_basisu":{"source":1}}},
                                   {"extensions":{"KHR_texture_basisu":{"source":1}}}])";
    // The third texture names image 5 in its extension but still has the PNG as its own source.
    // The bad index must be reported rather than hidden by the fallback.
    const std::string webp = R"([{"source":0,"extensions":{"EXT_texture_webp":{"source":1}}},
                                 {"extensions":{"EXT_texture_webp":{"source":1}}},
                                 {"source":0,"extensions":{"EXT_texture_webp":{"source":5}}}])";
    // The index picks the texture to request from the list. The error is matched as a substring,
    // so it may hold just the telling part of the message.
    struct Case {
        std::string textures, extra;
        int64_t index;
        std::string error; // "" when the texture's own source loads
    };
    // The first and third rows request the same texture and differ only in extensionsRequired: an
    // optional KTX2 image gives way to the PNG, a required one fails for want of a loader. The DDS
    // row fails although its texture has a source of its own.
    const std::vector<Case> cases = {
            {basisu, R"(,"extensionsUsed":["KHR_texture_basisu"])", 0, ""},
            {basisu, R"(,"extensionsUsed":["KHR_texture_basisu"])", 1,
             "texture 1: its KHR_texture_basisu image cannot be decoded and it has no other "
             "\"source\""},
            {basisu,
             R"(,"extensionsUsed":["KHR_texture_basisu"],"extensionsRequired":["KHR_texture_basisu"])",
             0, "LIB3D.GLTFLoader: setKTX2Loader must be called before loading KTX2 textures"},
            {webp, R"(,"extensionsUsed":["EXT_texture_webp"])", 0, ""},
            {webp, R"(,"extensionsUsed":["EXT_texture_webp"])", 1,
             "texture 1: its EXT_texture_webp image cannot be decoded"},
            {webp, R"(,"extensionsUsed":["EXT_texture_webp"])", 2, "image 5 does not exist"},
            {R"([{"source":0,"extensions":{"MSFT_texture_dds":{"source":1}}}])", "", 0,
             "texture 0: DDS textures cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textures + c.extra + " #" + std::to_string(c.index));
        kit::ConsoleCapture console;
        const auto parser = parserOf(textureDoc(c.textures, c.extra));
        // Checked before any texture is requested, so it covers only what building the parser
        // prints.
        EXPECT_TRUE(console.lines().empty()) << "the plugins serve their extensions";
        const std::string error = dependencyError(*parser, "texture", c.index);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            // A loaded texture is also kept in the parser's cache under its type and index, for
            // example "texture:0".
            const auto texture = parser->cache.get("texture:" + std::to_string(c.index));
            ASSERT_TRUE(texture.is<lib3d::Texture>());
        } else {
            EXPECT_TRUE(contains(error, c.error)) << error;
        }
    }
}

TEST_F(GLTFPluginsTest, MeshoptViewsReadTheirFallbackOrFailNamingTheExtension) {
    // Eight different letters, so the text read back shows exactly which offset and length were
    // used.
    const std::string bytes = "ABCDEFGH";
    const std::string data = "data:application/octet-stream;base64," + base64(bytes);
    // Buffers 0 and 1 hold the same eight bytes, buffer 2 is marked as a fallback without data,
    // and buffer 3 has neither data nor mark. The five views then cover a usable fallback, the two
    // empty buffers, a bad buffer index in the extension and an extension without a buffer.
    const std::string json =
            R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_meshopt_compression"],"buffers":[)"
            R"({"byteLength":8,"uri":")" +
            data +
            R"("},)"
            R"({"byteLength":8,"uri":")" +
            data +
            R"("},)"
            R"({"byteLength":8,"extensions":{"EXT_meshopt_compression":{"fallback":true}}},)"
            R"({"byteLength":8}],"bufferViews":[)"
            R"({"buffer":1,"byteOffset":2,"byteLength":4,"extensions":{"EXT_meshopt_compression":)"
            R"({"buffer":0,"byteLength":4,"byteStride":4,"count":1,"mode":"ATTRIBUTES"}}},)"
            R"({"buffer":2,"byteLength":4,"extensions":{"EXT_meshopt_compression":{"buffer":0}}},)"
            R"({"buffer":3,"byteLength":4,"extensions":{"EXT_meshopt_compression":{"buffer":0}}},)"
            R"({"buffer":1,"byteLength":4,"extensions":{"EXT_meshopt_compression":{"buffer":9}}},)"
            R"({"buffer":1,"byteLength":4,"extensions":{"EXT_meshopt_compression":{}}}]})";
    const auto parser = parserOf(json);
    // Offset 2 and length 4 in buffer 1 give "CDEF". Returning the compressed range of buffer 0 as
    // it stands would give "ABCD" instead, so the two paths cannot be confused.
    const auto view = lib3d::loaders::bytesOf(dependency(*parser, "bufferView", 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(std::string(view->begin(), view->end()), "CDEF") << "the uncompressed fallback";

    // A fallback buffer without data gives the same message whether or not it carries the fallback
    // mark; only the buffer number differs.
    const std::string noFallback = "EXT_meshopt_compression: the compressed data cannot be decoded";
    EXPECT_TRUE(contains(dependencyError(*parser, "bufferView", 1), noFallback + " and buffer 2"));
    EXPECT_TRUE(contains(dependencyError(*parser, "bufferView", 2), noFallback + " and buffer 3"));
    // Views 3 and 4 could both be read from buffer 1, yet a faulty extension object is still an
    // error.
    EXPECT_TRUE(contains(dependencyError(*parser, "bufferView", 3), "buffer 9 does not exist"));
    EXPECT_TRUE(contains(dependencyError(*parser, "bufferView", 4), "\"buffer\" is missing"));
}

TEST_F(GLTFPluginsTest, QuantizationIsKnownAndKeepsTheUnknownLineQuiet) {
    // Capturing starts before the parser is built, because a line about an unknown extension would
    // otherwise be missed.
    kit::ConsoleCapture console;
    const auto parser = parserOf(R"({"asset":{"version":"2.0"},
        "extensionsUsed":["KHR_mesh_quantization","EXT_meshopt_compression","EXT_texture_webp"],
        "extensionsRequired":["KHR_mesh_quantization","EXT_meshopt_compression","EXT_texture_webp"]})");
    EXPECT_TRUE(console.lines().empty());
    // This object is found among the parser's extensions, whereas the lights plugin is found in
    // parser.plugins.
    const auto* quantization = parser->extensions.find("KHR_mesh_quantization");
    ASSERT_TRUE(quantization && *quantization);
    EXPECT_TRUE(std::dynamic_pointer_cast<lib3d::loaders::GLTFMeshQuantizationExtension>(
            *quantization));
    EXPECT_EQ((*quantization)->name, "KHR_mesh_quantization");
}

TEST_F(GLTFPluginsTest, LightsFromTheirDefinitions) {
    // Eight definitions, so the valid indices are 0 to 7; index 8 serves below as the one past the
    // end.
    const auto parser = parserOf(lightsDoc(R"([
        {"type":"point"},
        {"type":"point","range":10,"intensity":3,"name":"lamp"},
        {"type":"spot"},
        {"type":"spot","spot":{"innerConeAngle":0.25,"outerConeAngle":0.5},"color":[1,0.5,0]},
        {"type":"directional","color":["0.5","x",0.25],"name":"lamp"},
        {"type":"area"},
        {"type":"spot","spot":{"outerConeAngle":0}},
        {"type":"point","range":"far"}])"));
    auto& plugin = lights(*parser);
    // Starts after parsing, so the lines compared further down come only from making lights.
    kit::ConsoleCapture console;

    // A definition with only a type shows the defaults: unlimited range as distance 0, white,
    // intensity 1 and a name formed from the index.
    const auto point = plugin._loadLight(0);
    EXPECT_EQ(point->type, "PointLight");
    EXPECT_EQ(point->distance, 0.0);
    EXPECT_EQ(point->decay, 2.0);
    EXPECT_EQ(point->intensity, 1);
    EXPECT_EQ(point->color().getHex(), 0xFFFFFF);
    EXPECT_EQ(point->name, "light_0");
    EXPECT_TRUE(point->children().empty());
    EXPECT_EQ(plugin._loadLight(0), point) << "made once per parse";
    EXPECT_EQ(parser->cache.get("light:0").get<Light>(), point);

    const auto ranged = plugin._loadLight(1);
    EXPECT_EQ(ranged->distance, 10.0);
    EXPECT_EQ(ranged->intensity, 3);
    // This light takes the name first and keeps it unchanged. The order of the calls matters,
    // since light 4 asks for the same name later.
    EXPECT_EQ(ranged->name, "lamp");

    const auto spot = plugin._loadLight(2);
    EXPECT_EQ(spot->type, "SpotLight");
    // Without a "spot" member the outer angle is a quarter of pi and the inner angle is 0. The
    // penumbra matches 1 - inner / outer, here 1 - 0 / 0.785 = 1.
    EXPECT_DOUBLE_EQ(*spot->angle, 0.7853981633974483);
    EXPECT_DOUBLE_EQ(*spot->penumbra, 1.0);
    EXPECT_EQ(spot->name, "light_2");
    // The definition had no "spot" member. Loading the light writes the defaults back into the
    // parser's document, so this must be read after _loadLight(2).
    const kit::Map& written = parser->document()["extensions"]
                                      .asMap()["KHR_lights_punctual"]
                                      .asMap()["lights"]
                                      .asList()[2]
                                      .asMap()["spot"]
                                      .asMap();
    EXPECT_EQ(kit::valueText(written), "{innerConeAngle: 0, outerConeAngle: 0.7853981633974483}");
    // Aimed along its own -z axis by a target it carries.
    ASSERT_EQ(spot->children().size(), 1u);
    // Because the target is a child of the light, the aim follows the light when its node moves or
    // turns.
    EXPECT_EQ(spot->children()[0], spot->target);
    EXPECT_EQ(spot->target->position(), lib3d::math::Vector3(0, 0, -1));
    EXPECT_EQ(spot->position(), lib3d::math::Vector3(0, 0, 0));

    const auto cone = plugin._loadLight(3);
    // By the same relation, 1 - 0.25 / 0.5 = 0.5.
    EXPECT_DOUBLE_EQ(*cone->penumbra, 0.5);
    EXPECT_DOUBLE_EQ(*cone->angle, 0.5);
    EXPECT_EQ(cone->color(), lib3d::math::Color(1.0, 0.5, 0.0));

    const auto sun = plugin._loadLight(4);
    EXPECT_EQ(sun->type, "DirectionalLight");
    EXPECT_EQ(sun->color(), lib3d::math::Color(0.5, 1.0, 0.25)) << "texts read as numbers, else 1";
    EXPECT_EQ(sun->name, "lamp_1") << "a name taken before is made unique";
    EXPECT_EQ(sun->target->position(), lib3d::math::Vector3(0, 0, -1));

    // The colour value is printed once per light made.
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"null", "null", "null", "[1, 0.5, 0]", "[0.5, x, 0.25]"}));

    // The inner handler checks the exact text and rethrows, so the outer macro still sees the
    // exception and fails if none was thrown.
    EXPECT_THROW(
            {
                try {
                    plugin._loadLight(5);
                } catch (const std::exception& e) {
                    EXPECT_STREQ(e.what(), "LIB3D.GLTFLoader: Unexpected light type: area");
                    throw;
                }
            },
            std::exception);
    // Inner and outer angle are both 0 here, so the plain ratio would be 0 / 0 and give NaN.
    EXPECT_EQ(*plugin._loadLight(6)->penumbra, 0.0) << "a zero-wide cone has no soft edge";
    // Unlike a colour component, a range that is text is refused instead of replaced by a default.
    EXPECT_THROW(plugin._loadLight(7), kit::FormatError);
    EXPECT_THROW(plugin._loadLight(8), kit::FormatError);
}

TEST_F(GLTFPluginsTest, NodesShareOrCloneTheirLights) {
    // Light 0 is named by two nodes and light 1 by one. Node 3 has the extension but no light
    // index, and node 4 has no extension at all.
    const auto parser =
            parserOf(lightsDoc(R"([{"type":"spot","spot":{"outerConeAngle":0.5},"name":"beam"},
                                               {"type":"point"}])",
                               R"([{"extensions":{"KHR_lights_punctual":{"light":0}}},
                                               {"extensions":{"KHR_lights_punctual":{"light":0}}},
                                               {"extensions":{"KHR_lights_punctual":{"light":1}}},
                                               {"extensions":{"KHR_lights_punctual":{}}},
                                               {}])"));
    auto& plugin = lights(*parser);
    // Counts how many nodes name each light. It has to run before the attachments are made,
    // because a light with several users is cloned and a light with one user is handed out itself.
    valueOf(plugin._markDefs());
    EXPECT_EQ(plugin.cache.refs.at(0), 2);
    EXPECT_EQ(plugin.cache.refs.at(1), 1);

    const auto attach = [&](int64_t node) {
        return valueOf(plugin.createNodeAttachment(node)).get<Light>();
    };
    // Takes in the colour lines printed when lights are made; they are not compared here.
    kit::ConsoleCapture console;
    const auto first = attach(0);
    const auto second = attach(1);
    // The light made from the definition stays in the cache. Neither node receives it, not even
    // the first, and the suffixes count the clones from 0.
    const auto built = parser->cache.get("light:0").get<Light>();
    ASSERT_TRUE(first && second && built);
    EXPECT_NE(first, built);
    EXPECT_NE(second, built);
    EXPECT_EQ(first->name, "beam_instance_0");
    EXPECT_EQ(second->name, "beam_instance_1");
    // A clone is a spot light of the same cone, aimed by a target of its own.
    EXPECT_EQ(first->type, "SpotLight");
    EXPECT_DOUBLE_EQ(*first->angle, 0.5);
    EXPECT_DOUBLE_EQ(*first->penumbra, 1.0);
    EXPECT_EQ(first->decay, 2.0);
    ASSERT_EQ(first->children().size(), 1u);
    // The clone's target must be the clone's own child; if it still pointed at the cached light's
    // target, moving the clone would leave its aim behind.
    EXPECT_EQ(first->children()[0], first->target);
    EXPECT_NE(first->target, built->target);
    EXPECT_EQ(first->target->position(), lib3d::math::Vector3(0, 0, -1));

    const auto only = attach(2);
    EXPECT_EQ(only, parser->cache.get("light:1").get<Light>()) << "one user: the light itself";
    // An extension without a light index and a node without the extension both give an absent
    // value, not an error.
    EXPECT_TRUE(valueOf(plugin.createNodeAttachment(3)).isAbsent());
    EXPECT_TRUE(valueOf(plugin.createNodeAttachment(4)).isAbsent());
}

} // namespace
