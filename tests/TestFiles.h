#pragma once
// Files that live beside the tests in the source tree (reviewed documents, reference images) and
// files the tests write into the build (failure images). Tests find them through the checkout's and
// the build's paths, which the build compiles into one small source of its own. __FILE__ would not
// do: under the compiler cache it is relative to the build folder, and a checkout's path in every
// test's text would keep the cache from serving a clone in another folder.
#include <string>
#include <string_view>

namespace zarvane::test {

extern const char* const testsSourceDir;
extern const char* const testsBuildDir;
// The shared corpus the build found beside the checkout (it may be absent).
extern const char* const defaultCorpusDir;

// The shared corpus of real inputs: the folder named by ZARVANE_CORPUS_DIR at run time, else the
// one beside the checkout. Optional input: a case that reads it starts with
// ZARVANE_REQUIRE_CORPUS().
std::string corpusDir();
// True when the corpus folder exists.
bool corpusPresent();

// The path of a file given relative to the tests folder
// ("lib3d/scene/serialisation/small_scene.json").
inline std::string sourcePath(std::string_view relative) {
    return std::string(testsSourceDir) + "/" + std::string(relative);
}

// The path of a file given relative to the test programs' build folder ("golden-failures").
inline std::string buildPath(std::string_view relative) {
    return std::string(testsBuildDir) + "/" + std::string(relative);
}

// A file or folder given relative to the corpus ("gltf/Fox/glTF-Binary/Fox.glb").
inline std::string corpusPath(std::string_view relative) {
    return corpusDir() + "/" + std::string(relative);
}

} // namespace zarvane::test

// Skips the running case, with one line naming the folder, where the corpus is absent. In a
// fixture's SetUp it skips every case of the fixture.
#define ZARVANE_REQUIRE_CORPUS()                                                                   \
    if (!::zarvane::test::corpusPresent())                                                         \
    GTEST_SKIP() << "the shared corpus is absent: " << ::zarvane::test::corpusDir()                \
                 << " (ZARVANE_CORPUS_DIR names another folder)"
