/*
 * Checks the path from MTL text to finished materials: parsing into records, turning a record into
 * parameters, asking for textures, and sharing the result with a loaded OBJ. Parsing only collects
 * records by material name; materials are made later, on create() or preload(), so a bad colour
 * throws from parse() while a bad scalar or texture statement fails the future of create(). Most
 * cases swap in a creator that makes blank textures at once and notes their URLs, so no event loop
 * is needed. The fixture cases at the end load real files and must wait on each future before
 * looking at the creator's materials.
 */
#include "kit/EventLoop.h"
#include "lib3d/addons/loaders/ObjTestSupport.h"
#include "lib3d/loaders/LoadingManager.h"
#include "lib3d/loaders/TextureLoader.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Texture.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

namespace lib3d::loaders {
namespace {

using testing::corpusPath;
using testing::readCorpus;

// A creator whose textures are made at once, remembering the URLs asked for.
class RecordingCreator : public MaterialCreator {
public:
    using MaterialCreator::MaterialCreator;
    // With no co_await in the body, the texture is there as soon as it is asked for. That is what
    // lets a create() on this class be read through ready() without pumping a loop. The URL
    // doubles as the texture's name, so a test can tell which request filled which material field.
    kit::Future<std::shared_ptr<Texture>> loadTexture(std::string url,
                                                      std::optional<int>) override {
        urls.push_back(url);
        auto texture = std::make_shared<Texture>();
        texture->name = url;
        co_return texture;
    }
    // URLs in the order of the requests, kept as passed in. An empty list therefore proves that no
    // texture was asked for, which differs from a list holding one empty URL.
    std::vector<std::string> urls;
};

// Parses with a plain loader, then hands the raw records to a recording creator, since parse()
// makes its own kind of creator. The options reach only the second one. Its materialsInfo already
// shows their effect on return, before any create().
std::shared_ptr<RecordingCreator> recordingCreator(std::string_view mtl, kit::Map options = {},
                                                   std::string base = "assets/m/") {
    auto parsed = MTLLoader().parse(mtl, base);
    auto creator = std::make_shared<RecordingCreator>(base, std::move(options));
    creator->setMaterials(parsed->materialsInfo);
    return creator;
}

// Compares by address rather than content: objects that share one material give the same pointer.
// The first child with the name is taken, and null means no child has it.
const void* materialOfName(const Group& group, const std::string& name) {
    for (const auto& child : group.children()) {
        if (child->name == name) {
            return child->material.identity();
        }
    }
    return nullptr;
}

// Reads a future that must have finished without a loop. A failed future throws from get(), which
// callers use to test for errors. The check is an EXPECT because gtest's fatal asserts return
// without a value and cannot stand in a function that returns one.
template <class T>
T ready(const kit::Future<T>& future) {
    EXPECT_TRUE(future.isReady());
    return future.get();
}

// A future that failed counts as ready too, so this expects the failure to have happened already
// and then takes its text.
std::string errorOf(const kit::Future<std::shared_ptr<Material>>& future) {
    EXPECT_TRUE(future.isReady());
    return loadertest::errorText(future);
}

// The statements probe the line rules: leading blanks, mixed case, a tab next to a keyword, a
// carriage return, a keyword without a value and a statement ahead of the first newmtl.
TEST(MTLLoaderParse, RecordsKeywordsInLowerCase) {
    auto creator = MTLLoader().parse("Kd 9 9 9\n"
                                     "newmtl red\n"
                                     "  KD 1 0 0 7\n"
                                     "Ns\t 10  \n"
                                     "map_Kd  -s 2 2 1 a b.png \r\n"
                                     "Ns\t12\n"
                                     "# comment\n"
                                     "illum\n"
                                     "newmtl empty\n",
                                     "base/");
    EXPECT_EQ(creator->baseUrl, "base/");
    EXPECT_EQ(creator->crossOrigin, "anonymous");
    // Only the two newmtl lines make records; the "Kd 9 9 9" before them leaves no trace.
    ASSERT_EQ(creator->materialsInfo.size(), 2u);
    const kit::Map& red = *creator->materialsInfo.find("red");
    // Only a space ends a keyword: "Ns\t12" is a keyword of its own.
    std::vector<std::string> keys;
    for (const auto& entry : red) {
        keys.push_back(entry.first);
    }
    // Keys come in the order of the statements, after the "name" that newmtl itself puts in. "Ns\t
    // 10" splits at the space, so its tab stays in the key "ns\t" and the value is "10".
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "kd", "ns\t", "map_kd", "ns\t12", "illum"}));
    // The fourth number of "KD 1 0 0 7" is dropped: a colour takes the first three.
    EXPECT_EQ(red.find("kd")->asList(), (kit::List{1.0, 0.0, 0.0}));
    EXPECT_EQ(red.find("ns\t")->asString(), "10");
    EXPECT_EQ(red.find("map_kd")->asString(), "-s 2 2 1 a b.png");
    EXPECT_EQ(red.find("illum")->asString(), "");
    // A material without statements still has its "name" entry, hence a size of one rather than
    // zero.
    EXPECT_EQ(creator->materialsInfo.find("empty")->size(), 1u);
}

