// Textures, images and samplers: the texture and image caches, the sampler tables, buffer views
// against URIs, the never-flipped decode, texture assignment with its UV-set warning and shared
// encoding, and the texture transform's copies. Images are tiny PNGs in data URIs.
#include "../../../support/PngWriter.h"
#include "GltfFixture.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>
#include <variant>

namespace {

using namespace gltftest;
using lib3d::Texture;
using Vec2 = lib3d::math::Vector2;

// A 1x2 RGB image: red on the top row, blue below.
std::string redOverBlue() {
    // Six bytes make two rows of one RGB pixel, top row first. A decode that flipped the image
    // would put 0, 0, 255 first, which firstPixel would show.
    const auto png = testsupport::encodePng(1, 2, 3, {255, 0, 0, 0, 0, 255});
    return std::string(png.begin(), png.end());
}

// The same PNG can be reached in two ways: through a data URI from pngUri, or through view 0 of
// the buffer that doc embeds. Tests choose the way in the image JSON they pass, and compare pixels
// or objects across both.
class GLTFTextureTest : public GltfFixture {
protected:
    // Must give the same text on each call, because a test also uses it as the start of a texture
    // cache key.
    std::string pngUri() { return "data:image/png;base64," + base64(redOverBlue()); }

    // A document over the given images, samplers and textures (JSON list texts), with one buffer
    // holding the PNG and one view over it.
    std::string doc(const std::string& images, const std::string& samplers,
                    const std::string& textures, const std::string& extra = "") {
        // byteLength below counts these raw PNG bytes, not their longer base64 text. An empty
        // samplers text drops the member altogether, while extra is pasted straight after the
        // textures and so has to begin with its own comma.
        const std::string png = redOverBlue();
        return R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" +
               std::to_string(png.size()) + R"(,"uri":"data:application/octet-stream;base64,)" +
               base64(png) + R"("}],"bufferViews":[{"buffer":0,"byteLength":)" +
               std::to_string(png.size()) + R"(}],"images":)" + images +
               (samplers.empty() ? "" : R"(,"samplers":)" + samplers) + R"(,"textures":)" +
               textures + extra + "}";
    }

    // Goes through dependency, which settles the loop and records a test failure if the load
    // failed, so callers get a finished texture.
    std::shared_ptr<Texture> texture(GLTFParser& parser, int64_t index) {
        return dependency(parser, "texture", index).as<Texture>();
    }

    // The first pixel's RGBA of a texture's image.
    static std::array<uint8_t, 4> firstPixel(const Texture& t) {
        // std::get throws if the source holds another kind of image. Four bytes are read per
        // pixel, so this relies on the decoder having widened the RGB file to RGBA.
        const auto& image = std::get<std::shared_ptr<lib3d::ImageElement>>(t.source->data);
        const auto* p = static_cast<const uint8_t*>(image->data->rawData());
        return {p[0], p[1], p[2], p[3]};
    }
};

// Textures 0 and 1 agree in image and sampler, 2 differs in sampler only, and 3 names no sampler
// at all.
TEST_F(GLTFTextureTest, CachesShareTexturesAndImages) {
    const auto parser = parserOf(doc(R"([{"uri":")" + pngUri() + R"("}])", R"([{},{}])",
                                     R"([{"source":0,"sampler":0,"name":"wood"},
                                         {"source":0,"sampler":0},
                                         {"source":0,"sampler":1},
                                         {"source":0}])"));
    const auto a = texture(*parser, 0);
    // Has to happen before texture 2 is first requested: the clone takes its encoding from this
    // object when it is made, and the check below looks for that value.
    a->encoding = lib3d::sRGBEncoding;
    // Same image and sampler: the same object.
    EXPECT_EQ(texture(*parser, 1), a);
    // Another sampler: a clone over the same pixels, with the first one's name and encoding.
    const auto c = texture(*parser, 2);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->source, a->source);
    // Texture 2 has no name in its JSON, so "wood" can only have come from texture 0.
    EXPECT_EQ(c->name, "wood");
    EXPECT_EQ(c->encoding, lib3d::sRGBEncoding);
    EXPECT_GT(c->version, 0) << "a clone over pixels is marked for upload";
    // Having no sampler is not the same as using sampler 0, even though that sampler is an empty
    // object.
    EXPECT_NE(texture(*parser, 3), a);
    // The key is the image URI, a colon and the sampler index, or "null" where the texture has
    // none.
    EXPECT_EQ(parser->textureCache.count(pngUri() + ":0"), 1u);
    EXPECT_EQ(parser->textureCache.count(pngUri() + ":null"), 1u);
    // The shared object was also requested as texture 1, yet it stays associated with index 0, the
    // first one that loaded it.
    EXPECT_EQ(kit::valueText(parser->associations[a]), "{textures: 0}");
}

