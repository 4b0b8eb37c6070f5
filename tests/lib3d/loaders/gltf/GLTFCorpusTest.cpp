// The shared corpus, read in place: the validator's malformed and edge-case files, each with a
// reviewed verdict (loads, or the error it fails with); the hand-written edge documents; and every
// accessor of the sample models against the file's own definitions.
#include "GltfFixture.h"
#include "TestFiles.h"
#include "kit/Console.h"
#include "kit/Json.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/lights/Light.h"
#include "lib3d/loaders/LoaderUtils.h"
#include "lib3d/loaders/gltf/GLTFPlugins.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Color.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace gltftest;
using lib3d::BufferAttribute;
using loadertest::errorText;

// Root of the whole corpus; the tests here read its folders gltf-invalid, gltf-edge and gltf.
const fs::path kCorpus = fs::path(zarvane::test::corpusDir());

// Base of the texture and material fixtures further down. Files come from the disk through the
// services held in real, while HTTP requests go to the scripted client.
class GLTFCorpusTest : public GltfFixture {
protected:
    GLTFCorpusTest() : real{realFileServices()} {}
    void SetUp() override { ZARVANE_REQUIRE_CORPUS(); }

    // Settles until the future finishes (local reads complete on later turns).
    template <class T>
    void await(const kit::Future<T>& f) {
        // Gives up after 1000 turns and reports nothing, so callers look at isReady() and the
        // error themselves before they use the value.
        for (int i = 0; i < 1000 && !f.isReady(); ++i) {
            settle();
        }
    }

    // Loads the file, then every buffer, buffer view and accessor through the dispatch when
    // `data` is set; "" when all loaded, else the first error.
    std::string verdict(const fs::path& file, bool data) {
        // A failed load is a result here and not a test failure, as many files are expected to
        // fail; the caller compares the text with the table.
        auto f = GLTFLoader().loadAsync(file.string());
        await(f);
        if (!f.isReady() || f.hasError()) {
            return errorText(f);
        }
        if (!data) {
            return "";
        }
        const auto parser = f.get().find("parser")->as<GLTFParser>();
        // Asked for by kind, so definitions that no node refers to are read as well. Buffers come
        // first: a file whose buffer cannot be read reports that error and not one from an
        // accessor built on it.
        for (const auto* type : {"buffer", "bufferView", "accessor"}) {
            auto all = parser->getDependencies(type);
            await(all);
            if (!all.isReady() || all.hasError()) {
                return errorText(all);
            }
        }
        return "";
    }

    platform::ScopedServices real;
};

