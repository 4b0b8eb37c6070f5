// Replays the OBJ and MTL fuzz targets' seeds (the corpus's OBJ and MTL files, read in place) and
// every crash fixture through both targets, so the sanitizer build checks them on every run.
#include "TestFiles.h"
#include "WavefrontFuzzTargets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void runBoth(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    fuzz::objText(data, bytes.size());
    fuzz::mtlText(data, bytes.size());
}

TEST(WavefrontFuzzReplay, CorpusObjAndMtlFiles) {
    ZARVANE_REQUIRE_CORPUS();
    int seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(zarvane::test::corpusPath("obj"))) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".obj" && ext != ".mtl")) {
            continue;
        }
        SCOPED_TRACE(e.path().string());
        runBoth(readFile(e.path()));
        ++seen;
    }
    EXPECT_GT(seen, 70);
}

TEST(WavefrontFuzzReplay, CrashFixtures) {
    for (const auto& e : fs::recursive_directory_iterator(
                 fs::path(zarvane::test::sourcePath("../tools/fuzz")) / "crashes")) {
        if (!e.is_regular_file() || e.path().extension() == ".md") {
            continue;
        }
        SCOPED_TRACE(e.path().string());
        runBoth(readFile(e.path()));
    }
}

} // namespace
