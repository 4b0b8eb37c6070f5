#pragma once
// The fuzz fixtures of one area (tools/fuzz/crashes/<area>-*): inputs that once broke an
// outside-input path, replayed by that area's own tests through the same path.
#include "TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zarvane::test {

struct FuzzFixture {
    std::string name;
    std::string bytes;
};

inline std::vector<FuzzFixture> fuzzFixtures(const std::string& area) {
    namespace fs = std::filesystem;
    std::vector<FuzzFixture> out;
    for (const auto& e : fs::directory_iterator(sourcePath("../tools/fuzz/crashes"))) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.rfind(area + "-", 0) == 0) {
            std::ifstream in(e.path(), std::ios::binary);
            out.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
        }
    }
    std::sort(out.begin(), out.end(),
              [](const FuzzFixture& a, const FuzzFixture& b) { return a.name < b.name; });
    return out;
}

} // namespace zarvane::test
