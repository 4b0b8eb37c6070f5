// The settings record: defaults, the file under the environment, and one line naming a malformed
// file or value.
#include "app/platform/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace app {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zarvane-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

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

    std::string dir;
    std::map<std::string, std::string> env;
};

TEST_F(SettingsTest, DefaultsThenTheFileThenTheEnvironment) {
    Settings s = load();
    EXPECT_EQ(s.engine.assetRoot, "/opt/game/bundle");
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
    env["ZARVANE_SEED"] = "18446744073709551615";
    EXPECT_EQ(load().engine.randomSeed, 18446744073709551615u);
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
            {"a seed that is not a number", "", {{"ZARVANE_SEED", "12x"}}, "ZARVANE_SEED"},
            {"a seed too large", "", {{"ZARVANE_SEED", "18446744073709551616"}}, "ZARVANE_SEED"},
            {"a server that is not a web address",
             "",
             {{"ZARVANE_SERVER_URL", "ftp://x"}},
             "\"serverUrl\""},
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

} // namespace
} // namespace app
