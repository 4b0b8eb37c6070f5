// Replays the UI input fuzz target's seeds and every crash fixture (any bytes are input to it) on
// a headless app, so the sanitizer build checks them on every run.
#include "TestFiles.h"
#include "UiFuzzTarget.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(UiFuzzReplay, SeedsAndCrashFixtures) {
    const fs::path root = fs::path(zarvane::test::sourcePath("../tools/fuzz"));
    int seen = 0;
    for (const fs::path& dir : {root / "seeds" / "ui", root / "crashes"}) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".md") {
                continue;
            }
            SCOPED_TRACE(name);
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            fuzz::uiInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++seen;
        }
    }
    EXPECT_GE(seen, 3);
}

} // namespace