// The second "newmtl a" starts from an empty record, so the earlier "kd" is gone rather than
// merged with "ks".
TEST(MTLLoaderParse, ALaterNewmtlOfTheSameNameReplacesTheRecord) {
    auto creator = MTLLoader().parse("newmtl a\nKd 1 0 0\nnewmtl b\nnewmtl a\nKs 0 1 0\n", "");
    ASSERT_EQ(creator->materialsInfo.size(), 2u);
    const kit::Map& a = *creator->materialsInfo.find("a");
    EXPECT_FALSE(a.contains("kd"));
    EXPECT_TRUE(a.contains("ks"));
    // Reassigning a key keeps its place in the map, so "a" still comes before "b" although its
    // record is the newest.
    EXPECT_EQ(creator->materialsInfo.begin()->first, "a");
}

TEST(MTLLoaderParse, ColourStatementsNeedThreeNumbers) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
            {"newmtl a\nKd 1 0\n", "LIB3D.MTLLoader: line 2: \"kd\" needs three numbers"},
            {"newmtl a\nKe\n", "LIB3D.MTLLoader: line 2: \"ke\" needs three numbers"},
            {"newmtl a\n\nka 1 x 0\n", "LIB3D.MTLLoader: line 3: \"x\" is not a number"},
            {"ks nan 0 0\n", "LIB3D.MTLLoader: line 1: \"nan\" is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            MTLLoader().parse(row.text, "");
            ADD_FAILURE() << "no error";
        } catch (const kit::FormatError& error) {
            EXPECT_STREQ(error.what(), row.error);
        }
    }
}

// Both options change the records themselves, so their effect is read from materialsInfo as well
// as from the finished material.
TEST(MaterialCreatorConvert, NormalizeAndIgnoreZeroOptions) {
    const char* mtl = "newmtl a\nKd 255 128 0\nKa 0 0 0\nKs 0 0 0\nKe 0 0 0\n";
    auto plain = recordingCreator(mtl);
    // Without options the numbers stay as written, even beyond 1.
    EXPECT_EQ(plain->materialsInfo.find("a")->find("kd")->asList(), (kit::List{255.0, 128.0, 0.0}));

    auto normalized = recordingCreator(mtl, {{"normalizeRGB", true}, {"ignoreZeroRGBs", false}});
    const kit::Map& a = *normalized->materialsInfo.find("a");
    // Each component is divided by 255: 255 gives 1, 128 gives 128/255 and 0 stays 0. "kd"
    // survives the zero rule because it is not zero in all three components.
    EXPECT_EQ(a.find("kd")->asList(), (kit::List{1.0, 128.0 / 255, 0.0}));
    // "ignoreZeroRGBs" takes effect whatever its value; "ke" is never left out.
    EXPECT_FALSE(a.contains("ka"));
    EXPECT_FALSE(a.contains("ks"));
    EXPECT_TRUE(a.contains("ke"));

    // The exact match shows that the normalized number reaches the colour without a further
    // conversion.
    auto material = ready(normalized->create("a"));
    EXPECT_EQ(material->color->g, 128.0 / 255);
    // The zero "kd" is left out of the record, so the material keeps its default white. In the
    // case below the record keeps it and the colour is black.
    auto zero = recordingCreator("newmtl z\nKd 0 0 0\n", {{"ignoreZeroRGBs", 1}});
    EXPECT_EQ(ready(zero->create("z"))->color->getHex(), 0xffffff);
    // An option present but none has no effect.
    auto none = recordingCreator("newmtl z\nKd 0 0 0\n", {{"ignoreZeroRGBs", nullptr}});
    EXPECT_EQ(ready(none->create("z"))->color->getHex(), 0x000000);
}

