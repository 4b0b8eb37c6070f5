#pragma once
// Helpers for the OBJ and MTL tests: parse a text at once, read a corpus file, read attributes.
#include "TestFiles.h"
#include "kit/EventLoop.h"
#include "kit/Future.h"
#include "lib3d/addons/loaders/MTLLoader.h"
#include "lib3d/addons/loaders/OBJLoader.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/loaders/LoaderFixture.h"
#include "lib3d/objects/Group.h"
#include "platform/Platform.h"
#include "support/LoopWait.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lib3d::loaders::testing {

inline std::string corpusPath(const std::string& relative) {
    return zarvane::test::corpusPath("obj/" + relative);
}

inline std::string readCorpus(const std::string& relative) {
    std::ifstream in(corpusPath(relative), std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The group of a text whose parse needs no waiting (no creator, or one that answers at once).
inline std::shared_ptr<lib3d::Group> parseObj(std::string_view text,
                                              std::shared_ptr<MaterialCreator> creator = nullptr) {
    OBJLoader loader;
    loader.setMaterials(std::move(creator));
    auto future = loader.parse(text);
    EXPECT_TRUE(future.isReady());
    return future.get();
}

// The error text of a parse that must fail ("" when it did not).
inline std::string parseError(std::string_view text) {
    return loadertest::errorText(OBJLoader().parse(text));
}

// Every value of a float attribute, in order.
inline std::vector<float> values(const lib3d::BufferGeometry& geometry, const std::string& name) {
    auto attribute = geometry.getAttribute(name);
    if (!attribute) {
        return {};
    }
    auto& array = static_cast<lib3d::Float32BufferAttribute&>(*attribute).typedArray();
    return std::vector<float>(array.data(), array.data() + array.length());
}

// Loads through the real platform services (local files, the decode pool) on a loop that the test
// pumps until each awaited future is done.
class CorpusLoopFixture : public ::testing::Test {
protected:
    CorpusLoopFixture()
        : services_(platform::makeRealServices(loop_, zarvane::test::corpusDir())) {}
    void SetUp() override { ZARVANE_REQUIRE_CORPUS(); }

    template <class T>
    T wait(const kit::Future<T>& future) {
        EXPECT_TRUE(testsupport::pumpUntilReady(loop_, future));
        return future.get();
    }

    // The error text of a future that must fail ("" when it succeeded).
    template <class T>
    std::string waitForError(const kit::Future<T>& future) {
        testsupport::pumpUntilReady(loop_, future);
        return loadertest::errorText(future);
    }

    kit::EventLoop loop_;
    platform::ScopedServices services_;
};

} // namespace lib3d::loaders::testing
