// The glTF loader: the binary container, the document checks, the "extensionsUsed" walk, the base
// path of relative URIs, and how a load ends (the manager's items, the error callback, the future).
#include "GltfFixture.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"

#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::loaders::GLTFBinaryExtension;
using lib3d::loaders::GLTFExtension;
using loadertest::contains;
using loadertest::errorText;

// The smallest document the loader accepts. It is 27 bytes long, and the byte positions in the
// container cases below depend on that length.
const std::string kAsset = R"({"asset":{"version":"2.0"}})";

// Adds one helper to the shared fixture, so that the container test can compare the parser's
// verdict with that of the binary extension used directly.
class GLTFLoaderTest : public GltfFixture {
protected:
    // The outcome of GLTFLoader::parse on the bytes: "" when the parser finished.
    std::string parseError(const std::vector<uint8_t>& bytes) {
        // The loader is a temporary and is gone before settle() runs, so the pending parse must
        // not depend on it staying alive. Both callbacks are null, which leaves the future as the
        // place where the failure is read.
        auto f = GLTFLoader().parse(LoadedData::fromBytes(platform::shareBytes(bytes)), "", nullptr,
                                    nullptr);
        settle();
        return errorText(f);
    }
};

// Each row is read twice: first by GLTFBinaryExtension directly, which throws on bad input, then
// through the loader's parse, which must report the same text through its future. A difference
// between the two means the parser changes or hides the container's errors.
TEST_F(GLTFLoaderTest, ContainerChunksAreWalkedOverTheRealData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error; // "" when it reads
        // The defaults describe a container holding just the plain asset, so a row names content
        // and body only when it expects something else. Rows that expect an error never have these
        // two compared.
        std::string content = kAsset;
        std::optional<std::string> body = std::nullopt;
    };
    const std::string asset = kAsset;
    std::vector<uint8_t> trailing = container({{kJson, asset}});
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7});
    // Chunks are walked by the real size of the data. With the 27-byte asset, the JSON chunk
    // header starts at byte 12, right after the file header, and the chunk ends at 12 + 8 + 27 =
    // 47. A BIN chunk of 4 bytes then starts at 47 and ends at 59, which gives the positions and
    // totals in the two "past the end" messages. In the UTF-8 row the byte 0xFF follows the six
    // characters {"a":" and so sits at offset 6.
    const std::vector<Case> cases = {
            {"json only: no body", container({{kJson, asset}}), ""},
            {"json and bin", container({{kJson, asset}, {kBin, "abcd"}}), "", kAsset, "abcd"},
            {"an unknown chunk of type 0 is skipped",
             container({{kJson, asset}, {0, "zzzz"}, {kBin, "abcd"}}), "", kAsset, "abcd"},
            {"the length field is not a bound", container({{kJson, asset}}, 2, 7), ""},
            {"the length field may be huge", container({{kJson, asset}}, 2, 0xFFFFFFFFu), ""},
            {"the later json chunk wins", container({{kJson, "{]"}, {kJson, asset}}), ""},
            {"the later bin chunk wins", container({{kJson, asset}, {kBin, "1"}, {kBin, "22"}}), "",
             kAsset, "22"},
            {"fewer than 8 trailing bytes are ignored", trailing, ""},
            {"version 0", container({{kJson, asset}}, 0),
             "LIB3D.GLTFLoader: Legacy binary file detected."},
            {"version 1", container({{kJson, asset}}, 1),
             "LIB3D.GLTFLoader: Legacy binary file detected."},
            {"no json chunk", container({{kBin, "abcd"}}),
             "LIB3D.GLTFLoader: JSON content not found."},
            {"header only", container({}), "LIB3D.GLTFLoader: JSON content not found."},
            {"a chunk past the end", container({{kJson, asset, 1000}}),
             "LIB3D.GLTFLoader: chunk at byte 12: its 1000 bytes run past the end of the data "
             "(47 bytes)"},
            {"a chunk length of 0xFFFFFFFF",
             container({{kJson, asset}, {kBin, "abcd", 0xFFFFFFFFu}}),
             "LIB3D.GLTFLoader: chunk at byte 47: its 4294967295 bytes run past the end of the "
             "data (59 bytes)"},
            {"json that is not UTF-8", container({{kJson, "{\"a\":\"\xff\"}"}}),
             "Invalid UTF-8 byte at offset 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            GLTFBinaryExtension binary(c.bytes);
            // Reached when the constructor did not throw, so a row that expects an error fails
            // here instead of passing unnoticed.
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(binary.name, "KHR_binary_glTF");
            EXPECT_EQ(binary.header.magic, "glTF");
            EXPECT_EQ(binary.content, c.content);
            // Presence is compared before the bytes: a container without a BIN chunk must give no
            // body at all, which is different from an empty one. The assertion also guards the
            // dereference that follows.
            ASSERT_EQ(binary.body.has_value(), c.body.has_value());
            if (c.body) {
                EXPECT_EQ(std::string(binary.body->begin(), binary.body->end()), *c.body);
            }
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // Through the loader's parse the same verdict (the document here has no scenes).
        EXPECT_EQ(parseError(c.bytes), c.error);
    }
    try {
        // The last letter of the magic is a lower-case f, while the version is 2, so the magic
        // alone causes the rejection.
        const std::vector<uint8_t> bad = {'g', 'l', 'T', 'f', 2, 0, 0, 0, 0, 0, 0, 0};
        // The braces matter: written with parentheses, this statement would declare a variable
        // called bad instead of constructing a temporary from the bytes.
        GLTFBinaryExtension{bad};
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "LIB3D.GLTFLoader: Unsupported glTF-Binary header.");
    }
}

