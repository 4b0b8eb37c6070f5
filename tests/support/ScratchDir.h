#pragma once
// A folder of its own under /tmp for one test, made when the fixture is and removed with all it
// holds when the fixture goes.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

class ScratchDir {
public:
    // `name` tells the folder apart in /tmp: /tmp/zarvane-<name>-XXXXXX.
    explicit ScratchDir(const std::string& name) {
        std::string pattern = "/tmp/zarvane-" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder like " + pattern);
        }
        path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path;
};

} // namespace testsupport