TEST_F(GLTFTextureTest, SamplersMapToTheLibraryConstants) {
    struct Case {
        std::string sampler;
        int mag, min, wrapS, wrapT;
    };
    // Expected numbers run mag, min, wrapS, wrapT. The first row has no sampler and gives the
    // defaults. Wrap code 33071 becomes 1001 and 33648 becomes 1002, while the unknown 12345, the
    // string "x" and the fraction 33071.5 all fall back to 1000. The fraction must not be cut to
    // 33071, which would give 1001. A missing magFilter gives 1006.
    const std::vector<Case> cases = {
            {"", 1006, 1008, 1000, 1000},
            {R"({"magFilter":9728,"minFilter":9986,"wrapS":33071,"wrapT":33648})", 1003, 1005, 1001,
             1002},
            {R"({"minFilter":9984,"wrapS":12345,"wrapT":10497})", 1006, 1004, 1000, 1000},
            {R"({"magFilter":9729,"minFilter":9985,"wrapS":"x","wrapT":33071.5})", 1006, 1007, 1000,
             1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampler);
        // The empty case leaves the sampler index out of the texture, so the [{}] list passed
        // below is not referenced by it.
        const std::string textures =
                c.sampler.empty() ? R"([{"source":0}])" : R"([{"source":0,"sampler":0}])";
        const auto parser =
                parserOf(doc(R"([{"bufferView":0,"mimeType":"image/png"}])",
                             c.sampler.empty() ? "[{}]" : "[" + c.sampler + "]", textures));
        const auto t = texture(*parser, 0);
        EXPECT_EQ(t->magFilter, c.mag);
        EXPECT_EQ(t->minFilter, c.min);
        EXPECT_EQ(t->wrapS, c.wrapS);
        EXPECT_EQ(t->wrapT, c.wrapT);
        EXPECT_FALSE(t->flipY);
    }
}