// One record with several statements, plus a "side" option that is passed through to the material.
// "Ns" becomes the shininess, "Ks" the specular colour and "Ke" the emissive one.
TEST(MaterialCreatorCreate, ParametersOfEachStatement) {
    auto creator = recordingCreator("newmtl m\n"
                                    "Kd 1 0 0\nKa 0 1 0\nKs 0 0 1\nKe 0.5 0.5 0.5\n"
                                    "Ns 12.5\nd 0.5\n",
                                    {{"side", 2}});
    auto material = ready(creator->create("m"));
    ASSERT_TRUE(std::dynamic_pointer_cast<MeshPhongMaterial>(material));
    EXPECT_EQ(material->name, "m");
    EXPECT_EQ(material->side, 2);
    EXPECT_EQ(material->color->getHex(), 0xff0000);
    EXPECT_EQ(material->specular()->getHex(), 0x0000ff);
    EXPECT_EQ(material->emissive->r, 0.5);
    EXPECT_EQ(material->shininess, 12.5);
    EXPECT_EQ(material->opacity, 0.5);
    // No statement sets this directly; it follows from "d 0.5" being below 1.
    EXPECT_TRUE(material->transparent);
    // Made once, then shared.
    EXPECT_EQ(ready(creator->create("m")).get(), material.get());
    // The creator's own map holds the same instance that create() hands out, so a change through
    // one is seen through the other.
    EXPECT_EQ(creator->materials.find("m")->get(), material.get());
}

TEST(MaterialCreatorCreate, OpacityFromDissolveAndTransparency) {
    struct Row {
        const char* statements;
        bool invert;
        double opacity;
        bool transparent;
    };
    // "d" is the opacity itself and "Tr" its complement: "Tr 0.25" gives 1 - 0.25 = 0.75, or 0.25
    // when inverted. A result of exactly 1 leaves the material opaque. With both statements
    // present the later one decides, as the last two rows show in either order.
    const Row rows[] = {
            {"d 0.5", false, 0.5, true},
            {"d 1", false, 1, false},
            {"Tr 0.25", false, 0.75, true},
            {"Tr 0.25", true, 0.25, true},
            {"Tr 0", false, 1, false},
            {"Tr 1", true, 1, false},
            {"d 0.75\nTr 0.5", false, 0.5, true},
            {"Tr 0.5\nd 0.75", false, 0.75, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statements);
        // The option is passed in every row, even when false, so it goes by its value;
        // "ignoreZeroRGBs" goes by its presence.
        auto creator = recordingCreator(std::string("newmtl m\n") + row.statements + "\n",
                                        {{"invertTrProperty", row.invert}});
        auto material = ready(creator->create("m"));
        EXPECT_EQ(material->opacity, row.opacity);
        EXPECT_EQ(material->transparent, row.transparent);
    }
}

TEST(MaterialCreatorCreate, TrAndDFileOpacities) {
    ZARVANE_REQUIRE_CORPUS();
    auto parsed = MTLLoader().parse(readCorpus("tinyobjloader/tr-and-d-issue-43.mtl"), "");
    auto first = ready(parsed->create("Material.001"));
    auto second = ready(parsed->create("Material.002"));
    // The later statement of the record wins.
    EXPECT_EQ(first->opacity, 0.5);
    EXPECT_EQ(second->opacity, 0.75);
    EXPECT_TRUE(first->transparent);
    EXPECT_TRUE(second->transparent);
}

