// Replays the UI input fuzz target's seeds and its crash fixtures (the files named "ui-") on a
// headless app, so the sanitizer build checks them on every run.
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
            if (dir.filename() == "crashes" && name.rfind("ui-", 0) != 0) {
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