TEST_F(GLTFTextureTest, ImagesComeFromViewsFirstAndAreNeverFlipped) {
    // The URI names a file that does not exist: the view is read instead.
    const auto parser =
            parserOf(doc(R"([{"bufferView":0,"uri":"missing.png"},{"uri":")" + pngUri() + R"("}])",
                         "", R"([{"source":0},{"source":1}])"));
    for (int64_t i : {0, 1}) {
        SCOPED_TRACE(i);
        const auto t = texture(*parser, i);
        EXPECT_FALSE(t->flipY);
        // The file has three channels, so the alpha of 255 is filled in by the decode.
        EXPECT_EQ(firstPixel(*t), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "top row first";
    }
    // The key is still built from the URI although the pixels came from the view.
    EXPECT_EQ(parser->textureCache.count("missing.png:null"), 1u);
}

TEST_F(GLTFTextureTest, BadTexturesFailClearly) {
    struct Case {
        std::string images, textures, error;
    };
    // Errors are matched as fragments. The first row points at image 2 so that the message has to
    // carry the real index. In the last row the image itself could load from its view, but the DDS
    // extension makes the texture fail instead of falling back to it.
    const std::vector<Case> cases = {
            {R"([{},{},{}])", R"([{"source":2}])",
             "LIB3D.GLTFLoader: Image 2 is missing URI and bufferView"},
            {R"([{}])", R"([{"source":4}])", "image 4 does not exist"},
            {R"([{}])", R"([{}])", "\"source\" is missing"},
            {R"([{"uri":"../../etc/passwd"}])", R"([{"source":0}])", "image 0"},
            {R"([{"uri":"data:image/png;base64,AAAA"}])", R"([{"source":0}])", "image 0"},
            {R"([{"bufferView":0}])", R"([{"source":0,"extensions":{"MSFT_texture_dds":{}}}])",
             "DDS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.images + c.textures);
        const auto parser = parserOf(doc(c.images, "", c.textures));
        // The second request, in the message, runs only when the check fails, since gtest
        // evaluates streamed text only then.
        EXPECT_TRUE(loadertest::contains(dependencyError(*parser, "texture", 0), c.error))
                << dependencyError(*parser, "texture", 0);
    }
}

TEST_F(GLTFTextureTest, AssignTextureWarnsSharesEncodingAndTransforms) {
    // This one parser serves everything down to the plain one, so each assignment of index 0
    // starts from the same cached texture.
    const auto parser = parserOf(doc(R"([{"bufferView":0}])", "", R"([{"source":0}])",
                                     R"(,"extensionsUsed":["KHR_texture_transform"])"));
    struct Case {
        std::string map, def;
        std::vector<std::string> lines;
    };
    // UV set 1 is accepted silently for aoMap but warned about for map, and set 0 on map is
    // silent. The warning does not stop the assignment: the checks below hold for all three rows.
    const std::vector<Case> cases = {
            {"aoMap", R"({"index":0,"texCoord":1})", {}},
            {"map", R"({"index":0,"texCoord":0})", {}},
            {"map",
             R"({"index":0,"texCoord":1})",
             {"LIB3D.GLTFLoader: Custom UV set 1 for texture map not yet supported."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map + c.def);
        // A new capture for each row keeps one row's warning out of the next row's lines.
        kit::ConsoleCapture console;
        kit::Map params;
        const auto t = valueOf(parser->assignTexture(params, c.map, kit::parseJson(c.def).asMap()));
        EXPECT_EQ(console.lines(), c.lines);
        // The future's value and the entry stored in params must be the same object, not equal
        // copies.
        EXPECT_EQ(params.find(c.map)->identity(), t.identity());
    }

    // A colour map's encoding stays when the same texture is also a roughness map.
    kit::Map params;
    // The order matters: the colour map sets the encoding first, then the roughness map is
    // assigned without one and must not reset it.
    valueOf(parser->assignTexture(params, "map", kit::parseJson(R"({"index":0})").asMap(),
                                  lib3d::sRGBEncoding));
    valueOf(parser->assignTexture(params, "roughnessMap",
                                  kit::parseJson(R"({"index":0})").asMap()));
    const auto cached = texture(*parser, 0);
    EXPECT_EQ(cached->encoding, lib3d::sRGBEncoding);

    // The transform gives a marked copy; the cached texture does not change.
    kit::ConsoleCapture console;
    // The outer definition has no texCoord, so the warning about set 2 checked below shows that
    // the transform's own texCoord is used.
    const auto copy = valueOf(parser->assignTexture(params, "map",
                                                    kit::parseJson(R"({"index":0,"extensions":{
                "KHR_texture_transform":{"offset":[0.5,0],"scale":[2,2],"rotation":1.5,
                "texCoord":2}}})")
                                                            .asMap()))
                              .as<Texture>();
    EXPECT_NE(copy, cached);
    EXPECT_EQ(copy->offset, Vec2(0.5, 0));
    EXPECT_EQ(copy->repeat, Vec2(2, 2));
    EXPECT_DOUBLE_EQ(copy->rotation, 1.5);
    EXPECT_GT(copy->version, 0);
    EXPECT_EQ(cached->offset, Vec2(0, 0));
    EXPECT_EQ(cached->repeat, Vec2(1, 1));
    // Associations are looked up by object, so the copy needs its own entry, leading back to the
    // same texture index.
    EXPECT_EQ(kit::valueText(parser->associations[copy]), "{textures: 0}");
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"LIB3D.GLTFLoader: Custom UV set 2 for texture map not "
                                        "yet supported."}));

    // Without the extension listed as used, the transform is not applied.
    const auto plain = parserOf(doc(R"([{"bufferView":0}])", "", R"([{"source":0}])"));
    const auto same = valueOf(plain->assignTexture(
            params, "map",
            kit::parseJson(R"({"index":0,"extensions":{"KHR_texture_transform":{"offset":[1,1]}}})")
                    .asMap()));
    // Without a transform no copy is made: the result is this parser's own cached texture 0.
    EXPECT_EQ(same.identity(), kit::Value(texture(*plain, 0)).identity());

    // An empty definition fails through the returned future, so the error is read from it rather
    // than caught.
    EXPECT_TRUE(loadertest::contains(
            loadertest::errorText(parser->assignTexture(params, "map", kit::Map())),
            "\"index\" is missing"));
}

} // namespace