// The table and the folders are checked against each other both ways: a file without a verdict
// stops the test, and a verdict without a file makes the count at the end differ.
TEST_F(GLTFCorpusTest, InvalidAndEdgeFilesHaveTheirReviewedVerdicts) {
    // The start of the JSON library's message for a syntax error. The rest depends on the place
    // and the text of the error, so it is not compared.
    const std::string json = "FormatError: [json.exception.parse_error.101]";
    const std::string noJson = "LIB3D.GLTFLoader: JSON content not found.";
    const std::string noBin =
            "LIB3D.GLTFLoader: buffer 0: it has no \"uri\" and there is no binary chunk to read";
    // Ends at the opening quote because the path that follows depends on where the corpus lies.
    const std::string cannotLoad = "LIB3D.GLTFLoader: buffer 0: FileLoader: cannot load \"";
    // Verdicts: "" loads; otherwise the start of the error. The container's length field, chunk
    // order, alignment and a buffer's declared byteLength are not checked (only real data bounds
    // reads), so the validator's errors about them load here.
    const std::map<std::string, std::string> verdicts = {
            {"glb/bom.glb", ""},
            {"glb/chunk_too_big.glb", ""},
            {"glb/empty_file.glb", json},
            {"glb/empty_json_chunk.glb", json},
            {"glb/empty_json_object.glb",
             "LIB3D.GLTFLoader: Unsupported asset. glTF versions >= 2.0 are supported."},
            {"glb/extra_data.glb", ""},
            {"glb/invalid_json_chunk.glb", json},
            {"glb/invalid_magic.glb", json},
            {"glb/invalid_version.glb", "LIB3D.GLTFLoader: Legacy binary file detected."},
            {"glb/json_and_two_buffers.glb", ""},
            {"glb/length_mismatch.glb", ""},
            {"glb/misplaced_bin_chunk.glb", ""},
            {"glb/no_header.glb", json},
            {"glb/only_bin_chunk.glb", noJson},
            {"glb/only_header.glb", noJson},
            {"glb/truncated_chunk_data.glb",
             "LIB3D.GLTFLoader: chunk at byte 12: its 28 bytes run past the end of the data (47 "
             "bytes)"},
            {"glb/truncated_chunk_header.glb", noJson},
            {"glb/two_bin_chunks.glb", noJson},
            {"glb/two_empty_bin_chunks.glb", noJson},
            {"glb/two_empty_json_chunks.glb", json},
            {"glb/two_images.glb", ""},
            {"glb/two_valid_json_chunks.glb", ""},
            {"glb/unaligned_chunk.glb", ""},
            {"glb/unknown_chunk.glb", noJson},
            {"glb/valid.glb", ""},
            {"glb/valid_buffer.glb", ""},
            {"glb/zero_chunk_header.glb", noJson},
            {"glb/zero_length.glb", noJson},
            {"json/bom.gltf", ""},
            {"json/empty_file.gltf", json},
            {"json/integer_written_as_float.gltf", ""},
            {"json/invalid_object.gltf", "LIB3D.GLTFLoader: the document is not a JSON object"},
            {"json/invalid_syntax.gltf", json},
            {"buffer/custom_property.gltf", noBin},
            {"buffer/data_uri.glb", ""},
            {"buffer/empty_array.gltf", ""},
            {"buffer/empty_object.gltf", noBin},
            {"buffer/extra_padding.glb", ""},
            {"buffer/invalid_object.gltf", "LIB3D.GLTFLoader: buffer 0 is not an object"},
            // "data:" without a comma is no data URI: a file of that name, which is missing.
            {"buffer/invalid_uri_data.glb", cannotLoad},
            {"buffer/invalid_uri_data.gltf", ""},
            {"buffer/invalid_uri_data_bytelength.gltf", ""},
            {"buffer/invalid_uri_data_mime.gltf", ""},
            {"buffer/invalid_uri_scheme.gltf", cannotLoad},
            {"buffer/no_bin_chunk.glb", noBin},
            {"buffer/non_relative_uri.gltf", ""},
            {"buffer/not_found.gltf", cannotLoad},
            {"buffer/valid.glb", ""},
            {"buffer/valid.gltf", ""},
            {"buffer/valid_placeholder.glb",
             "LIB3D.GLTFLoader: buffer 1: it has no \"uri\" and there is no binary chunk to read"},
            {"buffer/wrong_bytelength.glb", ""},
            {"buffer/zero_bytelength.gltf", noBin},
            {"accessor_data/get_elements.gltf", ""},
            {"accessor_data/get_elements_matrix.gltf", ""},
            {"accessor_data/get_elements_sparse.gltf", ""},
            {"accessor_data/invalid_elements_float.gltf", ""},
            {"accessor_data/out_of_range_elements_float.gltf", ""},
            {"accessor_data/out_of_range_elements_sint16.gltf", ""},
            {"accessor_data/out_of_range_elements_sint8.gltf", ""},
            {"accessor_data/out_of_range_elements_uint16.gltf", ""},
            {"accessor_data/out_of_range_elements_uint32.gltf", ""},
            {"accessor_data/out_of_range_elements_uint8.gltf", ""},
    };
    // The plain-HTTP buffer comes through the (scripted) HTTP client.
    http->reply("http://example.com/buffer.bin", 200, "ab");

    const fs::path root = kCorpus / "gltf-invalid";
    int seen = 0;
    for (const auto* folder : {"glb", "json", "buffer", "accessor_data"}) {
        for (const auto& e : fs::directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            // The folders also hold files that are not documents to load, such as the buffers some
            // of them refer to.
            if (ext != ".glb" && ext != ".gltf") {
                continue;
            }
            // Joined with a plain slash instead of the path's own separator, so the keys of the
            // table match on every platform.
            const std::string name = std::string(folder) + "/" + e.path().filename().string();
            SCOPED_TRACE(name);
            const auto it = verdicts.find(name);
            ASSERT_NE(it, verdicts.end()) << "no reviewed verdict";
            // A new capture for each file keeps the loader's warnings about malformed input out of
            // the test's output.
            kit::ConsoleCapture console;
            // The glb and json folders are judged by the load alone. In the other two the fault or
            // edge case lies in the data, so buffers, views and accessors have to be read as well.
            const bool data =
                    std::string(folder) == "buffer" || std::string(folder) == "accessor_data";
            const std::string actual = verdict(e.path(), data);
            if (it->second.empty()) {
                EXPECT_EQ(actual, "");
            } else {
                // Compares as many characters as the verdict has. An error shorter than the
                // verdict is safe for substr and simply differs; the whole error is printed on a
                // mismatch.
                EXPECT_EQ(actual.substr(0, it->second.size()), it->second) << actual;
            }
            ++seen;
        }
    }
    // Each file counted was found in the table under a name of its own, so equal numbers mean that
    // every verdict was used.
    EXPECT_EQ(seen, static_cast<int>(verdicts.size()));
    // One document names its buffer by an absolute http address. A second request would mean that
    // some other file had reached for the network.
    ASSERT_EQ(http->requests().size(), 1u);
    EXPECT_EQ(http->requests()[0].url, "http://example.com/buffer.bin");
}

