// The GL plugin's library is opened beside the running program when it is there (the game in its
// build), else in the installed plugin folder found from the program's folder, else at the build's
// path.
#include "gl/plugin/PluginLibraryPath.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zgl {
namespace {

TEST(PluginLibraryPath, BesideTheProgramThenInstalledThenTheBuilds) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/zarvane-plugin-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string bin = std::string(pattern) + "/bin";
    fs::create_directory(bin);
    const fs::path installed =
            (fs::path(bin) / kPluginInstallDir / kPluginLibraryName).lexically_normal();
    EXPECT_EQ(pluginLibraryPathFor(bin), kPluginLibraryPath) << "nothing beside the program";
    EXPECT_EQ(pluginLibraryPathFor(""), kPluginLibraryPath) << "the program's folder unknown";
    fs::create_directory(bin + "/" + kPluginLibraryName);
    EXPECT_EQ(pluginLibraryPathFor(bin), kPluginLibraryPath) << "a folder of that name";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "plugin";
    EXPECT_EQ(pluginLibraryPathFor(bin), installed.string());
    fs::remove(bin + "/" + kPluginLibraryName);
    std::ofstream(bin + "/" + kPluginLibraryName) << "plugin";
    EXPECT_EQ(pluginLibraryPathFor(bin), bin + "/" + kPluginLibraryName);
    // A test program runs from the build, where no plugin lies beside it.
    EXPECT_EQ(pluginLibraryPath(), kPluginLibraryPath);
    EXPECT_TRUE(fs::path(kPluginLibraryPath).is_absolute());
    fs::remove_all(pattern);
}

} // namespace
} // namespace zgl
