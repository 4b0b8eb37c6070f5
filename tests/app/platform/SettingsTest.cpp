// The settings record: defaults, the file under the environment, and one line naming a malformed
// file or value.
#include "app/platform/Settings.h"

#include "app/Main.h"
#include "app/platform/Installation.h"
#include "kit/Console.h"
#include "support/FuzzFixtures.h"
#include "support/ScratchDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace app {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    std::string file(const std::string& text) {
        const std::string path = dir + "/settings.json";
        std::ofstream(path) << text;
        return path;
    }
    Settings load() {
        return Settings::load(
                [this](const char* n) {
                    auto it = env.find(n);
                    return it == env.end() ? nullptr : it->second.c_str();
                },
                "/opt/game");
    }

    testsupport::ScratchDir scratch{"settings"};
    std::string dir = scratch.path;
    std::map<std::string, std::string> env;
};

TEST_F(SettingsTest, DefaultsThenTheFileThenTheEnvironment) {
    Settings s = load();
    // No build's bundle beside the program: the installed game's.
    EXPECT_EQ(s.engine.assetRoot, Settings::defaultAssetRoot("/opt/game"));
    EXPECT_EQ(s.engine.serverUrl, "https://localhost:8443/zarvane");
    EXPECT_FALSE(s.engine.randomSeed);

    env["ZARVANE_SETTINGS"] = file(R"({"assets": "/a", "seed": 42, "caBundle": "/ca.pem",
                                       "makerWebAddress": "https://example.org/"})");
    env["ZARVANE_ASSETS"] = "/b";
    s = load();
    EXPECT_EQ(s.engine.assetRoot, "/b");
    EXPECT_EQ(s.engine.caBundle, "/ca.pem");
    EXPECT_EQ(s.makerWebAddress, "https://example.org/");
    EXPECT_EQ(s.engine.randomSeed, 42u);
    EXPECT_EQ(s.renderScale, "");
    env["ZARVANE_SETTINGS"] = file(R"({"renderScale": "0.75"})");
    EXPECT_EQ(load().renderScale, "0.75");
    env["ZARVANE_RENDER_SCALE"] = "auto";
    EXPECT_EQ(load().renderScale, "auto");
    env["ZARVANE_SEED"] = "18446744073709551615";
    EXPECT_EQ(load().engine.randomSeed, 18446744073709551615u);
    // The file's seeds go up to the largest JSON number kept exact.
    env = {{"ZARVANE_SETTINGS", file(R"({"seed": 9223372036854775807})")}};
    EXPECT_EQ(load().engine.randomSeed, 9223372036854775807u);
}

TEST_F(SettingsTest, AMalformedFileOrValueNamesItself) {
    struct Row {
        const char* what;
        std::string fileText; // empty: no file
        std::map<std::string, std::string> env;
        std::string message;
    };
    const std::vector<Row> rows = {
            {"not JSON", "{", {}, "settings file "},
            {"not an object", "[1]", {}, "must hold a JSON object"},
            {"unknown key", R"({"colour": "red"})", {}, "unknown setting \"colour\""},
            {"a number for a text", R"({"serverUrl": 5})", {}, "\"serverUrl\" must be a text"},
            {"a negative seed", R"({"seed": -1})", {}, "\"seed\" must be a whole number"},
            {"a seed above 2^63-1 in the file",
             R"({"seed": 9223372036854775808})",
             {},
             "\"seed\" must be a whole number from 0 to 2^63-1, got 9.223372036854776e+18"},
            {"a seed that is a text in the file", R"({"seed": "7"})", {}, "got \"7\""},
            {"a seed that is not a number", "", {{"ZARVANE_SEED", "12x"}}, "ZARVANE_SEED"},
            {"a seed too large", "", {{"ZARVANE_SEED", "18446744073709551616"}}, "ZARVANE_SEED"},
            {"a server that is not a web address",
             "",
             {{"ZARVANE_SERVER_URL", "ftp://x"}},
             "\"serverUrl\""},
            {"a render scale the game does not draw at",
             "",
             {{"ZARVANE_RENDER_SCALE", "0.25"}},
             "\"renderScale\" must be auto, 1, 0.75 or 0.5, got \"0.25\""},
            {"a render scale that is a number in the file",
             R"({"renderScale": 0.5})",
             {},
             "\"renderScale\" must be a text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        env = row.env;
        if (!row.fileText.empty()) {
            env["ZARVANE_SETTINGS"] = file(row.fileText);
        }
        try {
            load();
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
    }
    env = {{"ZARVANE_SETTINGS", dir + "/missing.json"}};
    EXPECT_THROW(load(), SettingsError);
}

// The fuzz fixtures as settings files: read, or refused with one line naming the file.
TEST_F(SettingsTest, FuzzFixturesLoadOrNameTheirFault) {
    const auto fixtures = zarvane::test::fuzzFixtures("settings");
    EXPECT_FALSE(fixtures.empty());
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        env = {{"ZARVANE_SETTINGS", file(f.bytes)}};
        try {
            load();
        } catch (const SettingsError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("settings file " + env["ZARVANE_SETTINGS"] + ": ", 0), 0u) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        }
    }
}

// The build's bundle beside its program first, else the installed one, found from the program's
// folder so that an installed tree can move as a whole.
TEST_F(SettingsTest, TheBundleBesideTheProgramElseTheInstalledOne) {
    const std::string bin = dir + "/prefix/bin";
    std::filesystem::create_directories(bin);
    // In a layout of the install's choosing, found without going through the program's folder.
    const std::string installed =
            (std::filesystem::path(bin) / kBundleInstallDir).lexically_normal().string();
    EXPECT_EQ(installed.find("/bin"), std::string::npos) << installed;
    EXPECT_EQ(Settings::defaultAssetRoot(bin), installed);
    std::ofstream(bin + "/bundle") << "a file is no bundle";
    EXPECT_EQ(Settings::defaultAssetRoot(bin), installed);
    std::filesystem::remove(bin + "/bundle");
    std::filesystem::create_directory(bin + "/bundle");
    EXPECT_EQ(Settings::defaultAssetRoot(bin), bin + "/bundle");
}

// Only a regular file of at most 1 MiB is read: a FIFO (which would block start-up for ever), a
// device that never ends or a folder is refused at once with one line saying what is wrong.
TEST_F(SettingsTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::string fifo = dir + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir + "/big.json";
    std::ofstream(big) << "{\"assets\": \"" << std::string(1 << 20, 'a') << "\"}";
    const struct {
        std::string path;
        std::string fault;
    } rows[] = {
            {fifo, "not a regular file"},
            {"/dev/zero", "not a regular file"},
            {dir, "is a directory"},
            {big, "larger than the limit of 1048576 bytes"},
            {dir + "/missing.json", "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        env = {{"ZARVANE_SETTINGS", row.path}};
        try {
            load();
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()), "settings file " + row.path + ": " + row.fault);
        }
    }
    // The program prints that one line and ends with status 2.
    ::setenv("ZARVANE_SETTINGS", fifo.c_str(), 1);
    kit::ConsoleCapture console;
    const int status = runMain(0, nullptr);
    ::unsetenv("ZARVANE_SETTINGS");
    // The program's quit-on-signal handlers go with it.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"settings file " + fifo + ": not a regular file"});
}

} // namespace
} // namespace app