TEST_F(GLTFCorpusTest, EdgeDocuments) {
    const fs::path edge = kCorpus / "gltf-edge";
    {
        auto f = GLTFLoader().loadAsync((edge / "Empty/Empty.gltf").string());
        await(f);
        ASSERT_EQ(errorText(f), "");
        const kit::Map result = f.get();
        // The key is in the result with an absent value, so find() gives a pointer that can be
        // followed even without a scene.
        EXPECT_TRUE(result.find("scene")->isAbsent());
        // The lists are there and empty, so code that loops over them needs no check for a missing
        // key.
        for (const auto* key : {"scenes", "animations", "cameras"}) {
            EXPECT_TRUE(result.find(key)->asList().empty()) << key;
        }
    }
    for (const auto* file :
         {"OnlyAccessors/OnlyAccessors.gltf", "EmbedBufferInvalid/EmbedBufferInvalid.gltf"}) {
        SCOPED_TRACE(file);
        auto f = GLTFLoader().loadAsync((edge / file).string());
        await(f);
        ASSERT_EQ(errorText(f), "");
        const auto parser = f.get().find("parser")->as<GLTFParser>();
        // The accessor is requested from the parser directly, so the check does not depend on a
        // mesh that uses it.
        auto a = parser->getDependency("accessor", 0);
        await(a);
        ASSERT_EQ(errorText(a), "");
        const auto attribute = a.get().as<BufferAttribute>();
        // The four bytes "1111" read as one float.
        float expected;
        // Copies the bits without converting them, so the exact comparison below holds. The four
        // bytes are equal, so the machine's byte order makes no difference.
        std::memcpy(&expected, "1111", 4);
        EXPECT_EQ(attribute->count(), 1);
        EXPECT_EQ(attribute->getX(0).value(), expected);
        // The accessor's request has put the view into the cache under its kind and index, so this
        // lookup has to come after the wait. The view has exactly four bytes, without padding.
        const auto view = lib3d::loaders::bytesOf(parser->cache.get("bufferView:0"));
        EXPECT_EQ(std::string(view->begin(), view->end()), "1111");
    }
}

// Every accessor of every sample model (the Draco variants excepted, which fail as they must)
// loads through the dispatch with the file's count, item size and component type.
TEST_F(GLTFCorpusTest, SampleModelAccessorsMatchTheirDefinitions) {
    // The attribute class expected for each component type. at() throws for a type not listed,
    // which fails the test instead of passing over it.
    const std::map<int64_t, std::string> classes = {
            {5120, "Int8BufferAttribute"},   {5121, "Uint8BufferAttribute"},
            {5122, "Int16BufferAttribute"},  {5123, "Uint16BufferAttribute"},
            {5125, "Uint32BufferAttribute"}, {5126, "Float32BufferAttribute"}};
    int files = 0;
    int64_t accessors = 0;
    for (const auto& e : fs::recursive_directory_iterator(kCorpus / "gltf")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".glb" && ext != ".gltf")) {
            continue;
        }
        SCOPED_TRACE(e.path().string());
        kit::ConsoleCapture console; // IridescenceSuzanne's unknown required extension
        // The variant is told by the name of the folder the file lies in, not by its content.
        const bool draco = e.path().parent_path().filename() == "glTF-Draco";
        ++files;
        auto bytes = platform::readWholeFile(e.path().string());
        // Buffers in files of their own are found relative to this base, the folder of the
        // document.
        const std::string base = lib3d::loaders::LoaderUtils::extractUrlBase(e.path().string());
        std::shared_ptr<GLTFParser> parser;
        // createParser() throws at once instead of returning a failed future, so a refused
        // extension is caught here, before an accessor is requested.
        try {
            parser = GLTFLoader().createParser(LoadedData::fromBytes(platform::shareBytes(bytes)),
                                               base);
        } catch (const std::exception& error) {
            // An error from any other model is recorded as a failure, and the loop goes on with
            // the next file.
            EXPECT_TRUE(draco) << error.what();
            EXPECT_STREQ(error.what(), "LIB3D.GLTFLoader: No DRACOLoader instance provided.");
            continue;
        }
        // Reached when the parser was made, which a Draco variant must not manage without a
        // decoder.
        ASSERT_FALSE(draco);
        const kit::List* defs = parser->definitions("accessors");
        // defs is null for a document without accessors; the loop then does not run and the file
        // still counts.
        for (size_t i = 0; defs && i < defs->size(); ++i) {
            const kit::Map& def = (*defs)[i].asMap();
            auto f = parser->getDependency("accessor", static_cast<int64_t>(i));
            await(f);
            ASSERT_EQ(errorText(f), "") << "accessor " << i;
            const auto attribute = f.get().as<BufferAttribute>();
            const int64_t componentType = def.find("componentType")->asInt();
            EXPECT_EQ(attribute->count(), def.find("count")->asInt()) << i;
            // The type's name gives the number of components, such as 3 for VEC3.
            EXPECT_EQ(attribute->itemSize,
                      lib3d::loaders::WEBGL_TYPE_SIZES().at(def.find("type")->asString()));
            // A definition that leaves normalized out counts as false.
            EXPECT_EQ(attribute->normalized,
                      def.contains("normalized") && def.find("normalized")->asBool());
            // Interleaved floats view a shared float buffer; sparse data is patched as floats.
            if (attribute->isInterleaved() || def.contains("sparse")) {
                // An interleaved attribute has to come from float components. A sparse one over a
                // buffer view is a float array whatever its component type, so sparse 5123 gives
                // Float32BufferAttribute; without a buffer view its class is left open.
                EXPECT_TRUE(attribute->isInterleaved()
                                    ? componentType == 5126
                                    : attribute->type == "Float32BufferAttribute" ||
                                              !def.contains("bufferView"));
            } else {
                EXPECT_EQ(attribute->type, classes.at(componentType)) << i;
            }
            ++accessors;
        }
    }
    // Lower bounds, so that an empty or half-copied corpus does not pass by checking nothing.
    EXPECT_GT(files, 80);
    EXPECT_GT(accessors, 1000);
}

} // namespace

