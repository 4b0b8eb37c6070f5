// What the start tells the player on the splash page and the console: a bundle folder that lacks
// files the game needs (nothing to press then, so no endless loading), and preferences another game
// holds (this one plays on and saves nothing of its own).
#include "app/App.h"
#include "app/BundleFiles.h"
#include "app/ZarvaneSplashPage.h"
#include "app/support/HeadlessApp.h"
#include "app/ui/Ui.h"
#include "engine/Persistence.h"
#include "kit/Clock.h"
#include "kit/Console.h"
#include "kit/EventLoop.h"
#include "platform/Preferences.h"
#include "platform/Worker.h"
#include "support/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

class BlankPage : public Page {
public:
    void build(ui::Ui&, ImDrawList*) override {}
};

class StartTest : public ::testing::Test {
protected:
    void TearDown() override {
        splash.reset();
        app.reset();
    }

    void start(App::Options options) {
        app = std::make_unique<App>(std::move(options));
        app->ui().setRecording(true);
        splash = std::make_shared<ZarvaneSplashPage>(*app);
        app->setHome(splash);
        for (int i = 0; i < 2; ++i) {
            clock->advance(1000);
            app->loop().runUntilIdle();
            app->drawFrameNow();
            app->loop().runUntilIdle();
        }
    }
    App::Options options(const std::string& bundle) {
        App::Options o = testsupport::headlessAppOptions(bundle, dir + "/preferences.json", clock,
                                                         1440, 900);
        o.neededFiles = bundleFiles();
        return o;
    }
    bool shows(ui::InventoryItem::Kind kind, const std::string& text) const {
        return app->ui().find(kind, text) != nullptr;
    }
    std::string consoleText() const {
        std::string text;
        for (const std::string& line : console.lines()) {
            text += line + "\n";
        }
        return text;
    }

    testsupport::ScratchDir scratch{"start"};
    std::string dir = scratch.path;
    std::shared_ptr<kit::FakeClock> clock = std::make_shared<kit::FakeClock>();
    kit::ConsoleCapture console;
    std::unique_ptr<App> app;
    std::shared_ptr<ZarvaneSplashPage> splash;
};

// A wrong folder, a copy that stopped short, and a whole bundle (with files of no concern to the
// game beside it).
TEST_F(StartTest, ABundleThatLacksFilesIsToldInPlaceOfBegin) {
    const std::string bundle = dir + "/bundle";
    std::vector<std::string> sounds;
    for (std::string_view name : bundleFiles()) {
        const fs::path file = fs::path(bundle) / name;
        fs::create_directories(file.parent_path());
        if (name.starts_with("assets/fonts/")) {
            // Real fonts: the UI bakes them.
            fs::create_symlink("/usr/share/fonts/truetype/nanum" / file.filename(), file);
        } else {
            std::ofstream(file) << "x";
        }
        if (name.starts_with("assets/sounds/")) {
            sounds.emplace_back(name);
        }
    }
    std::ofstream(bundle + "/.zarvane-bundle");
    std::ofstream(bundle + "/generator.log") << "log";
    ASSERT_GT(sounds.size(), 5u);
    const std::string total = std::to_string(bundleFiles().size());

    struct Row {
        const char* what;
        std::string root;
        std::vector<std::string> told; // parts of the first lines; none: the game can start
    };
    const Row rows[] = {
            {"a folder that is not there",
             dir + "/none",
             {"The game's files are not where it looked: there is no folder \"" + dir +
              "/none\"."}},
            {"a bundle without its sounds",
             bundle,
             {"The game's files in \"" + bundle + "\" are incomplete: " +
                      std::to_string(sounds.size()) + " of " + total + " are missing or empty.",
              "Missing: " + sounds[0] + ", " + sounds[1] + ", " + sounds[2] + ", " + sounds[3] +
                      ", " + sounds[4] + " and " + std::to_string(sounds.size() - 5) + " more."}},
            {"a whole bundle", bundle, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.told.empty()) {
            for (const std::string& name : sounds) {
                std::ofstream(bundle + "/" + name) << "x";
            }
        } else if (row.root == bundle) {
            for (const std::string& name : sounds) {
                fs::remove(bundle + "/" + name);
            }
        }
        console.clear();
        start(options(row.root));
        EXPECT_EQ(shows(ui::InventoryItem::Kind::button, "Begin"), row.told.empty());
        EXPECT_EQ(app->bundleProblem().empty(), row.told.empty());
        if (!row.told.empty()) {
            // The same lines on the console and on the page, ending with where to point the game.
            std::vector<std::string> expected = row.told;
            expected.push_back(app->bundleProblem().back());
            EXPECT_EQ(app->bundleProblem(), expected);
            EXPECT_NE(expected.back().find("ZARVANE_ASSETS"), std::string::npos);
            EXPECT_NE(expected.back().find("share/zarvane"), std::string::npos);
            for (const std::string& line : expected) {
                EXPECT_TRUE(console.contains(line)) << consoleText();
                EXPECT_TRUE(shows(ui::InventoryItem::Kind::text, line)) << line;
            }
            // Nothing to start: no game page to load for ever.
            int made = 0;
            splash->gamePage = [&made] {
                ++made;
                return std::make_shared<BlankPage>();
            };
            splash->state().start();
            EXPECT_EQ(made, 0);
        }
        splash.reset();
        app.reset();
    }
}

