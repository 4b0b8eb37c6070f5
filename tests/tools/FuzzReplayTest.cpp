// Replays the fuzz targets' seeds (the corpus images and the data URIs of the corpus's glTF
// documents, read in place) and every crash fixture through both targets, so the sanitizer build
// checks them on every run.
#include "FuzzTargets.h"
#include "TestFiles.h"
#include "kit/Errors.h"
#include "platform/ImageDecoder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> filesUnder(const fs::path& dir, const std::vector<std::string>& extensions) {
    std::vector<fs::path> out;
    if (!fs::exists(dir)) {
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) {
            continue;
        }
        const std::string ext = e.path().extension().string();
        if (extensions.empty() ||
            std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
            out.push_back(e.path());
        }
    }
    return out;
}

void runBoth(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    fuzz::image(data, bytes.size());
    fuzz::dataUri(data, bytes.size());
    fuzz::gltf(data, bytes.size());
    fuzz::json(data, bytes.size());
}

TEST(FuzzReplay, CorpusImages) {
    ZARVANE_REQUIRE_CORPUS();
    const auto files = filesUnder(zarvane::test::corpusPath("images"), {".png", ".jpg"});
    ASSERT_GT(files.size(), 150u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        const std::string bytes = readFile(f);
        fuzz::image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(FuzzReplay, CorpusDataUris) {
    ZARVANE_REQUIRE_CORPUS();
    int seen = 0;
    for (const auto& f : filesUnder(zarvane::test::corpusDir(), {".gltf"})) {
        const std::string text = readFile(f);
        for (size_t at = text.find("\"data:"); at != std::string::npos;
             at = text.find("\"data:", at + 1)) {
            const size_t end = text.find('"', at + 1);
            if (end == std::string::npos) {
                break;
            }
            const std::string uri = text.substr(at + 1, end - at - 1);
            fuzz::dataUri(reinterpret_cast<const uint8_t*>(uri.data()), uri.size());
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

// The glTF target's seeds: every model and malformed file of the corpus, in place.
TEST(FuzzReplay, CorpusGltfFiles) {
    ZARVANE_REQUIRE_CORPUS();
    int seen = 0;
    for (const auto& f : filesUnder(zarvane::test::corpusDir(), {".gltf", ".glb"})) {
        SCOPED_TRACE(f.string());
        const std::string bytes = readFile(f);
        fuzz::gltf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seen;
    }
    EXPECT_GT(seen, 150);
}

// The glTF target's own seeds, with or without the corpus: the hand-made plugin documents, and the
// inputs that once crashed the target.
TEST(FuzzReplay, HandMadeGltfSeeds) {
    for (const auto& f :
         filesUnder(fs::path(zarvane::test::sourcePath("../tools/fuzz")) / "seeds" / "gltf", {})) {
        SCOPED_TRACE(f.string());
        const std::string bytes = readFile(f);
        fuzz::gltf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// The JSON readers agree on every document of the corpus (malformed ones included) and on the
// hand-made texts.
TEST(FuzzReplay, JsonReadersAgree) {
    const auto run = [](const fs::path& f) {
        SCOPED_TRACE(f.string());
        const std::string bytes = readFile(f);
        fuzz::json(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    if (zarvane::test::corpusPresent()) {
        for (const auto& f : filesUnder(fs::path(zarvane::test::corpusDir()), {".gltf", ".json"})) {
            run(f);
        }
    }
    const auto seeds =
            filesUnder(fs::path(zarvane::test::sourcePath("../tools/fuzz")) / "seeds" / "json", {});
    EXPECT_GE(seeds.size(), 4u);
    for (const auto& f : seeds) {
        run(f);
    }
}

TEST(FuzzReplay, CrashFixtures) {
    for (const auto& f :
         filesUnder(fs::path(zarvane::test::sourcePath("../tools/fuzz")) / "crashes", {})) {
        if (f.extension() == ".md") {
            continue;
        }
        SCOPED_TRACE(f.string());
        runBoth(readFile(f));
    }
}

// Each image that once crashed the decoder is now refused with a clear reason.
TEST(FuzzReplay, ImageCrashFixturesAreRefused) {
    int seen = 0;
    for (const auto& f :
         filesUnder(fs::path(zarvane::test::sourcePath("../tools/fuzz")) / "crashes",
                    {".png", ".jpg"})) {
        SCOPED_TRACE(f.string());
        const std::string bytes = readFile(f);
        try {
            platform::StbImageDecoder().decode(
                    {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
            ADD_FAILURE() << "decoded";
        } catch (const kit::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find("cannot decode"), std::string::npos) << e.what();
        }
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

// The track-name seeds and every crash fixture agree between the matcher and the expression.
TEST(FuzzReplay, TrackNames) {
    int seen = 0;
    for (const auto& dir : {"seeds/trackname", "crashes"}) {
        for (const auto& f :
             filesUnder(fs::path(zarvane::test::sourcePath("../tools/fuzz")) / dir, {})) {
            SCOPED_TRACE(f.string());
            const std::string bytes = readFile(f);
            fuzz::trackName(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++seen;
        }
    }
    EXPECT_GE(seen, 4);
}

} // namespace