namespace {

// Loads definitions of one kind straight from a parser, without building the scene. Textures and
// materials that no mesh uses are checked this way too.
class GLTFCorpusTextureTest : public GLTFCorpusTest {
protected:
    // Every definition of the kind in a sample model, loaded through the dispatch.
    kit::Future<kit::List> allOf(const fs::path& file, const std::string& type) {
        auto bytes = platform::readWholeFile(file.string());
        const auto parser = GLTFLoader().createParser(
                LoadedData::fromBytes(platform::shareBytes(bytes)),
                lib3d::loaders::LoaderUtils::extractUrlBase(file.string()));
        auto all = parser->getDependencies(type);
        // The future goes back as it is, finished or failed, so callers check the error before
        // they call get().
        await(all);
        return all;
    }

    std::vector<std::shared_ptr<lib3d::Texture>> texturesOf(const fs::path& file) {
        auto all = allOf(file, "texture");
        EXPECT_EQ(errorText(all), "");
        std::vector<std::shared_ptr<lib3d::Texture>> out;
        // After a failure the loop runs over an empty list. The error is already recorded, and the
        // caller's check of the size fails next instead of get() being called without a value.
        for (const auto& t : all.isReady() && !all.hasError() ? all.get() : kit::List()) {
            out.push_back(t.as<lib3d::Texture>());
        }
        return out;
    }

    static std::vector<uint8_t> pixels(const lib3d::Texture& t) {
        // std::get throws when the texture's source holds something other than an image element.
        const auto& image = std::get<std::shared_ptr<lib3d::ImageElement>>(t.source->data);
        const auto* p = static_cast<const uint8_t*>(image->data->rawData());
        // Four bytes for each pixel. The sides are widened before they are multiplied, so a large
        // image does not overflow int.
        return {p, p + size_t(image->width) * size_t(image->height) * 4};
    }
};

TEST_F(GLTFCorpusTextureTest, SamplersGiveTheLibraryWrapsAndFilters) {
    // The file's textures name samplers 3, 4, 2, 1, 1, 2, 0, 0, 0.
    const std::vector<std::pair<int, int>> wraps = {{1000, 1002}, {1002, 1000}, {1001, 1000},
                                                    {1000, 1001}, {1000, 1001}, {1001, 1000},
                                                    {1000, 1000}, {1000, 1000}, {1000, 1000}};
    const auto textures =
            texturesOf(kCorpus / "gltf/TextureSettingsTest/glTF/TextureSettingsTest.gltf");
    ASSERT_EQ(textures.size(), wraps.size());
    // The rows follow the textures, not the samplers, so two textures that name the same sampler
    // have equal rows, such as the fourth and fifth.
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textures[i]->wrapS, wraps[i].first);
        EXPECT_EQ(textures[i]->wrapT, wraps[i].second);
        EXPECT_EQ(textures[i]->magFilter, lib3d::LinearFilter);
        EXPECT_EQ(textures[i]->minFilter, lib3d::NearestMipmapLinearFilter);
        // glTF puts the origin of a texture at its upper left corner, so the image must not be
        // turned over on upload.
        EXPECT_FALSE(textures[i]->flipY);
    }
}

