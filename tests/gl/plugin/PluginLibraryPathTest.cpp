// The GL plugin's library is opened beside the running program when it is there (the installed
// game), else at the build's path.
#include "gl/plugin/PluginLibraryPath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zgl {
namespace {

TEST(PluginLibraryPath, BesideTheProgramFirstElseTheBuilds) {
    char pattern[] = "/tmp/zarvane-plugin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    EXPECT_EQ(pluginLibraryPathFor(dir), kPluginLibraryPath) << "nothing beside the program";
    EXPECT_EQ(pluginLibraryPathFor(""), kPluginLibraryPath) << "the program's folder unknown";
    std::filesystem::create_directory(dir + "/" + kPluginLibraryName);
    EXPECT_EQ(pluginLibraryPathFor(dir), kPluginLibraryPath) << "a folder of that name";
    std::filesystem::remove(dir + "/" + kPluginLibraryName);
    std::ofstream(dir + "/" + kPluginLibraryName) << "plugin";
    EXPECT_EQ(pluginLibraryPathFor(dir), dir + "/" + kPluginLibraryName);
    // A test program runs from the build, where no plugin lies beside it.
    EXPECT_EQ(pluginLibraryPath(), kPluginLibraryPath);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace zgl