// Scalars and texture options are kept as text by the parser, so these faults appear only when the
// material is made. The whole value must be a number: "0.5 extra" is refused rather than read as
// 0.5.
TEST(MaterialCreatorCreate, BadNumbersFailNamingTheMaterial) {
    struct Row {
        const char* statement;
        const char* error;
    };
    const Row rows[] = {
            {"Ns shiny", "\"ns\" value \"shiny\" is not a number"},
            {"d 0.5 extra", "\"d\" value \"0.5 extra\" is not a number"},
            {"Tr inf", "\"tr\" value \"inf\" is not a number"},
            {"map_Kd -bm x a.png", "\"-bm\" value \"x\" is not a number"},
            {"map_Kd a.png -s 1", "\"-s\" needs 2 numbers"},
            {"map_Kd -o", "\"-o\" needs 2 numbers"},
            {"map_Kd -o 0.1 diffuse.jpg", "\"-o\" value \"diffuse.jpg\" is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        // A material name runs to the end of its line, so "m 1" with its space is one name.
        auto creator = recordingCreator(std::string("newmtl m 1\n") + row.statement + "\n");
        EXPECT_EQ(errorOf(creator->create("m 1")),
                  std::string("LIB3D.MTLLoader: material \"m 1\": ") + row.error);
        // A failed material is not stored, so the creator's map never holds a half-made one here.
        EXPECT_FALSE(creator->materials.contains("m 1"));
    }
}

// create() answers an unknown name with null and stores nothing, while createMaterial() treats the
// same name as an error.
TEST(MaterialCreatorCreate, UnknownNamesAnswerNone) {
    auto creator = recordingCreator("newmtl a\n");
    EXPECT_EQ(ready(creator->create("")), nullptr);
    EXPECT_EQ(ready(creator->create("b")), nullptr);
    EXPECT_TRUE(creator->materials.empty());
    EXPECT_THROW(ready(creator->createMaterial("b")), kit::ArgumentError);
}

// Names are chosen against alphabetical order, "z" before "a", so a sorted walk over the records
// would be noticed. Both the requests and the finished materials follow the file.
TEST(MaterialCreatorCreate, PreloadMakesEveryMaterialInOrder) {
    auto creator = recordingCreator("newmtl z\nmap_Kd z.png\nnewmtl a\nmap_Kd a.png\n");
    EXPECT_TRUE(creator->preload().isReady());
    EXPECT_EQ(creator->urls, (std::vector<std::string>{"assets/m/z.png", "assets/m/a.png"}));
    ASSERT_EQ(creator->materials.size(), 2u);
    EXPECT_EQ(creator->materials.begin()->first, "z");
}

TEST(MaterialCreatorTextures, StatementsOptionsAndNames) {
    struct Row {
        const char* statement;
        const char* parameter; // the material field checked
        const char* url;       // "" when no texture is asked for
        double repeatX, repeatY, offsetX, offsetY;
    };
    // "-s 2 2 1" takes three numbers and uses two for the repeat. An unknown option such as
    // "-clamp on" stays in the name. Backslashes become slashes, "%20" is decoded, and a full URL
    // gets no base folder whatever the case of its scheme. "map_Ka" and "disp" ask for no texture.
    const Row rows[] = {
            {"map_Kd -s 2 2 1 wall.png", "map", "assets/m/wall.png", 2, 2, 0, 0},
            {"map_Kd -o 0.5 0.25 0 sub/wall.png", "map", "assets/m/sub/wall.png", 1, 1, 0.5, 0.25},
            {"map_Kd -clamp on wall.png", "map", "assets/m/-clamp on wall.png", 1, 1, 0, 0},
            {"map_Kd folder\\wall.png", "map", "assets/m/folder/wall.png", 1, 1, 0, 0},
            {"map_Kd wall%20one.png", "map", "assets/m/wall one.png", 1, 1, 0, 0},
            {"map_Kd HTTPS://example.org/t.png", "map", "HTTPS://example.org/t.png", 1, 1, 0, 0},
            {"map_Ks s.png", "specularMap", "assets/m/s.png", 1, 1, 0, 0},
            {"map_Ke e.png", "emissiveMap", "assets/m/e.png", 1, 1, 0, 0},
            {"norm n.png", "normalMap", "assets/m/n.png", 1, 1, 0, 0},
            {"bump -bm 0.5 b.png", "bumpMap", "assets/m/b.png", 1, 1, 0, 0},
            {"map_d a.png", "alphaMap", "assets/m/a.png", 1, 1, 0, 0},
            {"map_Kd", "map", "", 1, 1, 0, 0},
            {"map_Ka a.png", "", "", 1, 1, 0, 0},
            {"disp d.png", "", "", 1, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.statement);
        auto creator = recordingCreator(std::string("newmtl m\n") + row.statement + "\n",
                                        {{"wrap", 1002}});
        auto material = ready(creator->create("m"));
        // These rows have no texture to look at, so the remaining checks would only meet null.
        if (*row.url == '\0') {
            EXPECT_TRUE(creator->urls.empty());
            EXPECT_EQ(material->map, nullptr);
            continue;
        }
        EXPECT_EQ(creator->urls, std::vector<std::string>{row.url});
        std::string parameter = row.parameter;
        // Picks the field the row names, with alphaMap as the last remaining choice. A new row for
        // another field needs its own branch here, or it would be checked against alphaMap.
        std::shared_ptr<Texture> texture = parameter == "map"           ? material->map
                                           : parameter == "specularMap" ? material->specularMap()
                                           : parameter == "emissiveMap" ? material->emissiveMap
                                           : parameter == "normalMap"   ? material->normalMap
                                           : parameter == "bumpMap"     ? material->bumpMap
                                                                        : material->alphaMap;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->name, row.url);
        EXPECT_EQ(texture->repeat.x, row.repeatX);
        EXPECT_EQ(texture->repeat.y, row.repeatY);
        EXPECT_EQ(texture->offset.x, row.offsetX);
        EXPECT_EQ(texture->offset.y, row.offsetY);
        // The one "wrap" option sets both directions.
        EXPECT_EQ(texture->wrapS, 1002);
        EXPECT_EQ(texture->wrapT, 1002);
        if (parameter == "bumpMap") {
            EXPECT_EQ(material->bumpScale, 0.5);
        }
        // An alpha map alone makes the material transparent, though no opacity was given.
        EXPECT_EQ(material->transparent, parameter == "alphaMap");
    }
}