TEST_F(GLTFCorpusTextureTest, ImageNamesWithSpacesResolve) {
    const auto textures = texturesOf(kCorpus / "gltf/Box With Spaces/glTF/Box With Spaces.gltf");
    ASSERT_EQ(textures.size(), 3u);
    for (const auto& t : textures) {
        // Non-empty pixels show that the image file was found and decoded, beyond the texture
        // object being made.
        EXPECT_FALSE(pixels(*t).empty());
    }
}

TEST_F(GLTFCorpusTextureTest, ExternalBinaryAndEmbeddedImagesGiveTheSamePixels) {
    const fs::path box = kCorpus / "gltf/BoxTextured";
    const auto external = texturesOf(box / "glTF/BoxTextured.gltf");
    ASSERT_EQ(external.size(), 1u);
    const auto expected = pixels(*external[0]);
    // Checked before the variants, since two empty pixel lists would compare equal.
    ASSERT_FALSE(expected.empty());
    for (const auto* variant : {"glTF-Binary/BoxTextured.glb", "glTF-Embedded/BoxTextured.gltf"}) {
        SCOPED_TRACE(variant);
        const auto textures = texturesOf(box / variant);
        ASSERT_EQ(textures.size(), 1u);
        // A plain comparison inside EXPECT_TRUE, so that a mismatch does not print both pixel
        // lists.
        EXPECT_TRUE(pixels(*textures[0]) == expected);
    }
}

} // namespace