// The first game holds the preferences (here a store of its own); a second one started on the same
// file says so on its splash page and on the console, plays with its changes in memory, and leaves
// the first one's saved state whole.
TEST_F(StartTest, ASecondGameSavesNothingAndSaysSo) {
    const std::string path = dir + "/preferences.json";
    kit::EventLoop firstLoop;
    platform::InlineWorker firstWorker(firstLoop);
    auto first = std::make_unique<platform::JsonFilePreferences>(path, firstWorker);
    first->set(engine::prefs::kPosX, 12.5);
    firstLoop.runUntilIdle();
    const auto saved = [&] {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string before = saved();

    start(testsupport::headlessAppOptions(dir, path, clock, 1440, 900));
    EXPECT_FALSE(app->savesPreferences());
    EXPECT_TRUE(shows(ui::InventoryItem::Kind::text, ZarvaneSplashPage::kNotSaving));
    EXPECT_TRUE(shows(ui::InventoryItem::Kind::button, "Begin"));
    EXPECT_NE(consoleText().find("Preferences \"" + path +
                                 "\" are in use by another Zarvane game: this one saves nothing"),
              std::string::npos)
            << consoleText();
    // What the first saved is read; what this one changes stays with it.
    EXPECT_EQ(app->preferences().get(engine::prefs::kPosX), platform::PreferenceValue(12.5));
    engine::Persistence::set(engine::prefs::kPosX, 99.5);
    engine::Persistence::set(engine::prefs::kTurn, 90.0);
    app->loop().runUntilIdle();
    EXPECT_EQ(app->preferences().pending(), 0);
    EXPECT_EQ(app->preferences().get(engine::prefs::kPosX), platform::PreferenceValue(99.5));
    EXPECT_EQ(saved(), before);
    splash.reset();
    app.reset();

    // The first still saves; a game started after it has gone saves again and shows no notice.
    first->set(engine::prefs::kTurn, 45.0);
    firstLoop.runUntilIdle();
    EXPECT_NE(saved().find("45.0"), std::string::npos) << saved();
    first.reset();
    start(testsupport::headlessAppOptions(dir, path, clock, 1440, 900));
    EXPECT_TRUE(app->savesPreferences());
    EXPECT_FALSE(shows(ui::InventoryItem::Kind::text, ZarvaneSplashPage::kNotSaving));
}

} // namespace
} // namespace app