TEST(MaterialCreatorTextures, OptionsThatTakeTheNameAskForAnEmptyUrl) {
    // -s takes three items after it: with only two numbers the file name goes with them.
    auto creator = recordingCreator("newmtl m\nmap_Kd -s 2 2 wall.png\n");
    auto material = ready(creator->create("m"));
    // The three items are "2", "2" and "wall.png", which leaves no name. A texture is still
    // requested, and the empty URL gets no base folder in front.
    EXPECT_EQ(creator->urls, std::vector<std::string>{""});
    EXPECT_EQ(material->map->repeat.x, 2);
}

// "map_bump" and "bump" are separate keys in the record but fill the same field. The second is
// skipped before its texture is requested, hence the single URL. This is the reverse of "d" and
// "Tr", where the last statement decides.
TEST(MaterialCreatorTextures, TheFirstStatementForAParameterWins) {
    auto creator = recordingCreator("newmtl m\nmap_bump first.png\nbump second.png\n");
    auto material = ready(creator->create("m"));
    EXPECT_EQ(material->bumpMap->name, "assets/m/first.png");
    EXPECT_EQ(creator->urls.size(), 1u);
}

// Covers parent folders, absolute paths, a host without a scheme and a file scheme. The "%2e%2e"
// name is refused like a plain "..", so the escaped form makes no difference.
TEST(MaterialCreatorTextures, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name :
         {"../../etc/passwd", "/etc/passwd", "%2e%2e/%2e%2e/x.png", "//host/x.png", "file:x.png"}) {
        SCOPED_TRACE(name);
        auto creator = recordingCreator(std::string("newmtl m\nmap_Kd ") + name + "\n");
        std::string error = errorOf(creator->create("m"));
        EXPECT_TRUE(error.starts_with("LIB3D.MTLLoader: material \"m\": texture \"")) << error;
        // The refusal comes before loadTexture() is called, not after a load was started.
        EXPECT_TRUE(creator->urls.empty());
        EXPECT_FALSE(creator->materials.contains("m"));
    }
}