namespace {

// Every material of every sample model loads with the file's count and names (Draco files are
// not built here); AlphaBlendModeTest gives its modes and cutoffs.
TEST_F(GLTFCorpusTextureTest, SampleModelMaterialsMatchTheFacts) {
    const kit::Value facts = kit::parseJson([&] {
        const auto bytes = platform::readWholeFile((kCorpus / "gltf/EXPECTED-facts.json").string());
        return std::string(bytes.begin(), bytes.end());
    }());
    int files = 0;
    for (const auto& [name, fact] : facts.asMap().find("files")->asMap()) {
        const kit::Value* used = fact.asMap().find("extensionsUsed");
        bool skip = false;
        // The entry can be missing or not be a list; both count as no extensions.
        for (const auto& e : used && used->isList() ? used->asList() : kit::List()) {
            skip = skip || e.asString() == "KHR_draco_mesh_compression";
        }
        // Skipped before loading, as createParser() throws for these files and allOf() does not
        // catch it.
        if (skip) {
            continue;
        }
        SCOPED_TRACE(name);
        kit::ConsoleCapture console;
        const fs::path file = kCorpus / "gltf" / name;
        auto all = allOf(file, "material");
        ASSERT_EQ(errorText(all), "");
        // Holds repeated names, while byName keeps the last material of a name. The comparison
        // with the facts uses this list for that reason.
        std::vector<std::string> names;
        std::map<std::string, std::shared_ptr<lib3d::Material>> byName;
        for (const auto& m : all.get()) {
            const auto material = m.as<lib3d::Material>();
            names.push_back(material->name);
            byName[material->name] = material;
        }
        // Both lists are sorted, so the test compares which names occur and how often, not their
        // order.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        if (const kit::Value* list = fact.asMap().find("material_names")) {
            for (const auto& n : list->asList()) {
                // An unnamed material is listed as a value that is not a string; the loaded
                // material then has an empty name.
                expected.push_back(n.isString() ? n.asString() : "");
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(static_cast<int64_t>(all.get().size()), fact.asMap().find("materials")->asInt());
        EXPECT_EQ(names, expected);
        if (name == "AlphaBlendModeTest/glTF-Binary/AlphaBlendModeTest.glb") {
            // Blending turns transparency on and depth writing off, so surfaces behind are not cut
            // away. A mask without a cutoff gets the glTF default 0.5, and an opaque material has
            // no alpha test.
            EXPECT_TRUE(byName.at("MatBlend")->transparent);
            EXPECT_FALSE(byName.at("MatBlend")->depthWrite);
            EXPECT_DOUBLE_EQ(byName.at("MatCutoff25")->alphaTest(), 0.25);
            EXPECT_DOUBLE_EQ(byName.at("MatCutoff75")->alphaTest(), 0.75);
            EXPECT_DOUBLE_EQ(byName.at("MatCutoffDefault")->alphaTest(), 0.5);
            EXPECT_FALSE(byName.at("MatOpaque")->transparent);
            EXPECT_DOUBLE_EQ(byName.at("MatOpaque")->alphaTest(), 0);
        }
        ++files;
    }
    EXPECT_GT(files, 60);
}

} // namespace

namespace {

TEST_F(GLTFCorpusTextureTest, UnlitAndUnknownMaterialExtensions) {
    auto unlit = allOf(kCorpus / "gltf/UnlitTest/glTF/UnlitTest.gltf", "material");
    ASSERT_EQ(errorText(unlit), "");
    ASSERT_EQ(unlit.get().size(), 2u);
    for (const auto& m : unlit.get()) {
        const auto material = m.as<lib3d::Material>();
        SCOPED_TRACE(material->name);
        // Unlit materials become the basic class, which is drawn without lights.
        EXPECT_EQ(material->type, "MeshBasicMaterial");
        EXPECT_NEAR(material->color->g, 0.217637640824031, 1e-12);
    }

    // An extension without a plugin stays in the material's user data.
    auto emissive =
            allOf(kCorpus / "gltf/EmissiveStrengthTest/glTF/EmissiveStrengthTest.gltf", "material");
    ASSERT_EQ(errorText(emissive), "");
    // The results keep the order of the definitions, so index 0 is the file's first material.
    const auto emit4 = emissive.get()[0].as<lib3d::Material>();
    EXPECT_EQ(emit4->name, "Emit4");
    // Compared as text, which covers the nesting, the extension's name and the number in one
    // check.
    EXPECT_EQ(kit::valueText(emit4->userData),
              "{gltfExtensions: {KHR_materials_emissive_strength: {emissiveStrength: 4}}}");
}

} // namespace

namespace {

// The plugin materials of the sample models, by name.
class GLTFCorpusMaterialTest : public GLTFCorpusTextureTest {
protected:
    std::map<std::string, std::shared_ptr<lib3d::Material>> materialsOf(const std::string& file) {
        auto all = allOf(kCorpus / "gltf" / file, "material");
        EXPECT_EQ(errorText(all), "");
        std::map<std::string, std::shared_ptr<lib3d::Material>> byName;
        for (const auto& m : all.isReady() && !all.hasError() ? all.get() : kit::List()) {
            const auto material = m.as<lib3d::Material>();
            // A later material with the same name replaces the earlier one. Tests look names up
            // with at(), which throws when a load failed or a name is missing.
            byName[material->name] = material;
        }
        return byName;
    }
};

TEST_F(GLTFCorpusMaterialTest, ClearcoatSheenAndTransmission) {
    auto coat = materialsOf("ClearCoatTest/glTF-Binary/ClearCoatTest.glb");
    // Without the extension a material stays the standard class; the coated ones have to become
    // the physical class, which has the extra fields.
    EXPECT_EQ(coat.at("Simple_Base")->type, "MeshStandardMaterial");
    const auto simple = coat.at("Simple_Coated");
    EXPECT_EQ(simple->type, "MeshPhysicalMaterial");
    EXPECT_DOUBLE_EQ(simple->clearcoat(), 1);
    // The roughness is optional. The fallback -1 matches no expected value, so a missing number
    // fails the check instead of being read.
    EXPECT_DOUBLE_EQ(simple->clearcoatRoughness.value_or(-1), 0.03);
    EXPECT_TRUE(coat.at("Partial_Coated")->clearcoatMap);
    EXPECT_TRUE(coat.at("RoughVariations_Coated")->clearcoatRoughnessMap);
    const auto normal = coat.at("CoatNorm_Coated");
    // Both pointers are asserted before the scale is dereferenced on the next line.
    ASSERT_TRUE(normal->clearcoatNormalMap && normal->clearcoatNormalScale);
    EXPECT_EQ(*normal->clearcoatNormalScale, lib3d::math::Vector2(1, 1));
    EXPECT_TRUE(coat.at("SharedNorm_Coated")->clearcoatNormalMap);
    EXPECT_EQ(*coat.at("SharedNorm_Coated")->clearcoatNormalScale, lib3d::math::Vector2(1, 1))
            << "no scale in the file: the physical default";

    auto cloth = materialsOf("SheenCloth/glTF/SheenCloth.gltf").at("SheenClothMat");
    EXPECT_EQ(cloth->type, "MeshPhysicalMaterial");
    EXPECT_EQ(cloth->sheen, 1);
    EXPECT_EQ(cloth->sheenColor->getHex(), 0xFFFFFF);
    EXPECT_EQ(cloth->sheenRoughness, 1);
    ASSERT_TRUE(cloth->sheenColorMap && cloth->sheenRoughnessMap && cloth->map);
    // This map holds colours, so it has to be marked as sRGB to be decoded before lighting.
    EXPECT_EQ(cloth->sheenColorMap->encoding, lib3d::sRGBEncoding);
    // The negative factor is kept as it stands, which mirrors the texture in that direction.
    EXPECT_EQ(cloth->sheenColorMap->repeat, lib3d::math::Vector2(30, -30));
    EXPECT_EQ(cloth->side, lib3d::DoubleSide);

    auto glass = materialsOf("TransmissionRoughnessTest/glTF-Binary/TransmissionRoughnessTest.glb");
    const std::vector<std::pair<std::string, double>> iors = {{"Mat_IOR_1.0", 1},
                                                              {"Mat_IOR_1.33", 1.33},
                                                              {"Mat_IOR_1.50", 1.5},
                                                              {"Mat_IOR_1.76", 1.76},
                                                              {"Mat_IOR_2.42", 2.42}};
    for (const auto& [name, ior] : iors) {
        SCOPED_TRACE(name);
        const auto m = glass.at(name);
        EXPECT_EQ(m->type, "MeshPhysicalMaterial");
        EXPECT_DOUBLE_EQ(m->transmission(), 1);
        // The fallback 0 differs from the five expected indices, so a material without an index
        // fails.
        EXPECT_DOUBLE_EQ(m->ior.value_or(0), ior);
        EXPECT_DOUBLE_EQ(m->thickness.value_or(0), 0.005);
    }
    EXPECT_EQ(glass.at("Mat_Opaque")->type, "MeshStandardMaterial");
}

TEST_F(GLTFCorpusMaterialTest, VolumeAndSpecularValues) {
    auto volume = materialsOf("AttenuationTest/glTF-Binary/AttenuationTest.glb");
    // Name, thickness and attenuation distance. The rows change one of the two at a time, so a
    // mix-up of the fields would show.
    const std::vector<std::tuple<std::string, double, double>> rows = {
            {"R2_ThicknessFac_1.5", 1.5, 1},
            {"R2_ThicknessFac_0.25", 0.25, 1},
            {"R3_ThicknessTex_Mat", 2, 1},
            {"R5_Attenuation_1.5", 1, 0.6666666667},
            {"R5_Attenuation_0.25", 1, 4}};
    for (const auto& [name, thickness, distance] : rows) {
        SCOPED_TRACE(name);
        const auto m = volume.at(name);
        EXPECT_DOUBLE_EQ(m->thickness.value_or(-1), thickness);
        EXPECT_DOUBLE_EQ(m->attenuationDistance.value_or(-1), distance);
        EXPECT_EQ(*m->attenuationColor, lib3d::math::Color(0.1, 0.5, 0.9));
        EXPECT_DOUBLE_EQ(m->transmission(), 1);
    }
    // The optional itself is compared with 0.0, so an empty one fails as well.
    EXPECT_EQ(volume.at("R1_Sample_1.0")->thickness, 0.0) << "no volume: the physical default";
    EXPECT_FALSE(volume.at("R3_ThicknessTex_Mat")->thicknessMap) << "volume textures not carried";

    auto specular = materialsOf("SpecularTest/glTF-Binary/SpecularTest.glb");
    // A factor of 0 has to arrive as 0 and not be taken for a missing one; the fallback -1 tells
    // the two apart.
    EXPECT_DOUBLE_EQ(specular.at("M1.1_specFac")->specularIntensity.value_or(-1), 0);
    EXPECT_DOUBLE_EQ(specular.at("M1.3_specFac")->specularIntensity.value_or(-1), 0.212231);
    EXPECT_DOUBLE_EQ(specular.at("M3.2_whiteFac")->specularIntensity.value_or(-1), 1);
    EXPECT_EQ(*specular.at("M3.2_whiteFac")->specularColor,
              lib3d::math::Color(0.051269, 0.051269, 0.051269));
    EXPECT_EQ(*specular.at("M5.4_yellowFac")->specularColor,
              lib3d::math::Color(0.520996, 0.520996, 0.0));
    EXPECT_EQ(*specular.at("M7.5_HDR")->specularColor, lib3d::math::Color(25.0, 25.0, 25.0))
            << "a specular colour above 1 is kept";
    EXPECT_EQ(specular.at("M2_SpecTex")->specularColor->getHex(), 0xFFFFFF);
    EXPECT_FALSE(specular.at("M2_SpecTex")->specularIntensityMap);
    // A material in the same file without specular values stays the standard class.
    EXPECT_EQ(specular.at("LabelMat")->type, "MeshStandardMaterial");
}

TEST_F(GLTFCorpusMaterialTest, TextureTransformsAndSpecularGlossiness) {
    auto transforms = materialsOf("TextureTransformTest/glTF/TextureTransformTest.gltf");
    struct Row {
        std::string name;
        lib3d::math::Vector2 offset, repeat;
        double rotation;
    };
    // Offset, repeat and rotation in radians; 0.3927 is an eighth of pi. The row named All sets
    // the three together, and the last row expects the values of an untouched texture.
    const std::vector<Row> rows = {
            {"Offset U", {0.5, 0}, {1, 1}, 0},    {"Offset V", {0, 0.5}, {1, 1}, 0},
            {"Offset UV", {0.5, 0.5}, {1, 1}, 0}, {"Rotation", {0, 0}, {1, 1}, 0.39269908169872414},
            {"Scale", {0, 0}, {1.5, 1.5}, 0},     {"All", {-0.2, -0.1}, {1.5, 1.5}, 0.3},
            {"Correct", {0, 0}, {1, 1}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& map = transforms.at(row.name)->map;
        // Asserted for each row, as the checks below read through the pointer.
        ASSERT_TRUE(map);
        EXPECT_EQ(map->offset, row.offset);
        EXPECT_EQ(map->repeat, row.repeat);
        EXPECT_DOUBLE_EQ(map->rotation, row.rotation);
    }
    EXPECT_NE(transforms.at("Offset U")->map, transforms.at("Offset V")->map)
            << "each transform has a copy of its own";

    auto box = materialsOf("BoxTextured/glTF-pbrSpecularGlossiness/BoxTextured.gltf");
    // The cast gives null for another material class, and the assertion below stops the test
    // before the special fields are read.
    const auto sg = std::dynamic_pointer_cast<lib3d::loaders::GLTFMeshStandardSGMaterial>(
            box.at("Texture"));
    ASSERT_TRUE(sg);
    EXPECT_EQ(sg->type, "GLTFSpecularGlossinessMaterial");
    // Compares pointers: the material and its uniform hold one colour object, so a change made
    // through either is seen by both.
    EXPECT_EQ(sg->specular(), (*sg->uniforms.find("specular"))->value.get<lib3d::math::Color>());
    // The double nearest to 0.2 is not what a float can hold; this is the float value of 0.2
    // written out.
    EXPECT_EQ(*sg->specular(),
              lib3d::math::Color(0.20000000298023224, 0.20000000298023224, 0.20000000298023224));
    EXPECT_EQ(sg->glossiness(), 1.0);
    // The number is read from the uniform as well, because that is where a shader takes it from.
    EXPECT_EQ((*sg->uniforms.find("glossiness"))->value.asDouble(), 1.0);
    ASSERT_TRUE(sg->map);
    EXPECT_EQ(sg->map->encoding, lib3d::sRGBEncoding);
    EXPECT_EQ(sg->color->getHex(), 0xFFFFFF);
    EXPECT_FALSE(sg->specularMap());
    EXPECT_TRUE(sg->fog);
}

TEST_F(GLTFCorpusMaterialTest, LampLightsThroughTheLightsPlugin) {
    auto bytes = platform::readWholeFile(
            (kCorpus / "gltf/LightsPunctualLamp/glTF/LightsPunctualLamp.gltf").string());
    // The parser is made but parse() is not called, so the test drives the plugin's steps by
    // itself.
    const auto parser =
            GLTFLoader().createParser(LoadedData::fromBytes(platform::shareBytes(bytes)), "");
    // A reference cast throws when the plugin is of another class. The plugin stays in the
    // parser's table, so the parser has to outlive this reference.
    auto& plugin = dynamic_cast<lib3d::loaders::GLTFLightsExtension&>(
            **parser->plugins.find("KHR_lights_punctual"));
    kit::ConsoleCapture console;
    // Has to run before the counts in plugin.cache.refs are read below; with one use of each
    // light, each count is 1.
    valueOf(plugin._markDefs());
    // Names made safe for track paths: the dots go.
    const std::vector<std::string> names = {"Point", "Point002", "Point003", "Point001",
                                            "Point004"};
    const std::vector<double> intensities = {15, 1.5, 80, 80, 180};
    for (int64_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plugin.cache.refs.at(i), 1);
        const auto light = plugin._loadLight(i);
        EXPECT_EQ(light->type, "PointLight");
        EXPECT_EQ(light->name, names[size_t(i)]);
        EXPECT_EQ(light->intensity, intensities[size_t(i)]);
        // Distance 0 means that the light has no range limit.
        EXPECT_EQ(light->distance, 0.0);
    }
    EXPECT_EQ(plugin._loadLight(1)->color().getHex(), 0xFFFFFF);
    // Light 0 has a colour of its own, while light 1 is white, so one colour given to all lights
    // would not pass both checks.
    EXPECT_DOUBLE_EQ(plugin._loadLight(0)->color().g, 0.6318749785423279);
}

} // namespace