// Covers the checks made on the document as a whole, and by which route each failure is reported.
// The version has to be a JSON text that reads as a number: "2.1" passes, while the number 2 is
// refused.
TEST_F(GLTFLoaderTest, DocumentChecks) {
    struct Case {
        std::string json;
        std::string error;
        // True for the unsupported version and for the missing asset, which reach the error
        // callback as well as the future. The other failures must show up in the future alone.
        bool toOnError = false;
    };
    const std::string unsupported =
            "LIB3D.GLTFLoader: Unsupported asset. glTF versions >= 2.0 are supported.";
    // In the nesting row, the bracket at byte 0 opens level 1 and the one at byte 255 opens level
    // 256, so byte 256 is the first to exceed the limit. Parsing has to stop there, long before
    // the 100000 brackets are consumed.
    const std::vector<Case> cases = {
            {kAsset, ""},
            {R"({"asset":{"version":"2.1"}})", ""},
            {R"({"asset":{"version":"1.0"}})", unsupported, true},
            {R"({})", unsupported, true},
            {R"({"asset":{"version":"two"}})",
             "LIB3D.GLTFLoader: asset version two is not a number"},
            {R"({"asset":{"version":2}})", "LIB3D.GLTFLoader: asset version 2 is not a number"},
            {R"({"asset":[]})", "LIB3D.GLTFLoader: \"asset\" is not an object"},
            {R"([])", "LIB3D.GLTFLoader: the document is not a JSON object"},
            {"\xEF\xBB\xBF" + kAsset, ""}, // a leading byte order mark is skipped
            {"{]", "FormatError: [json.exception.parse_error.101] parse error at line 1, column 2: "
                   "syntax error while parsing object key - unexpected ']'; expected string "
                   "literal"},
            {std::string(100000, '['),
             "FormatError: JSON nested deeper than 256 levels at byte 256"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because one of the documents is 100000 characters long and would
        // flood a failure message.
        SCOPED_TRACE(c.json.substr(0, 40));
        std::vector<std::string> heard;
        auto f = GLTFLoader().parse(LoadedData::fromText(c.json), "", nullptr,
                                    [&](const std::string& e) { heard.push_back(e); });
        settle();
        EXPECT_EQ(errorText(f), c.error);
        // Comparing the whole list checks the number of calls too: a callback that fires twice
        // with the right text still fails.
        EXPECT_EQ(heard,
                  c.toOnError ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
}

// Plain functions, so that the same callback can be registered twice and recognised as a
// duplicate.
std::shared_ptr<GLTFExtension> clearcoatPlugin(GLTFParser&) {
    return std::make_shared<GLTFExtension>("KHR_materials_clearcoat");
}
std::shared_ptr<GLTFExtension> otherPlugin(GLTFParser&) {
    return std::make_shared<GLTFExtension>("EXT_other");
}

TEST_F(GLTFLoaderTest, PluginsRegisterOnceAndInOrder) {
    GLTFLoader loader;
    // The loader's own plugins, in the order the parser consults them.
    EXPECT_EQ(loader.createParser(LoadedData::fromText(kAsset), "")->plugins.keys(),
              (std::vector<std::string>{"KHR_materials_clearcoat", "KHR_texture_basisu",
                                        "EXT_texture_webp", "KHR_materials_sheen",
                                        "KHR_materials_transmission", "KHR_materials_volume",
                                        "KHR_materials_ior", "KHR_materials_specular",
                                        "KHR_lights_punctual", "EXT_meshopt_compression"}));
    // Removes the loader's own callbacks, so that the count and the order below come from the
    // three registrations alone. The third repeats the first and must neither add an entry nor
    // move the existing one, which leaves two.
    loader.pluginCallbacks.clear();
    loader.register_(clearcoatPlugin).register_(otherPlugin).register_(clearcoatPlugin);
    ASSERT_EQ(loader.pluginCallbacks.size(), 2u);
    const auto parser = loader.createParser(LoadedData::fromText(kAsset), "");
    EXPECT_EQ(parser->plugins.keys(),
              (std::vector<std::string>{"KHR_materials_clearcoat", "EXT_other"}));
    ASSERT_TRUE(parser->extensions.contains("EXT_other"));
    // The key exists but its value is a null pointer. Code that looks up an extension must
    // therefore tell "known" from "has an object" and not dereference after contains() alone.
    EXPECT_EQ(*parser->extensions.find("EXT_other"), nullptr); // a plugin's name: "true"
}

// An unknown name is reported on the console only if it is also required, and even then the load
// succeeds: EXT_foo is printed, EXT_bar is not. Draco and DDS fail the load although those rows
// list nothing as required.
TEST_F(GLTFLoaderTest, ExtensionsUsedWalk) {
    struct Case {
        // Raw JSON pasted into the document, which lets a row supply a value of the wrong type,
        // such as a bare text or a list holding 7.
        std::string used;
        std::string required;
        // Expected console output. It stays empty for the rows that fail, because parse with a
        // null error callback reports the failure through the future and prints nothing.
        std::vector<std::string> lines;
        std::string error;
    };
    const std::vector<Case> cases = {
            {R"(["KHR_materials_clearcoat"])", R"(["KHR_materials_clearcoat"])", {}, ""},
            {R"(["EXT_foo","EXT_bar"])",
             R"(["EXT_foo"])",
             {"LIB3D.GLTFLoader: Unknown extension EXT_foo."},
             ""},
            {R"(["EXT_foo"])", "[]", {}, ""},
            {R"(["KHR_materials_unlit","KHR_texture_transform"])",
             R"(["KHR_materials_unlit","KHR_texture_transform"])",
             {},
             ""},
            {R"(["KHR_draco_mesh_compression"])",
             "[]",
             {},
             "LIB3D.GLTFLoader: No DRACOLoader instance provided."},
            {R"(["MSFT_texture_dds"])",
             "[]",
             {},
             "LIB3D.GLTFLoader: Attempting to load .dds texture without importing DDSLoader"},
            {R"("KHR_materials_unlit")",
             "[]",
             {},
             "LIB3D.GLTFLoader: \"extensionsUsed\" is not a list"},
            {R"([7])",
             "[]",
             {},
             "LIB3D.GLTFLoader: \"extensionsUsed\" holds a value that is not a text: 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        kit::ConsoleCapture console;
        GLTFLoader loader;
        loader.register_(clearcoatPlugin);
        const std::string json = R"({"asset":{"version":"2.0"},"extensionsUsed":)" + c.used +
                                 R"(,"extensionsRequired":)" + c.required + "}";
        auto f = loader.parse(LoadedData::fromText(json), "", nullptr, nullptr);
        settle();
        EXPECT_EQ(errorText(f), c.error);
        EXPECT_EQ(console.lines(), c.lines);
        // Only a successful parse has a result map from which the parser can be taken.
        if (c.error.empty()) {
            const auto parser = f.get().find("parser")->as<GLTFParser>();
            for (const auto& name : {"KHR_materials_unlit", "KHR_texture_transform"}) {
                if (contains(c.used, name)) {
                    ASSERT_TRUE(parser->extensions.contains(name));
                    // Unlike a name known only through a plugin, these two map to a real extension
                    // object that carries its own name.
                    EXPECT_EQ((*parser->extensions.find(name))->name, name);
                }
            }
        }
    }
}

// Two buffers share the name dog.bin in different folders, and their contents reveal which folder
// was used. Without a path, the buffer comes from the model's own folder, giving ACTR. With the
// path "assets/", the same model takes it from assets/dog.bin, giving ROOT, even though the model
// itself lies in actors.
TEST_F(GLTFLoaderTest, RelativeUrisResolveAgainstTheModelsFolderOrThePath) {
    const std::string model = R"({"asset":{"version":"2.0"},"buffers":[{"uri":"dog.bin"}]})";
    assets->put("assets/actors/dog.gltf", model);
    assets->put("assets/actors/dog.bin", std::string("ACTR"));
    assets->put("assets/dog.bin", std::string("ROOT"));

    const auto bufferOf = [&](GLTFLoader& loader, const std::string& url) {
        auto f = loader.loadAsync(url);
        const kit::Map result = valueOf(f);
        const auto parser = result.find("parser")->as<GLTFParser>();
        // The buffer is requested explicitly through the parser, since the document has no scene
        // that refers to it.
        const auto bytes = lib3d::loaders::bytesOf(dependency(*parser, "buffer", 0));
        // The marker keeps a missing buffer distinguishable from an empty one in a failure
        // message.
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
    };
    GLTFLoader plain;
    EXPECT_EQ(bufferOf(plain, "assets/actors/dog.gltf"), "ACTR");
    GLTFLoader withPath;
    withPath.setPath("assets/");
    EXPECT_EQ(bufferOf(withPath, "actors/dog.gltf"), "ROOT");
    // Both URLs lead to the same model file, and the second load reads it again, so the base path
    // is the only thing that differs.
    EXPECT_EQ(assets->reads("assets/actors/dog.gltf"), 2);
}

TEST_F(GLTFLoaderTest, OneModelStartsOneItemAndEndsTwo) {
    files->put("m/ok.gltf", kAsset);
    const auto manager = lib3d::loaders::DefaultLoadingManager();
    int loads = 0;
    auto f = GLTFLoader().load("m/ok.gltf", [&](const kit::Map& result) {
        ++loads;
        // The key is present even without a scene; its value is the absent one.
        EXPECT_TRUE(result.find("scene")->isAbsent());
    });
    settle();
    EXPECT_EQ(errorText(f), "");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(manager->itemsStarted, 1);
    // One more than was started, and the failing loads below expect the same pair of counts. Code
    // that watches the manager cannot assume that the two numbers match.
    EXPECT_EQ(manager->itemsEnded, 2);
    // The comparison is sensitive to order, so adding or moving a result key breaks it.
    EXPECT_EQ(f.get().keys(), (std::vector<std::string>{"scene", "scenes", "animations", "cameras",
                                                        "asset", "parser", "userData"}));
}

// Every failure fails the future, is printed once by the error callback and ends one item; onLoad
// never runs.
TEST_F(GLTFLoaderTest, FailuresReachTheFutureAndTheErrorCallback) {
    // Each file fails at a different stage: the version check, the extension walk, a skin whose
    // joint names a node the document lacks, and the container version. The last case uses a file
    // that is never stored, so the read itself fails.
    files->put("m/old.gltf", std::string(R"({"asset":{"version":"1.0"}})"));
    files->put(
            "m/draco.gltf",
            std::string(
                    R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_draco_mesh_compression"]})"));
    files->put("m/badskin.gltf",
               std::string(R"({"asset":{"version":"2.0"},"skins":[{"joints":[5]}]})"));
    files->put("m/bad.glb", container({{kJson, kAsset}}, 1));
    struct Case {
        std::string url;
        // Matched as a part of the message, because for the missing file only its name is checked.
        std::string error;
    };
    const std::vector<Case> cases = {
            {"m/old.gltf",
             "LIB3D.GLTFLoader: Unsupported asset. glTF versions >= 2.0 are supported."},
            {"m/draco.gltf", "LIB3D.GLTFLoader: No DRACOLoader instance provided."},
            {"m/badskin.gltf", "LIB3D.GLTFLoader: skin 0: node 5 does not exist"},
            {"m/bad.glb", "LIB3D.GLTFLoader: Legacy binary file detected."},
            {"m/missing.gltf", "missing.gltf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Must come before the manager is fetched: the counts are compared as absolute numbers, so
        // each case needs a manager that has counted nothing yet.
        lib3d::loaders::detail::resetDefaultLoadingManager();
        const auto manager = lib3d::loaders::DefaultLoadingManager();
        kit::ConsoleCapture console;
        bool loaded = false;
        // Only a load callback is passed, so the console line checked below appears without the
        // caller supplying an error callback.
        auto f = GLTFLoader().load(c.url, [&](const kit::Map&) { loaded = true; });
        settle();
        EXPECT_FALSE(loaded);
        ASSERT_TRUE(f.hasError());
        EXPECT_TRUE(contains(errorText(f), c.error)) << errorText(f);
        // Stops the test unless there is exactly one line, which also makes the index below valid.
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_EQ(console.lines()[0], errorText(f));
        EXPECT_EQ(manager->itemsStarted, 1);
        EXPECT_EQ(manager->itemsEnded, 2);
    }
}

} // namespace