TEST(MaterialCreatorTextures, TextureOptionsFile) {
    ZARVANE_REQUIRE_CORPUS();
    std::string text = readCorpus("tinyobjloader/texture-options-issue-85.mtl");
    auto creator = recordingCreator(text);
    // -o takes two numbers: "diffuse.jpg" is not one, so "default" fails.
    EXPECT_EQ(
            errorOf(creator->create("default")),
            "LIB3D.MTLLoader: material \"default\": \"-o\" value \"diffuse.jpg\" is not a number");
    // Options the creator does not know stay in the file name.
    auto bm2 = ready(creator->create("bm2"));
    EXPECT_EQ(bm2->map->name, "assets/m/-blendu on diffuse.jpg");
    EXPECT_EQ(bm2->specularMap()->name, "assets/m/-blendv off specular.jpg");
    EXPECT_EQ(bm2->bumpMap->name, "assets/m/-imfchan r bumpmap2.jpg");
    EXPECT_EQ(bm2->bumpScale, 1.5);
    auto bm3 = ready(creator->create("bm3"));
    EXPECT_EQ(bm3->alphaMap->name, "assets/m/-type cube_right alpha.jpg");
    EXPECT_TRUE(bm3->transparent);

    // The option table of each statement of the file.
    struct Row {
        const char* value;
        const char* url;
        double scaleX, scaleY;
        // Empty means that the key must be absent from the parameters, not that it is zero.
        std::optional<double> bumpScale;
    };
    // An option may follow the name: "-bm 1.5" at the end is still taken out. "-s 0.1 0.2
    // specular.jpg" uses up the name as its third item, while "-t" is unknown and stays in the
    // name with its numbers.
    const Row rows[] = {
            {"-clamp on ambient.jpg", "-clamp on ambient.jpg", 1, 1, {}},
            {"-s 0.1 0.2 specular.jpg", "", 0.1, 0.2, {}},
            {"-bm 3 bumpmap.jpg", "bumpmap.jpg", 1, 1, 3},
            {"-imfchan r bumpmap2.jpg -bm 1.5", "-imfchan r bumpmap2.jpg", 1, 1, 1.5},
            {"-t 0.1 0.2 0.3 specular_highlight.jpg",
             "-t 0.1 0.2 0.3 specular_highlight.jpg",
             1,
             1,
             {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A fresh map for each row, because getTextureParams() writes the bump scale into the map
        // it is given and returns the rest. A shared map would carry one row's scale into the
        // next.
        kit::Map params;
        auto texParams = creator->getTextureParams(row.value, params);
        // The name comes back without the base folder, which is put in front at a later step.
        EXPECT_EQ(texParams.url, row.url);
        EXPECT_EQ(texParams.scale.x, row.scaleX);
        EXPECT_EQ(texParams.scale.y, row.scaleY);
        if (row.bumpScale) {
            EXPECT_EQ(params.find("bumpScale")->asDouble(), *row.bumpScale);
        } else {
            EXPECT_FALSE(params.contains("bumpScale"));
        }
    }
}

// Real texture loads: local files decoded on the worker, the loop pumped until done.
using MaterialCreatorFiles = testing::CorpusLoopFixture;

TEST_F(MaterialCreatorFiles, SpiderTexturesWithBackslashNames) {
    MTLLoader loader;
    auto creator = wait(loader.loadAsync(corpusPath("assimp/spider.mtl")));
    // The base folder is taken from the path of the loaded file, and texture names are resolved
    // against it.
    EXPECT_EQ(creator->baseUrl, corpusPath("assimp/"));
    wait(creator->preload());
    ASSERT_EQ(creator->materials.size(), 5u);
    for (const auto& [name, material] : creator->materials) {
        SCOPED_TRACE(name);
        ASSERT_NE(material->map, nullptr);
        auto* image = std::get_if<std::shared_ptr<ImageElement>>(&material->map->source->data);
        ASSERT_TRUE(image && *image);
        EXPECT_GT((*image)->width, 0);
        // Four bytes for each pixel. Widening the first factor makes the whole product 64-bit, so
        // a large image cannot overflow an int.
        EXPECT_EQ((*image)->data->length(), int64_t{(*image)->width} * (*image)->height * 4);
        // The wrapping used when no "wrap" option is given.
        EXPECT_EQ(material->map->wrapS, RepeatWrapping);
        EXPECT_TRUE(material->map->flipY);
    }
}

TEST_F(MaterialCreatorFiles, TexturesAreFlippedAtDecode) {
    // The creator's texture starts with the image's bottom row; a plain texture loader's with its
    // top row. Both report flipY true: the decode is the only flip.
    auto creator = MTLLoader().parse("newmtl m\nmap_Kd SpiderTex.jpg\n", corpusPath("assimp/"));
    auto material = wait(creator->create("m"));
    auto plain = wait(TextureLoader().loadAsync(corpusPath("assimp/SpiderTex.jpg")));
    // Returns a second owner of the image. The references taken from it below stay valid because
    // the textures, held by "material" and "plain", keep the images alive.
    auto image = [](const Texture& texture) {
        return std::get<std::shared_ptr<ImageElement>>(texture.source->data);
    };
    // Copies the bytes out so that the two images can be compared as plain vectors. The cast is
    // unchecked and relies on decoded images holding a Uint8Array.
    auto pixels = [](const ImageElement& element) {
        auto& array = static_cast<zgl::Uint8Array&>(*element.data);
        return std::vector<uint8_t>(array.data(), array.data() + array.length());
    };
    const ImageElement& upright = *image(*plain);
    std::vector<uint8_t> flippedPixels = pixels(*image(*material->map));
    std::vector<uint8_t> uprightPixels = pixels(upright);
    ASSERT_EQ(flippedPixels.size(), uprightPixels.size());
    // Bytes in one row, at four for each pixel.
    const auto row = static_cast<size_t>(upright.width) * 4;
    const auto height = static_cast<size_t>(upright.height);
    for (size_t y = 0; y < height; ++y) {
        // Row y of the creator's image must equal row height - 1 - y of the plain one: with a
        // height of 4, row 0 is compared with row 3 and row 1 with row 2.
        ASSERT_TRUE(std::equal(flippedPixels.begin() + y * row,
                               flippedPixels.begin() + (y + 1) * row,
                               uprightPixels.begin() + (height - 1 - y) * row))
                << "row " << y;
    }
    // An image that mirrors itself top to bottom would pass the row check even without a flip;
    // this rules that out.
    EXPECT_NE(flippedPixels, uprightPixels);
    EXPECT_TRUE(material->map->flipY);
    EXPECT_TRUE(plain->flipY);
}

// Parsing succeeds because it does not touch textures; the absent file is noticed only when the
// material is made. The error names the material and the full URL, and nothing is stored.
TEST_F(MaterialCreatorFiles, AMissingTextureFailsWithItsUrl) {
    MTLLoader loader;
    auto creator = loader.parse("newmtl m\nmap_Kd no-such.png\n", corpusPath("assimp/"));
    std::string text = waitForError(creator->create("m"));
    std::string url = corpusPath("assimp/no-such.png");
    // The texture loader's own reason follows.
    EXPECT_TRUE(text.starts_with("LIB3D.MTLLoader: material \"m\": texture \"" + url +
                                 "\" could not be loaded: "))
            << text;
    EXPECT_FALSE(creator->materials.contains("m"));
}

TEST_F(MaterialCreatorFiles, CornellBoxObjectsShareTheCreatorsMaterials) {
    // As the world building does: a loader on its own manager, its path set, then preload.
    MTLLoader mtlLoader(std::make_shared<LoadingManager>());
    auto creator =
            wait(mtlLoader.setPath(corpusPath("tinyobjloader/")).loadAsync("cornell_box.mtl"));
    // The file was asked for by its bare name, so the folder given to setPath() serves both to
    // find it and as the base for its textures.
    EXPECT_EQ(creator->baseUrl, corpusPath("tinyobjloader/"));
    EXPECT_EQ(creator->manager, mtlLoader.manager);
    wait(creator->preload());
    OBJLoader objLoader;
    // Must come before the OBJ is loaded, so that its objects pick up the creator's materials,
    // which the address checks below depend on.
    objLoader.setMaterials(creator);
    auto group = wait(objLoader.loadAsync(corpusPath("tinyobjloader/cornell_box.obj")));
    ASSERT_EQ(group->children().size(), 8u);
    int single = 0;
    for (const auto& child : group->children()) {
        SCOPED_TRACE(child->name);
        // An object with several materials holds a list of them, so each entry is looked up by
        // name and compared by address.
        if (child->material.isList()) {
            for (const kit::Value& m : child->material.asList()) {
                auto material = m.as<Material>();
                EXPECT_EQ(creator->materials.find(material->name)->get(), material.get());
            }
            continue;
        }
        ++single;
        auto material = child->material.as<Material>();
        EXPECT_EQ(creator->materials.find(material->name)->get(), material.get());
    }
    // Seven of the eight objects have one material, so exactly one took the list branch above.
    // Without this count that branch could go unused unnoticed.
    EXPECT_EQ(single, 7);
    // Two objects that name the same material hold the very same instance, not equal copies.
    EXPECT_EQ(materialOfName(*group, "floor"), materialOfName(*group, "ceiling"));
}

} // namespace
} // namespace lib3d::loaders
